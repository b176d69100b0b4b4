// SPDX-License-Identifier: MIT
// The frame page: the calls of one recorded frame grouped by pass, and for the selected one the
// colour, depth and stencil buffers as they stand after it (or before it), the state in force,
// and the history of a locked pixel, read from the page's data (frame-data.js,
// window.teapotFrame): depth as its 24-bit integers, stencil as its values.
"use strict";

(function () {
  // An exercise answer's frame instead, where the address asks for one (?answer=4); its data
  // sits with the answers, and is not there where a teacher took them out.
  const answer = /^\?answer=([0-9]{1,2})$/.exec(window.location.search);
  const dataFile = answer ? "../exercises/answers/frames/exercise-" + answer[1] + ".js" : "frame-data.js";
  const script = document.createElement("script");
  script.src = dataFile;
  script.onload = function () { start(window.teapotFrame); };
  script.onerror = function () {
    document.getElementById("title").textContent = "No frame to show";
    document.getElementById("recorded").textContent = "This copy has no " + dataFile +
      (answer ? ": the reference answers and their frames are not in it." : ": make lesson makes it.");
  };
  document.head.appendChild(script);
})();

// Stencil values' colours, fixed by value on every page and at every call: 0 white; 1 to 8 a
// hue each, every one at least 3:1 against white (0's colour and the legend's ground) and against
// black (the swatches' outline); from 9 the hues come round again, darker, still 3:1 to white.
const stencilPalette = [[0, 92, 175], [180, 60, 0], [0, 125, 60], [140, 60, 170], [190, 0, 90], [0, 120, 130],
  [120, 105, 0], [95, 95, 95]];
function stencilColour(value) {
  if (value === 0) {
    return [255, 255, 255];
  }
  const base = stencilPalette[(value - 1) % stencilPalette.length];
  // Past the eighth value the hues come round again, darker each time.
  const darker = Math.pow(0.8, Math.min(3, Math.floor((value - 1) / stencilPalette.length)));
  return base.map(function (c) { return Math.round(c * darker); });
}
// The depth greys: the nearest depth of the whole frame black, its farthest below 1 the grey
// farthestGrey (3.3:1 against white), the cleared 1 white.
const farthestGrey = 140;

