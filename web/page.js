// The page's shell around the scene (quellmoor.js and quellmoor.wasm):
// fetch the two pictures, start the scene on the canvas, ask for full
// screen on a click or a key and leave it on the next, show the frame rate
// when asked, and say so plainly when there is no WebGL.
//
// URL parameters: clock_ms=N pins the scene's clock at N milliseconds;
// fps (any value) shows the frame rate in the lower left corner.
"use strict";
(function () {
  const params = new URLSearchParams(location.search);
  const canvas = document.getElementById("canvas");
  const message = document.getElementById("message");
  // What the tests and the benchmark read: frames presented, first frame.
  const state = window.quellmoor = { frames: () => 0, firstFrameMs: null };

  function stop(text) {
    canvas.hidden = true;
    if (text) message.textContent = text;
    message.hidden = false;
  }

  // Only digits, as QUELLMOOR_CLOCK_MS for the native hack; else unpinned.
  const clock = params.get("clock_ms");
  const pinnedClockMs = clock !== null && /^\d+$/.test(clock) ? Number(clock) : -1;

  const probe = document.createElement("canvas");
  if (!window.WebGLRenderingContext || !probe.getContext("webgl")) {
    stop();  // the page's own message
    return;
  }

  const pictures = Promise.all(["tex1.bmp", "tex2.bmp"].map((name) =>
    fetch(name).then((response) => {
      if (!response.ok) throw new Error(`${name}: ${response.status}`);
      return response.arrayBuffer();
    })));

  function copyIn(buffer) {
    const address = Module._malloc(buffer.byteLength);
    Module.HEAPU8.set(new Uint8Array(buffer), address);
    return address;
  }

  function start([ground, sky]) {
    const g = copyIn(ground), s = copyIn(sky);
    const started = Module._quellmoor_start(g, ground.byteLength, s, sky.byteLength, pinnedClockMs);
    Module._free(g);
    Module._free(s);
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
      pictures.then(start, (error) => stop(`The pictures could not be loaded (${error.message}).`));
    },
    onAbort(what) { stop(`Quellmoor stopped: ${what}`); },
    onFirstFrame() { state.firstFrameMs = performance.now(); },
  };

  // Like a saver: a key or a button asks for full screen, and in full
  // screen a key (but a plain Tab, which moves the focus) or the left,
  // right or middle button leaves it.
  function toggleFullScreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    } else if (document.documentElement.requestFullscreen) {
      document.documentElement.requestFullscreen().catch(() => {});
    }
  }
  addEventListener("keydown", (event) => {
    const plainTab = event.key === "Tab" &&
      !(event.shiftKey || event.ctrlKey || event.altKey || event.metaKey);
    if (plainTab || event.repeat) return;
    toggleFullScreen();
  });
  addEventListener("mousedown", (event) => {
    if (event.button > 2) return;
    event.preventDefault();  // no scrolling on the middle button
    toggleFullScreen();
  });
  addEventListener("contextmenu", (event) => event.preventDefault());

  const script = document.createElement("script");
  script.src = "quellmoor.js";
  script.onerror = () => stop("quellmoor.js could not be loaded.");
  document.body.appendChild(script);
})();
