// SPDX-License-Identifier: MIT
// The frame page in a real browser: Debian's Chromium, headless, driven over the DevTools protocol
// by puppeteer-core, opens the page from the disk with the network off, and the page must show
// what its data holds, step from the keyboard, read pixels out, open on a linked row, and say in
// words what each picture shows. The values it must show are read here from the data's own PNG
// pictures, decoded apart from the browser.
//   node frame_page_test.cjs PAGE.html NODE_MODULES CHROMIUM SCREENSHOT_FOLDER [ANSWER_NUMBER...]
// Prints "SKIPPED: ..." and ends well where a tool is missing, unless TEAPOT_REQUIRE_SUITES is set.
"use strict";

const fs = require("fs");
const path = require("path");
const url = require("url");
const vm = require("vm");
const zlib = require("zlib");

const [pagePath, modulesFolder, chromiumPath, screenshotFolder, ...answers] = process.argv.slice(2);
if (!screenshotFolder) {
  console.error("usage: node frame_page_test.cjs PAGE.html NODE_MODULES CHROMIUM SCREENSHOT_FOLDER [ANSWER_NUMBER...]");
  process.exit(2);
}

function skipOrFail(reason) {
  const required = process.env.TEAPOT_REQUIRE_SUITES;
  if (required && required !== "0") {
    console.error(reason + " (TEAPOT_REQUIRE_SUITES is set, so this test must run, not be skipped)");
    process.exit(1);
  }
  console.log("SKIPPED: " + reason);
  process.exit(0);
}

let puppeteer;
try {
  puppeteer = require(path.join(path.resolve(modulesFolder), "puppeteer-core"));
} catch (error) {
  skipOrFail("puppeteer-core is not in " + modulesFolder + ": the build fetches it with npm where Chromium, " +
    "Node and npm are installed (make test-browser installs them)");
}
if (!fs.existsSync(chromiumPath)) {
  skipOrFail("Chromium is not installed at " + chromiumPath + " (the Debian package chromium; make test-browser installs it)");
}

// The page's data, as the page reads it: the script run in a sandbox of its own.
function frameData(file) {
  const sandbox = { window: {} };
  vm.runInNewContext(fs.readFileSync(file, "utf8"), sandbox, { filename: file });
  return sandbox.window.teapotFrame;
}

// An 8-bit, non-interlaced PNG (grey or RGB, with alpha or without, as the data's pictures are)
// decoded to its bytes, `channels` a pixel, rows from the top.
function decodedPng(dataUri) {
  const png = Buffer.from(dataUri.replace(/^data:image\/png;base64,/, ""), "base64");
  let at = 8, width = 0, height = 0, channels = 0;
  const compressed = [];
  while (at < png.length) {
    const length = png.readUInt32BE(at);
    const type = png.toString("latin1", at + 4, at + 8);
    const body = png.subarray(at + 8, at + 8 + length);
    if (type === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      const depth = body[8], colourType = body[9], interlace = body[12];
      channels = { 0: 1, 4: 2, 2: 3, 6: 4 }[colourType];
      if (depth !== 8 || interlace !== 0 || channels === undefined) {
        throw new Error("a picture is not an 8-bit grey or RGB PNG, with or without alpha, without interlacing");
      }
    } else if (type === "IDAT") {
      compressed.push(body);
    }
    at += 12 + length;
  }
  const filtered = zlib.inflateSync(Buffer.concat(compressed));
  const stride = width * channels;
  const pixels = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = filtered[y * (stride + 1)];
    const line = filtered.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const left = x >= channels ? pixels[y * stride + x - channels] : 0;
      const up = y > 0 ? pixels[(y - 1) * stride + x] : 0;
      const upLeft = y > 0 && x >= channels ? pixels[(y - 1) * stride + x - channels] : 0;
      let value;
      if (filter === 0) value = line[x];
      else if (filter === 1) value = line[x] + left;
      else if (filter === 2) value = line[x] + up;
      else if (filter === 3) value = line[x] + ((left + up) >> 1);
      else {
        const p = left + up - upLeft, pa = Math.abs(p - left), pb = Math.abs(p - up), pc = Math.abs(p - upLeft);
        value = line[x] + (pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft);
      }
      pixels[y * stride + x] = value & 255;
    }
  }
  return { width: width, height: height, channels: channels, pixels: pixels };
}

