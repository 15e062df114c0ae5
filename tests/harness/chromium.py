"""Debian's Chromium, headless, driven through the DevTools protocol, and a
static server on 127.0.0.1 for the built page (site/, see harness.build).

Chromium draws WebGL on SwiftShader, its CPU renderer. Each Browser has a
fresh profile of its own and answers on a port it picked itself (written to
DevToolsActivePort in the profile); the client speaks to one page target
over a websocket (Debian's python3-websocket)."""

import base64
import contextlib
import functools
import http.server
import json
import os
import shutil
import subprocess
import tempfile
import threading
import time
import urllib.request

import websocket

from harness.build import site_dir
from harness.images import Image
from harness.process import START_TIMEOUT, kill_group, wait_until
from harness.xserver import SCREEN

CHROMIUM = os.environ.get("QUELLMOOR_CHROMIUM", "chromium")
SIZE = SCREEN
FLAGS = [
    "--headless=new", "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
    "--disable-quic", "--no-first-run", "--no-default-browser-check",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--disable-extensions", "--mute-audio", "--hide-scrollbars",
    f"--window-size={SIZE[0]},{SIZE[1]}",
]
# Chromium's sandbox refuses to run as root; anyone else keeps it.
if os.geteuid() == 0:
    FLAGS.append("--no-sandbox")


def file_url(path):
    return "file://" + urllib.request.pathname2url(os.path.abspath(path))


@contextlib.contextmanager
def site_copy(changes):
    """A copy of the built folder with some of its files taken out (None)
    or given other bytes: {name: None or bytes}."""
    folder = tempfile.mkdtemp(prefix="quellmoor-site-")
    try:
        shutil.copytree(site_dir(), folder, dirs_exist_ok=True)
        for name, data in changes.items():
            path = os.path.join(folder, name)
            if data is None:
                os.remove(path)
            else:
                with open(path, "wb") as f:
                    f.write(data)
        yield folder
    finally:
        shutil.rmtree(folder, ignore_errors=True)


class _QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript"}

    def log_message(self, *args):
        pass

    def end_headers(self):
        # Every load fetches the page afresh: the tests time and count it.
        self.send_header("Cache-Control", "no-store")
        for name, value in self.server.extra_headers.items():
            self.send_header(name, value)
        super().end_headers()


