// The page around the program: its status, the touch pad, the picture's size,
// the program's dialog, and the loading of its parts. The build fills in BUILD
// (platform/web/pack.py): its id, which every part of the page carries, and
// the size of each part, so that progress is true whatever the host says.
"use strict";
const BUILD = @BUILD@;
const byId = (id) => document.getElementById(id);
const canvas = byId("canvas");
const PICTURE = 600;  // the program's window: the canvas's drawing buffer, never resized
const QUIET = 20;     // seconds without a byte after which a download has stopped

// The status line is what a screen reader announces, so it changes at the
// steps of a visit only: loading, each part arrived, running, a failure. The
// bytes as they come go to the progress line and the bar beside it.
function say(text, action) {
  if (byId("status-text").textContent !== text) byId("status-text").textContent = text;
  if (skerry.state !== "loading") {
    byId("progress-text").textContent = "";
    const bar = byId("status").querySelector("progress");
    if (bar) bar.remove();
  }
  const button = byId("action");
  button.classList.toggle("shown", !!action);
  if (action) {
    button.textContent = action.label;
    button.onclick = action.run;
  }
}
const RESTART = { label: "Restart", run: () => location.reload() };

// What the program's platform layer calls (platform/web), and what a test reads.
const skerry = {
  state: "loading",      // loading, failed (a part did not arrive: retry), running, message, ended
  presented: 0,          // frames handed to the browser
  firstFrameMs: null,    // performance.now() at the first of them
  exitStatus: null,
  frames: {},            // frame number -> {width, height, rgba (base64 of R, G, B, A bytes),
                         //   made: {glObjects, lineLists, heapInUse} by then}
  closeAsked: false,
  stderr: [],            // what the program wrote to its standard error, line by line
  lost: false,           // the browser took the WebGL context away
  afterFrame: [],        // what waits for the program's next frame to be handed over
  offlineBuild: null,    // the build the service worker keeps, once it has said

  showWindow(title, shown) {
    if (title !== null) byId("title").textContent = title;
    canvas.style.visibility = shown ? "visible" : "hidden";
    if (shown) {
      this.state = "running";
      say("Running." + this.said());
      canvas.focus();
    }
  },
  // What the program wrote to its standard error, which names the file and
  // the cause of a message, as a terminal would show it on the desktop.
  said() {
    return this.stderr.length ? " It said:\n" + this.stderr.join("\n") : "";
  },
  takeClose() {
    const asked = this.closeAsked;
    this.closeAsked = false;
    return asked;
  },
  messageBox(caption, text) {
    const previous = this.state;
    this.state = "message";
    byId("message-caption").textContent = caption;
    byId("message-text").textContent = text;
    byId("message").classList.add("shown");
    byId("message-ok").focus();
    return new Promise((resolve) => {
      byId("message-ok").onclick = () => {
        byId("message").classList.remove("shown");
        this.state = previous;
        if (this.stderr.length) say((previous === "running" ? "Running." : "") + this.said());
        resolve();
      };
    });
  },
  nextFrame() {
    if (this.presented++ === 0) {
      this.firstFrameMs = performance.now();
      keepForOffline();
    }
    // Most frames have nothing waiting: no new array for them.
    if (this.afterFrame.length) for (const then of this.afterFrame.splice(0)) then();
    return new Promise((resolve) => requestAnimationFrame(() => resolve()));
  },
  frame(number, bytes, width, height, made) {
    // Pixels arrive as 0xAARRGGBB words, little-endian: B, G, R, A.
    const rgba = new Uint8Array(bytes.length);
    for (let i = 0; i < bytes.length; i += 4) {
      rgba[i] = bytes[i + 2]; rgba[i + 1] = bytes[i + 1];
      rgba[i + 2] = bytes[i]; rgba[i + 3] = bytes[i + 3];
    }
    let binary = "";
    for (let i = 0; i < rgba.length; i += 0x8000)
      binary += String.fromCharCode.apply(null, rgba.subarray(i, i + 0x8000));
    this.frames[number] = { width, height, rgba: btoa(binary), made };
  },
  ended(exitStatus, why) {
    this.exitStatus = exitStatus;
    stop();
    if (this.lost) {
      say("The browser took the page's WebGL context away (a graphics reset, or too many pages " +
          "drawing at once), so Skerry stopped. Restart to run it again.", RESTART);
      return;
    }
    if (exitStatus === 2) {
      // Only the scripted-run parameters are read; a bad one is the address's fault.
      say("Skerry did not start: " + why + ". Correct the address and load it again.");
      return;
    }
    const said = this.said();
    say("Skerry has ended" + (exitStatus === 0 ? "" : " with status " + exitStatus) +
        (why ? ": " + why : "") + "." + said +
        (exitStatus === 0 && !said ? " Reload the page to run it again." : ""), RESTART);
  },
};
byId("close").onclick = () => { skerry.closeAsked = true; };

