// SPDX-License-Identifier: MIT
// The frame page: the calls of one recorded frame, and for the selected one the colour, depth
// and stencil buffers as they stand after it, read from the pictures of the page's data
// (frame-data.js, window.teapotFrame): depth as its 24-bit integers, stencil as its values.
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

function start(frame) {
  const rows = frame.rows;
  const width = frame.width, height = frame.height;
  const pixels = {}; // a picture's decoded bytes, RGBA, by its id
  let selected = 0;
  let probe = { x: Math.floor(width / 2), y: Math.floor(height / 2) };

  document.getElementById("title").textContent = frame.title;
  document.title = frame.title;
  document.getElementById("recorded").textContent = "Recorded from the real program with apitrace " + frame.apitrace +
    " and drawn again by " + frame.renderer + ", OpenGL " + frame.gl + ", with " + frame.toolkit + ": " +
    rows.length + " calls.";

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

  const list = document.getElementById("calls");
  rows.forEach(function (row, index) {
    const item = document.createElement("li");
    item.id = "call-" + row.number;
    const button = document.createElement("button");
    button.type = "button";
    const number = document.createElement("span");
    number.className = "number";
    number.textContent = row.number;
    const call = document.createElement("code");
    call.textContent = row.call;
    if (row.drawn) {
      call.className = "drawn";
    }
    button.append(number, call);
    button.addEventListener("click", function () { select(index, true); });
    item.appendChild(button);
    list.appendChild(item);
  });

  // A picture's bytes, RGBA: a whole picture as it is; one with a base, its base with the
  // picture's opaque pixels laid over it.
  function decode(id) {
    if (!id) {
      return Promise.resolve(null); // no such buffer: the window had no stencil planes
    }
    if (pixels[id]) {
      return Promise.resolve(pixels[id]);
    }
    const kept = frame.pictures[id];
    const whole = typeof kept === "string";
    return Promise.all([read(whole ? kept : kept.png), whole ? null : decode(kept.base)]).then(function (both) {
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
      pixels[id] = data;
      return data;
    });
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
  function depthAt(data, p) { return (data[p * 4] * 65536 + data[p * 4 + 1] * 256 + data[p * 4 + 2]) / 16777215; }
  function stencilAt(data, p) { return data[p * 4]; }

  // Stencil values as colours: 0 white, every other value present in its own colour, darker
  // the higher the value (so that the legend reads in grey too), hues apart for the eye.
  const hues = [220, 30, 130, 280, 0, 180, 60, 320];
  function stencilColours(values) {
    const shown = { 0: [255, 255, 255] };
    const others = values.filter(function (v) { return v !== 0; });
    others.forEach(function (value, rank) {
      const lightness = others.length === 1 ? 30 : 75 - 55 * rank / (others.length - 1);
      shown[value] = hsl(hues[rank % hues.length], 70, lightness);
    });
    return shown;
  }
  function hsl(h, s, l) {
    s /= 100;
    l /= 100;
    const k = function (n) { return (n + h / 30) % 12; };
    const a = s * Math.min(l, 1 - l);
    const f = function (n) { return l - a * Math.max(-1, Math.min(k(n) - 3, Math.min(9 - k(n), 1))); };
    return [Math.round(255 * f(0)), Math.round(255 * f(8)), Math.round(255 * f(4))];
  }

  function paint(canvasId, data, colourOf, changedPixels) {
    const canvas = document.getElementById(canvasId);
    canvas.width = width;
    canvas.height = height;
    const context = canvas.getContext("2d");
    const image = context.createImageData(width, height);
    for (let p = 0; p < width * height; ++p) {
      const c = changedPixels && changedPixels[p] ? [255, 0, 200] : colourOf(data, p);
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

  const kinds = ["colour", "depth", "stencil"];
  const hasStencil = frame.stencilBits !== 0;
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
    const ids = kinds.map(function (kind) { return row[kind]; }).concat(kinds.map(function (kind) { return before[kind]; }));
    Promise.all(ids.map(decode)).then(function (decoded) {
      if (index !== selected) {
        return;
      }
      const now = { colour: decoded[0], depth: decoded[1], stencil: decoded[2] };
      const was = { colour: decoded[3], depth: decoded[4], stencil: decoded[5] };
      const mark = document.getElementById("highlight").checked;
      const changes = { first: false };
      const changedKinds = [];
      // Before the frame's first call the buffers hold what the last swap left, which is
      // undefined: there is nothing to compare that call's pictures with.
      const first = !was.colour;
      changes.first = first;
      for (const kind of kinds) {
        changes[kind] = first || row[kind] === before[kind] ? { changed: null, count: 0 } : differing(now[kind], was[kind]);
        if (!now[kind]) {
          continue;
        }
        const label = document.getElementById(kind + "-changed");
        label.textContent = first ? "as the frame's first call leaves it"
          : changes[kind].count > 0 ? "changed by this call (" + changes[kind].count + " pixels)" : "unchanged";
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
      // Depth in greys: the nearest depth of the picture black, its farthest but 1 light grey,
      // the cleared 1 white.
      let nearest = 1, farthest = 0;
      for (let p = 0; p < width * height; ++p) {
        const d = depthAt(now.depth, p);
        if (d < 1) {
          nearest = Math.min(nearest, d);
          farthest = Math.max(farthest, d);
        }
      }
      paint("depth", now.depth, function (data, p) {
        const d = depthAt(data, p);
        const grey = d >= 1 ? 255 : Math.round(200 * (farthest > nearest ? (d - nearest) / (farthest - nearest) : 0));
        return [grey, grey, grey];
      }, mark ? changes.depth.changed : null);
      document.getElementById("depth-legend").textContent = nearest >= 1
        ? "Depth 1 (the far plane, as cleared) everywhere: white."
        : "Greys by window depth: " + nearest.toFixed(4) + " black, " + farthest.toFixed(4) +
          " light grey; 1 (the far plane, as cleared) white.";
      // Stencil in colours, with a legend of the values shown.
      const counts = {};
      if (!now.stencil) {
        finish(row, changes, counts, []);
        return;
      }
      for (let p = 0; p < width * height; ++p) {
        const s = stencilAt(now.stencil, p);
        counts[s] = (counts[s] || 0) + 1;
      }
      const values = Object.keys(counts).map(Number).sort(function (a, b) { return a - b; });
      const colours = stencilColours(values);
      paint("stencil", now.stencil, function (data, p) { return colours[stencilAt(data, p)]; },
        mark ? changes.stencil.changed : null);
      const legend = document.getElementById("stencil-legend");
      legend.textContent = "";
      for (const value of values) {
        const item = document.createElement("li");
        const swatch = document.createElement("span");
        swatch.className = "swatch";
        const c = colours[value];
        swatch.style.background = "rgb(" + c[0] + ", " + c[1] + ", " + c[2] + ")";
        item.append(swatch, document.createTextNode(value + ": " + counts[value] + " pixels"));
        legend.appendChild(item);
      }
      if (mark) {
        const item = document.createElement("li");
        const swatch = document.createElement("span");
        swatch.className = "swatch";
        swatch.style.background = "rgb(255, 0, 200)";
        item.append(swatch, document.createTextNode("changed by this call"));
        legend.appendChild(item);
      }
      finish(row, changes, counts, values);
    });
  }

  // What the pictures show, for a reader who cannot see them, and the read-out.
  function finish(row, changes, counts, values) {
    const said = { colour: row.colourText, depth: row.depthText, stencil: row.stencilText };
    for (const kind of kinds) {
      if (kind === "stencil" && !hasStencil) {
        continue;
      }
      const text = said[kind] ? said[kind] : (changes[kind].count > 0 ? "changed" : "as before this call");
      words(document.getElementById(kind + "-said"), text);
      const summary = kind === "stencil"
        ? "values " + values.map(function (v) { return v + " in " + counts[v] + " pixels"; }).join(", ")
        : kind === "depth" ? document.getElementById("depth-legend").textContent : "";
      document.getElementById(kind).setAttribute("aria-label", "The " + kind + " buffer after call " + row.number +
        ": " + text.replace(/`/g, "") + (summary ? "; " + summary : "") + "; " +
        (changes.first ? "the frame's first call" : changes[kind].count > 0 ? changes[kind].count +
          " pixels changed by this call" : "unchanged by this call"));
    }
    readOut();
    // Which row the buffers now show, for a reader (or a test) waiting for them.
    document.getElementById("details").dataset.shown = row.number;
  }

  function select(index, focus) {
    selected = Math.max(0, Math.min(rows.length - 1, index));
    const row = rows[selected];
    list.querySelectorAll("button").forEach(function (button, i) {
      button.setAttribute("aria-current", i === selected ? "true" : "false");
    });
    const button = list.children[selected].firstChild;
    button.scrollIntoView({ block: "nearest" });
    if (focus) {
      button.focus();
    }
    if (window.location.hash !== "#call-" + row.number) {
      history.replaceState(null, "", "#call-" + row.number);
    }
    document.getElementById("call").textContent = "";
    const call = document.createElement("code");
    call.textContent = row.call;
    document.getElementById("call").append(row.number + ". ", call);
    const source = document.getElementById("source");
    source.textContent = "";
    if (row.source) {
      const code = document.createElement("code");
      code.textContent = row.code;
      source.append("Made at " + row.source.replace(/:([0-9]+)$/, ", line $1") + ": ", code);
    }
    if (row.madeOf) {
      source.append(document.createElement("br"),
        (row.madeBy === "GLU" ? "GLU's " : "The toolkit's ") + row.madeOf.replace(/`/g, ""));
    }
    // Only the program's own frame is explained call by call; an answer's is the handout's.
    words(document.getElementById("what"), row.what ||
      "The handout's exercise says what the answer's calls do; the lesson explains the program's own frame.");
    show();
  }

  // The three values at the probe's pixel, read from the pictures' own bytes.
  function readOut() {
    const row = rows[selected];
    const ids = kinds.map(function (kind) { return row[kind]; });
    Promise.all(ids.map(decode)).then(function (decoded) {
      const p = probe.y * width + probe.x;
      const c = colourAt(decoded[0], p);
      // In window coordinates, as glReadPixels takes them: y counts up from the bottom row.
      document.getElementById("pixel").textContent = "x " + probe.x + ", y " + (height - 1 - probe.y) + ": colour (" + c.join(", ") +
        "), depth " + depthAt(decoded[1], p).toFixed(3) + (decoded[2] ? ", stencil " + stencilAt(decoded[2], p) : ", no stencil buffer");
    });
  }

  for (const kind of kinds) {
    const canvas = document.getElementById(kind);
    canvas.addEventListener("mousemove", function (event) {
      // The picture fills the canvas's content box, inside its border.
      const box = canvas.getBoundingClientRect();
      const left = box.left + canvas.clientLeft, top = box.top + canvas.clientTop;
      probe = {
        x: Math.max(0, Math.min(width - 1, Math.floor((event.clientX - left) * width / canvas.clientWidth))),
        y: Math.max(0, Math.min(height - 1, Math.floor((event.clientY - top) * height / canvas.clientHeight)))
      };
      readOut();
    });
    // From the keyboard: the arrow keys move the probe while a buffer has the focus.
    canvas.addEventListener("keydown", function (event) {
      const steps = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] }[event.key];
      if (steps) {
        const size = event.shiftKey ? 10 : 1;
        probe = {
          x: Math.max(0, Math.min(width - 1, probe.x + steps[0] * size)),
          y: Math.max(0, Math.min(height - 1, probe.y + steps[1] * size))
        };
        readOut();
        event.preventDefault();
        event.stopPropagation();
      }
    });
  }

  document.addEventListener("keydown", function (event) {
    if (event.target.tagName === "INPUT" || event.altKey || event.ctrlKey || event.metaKey) {
      return;
    }
    if (event.key === "ArrowDown" || event.key === "j") {
      select(selected + 1, true);
      event.preventDefault();
    } else if (event.key === "ArrowUp" || event.key === "k") {
      select(selected - 1, true);
      event.preventDefault();
    }
  });
  document.getElementById("highlight").addEventListener("change", show);

  function fromAddress() {
    const named = /^#call-([0-9]+)$/.exec(window.location.hash);
    const index = named ? rows.findIndex(function (row) { return row.number === Number(named[1]); }) : 0;
    select(index < 0 ? 0 : index, false);
  }
  window.addEventListener("hashchange", fromAddress);
  fromAddress();
}