class Server:
    """The folder served on 127.0.0.1 at a free port, on a thread, every
    answer with `headers` (a Content-Security-Policy, say) besides."""

    def __init__(self, folder, headers=None):
        handler = functools.partial(_QuietHandler, directory=folder)
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.httpd.extra_headers = dict(headers or {})
        self.url = f"http://127.0.0.1:{self.httpd.server_address[1]}/"
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class Browser:
    """One headless Chromium with one page, at SIZE CSS pixels of scale 1
    (another with `viewport`)."""

    def __init__(self, extra_flags=()):
        self.profile = tempfile.mkdtemp(prefix="quellmoor-chromium-")
        self.log = open(os.path.join(self.profile, "chromium.log"), "w")
        self.process = subprocess.Popen(
            [CHROMIUM, *FLAGS, *extra_flags, f"--user-data-dir={self.profile}",
             "--remote-debugging-address=127.0.0.1", "--remote-debugging-port=0",
             "about:blank"],
            stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.STDOUT,
            start_new_session=True)
        self._next_id = 0
        self.events = []
        try:
            port = self._port()
            self.ws = websocket.create_connection(self._page_socket(port), timeout=60,
                                                  suppress_origin=True)
            self.call("Page.enable")
            self.call("Runtime.enable")
            self.viewport(*SIZE)
        except BaseException:
            self.close()
            raise

    def viewport(self, width, height, scale=1):
        """The page's window `width` by `height` CSS pixels, `scale` device
        pixels to one (a resize, or another screen); the page sees its resize
        event as from a real window."""
        self.call("Emulation.setDeviceMetricsOverride", width=width, height=height,
                  deviceScaleFactor=scale, mobile=False, screenWidth=width, screenHeight=height)

    def _port(self):
        active = os.path.join(self.profile, "DevToolsActivePort")

        def written():
            if self.process.poll() is not None:
                raise AssertionError(f"chromium ended (exit {self.process.returncode}): "
                                     f"{self.output()}")
            with contextlib.suppress(OSError, ValueError, IndexError):
                with open(active) as f:
                    return int(f.read().split()[0])
            return None
        return wait_until(written, START_TIMEOUT, "chromium's DevTools port")

    def _page_socket(self, port):
        def page():
            with contextlib.suppress(OSError):
                with urllib.request.urlopen(f"http://127.0.0.1:{port}/json/list", timeout=5) as r:
                    for target in json.load(r):
                        if target["type"] == "page":
                            self.target = target["id"]
                            return target["webSocketDebuggerUrl"]
            return None
        return wait_until(page, START_TIMEOUT, "chromium's page")

    def output(self):
        self.log.flush()
        with open(self.log.name, errors="replace") as f:
            return f.read()[-4000:]

    def call(self, method, **params):
        """Sends one command and returns its result; events that arrive
        meanwhile are kept in `events`."""
        self._next_id += 1
        ident = self._next_id
        self.ws.send(json.dumps({"id": ident, "method": method, "params": params}))
        while True:
            message = json.loads(self.ws.recv())
            if message.get("id") == ident:
                if "error" in message:
                    raise AssertionError(f"{method}: {message['error']}")
                return message.get("result", {})
            if "method" in message:
                self.events.append(message)

    def open(self, url):
        """Loads `url` afresh (also when it is the one shown) and returns once
        its document has loaded: the one shown before is marked, so that it
        is not taken for the new one."""
        self.evaluate("window.quellmoorOldDocument = true")
        self.call("Page.navigate", url=url)
        wait_until(
            lambda: self.evaluate("!window.quellmoorOldDocument && document.readyState === "
                                  "'complete'"),
            START_TIMEOUT, f"{url} to load")

    def evaluate(self, expression):
        """The value of a JavaScript expression in the page (awaited)."""
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True,
                           awaitPromise=True)
        if "exceptionDetails" in result:
            raise AssertionError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def uncaught(self):
        """What the page threw and nobody caught (exceptions and promise
        rejections) since the events were last cleared."""
        self.evaluate("0")  # takes in the events sent until now
        return [e["params"]["exceptionDetails"].get("exception", {}).get("description")
                or e["params"]["exceptionDetails"].get("text")
                for e in self.events if e["method"] == "Runtime.exceptionThrown"]

    def shown_text(self, element_id):
        """The text of the page's element with this id, None while it is hidden."""
        return self.evaluate(f"(e => e.hidden ? null : e.textContent)"
                             f"(document.getElementById('{element_id}'))")

    def frames(self):
        """Frames the scene has presented, 0 before it starts (or with no page)."""
        value = self.evaluate("window.quellmoor ? window.quellmoor.frames() : 0")
        return value or 0

    def wait_for_frames(self, count, what="the scene to draw"):
        return wait_until(lambda: self.frames() >= count and self.frames(), START_TIMEOUT, what,
                          interval=0.1)

    def wait_for_frames_after(self, count):
        """Waits until `count` more frames than now were presented."""
        start = self.frames()
        return self.wait_for_frames(start + count, f"{count} more frames")

    @contextlib.contextmanager
    def behind_another_tab(self):
        """Hides the page, as a person does by opening another tab over it,
        and brings it to the front again at the end."""
        other = self.call("Target.createTarget", url="about:blank")["targetId"]
        try:
            wait_until(lambda: self.evaluate("document.visibilityState") == "hidden",
                       START_TIMEOUT, "the page to be hidden")
            yield None  # no animation frames to count: Chromium runs none
        finally:
            self.call("Target.closeTarget", targetId=other)
            self.call("Target.activateTarget", targetId=self.target)
        wait_until(lambda: self.evaluate("document.visibilityState") == "visible",
                   START_TIMEOUT, "the page to be shown again")

    def screenshot(self, name):
        """The page as shown, as an Image (a PNG in the profile)."""
        data = self.call("Page.captureScreenshot", format="png")["data"]
        path = os.path.join(self.profile, f"{name}-{time.monotonic_ns()}.png")
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))
        return Image(path)

    def key(self, key, code, modifiers=0, text=None):
        """Presses and releases a key as a person would."""
        down = dict(type="keyDown", key=key, code=code, modifiers=modifiers)
        if text:
            down.update(text=text)
        self.call("Input.dispatchKeyEvent", **down)
        self.call("Input.dispatchKeyEvent", type="keyUp", key=key, code=code,
                  modifiers=modifiers)

    def click(self, button, x=SIZE[0] // 2, y=SIZE[1] // 2):
        """Presses and releases a mouse button ("left", "middle", "right")."""
        for kind in ("mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent", type=kind, x=x, y=y, button=button,
                      clickCount=1)

    def close(self):
        with contextlib.suppress(Exception):
            self.ws.close()
        if self.process.poll() is None:
            kill_group(self.process)
        self.log.close()
        shutil.rmtree(self.profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