// The program's end, however it comes: nothing more is drawn, and no key
// stays held, on the keyboard or on the pad.
function stop() {
  skerry.state = "ended";
  canvas.style.visibility = "hidden";
  releaseAllKeys();
}

function failed(text) {
  if (skerry.state === "ended") return;
  stop();
  say(text, RESTART);
}

// Keys reach the program through emscripten's listeners on the window; this
// one is registered first and runs before them. While the dialog is up it
// takes Space, Enter and Escape as a dialog does and lets nothing reach the
// program; until the program runs and once it has ended every key is the
// page's.
function onKey(event) {
  if (skerry.state === "message") {
    if (event.code === "Space" || event.code === "Enter" || event.code === "Escape" ||
        event.code === "NumpadEnter") {
      event.preventDefault();
      if (event.type === "keydown" && !event.repeat) byId("message-ok").click();
    }
    event.stopImmediatePropagation();
  } else if (skerry.state !== "running") {
    event.stopImmediatePropagation();
  }
}
window.addEventListener("keydown", onKey, true);
window.addEventListener("keyup", onKey, true);

// The touch pad presses the same keys the keyboard does, as key events the
// program's listeners take: a held arrow is a held key; Wireframe is Space
// held for exactly one frame, one switch per tap.
const held = new Set();
function sendKey(code, down) {
  if (down === held.has(code)) return;
  if (down) held.add(code); else held.delete(code);
  window.dispatchEvent(new KeyboardEvent(down ? "keydown" : "keyup",
                                         { code, key: code === "Space" ? " " : code, bubbles: true }));
}
function releaseAllKeys() {
  for (const code of [...held]) sendKey(code, false);
  for (const b of document.querySelectorAll("#pad button")) b.classList.remove("held");
}
for (const button of document.querySelectorAll("#arrows button")) {
  const release = () => { button.classList.remove("held"); sendKey(button.dataset.code, false); };
  button.addEventListener("pointerdown", (event) => {
    event.preventDefault();
    button.setPointerCapture(event.pointerId);
    button.classList.add("held");
    sendKey(button.dataset.code, true);
  });
  for (const type of ["pointerup", "pointercancel", "lostpointercapture"])
    button.addEventListener(type, release);
}
byId("pad-wire").addEventListener("pointerdown", (event) => {
  event.preventDefault();
  if (skerry.state !== "running" || held.has("Space")) return;
  sendKey("Space", true);
  // Down while the next frame reads the keys, up as soon as it is handed over.
  skerry.afterFrame.push(() => sendKey("Space", false));
});
for (const button of document.querySelectorAll("#pad button"))
  button.addEventListener("contextmenu", (event) => event.preventDefault());
function showPad() { byId("pad").classList.add("shown"); fit(); }
if (navigator.maxTouchPoints > 0 || matchMedia("(pointer: coarse)").matches) showPad();
window.addEventListener("touchstart", showPad, { once: true, passive: true });