// One of the data's pictures, whole: one with a base is its base with its opaque pixels laid over.
function pictureOf(frame, id) {
  const kept = frame.pictures[id];
  if (typeof kept === "string") {
    return decodedPng(kept);
  }
  const over = decodedPng(kept.png), base = pictureOf(frame, kept.base);
  const channels = over.channels - 1;
  const pixels = Buffer.from(base.pixels);
  for (let p = 0; p < over.width * over.height; ++p) {
    if (over.pixels[p * over.channels + channels] === 255) {
      over.pixels.copy(pixels, p * channels, p * over.channels, p * over.channels + channels);
    }
  }
  return { width: base.width, height: base.height, channels: channels, pixels: pixels };
}

// What the read-out must say at a pixel (x from the left, row from the top) of a row's buffers.
function readOutOf(frame, row, x, top) {
  const at = function (id) { return pictureOf(frame, id); };
  const colour = at(row.colour), depth = at(row.depth), stencil = row.stencil ? at(row.stencil) : null;
  const p = top * frame.width + x;
  const c = [colour.pixels[p * 3], colour.pixels[p * 3 + 1], colour.pixels[p * 3 + 2]];
  const d = (depth.pixels[p * 3] * 65536 + depth.pixels[p * 3 + 1] * 256 + depth.pixels[p * 3 + 2]) / 16777215;
  return "x " + x + ", y " + (frame.height - 1 - top) + ": colour (" + c.join(", ") + "), depth " + d.toFixed(3) +
    (stencil ? ", stencil " + stencil.pixels[p] : ", no stencil buffer");
}

const failures = [];
function check(condition, what) {
  if (!condition) {
    failures.push(what);
    console.log("FAILED: " + what);
  } else {
    console.log("ok: " + what);
  }
}

// Opens ADDRESS in a fresh page that may fetch nothing but files under the allowed folders; the
// console's errors, the page's exceptions and every other request are kept.
async function opened(browser, address, allowedFolders) {
  const page = await browser.newPage();
  const seen = { errors: [], outside: [] };
  await page.setViewport({ width: 1400, height: 1000 });
  await page.setOfflineMode(true);
  await page.setRequestInterception(true);
  page.on("request", function (request) {
    const requested = request.url();
    if (requested.startsWith("data:") || allowedFolders.some(function (folder) { return requested.startsWith(folder); })) {
      request.continue();
    } else {
      seen.outside.push(requested);
      request.abort();
    }
  });
  page.on("console", function (message) {
    if (message.type() === "error") {
      seen.errors.push(message.text());
    }
  });
  page.on("pageerror", function (error) { seen.errors.push(String(error)); });
  page.on("requestfailed", function (request) {
    if (!seen.outside.includes(request.url())) {
      seen.errors.push("could not load " + request.url());
    }
  });
  await page.goto(address, { waitUntil: "load" });
  return { page: page, seen: seen };
}

async function shownRow(page) {
  return page.evaluate(function () {
    const current = document.querySelector("#calls [aria-current=\"true\"]");
    return { id: current ? current.parentElement.id : "", hash: window.location.hash, focused: document.activeElement === current };
  });
}

async function waitForRow(page, number) {
  await page.waitForFunction(function (n) { return document.getElementById("details").dataset.shown === String(n); },
    { timeout: 20000 }, number);
}

// The colour a canvas shows at a pixel, and every pixel's colour's count.
async function canvasColours(page, id, x, top) {
  return page.evaluate(function (canvasId, px, py) {
    const canvas = document.getElementById(canvasId);
    const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    const p = (py * canvas.width + px) * 4;
    const counts = {};
    for (let i = 0; i < data.length; i += 4) {
      const key = data[i] + "," + data[i + 1] + "," + data[i + 2];
      counts[key] = (counts[key] || 0) + 1;
    }
    return { at: data[p] + "," + data[p + 1] + "," + data[p + 2], counts: counts };
  }, id, x, top);
}

