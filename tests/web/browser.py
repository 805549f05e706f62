"""A headless Chromium driven over the DevTools protocol, and the page's own
server (tools/webserve.py, as scripts/web serves it) on 127.0.0.1, for the
browser tests. Needs Debian's chromium and python3-websocket; run with
/usr/bin/python3."""

import base64
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request
import zlib

import websocket

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from webserve import Server  # noqa: E402,F401  (the tests serve the page as scripts/web does)

CHROMIUM = os.environ.get("SKERRY_CHROMIUM", "/usr/bin/chromium")


class Failure(Exception):
    """What a test cannot go on without, said plainly."""


class Browser:
    """One headless Chromium with a throwaway profile and one page: a viewport
    632 CSS pixels wide, whose width less the page's margins is the program's
    600, at one device pixel per CSS pixel."""

    def __init__(self, extra_flags=()):
        if not os.access(CHROMIUM, os.X_OK):
            raise Failure("no browser at %s: install Debian's chromium (scripts/setup)" % CHROMIUM)
        self.profile = tempfile.mkdtemp(prefix="skerry-chromium-")
        flags = ["--headless=new", "--no-sandbox", "--use-angle=swiftshader",
                 "--enable-unsafe-swiftshader", "--no-first-run", "--no-default-browser-check",
                 "--disable-extensions", "--disable-background-networking",
                 "--disable-renderer-backgrounding", "--disable-background-timer-throttling",
                 "--disable-backgrounding-occluded-windows",
                 "--remote-debugging-address=127.0.0.1", "--remote-debugging-port=0",
                 "--user-data-dir=" + self.profile, *extra_flags, "about:blank"]
        self.process = subprocess.Popen([CHROMIUM, *flags], stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                        start_new_session=True)
        self.console = []
        self.events = []
        self.next_id = 0
        self.ws = None
        try:
            port = self._devtools_port()
            self.ws = websocket.create_connection(self._page_socket(port), timeout=60,
                                                  suppress_origin=True)
            self.call("Runtime.enable")
            self.call("Page.enable")
            self.metrics(632, 900)
        except Exception:
            self.close()
            raise

    def metrics(self, width, height, scale=1, mobile=False):
        """The viewport's size in CSS pixels and device pixels per CSS pixel."""
        self.call("Emulation.setDeviceMetricsOverride", width=width, height=height,
                  deviceScaleFactor=scale, mobile=mobile)

    def _devtools_port(self):
        deadline = time.monotonic() + 30
        lines = []
        while time.monotonic() < deadline:
            line = self.process.stderr.readline().decode(errors="replace")
            if not line:
                break
            lines.append(line)
            match = re.search(r"DevTools listening on ws://127\.0\.0\.1:(\d+)/", line)
            if match:
                # The rest of its chatter must not fill the pipe and stall it.
                threading.Thread(target=self._drain, daemon=True).start()
                return int(match.group(1))
        raise Failure("chromium gave no DevTools address; it said:\n" + "".join(lines[-20:]))

    def _drain(self):
        for _ in iter(self.process.stderr.readline, b""):
            pass

    @staticmethod
    def _page_socket(port):
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            with urllib.request.urlopen("http://127.0.0.1:%d/json/list" % port, timeout=10) as r:
                for target in json.load(r):
                    if target.get("type") == "page":
                        return target["webSocketDebuggerUrl"]
            time.sleep(0.1)
        raise Failure("chromium opened no page")

    def call(self, method, **params):
        self.next_id += 1
        ident = self.next_id
        self.ws.send(json.dumps({"id": ident, "method": method, "params": params}))
        while True:
            message = json.loads(self.ws.recv())
            if message.get("id") == ident:
                if "error" in message:
                    raise Failure("%s failed: %s" % (method, message["error"]))
                return message.get("result", {})
            self._note(message)

    def _note(self, message):
        if message.get("method") == "Runtime.consoleAPICalled":
            args = message["params"].get("args", [])
            self.console.append(" ".join(str(a.get("value", a.get("description", "")))
                                         for a in args))
        elif message.get("method") == "Runtime.exceptionThrown":
            details = message["params"]["exceptionDetails"]
            self.console.append("exception: " + details.get("exception", {}).get(
                "description", details.get("text", "")))

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True,
                           awaitPromise=True)
        if "exceptionDetails" in result:
            raise Failure("the page could not evaluate %s: %s" % (
                expression, result["exceptionDetails"].get("text")))
        return result["result"].get("value")

    def open(self, url):
        self.call("Page.navigate", url=url)

    def wait_for(self, expression, timeout, what):
        """Polls the page until the expression is true; fails naming what was awaited."""
        deadline = time.monotonic() + timeout
        while True:
            value = self.evaluate(expression)
            if value:
                return value
            if time.monotonic() > deadline:
                raise Failure("waited %d s for %s; the page says %r, its console:\n%s" % (
                    timeout, what, self.evaluate(
                        "document.getElementById('status') && "
                        "document.getElementById('status').textContent"),
                    "\n".join(self.console[-20:])))
            time.sleep(0.05)

    MODIFIERS = {"alt": 1, "ctrl": 2, "meta": 4, "shift": 8}

    def key(self, name, down, modifiers=()):
        """A key as the keyboard sends it, with the modifiers named held."""
        codes = {"up": ("ArrowUp", 38), "down": ("ArrowDown", 40), "left": ("ArrowLeft", 37),
                 "right": ("ArrowRight", 39), "space": ("Space", 32),
                 "escape": ("Escape", 27), "enter": ("Enter", 13), "tab": ("Tab", 9)}
        code, vk = codes[name]
        key = {"Space": " "}.get(code, code)
        text = {"Space": " ", "Enter": "\r"}.get(code)
        extra = {"text": text} if down and text else {}
        self.call("Input.dispatchKeyEvent", type="keyDown" if down else "keyUp", code=code,
                  key=key, windowsVirtualKeyCode=vk, nativeVirtualKeyCode=vk,
                  modifiers=sum(self.MODIFIERS[m] for m in modifiers), **extra)

    def click(self, selector):
        box = self.evaluate("(() => { const r = document.querySelector(%s)"
                            ".getBoundingClientRect(); return [r.x + r.width / 2, "
                            "r.y + r.height / 2]; })()" % json.dumps(selector))
        for kind in ("mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent", type=kind, x=box[0], y=box[1],
                      button="left", clickCount=1)

    def screenshot(self, path, clip=None):
        params = {"format": "png"}
        if clip:
            params["clip"] = {**clip, "scale": 1}
        data = self.call("Page.captureScreenshot", **params)["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))

    def canvas_pixels(self):
        """What the canvas shows now, as an Image, from a screenshot of it."""
        box = self.evaluate("(() => { const r = document.getElementById('canvas')"
                            ".getBoundingClientRect(); return {x: r.x, y: r.y, width: r.width, "
                            "height: r.height}; })()")
        data = self.call("Page.captureScreenshot", format="png",
                         clip={**box, "scale": 1})["data"]
        return read_png(base64.b64decode(data))

    def frame(self, number):
        """A frame the program handed to the page, as an Image."""
        shot = self.evaluate("Module.skerry.frames[%d] || null" % number)
        if shot is None:
            raise Failure("the page holds no frame %d" % number)
        image = Image(shot["width"], shot["height"], base64.b64decode(shot["rgba"]))
        image.made = shot["made"]
        return image

    def close(self):
        if self.ws is not None:
            try:
                self.ws.close()
            except Exception:
                pass
        if self.process.poll() is None:
            os.killpg(self.process.pid, 15)
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, 9)
                self.process.wait()
        self.process.stderr.close()
        shutil.rmtree(self.profile, ignore_errors=True)


