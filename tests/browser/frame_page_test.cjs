// SPDX-License-Identifier: MIT
// The frame page in a real browser: Debian's Chromium, headless, driven over the DevTools protocol
// by puppeteer-core, opens the page from the disk with the network off, and the page must show
// what its data holds: the buffers, the state in force, a pixel's history, the zoom, colours that
// keep their meaning, the passes, the keys, and words for every picture; axe-core finds nothing
// on it. The values it must show are read here from the data's own PNG pictures, decoded by
// pngjs apart from the browser. Run with node:test.
//   node frame_page_test.cjs PAGE.html NODE_MODULES CHROMIUM SCREENSHOT_FOLDER [ANSWER_NUMBER...]
// Prints "SKIPPED: ..." and ends well where a tool is missing, unless TEAPOT_REQUIRE_SUITES is set.
"use strict";

const assert = require("assert").strict;
const fs = require("fs");
const os = require("os");
const path = require("path");
const url = require("url");
const vm = require("vm");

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

let nodeTest;
try {
  nodeTest = require("node:test");
} catch (error) {
  skipOrFail("this Node (" + process.version + ") has no node:test, which the browser suite runs on (Node 18 has it)");
}
const { test, before, after } = nodeTest;

const modules = {};
for (const name of ["puppeteer-core", "pngjs", "axe-core"]) {
  try {
    modules[name] = require(path.join(path.resolve(modulesFolder), name));
  } catch (error) {
    skipOrFail(name + " is not in " + modulesFolder + ": the build fetches it with npm where Chromium, " +
      "Node and npm are installed (make test-browser installs them)");
  }
}
if (!fs.existsSync(chromiumPath)) {
  skipOrFail("Chromium is not installed at " + chromiumPath + " (the Debian package chromium; make test-browser installs it)");
}
const { PNG } = modules.pngjs;
const axeSource = fs.readFileSync(require.resolve(path.join(path.resolve(modulesFolder), "axe-core", "axe.min.js")), "utf8");

const page = path.resolve(pagePath);
const folder = path.dirname(page);
const folderUrl = url.pathToFileURL(folder).href + "/";
const pageUrl = url.pathToFileURL(page).href;
const answersFolder = path.join(folder, "../exercises/answers/frames");
const answersUrl = url.pathToFileURL(answersFolder).href + "/";

// The page's data, as the page reads it: the script run in a sandbox of its own.
function frameData(file) {
  const sandbox = { window: {} };
  vm.runInNewContext(fs.readFileSync(file, "utf8"), sandbox, { filename: file });
  // As this realm's objects, which node's assertions compare with its own.
  return JSON.parse(JSON.stringify(sandbox.window.teapotFrame));
}
const frame = frameData(path.join(folder, "frame-data.js"));
const rows = frame.rows;

// One of the data's pictures, whole, RGBA: one with a base is its base with its opaque pixels laid over.
function pictureOf(data, id) {
  data.decoded = data.decoded || {};
  if (data.decoded[id]) {
    return data.decoded[id];
  }
  const kept = data.pictures[id];
  const uri = (typeof kept === "string" ? kept : kept.png).replace(/\s+/g, "");
  const png = PNG.sync.read(Buffer.from(uri.replace(/^data:image\/png;base64,/, ""), "base64"));
  if (typeof kept !== "string") {
    const base = pictureOf(data, kept.base);
    for (let p = 0; p < png.width * png.height; ++p) {
      if (png.data[p * 4 + 3] !== 255) {
        base.copy(png.data, p * 4, p * 4, p * 4 + 3);
      }
    }
  }
  data.decoded[id] = png.data;
  return png.data;
}
// A row's three values at a pixel (x from the left, row from the top); null before the frame.
function valuesAt(data, shown, x, top) {
  if (!shown.colour) {
    return null;
  }
  const p = (top * data.width + x) * 4;
  const colour = pictureOf(data, shown.colour), depth = pictureOf(data, shown.depth);
  return { colour: [colour[p], colour[p + 1], colour[p + 2]], depth: depth[p] * 65536 + depth[p + 1] * 256 + depth[p + 2],
    stencil: shown.stencil ? pictureOf(data, shown.stencil)[p] : null };
}
function bits(value, count) { return value.toString(2).padStart(count, "0"); }
// What the read-out must say at a pixel of a row's buffers.
function readOutOf(data, row, x, top) {
  const v = valuesAt(data, row, x, top);
  return "x " + x + ", y " + (data.height - 1 - top) + ": colour (" + v.colour.join(", ") + "), depth " + v.depth +
    " (" + (v.depth / 16777215).toFixed(6) + ")" +
    (v.stencil === null ? ", no stencil buffer" : ", stencil " + v.stencil + " (" + bits(v.stencil, data.stencilBits) + ")");
}
// The state in force after each row, as the data says it.
function statesOf(data) {
  const states = [];
  data.rows.forEach(function (row, index) { states.push(Object.assign({}, index ? states[index - 1] : {}, row.state)); });
  return states;
}