// The picture is scaled to the space the page has for it, as a resized
// window scales it: the canvas keeps the program's 600 × 600 drawing buffer
// and only its size on the screen changes. At a whole number of screen
// pixels per picture pixel the pixels are repeated, not blurred.
function fit() {
  const frame = byId("frame");
  const full = document.fullscreenElement === frame;
  const pad = byId("pad");
  // A landscape screen with the pad: the picture beside the rest, as high
  // as the screen (page.css, body.side).
  const beside = !full && pad.classList.contains("shown") && innerWidth > innerHeight;
  document.body.classList.toggle("side", beside);
  const bar = byId("titlebar").offsetHeight;
  const style = getComputedStyle(document.body);
  const across = document.documentElement.clientWidth - parseFloat(style.paddingLeft) -
      parseFloat(style.paddingRight);
  let room;
  if (full) {
    room = Math.min(innerWidth, innerHeight - bar);
  } else if (beside) {
    const height = innerHeight - parseFloat(style.paddingTop) - parseFloat(style.paddingBottom) -
        bar - 2;
    // The column beside keeps room for the pad's arrows and its Wireframe button.
    const pads = byId("arrows").offsetWidth + 8 + byId("pad-wire").offsetWidth;
    room = Math.min(across - parseFloat(style.columnGap) - pads, height);
  } else {
    // Below the canvas: the pad (when shown), the status and a little room.
    const below = pad.offsetHeight + 2 * 24;
    const height = innerHeight - frame.offsetTop - bar - below - 8;
    // Not below the program's own size where the width allows it.
    room = Math.min(across, Math.max(height, PICTURE));
  }
  const dpr = window.devicePixelRatio || 1;
  let size = Math.floor(Math.max(room, 120) * dpr) / dpr;
  const perPixel = size * dpr / PICTURE;
  const whole = Math.floor(perPixel + 1e-6);
  if (whole >= 1 && perPixel - whole < 0.04) size = whole * PICTURE / dpr;
  canvas.style.width = canvas.style.height = size + "px";
  canvas.classList.toggle("sharp", Math.abs(size * dpr / PICTURE - Math.round(size * dpr / PICTURE)) < 1e-6);
}
window.addEventListener("resize", fit);
document.addEventListener("fullscreenchange", fit);
matchMedia("(resolution: " + (window.devicePixelRatio || 1) + "dppx)")
    .addEventListener("change", fit);
byId("fullscreen").onclick = () => {
  const frame = byId("frame");
  if (document.fullscreenElement) document.exitFullscreen();
  else if (frame.requestFullscreen) frame.requestFullscreen().catch(() => {});
  canvas.focus();
};
if (!document.fullscreenEnabled) byId("fullscreen").style.display = "none";
fit();

// A lost context ends the run: nothing the program draws shows until the page
// runs it again.
canvas.addEventListener("webglcontextlost", () => {
  if (skerry.state === "ended") return;
  skerry.lost = true;
  skerry.closeAsked = true;
  say("The browser took the page's WebGL context away; Skerry is stopping.");
});

window.addEventListener("error", (event) => {
  // A script cut short where the host sent no length does not parse, and
  // nothing of it runs: that is its load's failure (loadScript), not the
  // program's.
  if (loading && event.filename === loading.src && event.error instanceof SyntaxError) {
    loading.broken = event.message;
    return;
  }
  failed("The program failed: " + event.message);
});
window.addEventListener("unhandledrejection", (event) =>
    failed("The program failed: " + (event.reason && event.reason.message || event.reason)));

// Loading. The data and the code come gzipped (pack.py) and are inflated
// here, the program's script as it is; each part names its build, and none
// runs beside a part of another. A part that does not arrive is named with
// what went wrong, and Retry fetches what is missing again, without
// reloading the page (which a server that is down would answer with the
// browser's error page).
const MB = (n) => (n / 1e6).toFixed(2);

class PartError extends Error {}
// A part of another build: the site's files are being replaced.
class BuildError extends PartError {}

const progress = {};
function showProgress() {
  if (skerry.state !== "loading") return;
  let got = 0, total = 0;
  const line = [];
  for (const [what, p] of Object.entries(progress)) {
    got += p.got; total += p.total;
    if (what !== "script") line.push(what + " " + MB(p.got) + " of " + MB(p.total) + " MB");
  }
  byId("progress-text").textContent = "Loading: " + line.join(", ") + ".";
  let bar = byId("status").querySelector("progress");
  if (!bar) {
    bar = document.createElement("progress");
    byId("progress-text").after(bar);
  }
  bar.max = total;
  bar.value = got;
}