// The stencil legend: each value's swatch colour, "r,g,b".
async function stencilLegend(page) {
  return page.evaluate(function () {
    const legend = {};
    for (const item of document.querySelectorAll("#stencil-legend li")) {
      const value = /^([0-9]+):/.exec(item.textContent);
      if (value) {
        legend[value[1]] = getComputedStyle(item.querySelector(".swatch")).backgroundColor.replace(/[^0-9,]/g, "");
      }
    }
    return legend;
  });
}

// Points at the pixel of a canvas nearest (x, top) and gives the pixel the pointer is over (the
// browser places it at whole CSS pixels, which a scaled canvas does not line up with) and what
// the read-out then says.
async function pointAt(page, canvasId, frame, x, top) {
  const box = await page.$eval("#" + canvasId, function (canvas) {
    const outer = canvas.getBoundingClientRect();
    return { x: outer.left + canvas.clientLeft, y: outer.top + canvas.clientTop, width: canvas.clientWidth,
      height: canvas.clientHeight };
  });
  const pointerX = Math.round(box.x + (x + 0.5) * box.width / frame.width);
  const pointerY = Math.round(box.y + (top + 0.5) * box.height / frame.height);
  const over = { x: Math.floor((pointerX - box.x) * frame.width / box.width),
    top: Math.floor((pointerY - box.y) * frame.height / box.height) };
  await page.mouse.move(pointerX, pointerY);
  await page.waitForFunction(function (expected) {
    return document.getElementById("pixel").textContent.startsWith(expected);
  }, { timeout: 2000 }, "x " + over.x + ", y " + (frame.height - 1 - over.top) + ":").catch(function () {});
  return { over: over, said: await page.$eval("#pixel", function (element) { return element.textContent; }) };
}

