// The page's shell around the scene (quellmoor.js and quellmoor.wasm):
// load the two pictures and the scene, start the scene on the canvas, ask
// for full screen on a click or a key and leave it on the next, show the
// frame rate when asked, say so plainly when there is no WebGL or a part
// does not load, and offer a reload when the browser takes the WebGL
// context away for good.
//
// Two forms: the folder, whose parts are fetched beside the page, and the
// one file quellmoor.html, which holds them all (window.quellmoorFiles, the
// pictures in base64, and the scene's script, with its wasm inside, in the
// script element #quellmoor-scene) and so opens from disk too.
//
// URL parameters: clock_ms=N pins the scene's clock at N milliseconds;
// fps (any value) shows the frame rate in the lower left corner.
"use strict";
(function () {
  const params = new URLSearchParams(location.search);
  const canvas = document.getElementById("canvas");
  const message = document.getElementById("message");
  const lost = document.getElementById("lost");
  const files = window.quellmoorFiles || null;
  // Shown until this script runs: where the browser runs none, it says why.
  document.getElementById("blocked").hidden = true;
  // What the tests and the benchmark read: frames presented, first frame.
  const state = window.quellmoor = { frames: () => 0, firstFrameMs: null };
  // How long a lost WebGL context may take to come back before the page
  // says so.
  const LOST_FOR_GOOD_MS = 5000;

  function stop(text) {
    canvas.hidden = true;
    if (text) message.textContent = text;
    message.hidden = false;
  }

  // The first failure is the one shown. The folder opened from disk can
  // load none of its parts: browsers refuse pages on file:// their fetches.
  let failed = false;
  function fail(text) {
    if (failed) return;
    failed = true;
    if (location.protocol === "file:" && !files) {
      stop("Opened from a file, this page cannot load the scene: open quellmoor.html instead, " +
           "or put this folder on a web server.");
    } else {
      stop(text);
    }
  }

  // Only digits, as QUELLMOOR_CLOCK_MS for the native hack, and within the
  // scene's clock (32 bits of milliseconds); else unpinned.
  const MAX_CLOCK_MS = 4294967295;
  const clock = params.get("clock_ms");
  const pinnedClockMs = clock !== null && /^\d+$/.test(clock) && Number(clock) <= MAX_CLOCK_MS
    ? Number(clock) : -1;

  const probe = document.createElement("canvas");
  if (!window.WebGLRenderingContext || !probe.getContext("webgl")) {
    stop();  // the page's own message
    return;
  }

  // A part of the page, as an ArrayBuffer; rejects with an Error naming it.
  function load(name) {
    if (files) {
      return Promise.resolve(Uint8Array.from(atob(files[name]), (c) => c.charCodeAt(0)).buffer);
    }
    return fetch(name).then((response) => {
      if (!response.ok) throw new Error(`${name}: ${response.status} ${response.statusText}`.trim());
      return response.arrayBuffer();
    }, () => {
      throw new Error(`${name}: not loaded`);
    });
  }

  // Every load has its failure handled at once, so that none ends in an
  // uncaught rejection; null stands for a part that did not come.
  const pictures = Promise.all(["tex1.bmp", "tex2.bmp"].map(load)).catch((error) => {
    fail(`The pictures could not be loaded (${error.message}).`);
    return null;
  });
  const wasm = files ? null : load("quellmoor.wasm").catch((error) => {
    fail(`The scene could not be loaded (${error.message}).`);
    return null;
  });

  function copyIn(buffer) {
    const address = Module._malloc(buffer.byteLength);
    Module.HEAPU8.set(new Uint8Array(buffer), address);
    return address;
  }

  // What the scene threw, in words: a JavaScript error's message, or for
  // the scene's own exceptions (numbers to JavaScript) what they stopped.
  function describe(error, what) {
    return error instanceof Error ? error.message : what;
  }

  function start([ground, sky]) {
    const g = copyIn(ground), s = copyIn(sky);
    let started;
    try {
      started = Module._quellmoor_start(g, ground.byteLength, s, sky.byteLength, pinnedClockMs);
    } catch (error) {
      fail(`Quellmoor stopped: ${describe(error, "the scene could not start")}.`);
      return;
    } finally {
      Module._free(g);
      Module._free(s);
    }
    if (!started) {
      stop();
      return;
    }
    state.frames = () => Module._quellmoor_frames();
    if (params.has("fps")) showFrameRate();
  }

  function showFrameRate() {
    const fps = document.getElementById("fps");
    fps.hidden = false;
    let frames = state.frames(), since = performance.now();
    setInterval(() => {
      const now = performance.now(), count = state.frames();
      fps.textContent = `${((count - frames) * 1000 / (now - since)).toFixed(1)} fps`;
      frames = count;
      since = now;
    }, 1000);
  }

  window.Module = {
    canvas,
    onRuntimeInitialized() {
      pictures.then((both) => {
        if (both && !failed) start(both);
      });
    },
    // An abort may carry no text (a C++ throw in a build without
    // assertions): the sentence says so rather than "undefined".
    onAbort(what) {
      const text = what === undefined || what === null ? "" : String(what).trim();
      fail(`Quellmoor stopped: ${text || "the scene aborted without saying why."}`);
    },
    onFirstFrame() { state.firstFrameMs = performance.now(); },
  };
  if (wasm) {
    // The folder's wasm comes through the page's own fetch, whose failure
    // the page reports, not through the scene script's.
    Module.instantiateWasm = (imports, receive) => {
      wasm.then((bytes) => bytes && WebAssembly.instantiate(bytes, imports))
        .then((result) => result && receive(result.instance, result.module))
        .catch((error) => fail(`The scene could not be started (${error.message}).`));
      return {};
    };
  }

  // Whatever else stops the scene (an exception out of a frame) says so too.
  addEventListener("error", (event) => {
    fail(`Quellmoor stopped: ${describe(event.error, event.message || "the scene stopped")}.`);
  });
  addEventListener("unhandledrejection", (event) => {
    fail(`Quellmoor stopped: ${describe(event.reason, "the scene stopped")}.`);
  });

  // The scene takes the context back when the browser gives it back (see
  // web/WebDisplay.h); where it does not within a few seconds, a sentence
  // and a reload.
  let lostTimer = null;
  canvas.addEventListener("webglcontextlost", () => {
    clearTimeout(lostTimer);
    lostTimer = setTimeout(() => {
      canvas.style.visibility = "hidden";  // a lost canvas shows blank
      lost.hidden = false;
    }, LOST_FOR_GOOD_MS);
  });
  canvas.addEventListener("webglcontextrestored", () => {
    clearTimeout(lostTimer);
    lost.hidden = true;
    canvas.style.visibility = "";
  });
  document.getElementById("reload").addEventListener("click", () => location.reload());

  // Like a saver: a key or a button asks for full screen, and in full
  // screen a key (but a plain Tab, which moves the focus) or the left,
  // right or middle button leaves it. The reload offer takes its own.
  function toggleFullScreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    } else if (document.documentElement.requestFullscreen) {
      document.documentElement.requestFullscreen().catch(() => {});
    }
  }
  const onReloadOffer = (event) => lost.contains(event.target);
  addEventListener("keydown", (event) => {
    const plainTab = event.key === "Tab" &&
      !(event.shiftKey || event.ctrlKey || event.altKey || event.metaKey);
    if (plainTab || event.repeat || onReloadOffer(event)) return;
    toggleFullScreen();
  });
  addEventListener("mousedown", (event) => {
    if (event.button > 2 || onReloadOffer(event)) return;
    event.preventDefault();  // no scrolling on the middle button
    toggleFullScreen();
  });
  addEventListener("contextmenu", (event) => event.preventDefault());

  const script = document.createElement("script");
  const inline = document.getElementById("quellmoor-scene");
  if (inline) {
    script.textContent = inline.textContent;
  } else {
    script.src = "quellmoor.js";
    script.onerror = () => fail("quellmoor.js could not be loaded.");
  }
  document.body.appendChild(script);
})();