// Every download in progress, so that the page can stop them all.
const downloads = new Set();
let retries = 0;

// A part's bytes as the server sends them, inflated as they arrive when they
// come gzipped (a host that sends a .gz with Content-Encoding: gzip has had
// the browser inflate them already). A download that stops sending for QUIET
// seconds is given up; one cut off is said to be, whether the browser noticed
// (a connection dropped before its Content-Length) or the body merely ended
// early (a host that sends no length).
async function download(what, name) {
  const sizes = BUILD.files[name];
  // Counted from its response on: whether the host encodes it decides its size.
  delete progress[what];
  let p = { got: 0, total: sizes.size };
  const abort = new AbortController();
  downloads.add(abort);
  let quiet = false, timer = 0;
  const listen = () => {
    clearTimeout(timer);
    timer = setTimeout(() => { quiet = true; abort.abort(); }, QUIET * 1000);
  };
  const at = () => p.got ? " at " + MB(p.got) + " of " + MB(p.total) + " MB" : "";
  const cut = (why) => new PartError(quiet ?
      "The download of " + name + " stopped: nothing arrived for " + QUIET + " s" + at() :
      "The download of " + name + " was interrupted" + at() + " (" + why + ")");
  let inflating = null;  // where gzipped bytes go as they arrive
  listen();
  try {
    let response;
    try {
      // A retry asks the server again, not a copy the browser kept.
      response = await fetch(name, { signal: abort.signal, cache: retries ? "reload" : "default" });
    } catch (e) {
      if (quiet) throw cut(e.message);
      throw new PartError(name + " could not be fetched (" + e.message + ")");
    }
    if (!response.ok)
      throw new PartError(name + " could not be loaded: the server answered " + response.status +
                          (response.statusText ? " " + response.statusText : ""));
    const encoded = /gzip/i.test(response.headers.get("Content-Encoding") || "");
    p = progress[what] = { got: 0, total: encoded && sizes.inflated || sizes.size };
    const reader = response.body.getReader();
    const chunks = [];
    for (;;) {
      let step;
      try {
        step = await reader.read();
      } catch (e) {
        throw cut(e.message);
      }
      if (step.done) break;
      listen();
      // Inflated on the way (by the host's Content-Encoding, or a proxy that
      // did not say so), the bytes no longer start as gzip does.
      if (!p.got && isGzip(step.value)) inflating = inflater();
      else if (!p.got && sizes.inflated) p.total = sizes.inflated;
      if (inflating) inflating.writer.write(step.value).catch(() => {});
      else chunks.push(step.value);
      p.got += step.value.length;
      if (p.got > p.total) p.total = p.got;
      showProgress();
    }
    if (p.got < p.total && !response.headers.has("Content-Length")) throw cut("the body ended early");
    if (!inflating) return joined(chunks, p.got);
    inflating.writer.close().catch(() => {});
    try {
      return new Uint8Array(await inflating.done);
    } catch (e) {
      throw new PartError(name + " is damaged: it does not inflate as gzip (" + e.message + ")");
    }
  } catch (e) {
    if (inflating) inflating.writer.abort(e).catch(() => {});
    throw e;
  } finally {
    clearTimeout(timer);
    downloads.delete(abort);
  }
}

const isGzip = (bytes) => bytes[0] === 0x1f && bytes[1] === 0x8b;

function inflater() {
  const stream = new DecompressionStream("gzip");
  const done = new Response(stream.readable).arrayBuffer();
  done.catch(() => {});  // awaited once the body is in; a failure is said then
  return { writer: stream.writable.getWriter(), done };
}

function joined(chunks, length) {
  const bytes = new Uint8Array(length);
  let offset = 0;
  for (const chunk of chunks) {
    bytes.set(chunk, offset);
    offset += chunk.length;
  }
  return bytes;
}