function start(frame) {
  const rows = frame.rows;
  const width = frame.width, height = frame.height;
  const pixels = {}; // a picture's decoded bytes, RGBA, by its id
  const kinds = ["colour", "depth", "stencil"];
  const hasStencil = frame.stencilBits !== 0;
  const stencilBits = frame.stencilBits > 0 ? frame.stencilBits : 8;
  let selected = 0;
  let probe = { x: Math.floor(width / 2), y: Math.floor(height / 2) };
  let locked = null; // the pixel whose history is shown
  let zoom = "fit";

  document.getElementById("title").textContent = frame.title;
  document.title = frame.title;
  document.getElementById("recorded").textContent = "Recorded from the real program with apitrace " + frame.apitrace +
    " and drawn again by " + frame.renderer + ", OpenGL " + frame.gl + ", with " + frame.toolkit + ": " +
    rows.length + " calls.";

  // The state in force after each row: the first row's whole, then each row's changes over it.
  const states = [];
  rows.forEach(function (row, index) {
    states.push(Object.assign({}, index > 0 ? states[index - 1] : {}, row.state || {}));
  });
  const hasState = Object.keys(states[0] || {}).length > 0;
  // A student's own frame, as make frame records it.
  const own = /: your program's frame/.test(frame.title);

  // Inline `code` and **bold** of the lesson's words, the rest as text.
  function words(element, text) {
    element.textContent = "";
    const parts = text.split(/(`[^`]*`|\*\*[^*]*\*\*)/);
    for (const part of parts) {
      if (part.startsWith("`") && part.endsWith("`") && part.length > 1) {
        const code = document.createElement("code");
        code.textContent = part.slice(1, -1);
        element.appendChild(code);
      } else if (part.startsWith("**") && part.endsWith("**") && part.length > 3) {
        const strong = document.createElement("strong");
        strong.textContent = part.slice(2, -2);
        element.appendChild(strong);
      } else {
        element.appendChild(document.createTextNode(part));
      }
    }
  }
  function element(tag, text, className) {
    const made = document.createElement(tag);
    if (text !== undefined) {
      made.textContent = text;
    }
    if (className) {
      made.className = className;
    }
    return made;
  }
  // apitrace's call numbers of a row: one, or the range the toolkit's calls take.
  function traceNumbers(row) {
    return row.first === row.last ? String(row.last) : row.first + "–" + row.last;
  }

  // The list of calls, under the headings of the frame's passes: one tab stop, the selected row
  // (roving focus); the arrow keys move it.
  const list = document.getElementById("calls");
  const buttons = [];
  let group = null;
  rows.forEach(function (row, index) {
    if (row.pass || !group) {
      const pass = element("section", undefined, "pass");
      const heading = element("h3");
      words(heading, row.pass || "the frame");
      heading.id = "pass-" + row.number;
      pass.setAttribute("aria-labelledby", heading.id);
      group = element("ol");
      pass.append(heading, group);
      list.appendChild(pass);
    }
    const item = element("li");
    item.id = "call-" + row.number;
    const button = element("button");
    button.type = "button";
    button.tabIndex = -1;
    const number = element("span", String(row.number), "number");
    const trace = element("span", "apitrace " + traceNumbers(row), "trace");
    const call = element("code", row.call, row.drawn ? "drawn" : "");
    button.append(number, call, trace);
    if (row.made && row.made.length) {
      button.append(element("span", " (" + row.made.length + " GL calls)", "opens"));
    }
    button.addEventListener("click", function () { select(index, true); });
    item.appendChild(button);
    group.appendChild(item);
    buttons.push(button);
  });

  // A picture's data: URI, kept over lines.
  function uriOf(kept) { return kept.replace(/\s+/g, ""); }
  // A picture's bytes, RGBA: a whole picture as it is; one with a base, its base with the
  // picture's opaque pixels laid over it.
  function decode(id) {
    if (!id) {
      return Promise.resolve(null); // no such buffer: the window had no stencil planes
    }
    if (pixels[id]) {
      return pixels[id];
    }
    const kept = frame.pictures[id];
    const whole = typeof kept === "string";
    pixels[id] = Promise.all([read(uriOf(whole ? kept : kept.png)), whole ? null : decode(kept.base)]).then(function (both) {
      const data = both[0];
      if (both[1]) {
        const base = both[1];
        for (let p = 0; p < width * height; ++p) {
          if (data[p * 4 + 3] !== 255) {
            data[p * 4] = base[p * 4];
            data[p * 4 + 1] = base[p * 4 + 1];
            data[p * 4 + 2] = base[p * 4 + 2];
          }
          data[p * 4 + 3] = 255;
        }
      }
      return data;
    });
    return pixels[id];
  }
  function read(uri) {
    return new Promise(function (resolve, reject) {
      const image = new Image();
      image.onload = function () {
        const canvas = document.createElement("canvas");
        canvas.width = width;
        canvas.height = height;
        const context = canvas.getContext("2d");
        context.drawImage(image, 0, 0);
        resolve(context.getImageData(0, 0, width, height).data);
      };
      image.onerror = reject;
      image.src = uri;
    });
  }

  // The buffers before a row: the row before's, or the frame's start for the first.
  function earlier(index) { return index === 0 ? frame.before : rows[index - 1]; }

  // The values of one pixel of a row's buffers.
  function colourAt(data, p) { return [data[p * 4], data[p * 4 + 1], data[p * 4 + 2]]; }
  function storedDepthAt(data, p) { return data[p * 4] * 65536 + data[p * 4 + 1] * 256 + data[p * 4 + 2]; }
  function depthAt(data, p) { return storedDepthAt(data, p) / 16777215; }
  function stencilAt(data, p) { return data[p * 4]; }
  function bits(value) { return value.toString(2).padStart(stencilBits, "0"); }
  function depthText(stored) { return stored + " (" + (stored / 16777215).toFixed(6) + ")"; }

  // One range of depth greys for the whole frame: its nearest and farthest depths below 1, over
  // every row's depth buffer, read once.
  const depthIds = Array.from(new Set(rows.map(function (row) { return row.depth; }).filter(Boolean)));
  const depthRange = Promise.all(depthIds.map(decode)).then(function (all) {
    let nearest = 16777215, farthest = 0;
    for (const data of all) {
      for (let p = 0; p < width * height; ++p) {
        const d = storedDepthAt(data, p);
        if (d < 16777215) {
          nearest = Math.min(nearest, d);
          farthest = Math.max(farthest, d);
        }
      }
    }
    return { nearest: nearest, farthest: farthest };
  });
  function depthGrey(range, stored) {
    if (stored >= 16777215) {
      return 255;
    }
    const span = range.farthest - range.nearest;
    return Math.round(farthestGrey * (span > 0 ? (stored - range.nearest) / span : 0));
  }

  function paint(canvasId, data, colourOf, changedPixels) {
    const canvas = document.getElementById(canvasId);
    canvas.width = width;
    canvas.height = height;
    const context = canvas.getContext("2d");
    const image = context.createImageData(width, height);
    for (let p = 0; p < width * height; ++p) {
      let c = colourOf(data, p);
      // Marked: the changed pixels in their own colours, the others faded towards grey.
      if (changedPixels && !changedPixels[p]) {
        c = c.map(function (v) { return Math.round(v * 0.3 + 200 * 0.7); });
      }
      image.data[p * 4] = c[0];
      image.data[p * 4 + 1] = c[1];
      image.data[p * 4 + 2] = c[2];
      image.data[p * 4 + 3] = 255;
    }
    context.putImageData(image, 0, 0);
  }

  function differing(a, b) {
    const changed = new Uint8Array(width * height);
    let count = 0;
    for (let p = 0; p < width * height; ++p) {
      if (a[p * 4] !== b[p * 4] || a[p * 4 + 1] !== b[p * 4 + 1] || a[p * 4 + 2] !== b[p * 4 + 2]) {
        changed[p] = 1;
        ++count;
      }
    }
    return { changed: changed, count: count };
  }

  function swatch(rgb) {
    const made = element("span", undefined, "swatch");
    made.style.background = "rgb(" + rgb[0] + ", " + rgb[1] + ", " + rgb[2] + ")";
    return made;
  }

  document.getElementById("stencil-planes").textContent = hasStencil
    ? (frame.stencilBits > 0 ? " (" + frame.stencilBits + " bit-planes)" : "")
    : " (none)";
  if (!hasStencil) {
    document.getElementById("stencil").style.display = "none";
    document.getElementById("stencil").setAttribute("aria-label", "No stencil buffer: the window has no stencil bit-planes");
    document.getElementById("stencil-changed").textContent = "";
    document.getElementById("stencil-said").textContent = "This window has no stencil bit-planes: its stencil test " +
      "passes every fragment and changes nothing, as if it were not enabled (the frame was drawn again that way).";
  }
  function show() {
    const index = selected;
    const row = rows[index];
    const before = earlier(index);
    const flipped = document.getElementById("show-before").checked && index > 0;
    const ids = kinds.map(function (kind) { return row[kind]; }).concat(kinds.map(function (kind) { return before[kind]; }));
    Promise.all(ids.map(decode).concat([depthRange])).then(function (decoded) {
      if (index !== selected) {
        return;
      }
      const after = { colour: decoded[0], depth: decoded[1], stencil: decoded[2] };
      const was = { colour: decoded[3], depth: decoded[4], stencil: decoded[5] };
      const range = decoded[6];
      const now = flipped ? was : after;
      const mark = document.getElementById("highlight").checked;
      const changes = {};
      const changedKinds = [];
      // Before the frame's first call the buffers hold what the last swap left, which is
      // undefined: there is nothing to compare that call's pictures with.
      const first = !was.colour;
      changes.first = first;
      for (const kind of kinds) {
        changes[kind] = first || row[kind] === before[kind] ? { changed: null, count: 0 } : differing(after[kind], was[kind]);
        if (!after[kind]) {
          continue;
        }
        const label = document.getElementById(kind + "-changed");
        label.textContent = (flipped ? "before this call; " : "") + (first ? "as the frame's first call leaves it"
          : changes[kind].count > 0 ? "changed by this call (" + changes[kind].count + " pixels)" : "unchanged");
        if (changes[kind].count > 0) {
          changedKinds.push(kind);
        }
      }
      document.getElementById("change").textContent = first
        ? "The frame's first call: what the buffers held before it, after the last frame's swap, is undefined."
        : /SwapBuffers/.test(row.call)
          ? "This call puts the back buffer, the colour buffer the frame was drawn into, on the screen. The pictures " +
            "are the buffers as the swap found them: after it, what the back buffer holds is undefined, and the next " +
            "frame clears it."
        : changedKinds.length === 0
          ? (row.drawn ? "This call changes no buffer." : "This call changes no buffer: it sets state that the calls after it use.")
          : "This call changes the " + changedKinds.join(" and the ") + " buffer" + (changedKinds.length > 1 ? "s." : ".");

      paint("colour", now.colour, colourAt, mark ? changes.colour.changed : null);
      paint("depth", now.depth, function (data, p) {
        const grey = depthGrey(range, storedDepthAt(data, p));
        return [grey, grey, grey];
      }, mark ? changes.depth.changed : null);
      const depthLegend = document.getElementById("depth-legend");
      depthLegend.textContent = "";
      if (range.nearest < 16777215) {
        const nearestItem = element("li");
        nearestItem.append(swatch([0, 0, 0]), document.createTextNode("the frame's nearest depth, " + depthText(range.nearest)));
        const farthestItem = element("li");
        farthestItem.append(swatch([farthestGrey, farthestGrey, farthestGrey]),
          document.createTextNode("its farthest below 1, " + depthText(range.farthest)));
        depthLegend.append(nearestItem, farthestItem);
      }
      const farItem = element("li");
      farItem.append(swatch([255, 255, 255]), document.createTextNode("1, the far plane, as cleared"));
      depthLegend.append(farItem);
      depthLegend.setAttribute("aria-label", "The depth buffer's greys, the same at every call of this frame");
      const counts = {};
      if (!now.stencil) {
        finish(row, changes, counts, [], flipped);
        return;
      }
      for (let p = 0; p < width * height; ++p) {
        const s = stencilAt(now.stencil, p);
        counts[s] = (counts[s] || 0) + 1;
      }
      const values = Object.keys(counts).map(Number).sort(function (a, b) { return a - b; });
      paint("stencil", now.stencil, function (data, p) { return stencilColour(stencilAt(data, p)); },
        mark ? changes.stencil.changed : null);
      const legend = document.getElementById("stencil-legend");
      legend.textContent = "";
      for (const value of values) {
        const item = element("li");
        item.append(swatch(stencilColour(value)), document.createTextNode(value + " (" + bits(value) + "): " +
          counts[value] + " pixels"));
        legend.appendChild(item);
      }
      finish(row, changes, counts, values, flipped);
    });
  }

  // What the pictures show, for a reader who cannot see them, and the read-out.
  function finish(row, changes, counts, values, flipped) {
    const said = { colour: row.colourText, depth: row.depthText, stencil: row.stencilText };
    for (const kind of kinds) {
      if (kind === "stencil" && !hasStencil) {
        continue;
      }
      const text = said[kind] ? said[kind] : changes.first ? "as the frame's first call leaves it"
        : changes[kind].count > 0 ? "changed" : "as before this call";
      words(document.getElementById(kind + "-said"), text);
      const summary = kind === "stencil"
        ? "values " + values.map(function (v) { return v + " in " + counts[v] + " pixels"; }).join(", ")
        : kind === "depth" ? document.getElementById("depth-legend").textContent : "";
      document.getElementById(kind).setAttribute("aria-label", "The " + kind + " buffer " +
        (flipped ? "before" : "after") + " call " + row.number + ": " + text.replace(/`/g, "") +
        (summary ? "; " + summary : "") + "; " +
        (changes.first ? "the frame's first call" : changes[kind].count > 0 ? changes[kind].count +
          " pixels changed by this call" : "unchanged by this call"));
    }
    readOut();
    // Which row the buffers now show, for a reader (or a test) waiting for them.
    document.getElementById("details").dataset.shown = row.number;
  }

  // The state panel: the state in force after the selected call, grouped as the per-fragment
  // operations run, what the call changed marked.
  const stateGroups = [
    ["The stencil test", ["GL_STENCIL_TEST", "GL_STENCIL_FUNC", "GL_STENCIL_REF", "GL_STENCIL_VALUE_MASK",
      "GL_STENCIL_FAIL", "GL_STENCIL_PASS_DEPTH_FAIL", "GL_STENCIL_PASS_DEPTH_PASS", "GL_STENCIL_WRITEMASK"]],
    ["The depth test", ["GL_DEPTH_TEST", "GL_DEPTH_FUNC", "GL_DEPTH_WRITEMASK"]],
    ["Colour", ["GL_COLOR_WRITEMASK", "GL_BLEND", "GL_CURRENT_COLOR"]],
    ["The fragments drawn", ["GL_LIGHTING", "GL_POLYGON_MODE", "GL_CULL_FACE", "GL_CULL_FACE_MODE", "GL_FRONT_FACE"]],
    ["The tests before them", ["GL_SCISSOR_TEST", "GL_ALPHA_TEST"]],
    ["Clear values", ["GL_COLOR_CLEAR_VALUE", "GL_DEPTH_CLEAR_VALUE", "GL_STENCIL_CLEAR_VALUE"]]
  ];
  const stateNames = {
    GL_STENCIL_TEST: "enabled", GL_STENCIL_FUNC: "function", GL_STENCIL_REF: "reference",
    GL_STENCIL_VALUE_MASK: "mask (glStencilFunc)", GL_STENCIL_FAIL: "stencil test fails",
    GL_STENCIL_PASS_DEPTH_FAIL: "passes, depth test fails", GL_STENCIL_PASS_DEPTH_PASS: "both pass",
    GL_STENCIL_WRITEMASK: "write mask (glStencilMask)", GL_DEPTH_TEST: "enabled", GL_DEPTH_FUNC: "function",
    GL_DEPTH_WRITEMASK: "write mask (glDepthMask)", GL_COLOR_WRITEMASK: "write mask (glColorMask)",
    GL_BLEND: "blending", GL_CURRENT_COLOR: "current colour", GL_LIGHTING: "lighting",
    GL_POLYGON_MODE: "polygon mode (front, back)", GL_CULL_FACE: "face culling", GL_CULL_FACE_MODE: "faces culled",
    GL_FRONT_FACE: "front faces", GL_SCISSOR_TEST: "scissor test", GL_ALPHA_TEST: "alpha test",
    GL_COLOR_CLEAR_VALUE: "colour", GL_DEPTH_CLEAR_VALUE: "depth", GL_STENCIL_CLEAR_VALUE: "stencil"
  };
  function stateText(name, value) {
    if (value === null || value === undefined) {
      return "not known";
    }
    if (Array.isArray(value)) {
      return value.join(", ");
    }
    if (name === "GL_STENCIL_VALUE_MASK" || name === "GL_STENCIL_WRITEMASK") {
      return value + " (" + bits(value & ((1 << stencilBits) - 1)) + ")";
    }
    return String(value);
  }
  function showState() {
    const panel = document.getElementById("state");
    panel.textContent = "";
    const note = document.getElementById("state-note");
    if (!hasState) {
      note.textContent = "This frame's data holds no state.";
      return;
    }
    const state = states[selected];
    const changed = selected > 0 ? rows[selected].state || {} : {};
    const count = Object.keys(changed).length;
    note.textContent = "As glretrace's dump after apitrace's call " + rows[selected].last + " reads it. " +
      (selected === 0 ? "The first call's state is all as the frame found it."
        : count ? "This call changed " + count + " of these, marked “changed”." : "This call changed none of these.");
    for (const [title, names] of stateGroups) {
      const table = element("table", undefined, "state");
      table.append(element("caption", title));
      for (const name of names) {
        const line = element("tr");
        const head = element("th", stateNames[name]);
        head.scope = "row";
        head.title = name;
        const value = element("td");
        value.append(element("code", stateText(name, state[name])));
        const mark = element("td", name in changed ? "changed" : "", name in changed ? "changed-state" : "");
        if (name in changed) {
          line.className = "changed-state";
        }
        line.append(head, value, mark);
        table.append(line);
      }
      panel.append(table);
    }
  }

  function select(index, focus) {
    selected = Math.max(0, Math.min(rows.length - 1, index));
    const row = rows[selected];
    buttons.forEach(function (button, i) {
      button.setAttribute("aria-current", i === selected ? "true" : "false");
      button.tabIndex = i === selected ? 0 : -1;
    });
    const button = buttons[selected];
    button.scrollIntoView({ block: "nearest" });
    if (focus) {
      button.focus();
    }
    if (window.location.hash !== "#call-" + row.number) {
      history.replaceState(null, "", "#call-" + row.number);
    }
    document.getElementById("call").textContent = "";
    document.getElementById("call").append(row.number + ". ", element("code", row.call));
    document.getElementById("numbers").textContent = "apitrace's call" + (row.first === row.last ? " " : "s ") +
      traceNumbers(row) + ", as apitrace dump and qapitrace number them" +
      (row.pass ? "; it opens " : "; in ") + passOf(selected) + ".";
    const source = document.getElementById("source");
    source.textContent = "";
    if (row.source) {
      source.append("Made at " + row.source.replace(/:([0-9]+)$/, ", line $1") + ": ", element("code", row.code));
    }
    if (row.madeOf) {
      source.append(document.createElement("br"),
        (row.madeBy === "GLU" ? "GLU's " : "The toolkit's ") + row.madeOf.replace(/`/g, ""));
    }
    const made = document.getElementById("made");
    made.hidden = !(row.made && row.made.length);
    made.open = false;
    if (!made.hidden) {
      document.getElementById("made-summary").textContent = "The " + row.made.length + " GL calls " +
        (row.madeBy === "GLU" ? "GLU" : "the toolkit") + " made for it, by apitrace's numbers";
      const calls = document.getElementById("made-calls");
      calls.textContent = "";
      for (const call of row.made) {
        const item = element("li");
        item.append(element("code", call));
        calls.append(item);
      }
    }
    // The lesson explains the program's own frame call by call; an answer's, or a student's own,
    // the handout.
    words(document.getElementById("what"), row.what || (own
      ? "The handout's exercise says what the calls it asks for do; the lesson explains the program's own frame."
      : "The handout's exercise says what the answer's calls do; the lesson explains the program's own frame."));
    document.getElementById("show-before").disabled = selected === 0;
    showState();
    show();
    announce("Call " + row.number + " of " + rows.length + ": " + row.call);
  }
  function passOf(index) {
    for (let at = index; at >= 0; --at) {
      if (rows[at].pass) {
        return rows[at].pass.replace(/`/g, "").split(":")[0];
      }
    }
    return "the frame";
  }
  function announce(text) { document.getElementById("announce").textContent = text; }

  // The three values at the probe's pixel, read from the pictures' own bytes.
  function readOut() {
    const row = rows[selected];
    const flipped = document.getElementById("show-before").checked && selected > 0;
    const shown = flipped ? earlier(selected) : row;
    const ids = kinds.map(function (kind) { return shown[kind]; });
    Promise.all(ids.map(decode)).then(function (decoded) {
      if (!decoded[0]) {
        return;
      }
      const p = probe.y * width + probe.x;
      const c = colourAt(decoded[0], p);
      // In window coordinates, as glReadPixels takes them: y counts up from the bottom row.
      document.getElementById("pixel").textContent = "x " + probe.x + ", y " + (height - 1 - probe.y) + ": colour (" +
        c.join(", ") + "), depth " + depthText(storedDepthAt(decoded[1], p)) +
        (decoded[2] ? ", stencil " + stencilAt(decoded[2], p) + " (" + bits(stencilAt(decoded[2], p)) + ")" : ", no stencil buffer") +
        (flipped ? ", before call " + row.number : "");
    });
  }

  // Zoom: the buffers drawn at their size or a whole multiple of it, each pixel a square of the
  // screen's pixels (nearest neighbour), inside views of the fit size that scroll together.
  const views = kinds.map(function (kind) { return document.getElementById(kind + "-view"); });
  function scale(canvas) { return canvas.clientWidth / width; }
  function setZoom(value) {
    zoom = value;
    for (const kind of kinds) {
      const canvas = document.getElementById(kind);
      const view = document.getElementById(kind + "-view");
      view.classList.toggle("zoomed", zoom !== "fit");
      canvas.style.width = zoom === "fit" ? "" : width * Number(zoom) + "px";
      canvas.style.height = zoom === "fit" ? "" : height * Number(zoom) + "px";
    }
    keepProbeInView();
    showLock();
  }
  let syncing = false;
  views.forEach(function (view) {
    view.addEventListener("scroll", function () {
      if (syncing) {
        return;
      }
      syncing = true;
      for (const other of views) {
        if (other !== view) {
          other.scrollLeft = view.scrollLeft;
          other.scrollTop = view.scrollTop;
        }
      }
      syncing = false;
    });
  });
  function scrollViews(left, top) {
    syncing = true;
    for (const view of views) {
      view.scrollLeft = left;
      view.scrollTop = top;
    }
    syncing = false;
  }
  function keepProbeInView() {
    if (zoom === "fit") {
      return;
    }
    const size = Number(zoom);
    const view = views[0];
    const x = probe.x * size, y = probe.y * size;
    let left = view.scrollLeft, top = view.scrollTop;
    if (x < left || x + size > left + view.clientWidth) {
      left = x - view.clientWidth / 2;
    }
    if (y < top || y + size > top + view.clientHeight) {
      top = y - view.clientHeight / 2;
    }
    scrollViews(left, top);
  }
  // The locked pixel's frame, around the pixel, in each view.
  function showLock() {
    for (const kind of kinds) {
      const view = document.getElementById(kind + "-view");
      const canvas = document.getElementById(kind);
      const frameMark = view.querySelector(".lock");
      frameMark.hidden = !locked;
      if (locked) {
        const size = scale(canvas);
        frameMark.style.left = canvas.offsetLeft + canvas.clientLeft + locked.x * size - 2 + "px";
        frameMark.style.top = canvas.offsetTop + canvas.clientTop + locked.y * size - 2 + "px";
        frameMark.style.width = Math.max(size, 1) + "px";
        frameMark.style.height = Math.max(size, 1) + "px";
      }
    }
  }
  for (const input of document.querySelectorAll("input[name=zoom]")) {
    input.addEventListener("change", function () { setZoom(input.value); });
  }

  // A pixel's history: every call that changed its colour, depth or stencil, with the values
  // before and after; and every drawing call whose fragments covered it, with whether the nearest
  // of them passed the stencil and the depth tests, worked out from the state in force and the
  // values before the call, as the tests compare them.
  const compare = {
    GL_NEVER: function () { return false; }, GL_LESS: function (a, b) { return a < b; },
    GL_EQUAL: function (a, b) { return a === b; }, GL_LEQUAL: function (a, b) { return a <= b; },
    GL_GREATER: function (a, b) { return a > b; }, GL_NOTEQUAL: function (a, b) { return a !== b; },
    GL_GEQUAL: function (a, b) { return a >= b; }, GL_ALWAYS: function () { return true; }
  };
  const compareSign = { GL_NEVER: "never", GL_LESS: "<", GL_EQUAL: "=", GL_LEQUAL: "≤", GL_GREATER: ">",
    GL_NOTEQUAL: "≠", GL_GEQUAL: "≥", GL_ALWAYS: "always" };
  function lockPixel() {
    locked = { x: probe.x, y: probe.y };
    showLock();
    showHistory();
  }
  function showHistory() {
    if (!locked) {
      return;
    }
    const at = locked;
    const p = at.y * width + at.x;
    const ids = new Set();
    rows.forEach(function (row) {
      for (const kind of kinds.concat(["fragments"])) {
        if (row[kind]) {
          ids.add(row[kind]);
        }
      }
    });
    const order = Array.from(ids);
    Promise.all(order.map(decode)).then(function (decoded) {
      if (locked !== at) {
        return;
      }
      const data = {};
      order.forEach(function (id, i) { data[id] = decoded[i]; });
      const valuesOf = function (shown) {
        if (!shown.colour) {
          return null;
        }
        return { colour: colourAt(data[shown.colour], p), depth: storedDepthAt(data[shown.depth], p),
          stencil: shown.stencil ? stencilAt(data[shown.stencil], p) : null };
      };
      const panel = document.getElementById("history");
      panel.textContent = "";
      const where = "x " + at.x + ", y " + (height - 1 - at.y);
      const table = element("table", undefined, "history");
      table.append(element("caption", "The history of the pixel at " + where));
      const head = element("tr");
      for (const title of ["call", "apitrace", "colour", "depth", "stencil", "its fragments"]) {
        const cell = element("th", title);
        cell.scope = "col";
        head.append(cell);
      }
      table.append(head);
      let listed = 0;
      rows.forEach(function (row, index) {
        const was = valuesOf(earlier(index)), is = valuesOf(row);
        const covered = row.fragments && storedDepthAt(data[row.fragments], p) < 16777215;
        const changed = is && (!was || is.colour.join() !== was.colour.join() || is.depth !== was.depth ||
          is.stencil !== was.stencil);
        if (!changed && !covered) {
          return;
        }
        ++listed;
        const line = element("tr");
        const link = element("a", row.number + ". " + row.call);
        link.href = "#call-" + row.number;
        const callCell = element("td");
        callCell.append(link);
        line.append(callCell, element("td", traceNumbers(row)));
        const pair = function (before, after, text) {
          if (!was) {
            return element("td", text(after) + " (undefined before)");
          }
          return element("td", text(before) === text(after) ? "unchanged, " + text(after) : text(before) + " → " + text(after));
        };
        line.append(pair(was && was.colour, is.colour, function (c) { return "(" + c.join(", ") + ")"; }));
        line.append(pair(was && was.depth, is.depth, depthText));
        line.append(pair(was && was.stencil, is.stencil, function (s) { return s === null ? "none" : s + " (" + bits(s) + ")"; }));
        line.append(element("td", covered ? verdict(index, was, storedDepthAt(data[row.fragments], p))
          : row.drawn && /^glClear/.test(row.call) ? "cleared: a clear makes no fragments and meets no test"
            : row.drawn && !row.fragments ? "not recorded for this call" : "none of its fragments covers it"));
        table.append(line);
      });
      panel.append(table);
      if (!listed) {
        panel.append(element("p", "No call of this frame changed this pixel or drew a fragment over it."));
      }
      announce("Locked the pixel at " + where + ": " + listed + " calls in its history");
      document.getElementById("history-panel").dataset.pixel = at.x + "," + (height - 1 - at.y);
    });
  }
  // Whether the nearest fragment of row `index` at the locked pixel passed the stencil and depth
  // tests: from the state in force at the call and the values the pixel held before it.
  function verdict(index, was, fragmentDepth) {
    const state = states[index];
    const words = ["a fragment at depth " + depthText(fragmentDepth)];
    if (!was) {
      return words[0] + "; the values before the frame's first call are undefined";
    }
    let passed = true;
    if (hasStencil && state.GL_STENCIL_TEST === "GL_TRUE") {
      const mask = state.GL_STENCIL_VALUE_MASK & ((1 << stencilBits) - 1);
      const ref = state.GL_STENCIL_REF & mask, stored = was.stencil & mask;
      passed = compare[state.GL_STENCIL_FUNC](ref, stored);
      words.push("stencil test " + (passed ? "passed" : "failed") + ": " + state.GL_STENCIL_FUNC + ", reference " +
        state.GL_STENCIL_REF + " & mask " + state.GL_STENCIL_VALUE_MASK + " = " + ref + " " +
        compareSign[state.GL_STENCIL_FUNC] + " stored " + was.stencil + " & mask = " + stored +
        (passed ? "" : ", so " + state.GL_STENCIL_FAIL));
    } else {
      words.push("no stencil test (" + (hasStencil ? "disabled" : "no stencil planes") + ")");
    }
    if (!passed) {
      words.push("the depth test is not reached");
    } else if (state.GL_DEPTH_TEST === "GL_TRUE") {
      const depthPassed = compare[state.GL_DEPTH_FUNC](fragmentDepth, was.depth);
      words.push("depth test " + (depthPassed ? "passed" : "failed") + ": " + state.GL_DEPTH_FUNC + ", fragment " +
        (fragmentDepth / 16777215).toFixed(6) + " " + compareSign[state.GL_DEPTH_FUNC] + " stored " +
        (was.depth / 16777215).toFixed(6) + (hasStencil && state.GL_STENCIL_TEST === "GL_TRUE"
          ? ", so " + (depthPassed ? state.GL_STENCIL_PASS_DEPTH_PASS : state.GL_STENCIL_PASS_DEPTH_FAIL) : ""));
    } else {
      words.push("no depth test (disabled): it passes");
    }
    return words.join("; ");
  }

  for (const kind of kinds) {
    const canvas = document.getElementById(kind);
    const pixelAt = function (event) {
      // The picture fills the canvas's content box, inside its border.
      const box = canvas.getBoundingClientRect();
      const left = box.left + canvas.clientLeft, top = box.top + canvas.clientTop;
      return {
        x: Math.max(0, Math.min(width - 1, Math.floor((event.clientX - left) * width / canvas.clientWidth))),
        y: Math.max(0, Math.min(height - 1, Math.floor((event.clientY - top) * height / canvas.clientHeight)))
      };
    };
    let drag = null;
    canvas.addEventListener("pointerdown", function (event) {
      drag = { x: event.clientX, y: event.clientY, left: views[0].scrollLeft, top: views[0].scrollTop, moved: false };
    });
    canvas.addEventListener("pointermove", function (event) {
      // Dragged (a zoomed view): the views pan; else the probe follows the pointer.
      if (drag && event.buttons === 1 && zoom !== "fit") {
        const dx = event.clientX - drag.x, dy = event.clientY - drag.y;
        if (Math.abs(dx) + Math.abs(dy) > 3) {
          drag.moved = true;
        }
        if (drag.moved) {
          scrollViews(drag.left - dx, drag.top - dy);
          return;
        }
      }
      probe = pixelAt(event);
      readOut();
    });
    canvas.addEventListener("pointerup", function (event) {
      const moved = drag && drag.moved;
      drag = null;
      if (!moved) {
        probe = pixelAt(event);
        readOut();
        lockPixel();
      }
    });
    // From the keyboard: the arrow keys move the probe while a buffer has the focus, Enter locks it.
    canvas.addEventListener("keydown", function (event) {
      const steps = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] }[event.key];
      if (steps) {
        const size = event.shiftKey ? 10 : 1;
        probe = {
          x: Math.max(0, Math.min(width - 1, probe.x + steps[0] * size)),
          y: Math.max(0, Math.min(height - 1, probe.y + steps[1] * size))
        };
        keepProbeInView();
        readOut();
        event.preventDefault();
        event.stopPropagation();
      } else if (event.key === "Enter" || event.key === " ") {
        lockPixel();
        event.preventDefault();
        event.stopPropagation();
      }
    });
  }

  // The next or the previous call that may write a buffer.
  function drawFrom(index, step) {
    for (let at = index + step; at >= 0 && at < rows.length; at += step) {
      if (rows[at].drawn) {
        return at;
      }
    }
    return index;
  }
  document.addEventListener("keydown", function (event) {
    if (event.target.tagName === "INPUT" || event.target.tagName === "SUMMARY" || event.altKey || event.ctrlKey ||
        event.metaKey) {
      return;
    }
    const inList = list.contains(event.target);
    const moves = {
      ArrowDown: selected + 1, j: selected + 1, ArrowUp: selected - 1, k: selected - 1,
      n: drawFrom(selected, 1), p: drawFrom(selected, -1), Home: 0, End: rows.length - 1
    };
    if (event.key in moves && (inList || !/^Arrow|^Home$|^End$/.test(event.key) || event.target === document.body)) {
      select(moves[event.key], true);
      event.preventDefault();
    } else if (inList && (event.key === "ArrowRight" || event.key === "ArrowLeft")) {
      const made = document.getElementById("made");
      if (!made.hidden) {
        made.open = event.key === "ArrowRight";
        announce(made.open ? document.getElementById("made-summary").textContent + ": opened" : "closed");
      }
      event.preventDefault();
    } else if (event.key === "b" && selected > 0) {
      const flip = document.getElementById("show-before");
      flip.checked = !flip.checked;
      show();
      announce(flip.checked ? "the buffers before call " + rows[selected].number : "the buffers after call " + rows[selected].number);
    }
  });
  document.getElementById("highlight").addEventListener("change", show);
  document.getElementById("show-before").addEventListener("change", show);

  function fromAddress() {
    const named = /^#call-(.*)$/.exec(window.location.hash);
    const index = named ? rows.findIndex(function (row) { return String(row.number) === named[1]; }) : 0;
    const unknown = document.getElementById("unknown");
    unknown.hidden = !(named && index < 0);
    if (named && index < 0) {
      unknown.textContent = "This frame has no call “" + decodeURIComponent(named[1]) + "”: its calls are numbered 1 to " +
        rows.length + ". Showing call 1.";
    }
    select(index < 0 ? 0 : index, false);
  }
  window.addEventListener("hashchange", fromAddress);
  setZoom("fit");
  fromAddress();
}