class Image:
    """Pixels as bytes R, G, B, A, top row first."""

    def __init__(self, width, height, rgba):
        self.width, self.height, self.rgba = width, height, bytes(rgba)

    def pixel(self, x, y):
        i = 4 * (y * self.width + x)
        return tuple(self.rgba[i:i + 3])


def read_png(data):
    """An 8-bit RGB or RGBA, non-interlaced PNG, as an Image."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise Failure("not a PNG")
    at, idat, header = 8, b"", None
    while at < len(data):
        length = int.from_bytes(data[at:at + 4], "big")
        kind, body = data[at + 4:at + 8], data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = body
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    width, height = int.from_bytes(header[0:4], "big"), int.from_bytes(header[4:8], "big")
    depth, colour, interlace = header[8], header[9], header[12]
    channels = {2: 3, 6: 4}.get(colour)
    if depth != 8 or channels is None or interlace != 0:
        raise Failure("a PNG of a kind this reader does not take")
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        row = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        if kind == 1:
            for i in range(channels, stride):
                row[i] = (row[i] + row[i - channels]) & 255
        elif kind == 2:
            for i in range(stride):
                row[i] = (row[i] + previous[i]) & 255
        elif kind == 3:
            for i in range(stride):
                left = row[i - channels] if i >= channels else 0
                row[i] = (row[i] + ((left + previous[i]) >> 1)) & 255
        elif kind == 4:
            for i in range(stride):
                a = row[i - channels] if i >= channels else 0
                b = previous[i]
                c = previous[i - channels] if i >= channels else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(row))
        previous = row
    pixels = b"".join(rows)
    if channels == 3:
        rgba = bytearray(width * height * 4)
        rgba[0::4], rgba[1::4], rgba[2::4] = pixels[0::3], pixels[1::3], pixels[2::3]
        rgba[3::4] = b"\xff" * (width * height)
        pixels = bytes(rgba)
    return Image(width, height, pixels)


def write_png(path, image):
    """Writes an Image as an 8-bit RGBA PNG."""
    def chunk(kind, body):
        return (len(body).to_bytes(4, "big") + kind + body +
                zlib.crc32(kind + body).to_bytes(4, "big"))
    stride = 4 * image.width
    raw = b"".join(b"\0" + image.rgba[y * stride:(y + 1) * stride] for y in range(image.height))
    header = (image.width.to_bytes(4, "big") + image.height.to_bytes(4, "big") +
              bytes([8, 6, 0, 0, 0]))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))