// A part as the program reads it: its build checked and its filters undone
// (pack.py). Returns its first line and the bytes after it.
function unpack(name, bytes) {
  const eol = bytes.indexOf(10);
  let head;
  try {
    head = JSON.parse(new TextDecoder().decode(bytes.subarray(0, eol)));
  } catch (e) {
    throw new PartError(name + " is damaged: it does not start with its list of filters");
  }
  if (!head || !Array.isArray(head.avg))
    throw new PartError(name + " is damaged: its first line is not a list of filters");
  if (head.build !== BUILD.id) throw new BuildError(name + " is of another build");
  const body = bytes.subarray(eol + 1);
  // A row's first pixel has nothing to its left. The array keeps each sum's low byte.
  for (const [start, end, stride, step] of head.avg)
    for (let row = start; row < end; row += stride) {
      for (let i = row; i < row + step; ++i) body[i] += body[i - stride] >> 1;
      for (let i = row + step; i < row + stride; ++i)
        body[i] += (body[i - step] + body[i - stride]) >> 1;
    }
  return { head, body };
}

function compile(code) {
  return WebAssembly.compile(code).catch((e) => {
    throw new PartError("skerry.wasm is damaged: it is not a WebAssembly module the browser " +
                        "can compile (" + e.message + ")");
  });
}

// The program's script, as a file of the site's own (no blob: script, which
// a strict Content-Security-Policy forbids). It runs as soon as it arrives
// and waits in instantiateWasm for the other parts.
let loading = null;  // the program's script while it loads: {src, broken}
function loadScript() {
  const name = "skerry.js";
  progress.script = { got: 0, total: BUILD.files[name].size };
  return new Promise((resolve, reject) => {
    const script = document.createElement("script");
    // A retry must not be handed the copy the browser kept of a body cut short.
    script.src = name + (retries ? "?retry=" + retries : "");
    loading = { src: script.src, broken: null };
    script.onload = () => {
      const broken = loading.broken;
      loading = null;
      if (broken) {
        script.remove();
        reject(new PartError(name + " did not arrive whole (" + broken + ")"));
        return;
      }
      progress.script.got = progress.script.total;
      showProgress();
      resolve(true);
    };
    script.onerror = () => {
      loading = null;
      script.remove();
      reject(new PartError(name + " could not be loaded (the server has none, or its " +
                           "download was interrupted)"));
    };
    document.body.appendChild(script);
  });
}

const parts = {
  data: { load: () => download("data", "skerry.data.gz").then((b) => unpack("skerry.data.gz", b)) },
  code: { load: () => download("code", "skerry.wasm.gz").then((b) => unpack("skerry.wasm.gz", b))
                          .then((part) => compile(part.body)) },
  // Without WebGL2 nothing of the program runs: its script waits for the answer.
  script: { load: () => drawable.then(loadScript) },
};
let canDraw;
const drawable = new Promise((resolve) => { canDraw = resolve; });

const ARRIVED = { data: "the data", code: "the code", script: "the program's script" };

// Each part once: one that arrived is kept, one on its way is awaited, one
// that failed is fetched again.
function loadParts(which) {
  return Promise.all(which.map((what) => {
    const part = parts[what];
    if (!part.pending) {
      part.pending = part.load().then((value) => {
        if (skerry.state === "loading") say("Loading: " + ARRIVED[what] + " arrived.");
        return value;
      });
      part.pending.catch(() => { part.pending = null; });
    }
    return part.pending;
  }));
}

// Resolves once every part has arrived, however many retries that takes.
let arrived;
const allParts = new Promise((resolve) => { arrived = resolve; });
let data;  // the data's first line and its bytes, for preRun

function loadAll() {
  loadParts(Object.keys(parts)).then(([dataPart, compiled]) => arrived({ dataPart, compiled }),
                                     (e) => {
    // The first failure is said; the other parts go on arriving meanwhile.
    if (skerry.state !== "loading") return;
    if (e instanceof BuildError) {
      updating();
      return;
    }
    skerry.state = "failed";
    say((e instanceof PartError ? e.message : String(e)) + ".", { label: "Retry", run: retry });
  });
}

function retry() {
  ++retries;
  skerry.state = "loading";
  say("Loading\u2026");
  showProgress();
  loadAll();
}