async function main() {
  const page = path.resolve(pagePath);
  const folder = path.dirname(page);
  const folderUrl = url.pathToFileURL(folder).href + "/";
  const frame = frameData(path.join(folder, "frame-data.js"));
  const rows = frame.rows;
  fs.mkdirSync(screenshotFolder, { recursive: true });
  const launchArguments = ["--disable-gpu", "--no-first-run", "--no-default-browser-check", "--disable-extensions",
    "--disable-background-networking", "--disable-component-update", "--disable-breakpad", "--disable-crash-reporter",
    "--host-resolver-rules=MAP * ~NOTFOUND"];
  // Its home, as the suite gives it, made here: the browser writes its settings there.
  if (process.env.HOME) {
    fs.mkdirSync(process.env.HOME, { recursive: true });
  }
  // Chromium's sandbox will not start as root; an ordinary user keeps it.
  if (typeof process.getuid === "function" && process.getuid() === 0) {
    launchArguments.push("--no-sandbox");
  }
  const browser = await puppeteer.launch({ executablePath: chromiumPath, headless: true, pipe: true,
    args: launchArguments, timeout: 60000 });
  try {
    // The frame at the mark pass.
    const { page: tab, seen } = await opened(browser, url.pathToFileURL(page).href, [folderUrl]);
    await waitForRow(tab, 1);
    check(await tab.$$eval("#calls li", function (items) { return items.length; }) === rows.length,
      "the page lists the data's " + rows.length + " calls");
    check(/first call/.test(await tab.$eval("#change", function (element) { return element.textContent; })),
      "row 1 says that what the buffers held before the frame's first call is not known");
    await tab.screenshot({ path: path.join(screenshotFolder, "frame-page-call-1.png") });
    await tab.click("#call-11 button");
    await waitForRow(tab, 11);
    const mark = rows[10];
    check(/glutSolidTeapot/.test(mark.call), "row 11 is the mark pass's teapot (" + mark.call + ")");
    const legend = await stencilLegend(tab);
    const centre = await canvasColours(tab, "stencil", frame.width / 2, frame.height / 2);
    const corner = await canvasColours(tab, "stencil", 0, 0);
    check(legend["1"] !== undefined && centre.at === legend["1"],
      "row 11: the stencil under the teapot's centre shows the legend's colour of 1 (" + centre.at + ")");
    check(legend["0"] !== undefined && corner.at === legend["0"],
      "row 11: the stencil at the window's corner shows the legend's colour of 0 (" + corner.at + ")");
    const colour = await canvasColours(tab, "colour", 0, 0);
    check(Object.keys(colour.counts).length === 1 && colour.counts["255,255,255"] === frame.width * frame.height,
      "row 11: the colour buffer is still white everywhere");
    const changed = await tab.evaluate(function () {
      return ["colour", "depth", "stencil"].map(function (kind) { return document.getElementById(kind + "-changed").textContent; });
    });
    check(changed[0] === "unchanged" && /^changed by this call/.test(changed[1]) && /^changed by this call/.test(changed[2]),
      "row 11: the depth and stencil buffers are marked as changed, the colour buffer as not (" + changed.join("; ") + ")");
    await tab.screenshot({ path: path.join(screenshotFolder, "frame-page-call-11.png") });

    // The read-out under the pointer, at the teapot's centre and off it, after the fill pass.
    const fill = rows.findIndex(function (row, index) { return index > 10 && /glutSolidTeapot/.test(row.call); });
    await tab.click("#call-" + rows[fill].number + " button");
    await waitForRow(tab, rows[fill].number);
    for (const [x, top] of [[frame.width / 2, frame.height / 2], [10, 10], [frame.width / 2 + 37, frame.height / 2 - 21]]) {
      for (const canvasId of ["colour", "stencil"]) {
        const shown = await pointAt(tab, canvasId, frame, x, top);
        const expected = readOutOf(frame, rows[fill], shown.over.x, shown.over.top);
        check(shown.said === expected, "row " + rows[fill].number + ", pointer over the " + canvasId + " buffer at x " +
          shown.over.x + ", row " + shown.over.top + " from the top: the read-out says \"" + shown.said +
          "\", the data holds \"" + expected + "\"");
      }
    }
    await tab.click("#highlight");
    await waitForRow(tab, rows[fill].number);
    await tab.screenshot({ path: path.join(screenshotFolder, "frame-page-call-" + rows[fill].number + "-marked.png") });
    await tab.click("#highlight");

    // Stepping from the keyboard: from the first row to the last, each in order, the ends stopping it.
    await tab.click("#call-1 button");
    await tab.keyboard.press("ArrowUp");
    let where = await shownRow(tab);
    check(where.id === "call-1" && where.hash === "#call-1", "ArrowUp on the first row stays there (" + where.id + ")");
    const passed = [];
    for (let index = 1; index < rows.length; ++index) {
      await tab.keyboard.press("ArrowDown");
      where = await shownRow(tab);
      passed.push(where.id);
      if (where.id !== "call-" + rows[index].number || where.hash !== "#" + where.id || !where.focused) {
        break;
      }
    }
    const expectedPath = rows.slice(1).map(function (row) { return "call-" + row.number; });
    check(passed.join(" ") === expectedPath.join(" "),
      "ArrowDown from row 1 passes every row in order to the last, its button focused and the address naming it");
    await tab.keyboard.press("ArrowDown");
    where = await shownRow(tab);
    check(where.id === "call-" + rows[rows.length - 1].number, "ArrowDown on the last row stays there (" + where.id + ")");
    await tab.keyboard.press("k");
    const up = (await shownRow(tab)).id;
    await tab.keyboard.press("j");
    const down = (await shownRow(tab)).id;
    check(up === "call-" + rows[rows.length - 2].number && down === "call-" + rows[rows.length - 1].number,
      "k steps up a row and j down again (" + up + ", " + down + ")");
    const quiet = rows.findIndex(function (row) { return !row.drawn; });
    await tab.click("#call-" + rows[quiet].number + " button");
    await waitForRow(tab, rows[quiet].number);
    check(/changes no buffer/.test(await tab.$eval("#change", function (element) { return element.textContent; })),
      "row " + rows[quiet].number + " (" + rows[quiet].call + ") says that it changes no buffer");

    // Every picture has words; the page fetched nothing but its own files and said no error.
    const wordless = await tab.evaluate(function () {
      const pictures = document.querySelectorAll("img, svg, canvas, [role=img]");
      return { count: pictures.length, wordless: Array.from(pictures).filter(function (picture) {
        const words = picture.getAttribute("alt") || picture.getAttribute("aria-label") || "";
        return words.trim() === "";
      }).map(function (picture) { return picture.id || picture.tagName; }) };
    });
    check(wordless.count >= 3 && wordless.wordless.length === 0,
      "each of the " + wordless.count + " pictures has a text alternative" +
      (wordless.wordless.length ? " (not: " + wordless.wordless.join(", ") + ")" : ""));
    check(seen.outside.length === 0, "the page requested nothing outside its folder" +
      (seen.outside.length ? " (it asked for " + seen.outside.join(", ") + ")" : ""));
    check(seen.errors.length === 0, "the console shows no error" + (seen.errors.length ? ": " + seen.errors.join("; ") : ""));
    await tab.close();

    // A link to one call opens on it.
    const linked = await opened(browser, url.pathToFileURL(page).href + "#call-16", [folderUrl]);
    await waitForRow(linked.page, 16);
    where = await shownRow(linked.page);
    const heading = await linked.page.$eval("#call", function (element) { return element.textContent; });
    check(where.id === "call-16" && heading.startsWith("16. "), "a link to #call-16 opens on row 16 (" + heading + ")");
    await linked.page.screenshot({ path: path.join(screenshotFolder, "frame-page-call-16.png") });
    check(linked.seen.errors.length === 0 && linked.seen.outside.length === 0,
      "the linked page shows no error and fetches nothing outside its folder");
    await linked.page.close();

    // Each exercise answer's frame, from the answers' folder.
    for (const answer of answers) {
      const answersUrl = url.pathToFileURL(path.join(folder, "../exercises/answers/frames")).href + "/";
      const answerFile = path.join(folder, "../exercises/answers/frames/exercise-" + answer + ".js");
      const answerFrame = frameData(answerFile);
      const opening = await opened(browser, url.pathToFileURL(page).href + "?answer=" + answer, [folderUrl, answersUrl]);
      await waitForRow(opening.page, answerFrame.rows[0].number);
      const title = await opening.page.$eval("#title", function (element) { return element.textContent; });
      const listed = await opening.page.$$eval("#calls li", function (items) { return items.length; });
      const last = answerFrame.rows[answerFrame.rows.length - 1];
      await opening.page.click("#call-" + last.number + " button");
      await waitForRow(opening.page, last.number);
      const pointed = await pointAt(opening.page, "colour", answerFrame, answerFrame.width / 2, answerFrame.height / 2);
      const shown = pointed.said;
      const expected = readOutOf(answerFrame, last, pointed.over.x, pointed.over.top);
      check(title === answerFrame.title && listed === answerFrame.rows.length && shown === expected,
        "exercise " + answer + "'s answer: its " + answerFrame.rows.length + " calls, and its last call's read-out at the " +
        "centre (\"" + shown + "\", the data holds \"" + expected + "\")");
      // The lesson's words belong to the program's own frame: an answer's calls are sent to the handout.
      const what = await opening.page.$eval("#what", function (element) { return element.textContent; });
      check(answerFrame.rows.every(function (row) { return !row.what; }) && what.startsWith("The handout's exercise"),
        "exercise " + answer + "'s answer page explains no call in the lesson's words, and sends the reader to the " +
        "handout (it says \"" + what + "\")");
      check(opening.seen.errors.length === 0 && opening.seen.outside.length === 0,
        "exercise " + answer + "'s answer page shows no error and fetches nothing outside the page's and the answers' folders" +
        (opening.seen.errors.length + opening.seen.outside.length ? ": " + opening.seen.errors.concat(opening.seen.outside).join("; ") : ""));
      if (answer === answers[0]) {
        await opening.page.screenshot({ path: path.join(screenshotFolder, "frame-page-exercise-" + answer + ".png") });
      }
      await opening.page.close();
    }
  } finally {
    await browser.close();
  }
  console.log("screenshots: " + screenshotFolder);
  if (failures.length > 0) {
    console.log(failures.length + " of the frame page's checks failed");
    process.exit(1);
  }
  console.log("every check of the frame page passed");
}

main().catch(function (error) {
  console.error("the browser suite stopped: " + (error && error.stack ? error.stack : error));
  process.exit(1);
});