// WCAG's contrast of two sRGB colours.
function contrast(a, b) {
  const luminance = function (rgb) {
    const [r, g, bl] = rgb.map(function (c) {
      c /= 255;
      return c <= 0.04045 ? c / 12.92 : Math.pow((c + 0.055) / 1.055, 2.4);
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * bl;
  };
  const [high, low] = [luminance(a), luminance(b)].sort(function (x, y) { return y - x; });
  return (high + 0.05) / (low + 0.05);
}
function rgbOf(css) { return css.replace(/[^0-9,]/g, "").split(",").slice(0, 3).map(Number); }

// Chromium's profile and its singleton socket, and the sockets it makes under TMPDIR, in a
// folder of their own with a short path: a Unix socket's path holds 108 bytes at most, and a
// build folder may be 200 characters deep. Removed at the end, and on SIGINT or SIGTERM.
function shortFolder() {
  const candidates = [os.tmpdir(), "/tmp"].filter(function (where) {
    try {
      fs.accessSync(where, fs.constants.W_OK);
      return where.length <= 40;
    } catch (error) {
      return false;
    }
  });
  if (!candidates.length) {
    throw new Error("no writable temporary folder with a short path (TMPDIR or /tmp) for Chromium's sockets");
  }
  return fs.mkdtempSync(path.join(candidates[0], "teapot-browser-"));
}
let browser = null;
let privateFolder = null;
function removePrivateFolder() {
  if (privateFolder) {
    fs.rmSync(privateFolder, { recursive: true, force: true });
    privateFolder = null;
  }
}
for (const signal of ["SIGINT", "SIGTERM", "SIGHUP"]) {
  process.on(signal, function () {
    if (browser && browser.process()) {
      browser.process().kill("SIGKILL");
    }
    removePrivateFolder();
    process.exit(1);
  });
}
process.on("exit", removePrivateFolder);

before(async function () {
  fs.mkdirSync(screenshotFolder, { recursive: true });
  // Its home, as the suite gives it, made here: the browser writes its settings there.
  if (process.env.HOME) {
    fs.mkdirSync(process.env.HOME, { recursive: true });
  }
  privateFolder = shortFolder();
  const launchArguments = ["--disable-gpu", "--no-first-run", "--no-default-browser-check", "--disable-extensions",
    "--disable-background-networking", "--disable-component-update", "--disable-breakpad", "--disable-crash-reporter",
    "--host-resolver-rules=MAP * ~NOTFOUND"];
  // Chromium's sandbox will not start as root; an ordinary user keeps it.
  if (typeof process.getuid === "function" && process.getuid() === 0) {
    launchArguments.push("--no-sandbox");
  }
  browser = await modules["puppeteer-core"].launch({ executablePath: chromiumPath, headless: true, pipe: true,
    args: launchArguments, timeout: 60000, userDataDir: path.join(privateFolder, "profile"),
    env: Object.assign({}, process.env, { TMPDIR: privateFolder }) });
});
after(async function () {
  if (browser) {
    await browser.close();
  }
  removePrivateFolder();
});

// Opens ADDRESS in a fresh page that may fetch nothing but files under the allowed folders; the
// console's errors, the page's exceptions and every other request are kept.
async function opened(address, allowedFolders) {
  const tab = await browser.newPage();
  const seen = { errors: [], outside: [] };
  await tab.setViewport({ width: 1400, height: 1000 });
  await tab.setOfflineMode(true);
  await tab.setRequestInterception(true);
  tab.on("request", function (request) {
    const requested = request.url();
    if (requested.startsWith("data:") || allowedFolders.some(function (allowed) { return requested.startsWith(allowed); })) {
      request.continue();
    } else {
      seen.outside.push(requested);
      request.abort();
    }
  });
  tab.on("console", function (message) {
    if (message.type() === "error") {
      seen.errors.push(message.text());
    }
  });
  tab.on("pageerror", function (error) { seen.errors.push(String(error)); });
  tab.on("requestfailed", function (request) {
    if (!seen.outside.includes(request.url())) {
      seen.errors.push("could not load " + request.url());
    }
  });
  const started = Date.now();
  await tab.goto(address, { waitUntil: "load" });
  await tab.waitForFunction(function () { return document.getElementById("details").dataset.shown; }, { timeout: 20000 });
  seen.openedIn = Date.now() - started;
  return { tab: tab, seen: seen };
}
function cleanly(seen) {
  assert.deepEqual(seen.outside, [], "the page requested nothing outside its folders");
  assert.deepEqual(seen.errors, [], "the console shows no error");
}
async function lessonPage(hash) { return opened(pageUrl + (hash || ""), [folderUrl]); }

async function shownRow(tab) {
  return tab.evaluate(function () {
    const current = document.querySelector("#calls [aria-current=\"true\"]");
    return { id: current ? current.parentElement.id : "", hash: window.location.hash, focused: document.activeElement === current };
  });
}
async function waitForRow(tab, number) {
  await tab.waitForFunction(function (n) { return document.getElementById("details").dataset.shown === String(n); },
    { timeout: 20000 }, number);
}
async function selectRow(tab, number) {
  await tab.click("#call-" + number + " button");
  await waitForRow(tab, number);
}
async function textOf(tab, selector) { return tab.$eval(selector, function (element) { return element.textContent; }); }

// The colour a canvas shows at a pixel.
async function canvasAt(tab, id, x, top) {
  return tab.evaluate(function (canvasId, px, py) {
    const data = document.getElementById(canvasId).getContext("2d").getImageData(px, py, 1, 1).data;
    return [data[0], data[1], data[2]];
  }, id, x, top);
}
// The stencil legend: each value's swatch colour.
async function stencilLegend(tab) {
  return tab.evaluate(function () {
    const legend = {};
    for (const item of document.querySelectorAll("#stencil-legend li")) {
      const value = /^([0-9]+) /.exec(item.textContent);
      if (value) {
        legend[value[1]] = getComputedStyle(item.querySelector(".swatch")).backgroundColor;
      }
    }
    return legend;
  });
}
async function setZoom(tab, value) {
  await tab.click("input[name=zoom][value=\"" + value + "\"]");
}
// Puts the pointer over the centre of a pixel of a canvas (x, row from the top), at any zoom,
// scrolling the view to it first; gives the read-out then.
async function pointAt(tab, canvasId, data, x, top, click) {
  const box = await tab.evaluate(function (id, px, py) {
    const canvas = document.getElementById(id);
    const view = canvas.parentElement;
    view.scrollIntoView({ block: "nearest", inline: "nearest" });
    const size = canvas.clientWidth / canvas.width;
    if (view.classList.contains("zoomed")) {
      view.scrollLeft = px * size - view.clientWidth / 2;
      view.scrollTop = py * size - view.clientHeight / 2;
    }
    const outer = canvas.getBoundingClientRect();
    return { x: outer.left + canvas.clientLeft, y: outer.top + canvas.clientTop, size: size };
  }, canvasId, x, top);
  const pointerX = box.x + (x + 0.5) * box.size, pointerY = box.y + (top + 0.5) * box.size;
  if (click) {
    await tab.mouse.click(pointerX, pointerY);
  } else {
    await tab.mouse.move(pointerX, pointerY);
  }
  const expected = "x " + x + ", y " + (data.height - 1 - top) + ":";
  await tab.waitForFunction(function (start) {
    return document.getElementById("pixel").textContent.startsWith(start);
  }, { timeout: 2000 }, expected).catch(function () {});
  return textOf(tab, "#pixel");
}
async function axeViolations(tab) {
  await tab.evaluate(axeSource);
  return tab.evaluate(async function () {
    // Without fetching the style sheets again, which a page opened from the disk may not do.
    const results = await window.axe.run(document, { preload: false });
    return results.violations.map(function (v) { return v.id + ": " + v.help + " (" + v.nodes.length + ")"; });
  });
}

// How long a page may take to open, in milliseconds.
const openLimit = 3000;
const mark = rows.findIndex(function (row) { return /glutSolidTeapot/.test(row.call); });
const fill = rows.findIndex(function (row, index) { return index > mark && /glutSolidTeapot/.test(row.call); });
const centre = { x: frame.width / 2, top: frame.height / 2 };

test("the lesson's frame: its calls under the passes' headings, apitrace's numbers, offline, fast, no error, " +
     "nothing axe-core finds", async function () {
  const { tab, seen } = await lessonPage();
  // It opens in 110-330 ms here; a loaded machine of two cores took 1.1 s, so the limit is wider.
  assert.ok(seen.openedIn < openLimit, "the page opened in " + seen.openedIn + " ms, under " + openLimit);
  const listed = await tab.evaluate(function () {
    return Array.from(document.querySelectorAll("#calls .pass")).map(function (pass) {
      return { heading: pass.querySelector("h3").textContent, rows: Array.from(pass.querySelectorAll("li")).map(function (item) {
        return item.id + " " + item.querySelector(".trace").textContent; }) };
    });
  });
  const expected = [];
  for (const row of rows) {
    if (row.pass || !expected.length) {
      expected.push({ heading: row.pass.replace(/`/g, ""), rows: [] });
    }
    expected[expected.length - 1].rows.push("call-" + row.number + " apitrace " +
      (row.first === row.last ? row.last : row.first + "–" + row.last));
  }
  assert.deepEqual(listed, expected);
  assert.deepEqual(expected.map(function (pass) { return pass.heading.split(":")[0]; }),
    ["the clear", "the mark pass", "the fill pass", "the text", "the swap"]);
  assert.match(await textOf(tab, "#change"), /first call/);
  assert.equal(await textOf(tab, "#stencil-said"), "0 everywhere");
  const frameSize = fs.statSync(path.join(folder, "frame-data.js")).size;
  assert.ok(frameSize < 150 * 1024, "the lesson's frame data is " + frameSize + " bytes, under 150 KiB");
  assert.deepEqual(await axeViolations(tab), []);
  cleanly(seen);
  await tab.close();
});

test("the state panel at the mark and the fill pass: the dumps' values, grouped, what the call changed marked",
  async function () {
    const { tab, seen } = await lessonPage();
    const states = statesOf(frame);
    const panel = async function () {
      return tab.evaluate(function () {
        const shown = {};
        for (const table of document.querySelectorAll("#state table")) {
          for (const line of table.querySelectorAll("tr")) {
            shown[table.querySelector("caption").textContent + " / " + line.querySelector("th").textContent] =
              { value: line.querySelector("code").textContent, changed: line.classList.contains("changed-state") };
          }
        }
        return shown;
      });
    };
    await selectRow(tab, rows[mark].number);
    let shown = await panel();
    const expectMark = { "The stencil test / enabled": "GL_TRUE", "The stencil test / function": "GL_ALWAYS",
      "The stencil test / reference": "1", "The stencil test / mask (glStencilFunc)": "1 (00000001)",
      "The stencil test / stencil test fails": "GL_KEEP", "The stencil test / passes, depth test fails": "GL_KEEP",
      "The stencil test / both pass": "GL_REPLACE", "The depth test / function": "GL_LEQUAL",
      "Colour / write mask (glColorMask)": "GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE", "The fragments drawn / lighting": "GL_FALSE" };
    for (const [name, value] of Object.entries(expectMark)) {
      assert.equal(shown[name] && shown[name].value, value, "at the mark pass, " + name);
    }
    assert.equal(states[mark].GL_STENCIL_FUNC, "GL_ALWAYS", "the data holds the dump's GL_STENCIL_FUNC");
    await tab.screenshot({ path: path.join(screenshotFolder, "state-panel-mark.png"), fullPage: true });
    const stencilFunc = rows.findIndex(function (row) { return /^glStencilFunc\(GL_EQUAL/.test(row.call); });
    await selectRow(tab, rows[stencilFunc].number);
    shown = await panel();
    const changed = Object.keys(shown).filter(function (name) { return shown[name].changed; }).sort();
    assert.deepEqual(changed, ["The stencil test / function"],
      "glStencilFunc(GL_EQUAL, 1, 1) after glStencilFunc(GL_ALWAYS, 1, 1) changes the function alone");
    await selectRow(tab, rows[fill].number);
    shown = await panel();
    const expectFill = { "The stencil test / function": "GL_EQUAL", "The stencil test / reference": "1",
      "The stencil test / mask (glStencilFunc)": "1 (00000001)", "The stencil test / both pass": "GL_KEEP",
      "The stencil test / write mask (glStencilMask)": "255 (11111111)", "The depth test / function": "GL_LEQUAL",
      "The depth test / write mask (glDepthMask)": "GL_TRUE", "Colour / write mask (glColorMask)": "GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE" };
    for (const [name, value] of Object.entries(expectFill)) {
      assert.equal(shown[name] && shown[name].value, value, "at the fill pass, " + name);
    }
    await (await tab.$("#state-panel")).screenshot({ path: path.join(screenshotFolder, "state-panel-fill.png") });
    cleanly(seen);
    await tab.close();
  });

test("pixel history at the teapot's centre and at its edge: every call that changed it, and the tests' verdicts",
  async function () {
    const { tab, seen } = await lessonPage();
    await setZoom(tab, "1");
    await selectRow(tab, rows[fill].number);
    // The edge: the first pixel of the centre row, from the left, that the mark pass marked.
    let edge = 0;
    while (valuesAt(frame, rows[mark], edge, centre.top).stencil !== 1) {
      ++edge;
    }
    const states = statesOf(frame);
    for (const [x, top, name] of [[centre.x, centre.top, "centre"], [edge, centre.top, "edge"], [edge - 1, centre.top, "outside"]]) {
      const said = await pointAt(tab, "colour", frame, x, top, true);
      await tab.waitForFunction(function (where) {
        return document.getElementById("history-panel").dataset.pixel === where;
      }, { timeout: 5000 }, x + "," + (frame.height - 1 - top)).catch(async function (error) {
        throw new Error("no history of the " + name + " pixel after a click there (the read-out says \"" + said +
          "\", the history shows " + await tab.$eval("#history-panel", function (e) { return e.dataset.pixel; }) + ", errors " + seen.errors.join("; ") + ", x " + x + "): " + error);
      });
      const listed = await tab.evaluate(function () {
        return Array.from(document.querySelectorAll("#history tr")).slice(1).map(function (line) {
          return Array.from(line.cells).map(function (cell) { return cell.textContent; });
        });
      });
      // What the data says: the rows whose buffers differ there from the row before, or whose
      // fragments cover the pixel.
      const expected = rows.filter(function (row, index) {
        const was = valuesAt(frame, index ? rows[index - 1] : frame.before, x, top), is = valuesAt(frame, row, x, top);
        const covered = row.fragments && valuesAt(frame, { colour: row.fragments, depth: row.fragments }, x, top).depth < 16777215;
        return covered || !was || JSON.stringify(was) !== JSON.stringify(is);
      }).map(function (row) { return row.number + ". " + row.call; });
      assert.deepEqual(listed.map(function (cells) { return cells[0]; }), expected, "the history of the " + name + " pixel");
      const fillLine = listed.find(function (cells) { return cells[0].startsWith(rows[fill].number + "."); });
      if (name === "outside") {
        assert.equal(fillLine, undefined, "no fill fragment reaches a pixel outside the teapot");
        continue;
      }
      const was = valuesAt(frame, rows[fill - 1], x, top);
      assert.equal(was.stencil, 1);
      assert.match(fillLine[5], /stencil test passed: GL_EQUAL, reference 1 & mask 1 = 1 = stored 1 & mask = 1/);
      assert.match(fillLine[5], /depth test passed: GL_LEQUAL/);
      assert.equal(fillLine[2], "(255, 255, 255) → (0, 0, 0)", "the fill pass turns the " + name + " pixel black");
      const markLine = listed.find(function (cells) { return cells[0].startsWith(rows[mark].number + "."); });
      assert.equal(markLine[4], "0 (00000000) → 1 (00000001)", "the mark pass writes 1 at the " + name + " pixel");
      assert.match(markLine[5], /stencil test passed: GL_ALWAYS/);
      assert.equal(states[mark].GL_STENCIL_PASS_DEPTH_PASS, "GL_REPLACE");
      if (name === "centre") {
        await (await tab.$("#history-panel")).screenshot({ path: path.join(screenshotFolder, "pixel-history-centre.png") });
      }
    }
    cleanly(seen);
    await tab.close();
  });

test("zoom: at 1:1 every one of the columns can be picked, at 4× the views pan by keys and pointer; the read-out " +
     "gives the stored depth and the stencil's bits", async function () {
  const { tab, seen } = await lessonPage();
  await selectRow(tab, rows[fill].number);
  await setZoom(tab, "1");
  const missed = [];
  for (let x = 0; x < frame.width; ++x) {
    const said = await pointAt(tab, "stencil", frame, x, centre.top);
    if (said !== readOutOf(frame, rows[fill], x, centre.top)) {
      missed.push(x + ": " + said);
      // Each miss waits out the read-out's deadline: a few say enough.
      if (missed.length === 5) {
        break;
      }
    }
  }
  assert.deepEqual(missed, [], "every column at 1:1 reads its own pixel");
  for (let top = 0; top < frame.height; top += 37) {
    assert.equal(await pointAt(tab, "depth", frame, 123, top), readOutOf(frame, rows[fill], 123, top));
  }
  await setZoom(tab, "4");
  const zoomed = await tab.evaluate(function () {
    const canvas = document.getElementById("colour");
    return { width: canvas.clientWidth, rendering: getComputedStyle(canvas).imageRendering };
  });
  assert.deepEqual(zoomed, { width: frame.width * 4, rendering: "pixelated" });
  assert.equal(await pointAt(tab, "colour", frame, centre.x + 37, centre.top - 21),
    readOutOf(frame, rows[fill], centre.x + 37, centre.top - 21));
  // Keys: the probe moves and the views follow it, all three together.
  await tab.evaluate(function () {
    for (const view of document.querySelectorAll(".view")) {
      view.scrollLeft = 0;
      view.scrollTop = 0;
    }
  });
  await tab.focus("#colour");
  for (let i = 0; i < 15; ++i) {
    await tab.keyboard.down("Shift");
    await tab.keyboard.press("ArrowRight");
    await tab.keyboard.up("Shift");
  }
  const scrolled = await tab.evaluate(function () {
    return Array.from(document.querySelectorAll(".view")).map(function (view) { return view.scrollLeft; });
  });
  assert.ok(scrolled[0] > 0 && scrolled.every(function (left) { return left === scrolled[0]; }),
    "the views pan to the probe together (" + scrolled.join(", ") + ")");
  // The pointer: a drag pans the views.
  const box = await tab.$eval("#depth", function (canvas) { const r = canvas.parentElement.getBoundingClientRect(); return { x: r.left, y: r.top }; });
  const leftBefore = scrolled[0];
  await tab.mouse.move(box.x + 150, box.y + 150);
  await tab.mouse.down();
  await tab.mouse.move(box.x + 200, box.y + 150, { steps: 5 });
  await tab.mouse.up();
  const dragged = await tab.evaluate(function () {
    return Array.from(document.querySelectorAll(".view")).map(function (view) { return view.scrollLeft; });
  });
  assert.deepEqual(dragged, [leftBefore - 50, leftBefore - 50, leftBefore - 50],
    "a drag of 50 pixels to the right pans the views 50 pixels back");
  await tab.mouse.move(0, 0);
  await pointAt(tab, "colour", frame, centre.x, centre.top, true);
  await (await tab.$("#buffers")).screenshot({ path: path.join(screenshotFolder, "zoom-4x.png") });
  cleanly(seen);
  await tab.close();
});

test("colours that keep their meaning: depth greys over one range, stencil colours by value on two pages, " +
     "3:1 in the legends, marks that keep the new values, before and after", async function () {
  const { tab, seen } = await lessonPage();
  await selectRow(tab, rows[mark].number);
  const changed = await tab.evaluate(function () {
    return ["colour", "depth", "stencil"].map(function (kind) { return document.getElementById(kind + "-changed").textContent; });
  });
  assert.equal(changed[0], "unchanged", "the mark pass leaves the colour buffer as it is");
  assert.match(changed[1], /^changed by this call \([0-9]+ pixels\)$/);
  assert.match(changed[2], /^changed by this call \([0-9]+ pixels\)$/);
  const greyAtMark = await canvasAt(tab, "depth", centre.x, centre.top);
  const legend = await stencilLegend(tab);
  assert.deepEqual(await canvasAt(tab, "stencil", centre.x, centre.top), rgbOf(legend["1"]));
  assert.deepEqual(await canvasAt(tab, "stencil", 0, 0), rgbOf(legend["0"]));
  await selectRow(tab, rows[fill].number);
  assert.equal(valuesAt(frame, rows[mark], centre.x, centre.top).depth, valuesAt(frame, rows[fill], centre.x, centre.top).depth);
  assert.deepEqual(await canvasAt(tab, "depth", centre.x, centre.top), greyAtMark,
    "the same stored depth is the same grey at the mark and at the fill pass");
  const swatches = await tab.evaluate(function () {
    return Array.from(document.querySelectorAll(".legend .swatch")).map(function (swatch) {
      return getComputedStyle(swatch).backgroundColor;
    });
  });
  assert.match(await textOf(tab, "#depth-legend"), /nearest depth, [0-9]+ \(0\.[0-9]{6}\).*farthest below 1, [0-9]+ \(0\.[0-9]{6}\).*far plane/);
  // Each swatch against the legend's white ground, which is also the colour of 0 and of depth 1.
  for (const css of swatches) {
    const rgb = rgbOf(css);
    if (rgb.join() !== "255,255,255") {
      assert.ok(contrast(rgb, [255, 255, 255]) >= 3, css + " is " + contrast(rgb, [255, 255, 255]).toFixed(2) + ":1 against white");
    }
  }
  // Marked: the changed pixels keep their new colour, the others fade.
  await tab.click("#highlight");
  await waitForRow(tab, rows[fill].number);
  assert.deepEqual(await canvasAt(tab, "colour", centre.x, centre.top), [0, 0, 0], "a changed pixel shows its new value");
  assert.notDeepEqual(await canvasAt(tab, "colour", 5, 100), [255, 255, 255], "an unchanged pixel is faded");
  await tab.click("#highlight");
  // Before and after, by the toggle and by b.
  await tab.click("#show-before");
  await waitForRow(tab, rows[fill].number);
  assert.deepEqual(await canvasAt(tab, "colour", centre.x, centre.top), [255, 255, 255], "before the fill pass: white");
  await tab.focus("#call-" + rows[fill].number + " button");
  await tab.keyboard.press("b");
  await tab.waitForFunction(function () { return !document.getElementById("show-before").checked; });
  await waitForRow(tab, rows[fill].number);
  assert.deepEqual(await canvasAt(tab, "colour", centre.x, centre.top), [0, 0, 0], "after it: black");
  cleanly(seen);
  await tab.close();
  // The same value the same colour on an answer's page, where the answers are there (a package
  // installs none).
  if (!answers.length) {
    return;
  }
  for (const answer of answers) {
    const data = frameData(path.join(answersFolder, "exercise-" + answer + ".js"));
    const shown = data.rows.find(function (row) { return row.stencil && pictureOf(data, row.stencil).some(function (v, i) { return i % 4 === 0 && v === 1; }); });
    if (!shown) {
      continue;
    }
    const at = pictureOf(data, shown.stencil).findIndex(function (v, i) { return i % 4 === 0 && v === 1; }) / 4;
    const other = await opened(pageUrl + "?answer=" + answer + "#call-" + shown.number, [folderUrl, answersUrl]);
    await waitForRow(other.tab, shown.number);
    assert.deepEqual(await canvasAt(other.tab, "stencil", at % data.width, Math.floor(at / data.width)), rgbOf(legend["1"]),
      "stencil value 1 has the lesson's colour on exercise " + answer + "'s page too");
    cleanly(other.seen);
    await other.tab.close();
    return;
  }
  assert.fail("no answer's frame holds stencil value 1 to compare with");
});

test("keys: one tab stop for the list, up and down, next and previous drawing, Home and End, a toolkit call " +
     "opened into its GL calls", async function () {
  const { tab, seen } = await lessonPage();
  const stops = await tab.$$eval("#calls button", function (all) {
    return all.filter(function (button) { return button.tabIndex === 0; }).length;
  });
  assert.equal(stops, 1, "the call list is one tab stop");
  await selectRow(tab, 1);
  await tab.keyboard.press("ArrowUp");
  assert.equal((await shownRow(tab)).id, "call-1");
  const passed = [];
  for (let index = 1; index < rows.length; ++index) {
    await tab.keyboard.press("ArrowDown");
    const where = await shownRow(tab);
    passed.push(where.id);
    if (where.id !== "call-" + rows[index].number || where.hash !== "#" + where.id || !where.focused) {
      break;
    }
  }
  assert.deepEqual(passed, rows.slice(1).map(function (row) { return "call-" + row.number; }));
  await tab.keyboard.press("Home");
  assert.equal((await shownRow(tab)).id, "call-1");
  await tab.keyboard.press("End");
  assert.equal((await shownRow(tab)).id, "call-" + rows[rows.length - 1].number);
  await tab.keyboard.press("k");
  assert.equal((await shownRow(tab)).id, "call-" + rows[rows.length - 2].number);
  await tab.keyboard.press("Home");
  const drawn = [];
  for (let i = 0; i < 3; ++i) {
    await tab.keyboard.press("n");
    drawn.push((await shownRow(tab)).id);
  }
  const drawing = rows.filter(function (row, index) { return index > 0 && row.drawn; }).slice(0, 3);
  assert.deepEqual(drawn, drawing.map(function (row) { return "call-" + row.number; }), "n steps to the next drawing calls");
  await tab.keyboard.press("p");
  assert.equal((await shownRow(tab)).id, "call-" + drawing[1].number, "p steps back to the drawing before");
  // The tab stop moved with the selection, and Tab leaves the list.
  assert.equal(await tab.$$eval("#calls button", function (all) {
    return all.findIndex(function (button) { return button.tabIndex === 0; });
  }), rows.findIndex(function (row) { return row.number === drawing[1].number; }));
  await tab.keyboard.press("Tab");
  assert.equal(await tab.evaluate(function () { return document.getElementById("calls").contains(document.activeElement); }), false);
  // The mark pass's teapot opened into the GL calls the toolkit made, with apitrace's numbers.
  await selectRow(tab, rows[mark].number);
  await tab.keyboard.press("ArrowRight");
  const made = await tab.evaluate(function () {
    return { open: document.getElementById("made").open,
      calls: Array.from(document.querySelectorAll("#made-calls li")).map(function (item) { return item.textContent; }) };
  });
  assert.equal(made.open, true);
  assert.deepEqual(made.calls, rows[mark].made);
  assert.ok(made.calls.some(function (call) { return /^[0-9]+ glDrawElements\(GL_TRIANGLES/.test(call); }));
  await tab.keyboard.press("ArrowLeft");
  assert.equal(await tab.$eval("#made", function (details) { return details.open; }), false);
  cleanly(seen);
  await tab.close();
});

test("access: aria-live only on what a step announces, focus outlines of 3:1, every picture in words, an " +
     "unknown #call-N says so", async function () {
  const { tab, seen } = await lessonPage("#call-16");
  const where = await shownRow(tab);
  assert.equal(where.id, "call-16");
  const live = await tab.evaluate(function () {
    return Array.from(document.querySelectorAll("[aria-live], [role=status], [role=log], [role=alert]")).map(function (e) { return e.id; });
  });
  assert.deepEqual(live, ["announce"]);
  assert.match(await textOf(tab, "#announce"), /^Call 16 of [0-9]+: glutSolidTeapot/);
  const outline = await tab.evaluate(function () {
    const button = document.querySelector("#calls [aria-current=\"true\"]");
    button.focus();
    const style = getComputedStyle(button);
    return { outline: style.outlineColor, width: style.outlineWidth, background: style.backgroundColor,
      page: getComputedStyle(document.body).backgroundColor };
  });
  assert.ok(contrast(rgbOf(outline.outline), rgbOf(outline.background)) >= 3, "the focus outline against the selected row");
  assert.ok(contrast(rgbOf(outline.outline), rgbOf(outline.page)) >= 3, "the focus outline against the page");
  assert.ok(parseFloat(outline.width) >= 2);
  const wordless = await tab.evaluate(function () {
    return Array.from(document.querySelectorAll("img, svg, canvas, [role=img]")).filter(function (picture) {
      return (picture.getAttribute("alt") || picture.getAttribute("aria-label") || "").trim() === "";
    }).length;
  });
  assert.equal(wordless, 0);
  await tab.screenshot({ path: path.join(screenshotFolder, "frame-page-call-16.png") });
  cleanly(seen);
  await tab.close();
  for (const unknown of ["0", "99", "abc"]) {
    const other = await lessonPage("#call-" + unknown);
    const said = await other.tab.evaluate(function () {
      const note = document.getElementById("unknown");
      return note.hidden ? "" : note.textContent;
    });
    assert.match(said, new RegExp("no call “" + unknown + "”.*numbered 1 to " + rows.length), "#call-" + unknown);
    await other.tab.close();
  }
});

test("each answer's frame: its calls and read-out, words from the handout, small data, and one answer " +
     "without an axe-core violation", { skip: answers.length ? false : "no answers' frames here" }, async function () {
  let explained = 0;
  for (const answer of answers) {
    const file = path.join(answersFolder, "exercise-" + answer + ".js");
    const size = fs.statSync(file).size;
    assert.ok(size < 300 * 1024, "exercise " + answer + "'s frame data is " + size + " bytes, under 300 KiB");
    const data = frameData(file);
    const { tab, seen } = await opened(pageUrl + "?answer=" + answer, [folderUrl, answersUrl]);
    assert.ok(seen.openedIn < openLimit, "exercise " + answer + "'s page opened in " + seen.openedIn + " ms");
    assert.equal(await textOf(tab, "#title"), data.title);
    assert.equal(await tab.$$eval("#calls li", function (items) { return items.length; }), data.rows.length);
    assert.ok(await tab.$$eval("#calls .pass h3", function (headings) { return headings.length; }) > 1,
      "exercise " + answer + "'s rows are grouped into passes");
    const last = data.rows[data.rows.length - 1];
    await selectRow(tab, last.number);
    await setZoom(tab, "1");
    assert.equal(await pointAt(tab, "colour", data, data.width / 2, data.height / 2),
      readOutOf(data, last, data.width / 2, data.height / 2));
    await selectRow(tab, data.rows[0].number);
    assert.notEqual(await textOf(tab, "#colour-said"), "as before this call");
    // The handout's own words, where it names a row's call; the others sent to the handout.
    const handout = fs.readFileSync(path.join(folder, "../exercises.md"), "utf8").replace(/\s+/g, " ");
    for (const row of data.rows.filter(function (r) { return r.what; })) {
      assert.ok(row.what.startsWith("The handout: ") && handout.includes(row.what.slice(13)),
        "exercise " + answer + ", row " + row.number + ": " + row.what);
    }
    explained += data.rows.filter(function (r) { return r.what; }).length;
    const quiet = data.rows.find(function (r) { return !r.what; });
    await selectRow(tab, quiet.number);
    assert.match(await textOf(tab, "#what"), /^The handout's exercise says/);
    if (answer === answers[0]) {
      assert.deepEqual(await axeViolations(tab), []);
      await tab.screenshot({ path: path.join(screenshotFolder, "frame-page-exercise-" + answer + ".png") });
    }
    cleanly(seen);
    await tab.close();
  }
  if (answers.length >= 12) {
    assert.ok(explained > 0, "some answers' rows are explained in the handout's words");
  }
});

test("the index of frames lists the lesson's and each answer's, and the page links to it", async function () {
  const index = path.join(folder, "frames.html");
  const { tab, seen } = await (async function () {
    const t = await browser.newPage();
    const s = { errors: [], outside: [] };
    t.on("pageerror", function (error) { s.errors.push(String(error)); });
    await t.goto(url.pathToFileURL(index).href, { waitUntil: "load" });
    return { tab: t, seen: s };
  })();
  const links = await tab.$$eval("main a", function (all) { return all.map(function (a) { return a.getAttribute("href"); }); });
  assert.ok(links.includes("index.html"));
  for (const answer of answers) {
    assert.ok(links.includes("index.html?answer=" + answer), "the index links exercise " + answer + "'s answer");
  }
  assert.deepEqual(await axeViolations(tab), []);
  cleanly(seen);
  await tab.close();
  assert.match(fs.readFileSync(page, "utf8"), /href="frames.html"/);
});

// make frame's page of a student's own frame (TEAPOT_OWN_PAGE names it: own_frame_page.cmake
// makes one from a wrong answer): it shows that frame as the lesson's is shown, and its links
// lead into the tree it was made from.
const ownPage = process.env.TEAPOT_OWN_PAGE;
test("a student's own page, as make frame writes it", { skip: ownPage ? false : "TEAPOT_OWN_PAGE names no page" },
  async function () {
    const ownFolder = path.dirname(path.resolve(ownPage));
    const data = frameData(path.join(ownFolder, "frame-data.js"));
    const { tab, seen } = await opened(url.pathToFileURL(path.resolve(ownPage)).href, [url.pathToFileURL(ownFolder).href + "/"]);
    assert.match(await textOf(tab, "#title"), /: your program's frame, at the exercise's pose$/);
    assert.equal(await tab.$$eval("#calls li", function (items) { return items.length; }), data.rows.length);
    const lesson = await tab.$eval("header a", function (link) { return link.href; });
    assert.equal(lesson, url.pathToFileURL(path.join(folder, "../stencil.md")).href, "the page links the tree's lesson");
    const last = data.rows[data.rows.length - 1];
    await selectRow(tab, last.number);
    await setZoom(tab, "1");
    const x = data.width / 2, top = data.height / 2;
    assert.equal(await pointAt(tab, "colour", data, x, top, true), readOutOf(data, last, x, top));
    await tab.waitForFunction(function (where) {
      return document.getElementById("history-panel").dataset.pixel === where;
    }, { timeout: 5000 }, x + "," + (data.height - 1 - top));
    assert.ok(await tab.$$eval("#history tr", function (lines) { return lines.length; }) > 1, "the pixel has a history");
    await tab.screenshot({ path: path.join(screenshotFolder, "own-frame.png"), fullPage: true });
    cleanly(seen);
    await tab.close();
  });