function stopDownloads() {
  for (const abort of [...downloads]) abort.abort();
}

// Parts of two builds never run together: while a new build's files are
// being put in place of the old ones, a visitor may meet some of each.
function updating() {
  skerry.state = "ended";
  say("The site is being updated: reload in a moment.", { label: "Reload", run: () => location.reload() });
}

// Asked of the page's own canvas, with the attributes the program asks for
// (platform/web/GlContextWeb.cpp): the program's request then gets this
// context instead of making a second one.
function hasWebGL2() {
  try {
    return !!canvas.getContext("webgl2", { alpha: false, depth: false, stencil: false,
                                           antialias: false });
  } catch (e) {
    return false;
  }
}

var Module = {
  canvas,
  skerry,
  print: (text) => console.log(text),
  printErr: (text) => {
    console.error(text);
    skerry.stderr.push(text);
  },
  onAbort: (what) => failed("Skerry stopped: " + what + ". Restart to try again."),
  // The program's files, before its main runs: the data's first line lists
  // them, [path, start, end].
  preRun: [() => {
    const { head, body } = data;
    for (const [path, start, end] of head.files) {
      const slash = path.lastIndexOf("/");
      Module.FS_createPath("/", path.substring(1, slash), true, true);
      Module.FS_createDataFile(path.substring(0, slash) || "/", path.substring(slash + 1),
                               body.subarray(start, end), true, true, true);
    }
  }],
  instantiateWasm: (imports, receive) => {
    if (Module.programBuild !== BUILD.id) {
      updating();
      return {};
    }
    allParts.then(({ dataPart, compiled }) => {
      data = dataPart;
      say("Starting.");
      return WebAssembly.instantiate(compiled, imports);
    }).then((instance) => receive(instance), (e) =>
        failed("skerry.wasm does not fit skerry.js (" + e.message + "). Restart to try again."));
    return {};
  },
};

async function start() {
  if (document.documentElement.dataset.build !== BUILD.id) {
    updating();
    return;
  }
  if (typeof DecompressionStream !== "function") {
    skerry.state = "ended";
    say("This browser cannot inflate the page's data (it lacks DecompressionStream): update " +
        "it, or open the page in another browser.");
    return;
  }
  // The download starts at once; the check for WebGL2, which can take the
  // browser half a second to answer, runs beside it and stops it.
  loadAll();
  await new Promise((resolve) => setTimeout(resolve, 0));
  if (!hasWebGL2()) {
    stopDownloads();
    skerry.state = "ended";
    say("This browser offers no WebGL2, which Skerry draws with. Turn on hardware acceleration " +
        "(or WebGL) in the browser's settings, update the browser or its graphics driver, or " +
        "open the page in another browser.");
    return;
  }
  canDraw();
}

// After the first frame, so that they never compete with the first visit's
// download: the manifest, for which the browser fetches the installed app's
// icon, and the worker, which keeps this visit's files for the next one. A visit
// that an earlier worker serves asks at once whether a newer build is on the
// server; the worker installs it beside this one, and says which build it
// keeps once it is active.
function keepForOffline() {
  const manifest = document.createElement("link");
  manifest.rel = "manifest";
  manifest.href = "manifest.webmanifest";
  document.head.appendChild(manifest);
  if ("serviceWorker" in navigator)
    navigator.serviceWorker.register("sw.js").catch((e) => console.warn("no offline copy: " + e));
}
if ("serviceWorker" in navigator) {
  navigator.serviceWorker.addEventListener("message", (event) => {
    if (!event.data || !event.data.build) return;
    skerry.offlineBuild = event.data.build;
    if (event.data.build !== BUILD.id) {
      byId("update-text").textContent = "A newer version of Skerry is installed.";
      byId("update-reload").classList.add("shown");
    }
  });
  byId("update-reload").onclick = () => location.reload();
  const controller = navigator.serviceWorker.controller;
  if (controller) {
    controller.postMessage("build");
    navigator.serviceWorker.getRegistration().then((r) => r && r.update()).catch(() => {});
  }
}

start();
