"""The program in a real headless browser: the page as a user sees it, the keys
through the browser's own key events, the end, the water's missing texture,
and the frame read back against the desktop capture tool's.

Each test starts its own server on 127.0.0.1 and its own browser. Run with
/usr/bin/python3 (Debian's python3-websocket); CTest passes the folders in the
environment (see tests/web/CMakeLists.txt)."""

import gzip
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser  # noqa: E402
from webserve import PAGE_FILES  # noqa: E402

WEB_DIR = os.environ.get("SKERRY_WEB_DIR", "")
CAPTURE = os.environ.get("SKERRY_CAPTURE", "")
FILE_PACKAGER = os.environ.get("SKERRY_FILE_PACKAGER", "")
SOURCE_MEDIA = os.environ.get("SKERRY_SOURCE_MEDIA", "")
WEB_FONT = os.environ.get("SKERRY_WEB_FONT", "")
PACK = os.environ.get("SKERRY_PACK", "")
ARTIFACTS = os.environ.get("SKERRY_WEB_ARTIFACTS", tempfile.gettempdir())
os.makedirs(ARTIFACTS, exist_ok=True)

CLEAR = (0x00, 0xF0, 0x14)        # the frame's clear colour
RATE_TEXT = (0xBB, 0xBB, 0xFF)    # the frame-rate text
LABEL = (0xFF, 0xFF, 0xFF)        # "Cursor Keys For Movement"
TEXT_BOX = (0, 0, 200, 52)        # where both texts stand: x0, y0, x1, y1

# A frame read back in the browser against the capture tool's of the same
# script. The rasterisers differ (SwiftShader against llvmpipe) and so do the
# glyphs (stb_truetype against hinted FreeType), so a pixel may differ a
# little anywhere and a lot along edges and in the text. Measured: the Up run
# at frame 600, a mean difference of 0.14 per channel and 0.16 % of pixels off
# by more than 32 in some channel, nearly all in the text; in wireframe
# (frame 310), where every pixel of a line is an edge, 0.68 and 0.72 %. Each
# row's tolerance leaves room over its measure, and fails the same frame
# shifted by one pixel (1.49 and 0.70 %; 11.5 and 11.4 %) and a frame of
# another moment of the same run.
FRAMES = (
    # name, keys, frame, another moment, mean, share of pixels off
    ("uphill", "up:100-220", 600, 300, 0.35, 0.005),
    ("wireframe", "up:100-220,space:300", 310, 309, 1.0, 0.012),
)
OFF = 32


def require(condition, why):
    if not condition:
        raise browser.Failure(why)


def need_build():
    require(WEB_DIR and os.path.exists(os.path.join(WEB_DIR, "skerry.html")),
            "no browser build in %r: build it with scripts/build web" % WEB_DIR)
    for name in ("skerry.js.gz", "skerry.wasm.gz", "skerry.data.gz", "skerry.data.js", "sw.js"):
        require(os.path.exists(os.path.join(WEB_DIR, name)),
                "the browser build in %s lacks %s: build it with scripts/build web" % (WEB_DIR, name))


def share_of(image, colour, box=None, slack=24):
    """The share of pixels within slack of colour, in box or the whole image."""
    x0, y0, x1, y1 = box or (0, 0, image.width, image.height)
    hits = 0
    for y in range(y0, y1):
        row = image.rgba[4 * (y * image.width + x0):4 * (y * image.width + x1)]
        for i in range(0, len(row), 4):
            if (abs(row[i] - colour[0]) <= slack and abs(row[i + 1] - colour[1]) <= slack and
                    abs(row[i + 2] - colour[2]) <= slack):
                hits += 1
    return hits / float((x1 - x0) * (y1 - y0))


def difference(a, b):
    """Mean absolute difference per colour channel, and the share of pixels
    off by more than OFF in some channel."""
    require(a.width == b.width and a.height == b.height,
            "frames of %dx%d and %dx%d" % (a.width, a.height, b.width, b.height))
    total, off = 0, 0
    ra, rb = a.rgba, b.rgba
    for i in range(0, len(ra), 4):
        d0, d1, d2 = abs(ra[i] - rb[i]), abs(ra[i + 1] - rb[i + 1]), abs(ra[i + 2] - rb[i + 2])
        total += d0 + d1 + d2
        if d0 > OFF or d1 > OFF or d2 > OFF:
            off += 1
    pixels = a.width * a.height
    return total / (3.0 * pixels), off / float(pixels)


def shifted(image, dx):
    """The image moved dx pixels to the right, its left column repeated."""
    w = image.width
    out = bytearray(image.rgba)
    for y in range(image.height):
        row = image.rgba[4 * y * w:4 * (y + 1) * w]
        out[4 * y * w:4 * (y + 1) * w] = row[:4] * dx + row[:4 * (w - dx)]
    return browser.Image(image.width, image.height, out)


class Page:
    """A server on the folder and a browser on the page, for one test."""

    def __init__(self, folder=None, query="", flags=(), before=None):
        self.server = browser.Server(folder or WEB_DIR)
        try:
            self.browser = browser.Browser(flags)
            if before:
                before(self.browser)
        except Exception:
            self.server.close()
            raise
        self.browser.open(self.server.url("skerry.html" + query))

    def close(self):
        self.browser.close()
        self.server.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def wait_running(self, frames=10, timeout=60):
        b = self.browser
        b.wait_for("window.Module && Module.skerry.state === 'running' && "
                   "Module.skerry.presented >= %d" % frames, timeout, "%d presented frames" % frames)

    def wait_frames(self, count, timeout=60):
        start = self.browser.evaluate("Module.skerry.presented")
        self.browser.wait_for("Module.skerry.presented >= %d" % (start + count), timeout,
                              "%d more frames" % count)

    def wait_ended(self, timeout=120):
        self.browser.wait_for("window.Module && Module.skerry.state === 'ended'", timeout,
                              "the program to end")
        return self.browser.evaluate("Module.skerry.exitStatus")

    def status(self):
        return self.browser.evaluate("document.getElementById('status-text').textContent")

    def rect(self, selector):
        return self.browser.evaluate("(() => { const r = document.querySelector(%s)"
                                     ".getBoundingClientRect(); return {x: r.x, y: r.y, "
                                     "width: r.width, height: r.height}; })()" % json.dumps(selector))

    def settle(self):
        """Waits until the chase camera has swung in behind the ball, when only
        the water moves; returns the last picture and how far waiting moved it."""
        b = self.browser
        deadline = time.monotonic() + 30
        still_a = b.canvas_pixels()
        while True:
            self.wait_frames(90)
            still_b = b.canvas_pixels()
            idle, _ = difference(still_a, still_b)
            if idle < 4.0 or time.monotonic() > deadline:
                return still_b, idle
            still_a = still_b


def page_files(folder, change_media=None, change_files=None):
    """A copy of the browser build's page in folder, its data packaged again
    (pack.py, as the build does) from the source media after change_media(media
    folder) when given; change_files(folder) may then alter any file."""
    for name in PAGE_FILES:
        if os.path.exists(os.path.join(WEB_DIR, name)):
            shutil.copy(os.path.join(WEB_DIR, name), folder)
    if change_media:
        require(FILE_PACKAGER and os.access(FILE_PACKAGER, os.X_OK),
                "no emscripten file packager at %r: install emscripten" % FILE_PACKAGER)
        media = os.path.join(folder, "media")
        shutil.copytree(SOURCE_MEDIA, media)
        change_media(media)
        subprocess.run(["/usr/bin/python3", PACK, FILE_PACKAGER, folder, media + "@/media",
                        WEB_FONT + "@/fonts/LiberationSans-Bold.ttf"], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if change_files:
        change_files(folder)


class PageShowsTheProgram(unittest.TestCase):
    def setUp(self):
        need_build()

    def test_presents_frames_with_the_texts_in_their_colours(self):
        with Page() as page:
            page.wait_running(frames=30)
            page.wait_frames(30)
            shot = page.browser.canvas_pixels()
            page.browser.screenshot(os.path.join(ARTIFACTS, "skerry-web.png"))
            require(shot.width == 600 and shot.height == 600,
                    "the canvas shows %dx%d" % (shot.width, shot.height))
            # The frame-rate lines sit above y 33, the label from 33 to 50.
            self.assertGreater(share_of(shot, RATE_TEXT, (0, 0, 200, 33), 12), 0.02)
            self.assertGreater(share_of(shot, LABEL, (0, 33, 200, 50), 12), 0.04)
            self.assertLess(share_of(shot, RATE_TEXT, (0, 60, 600, 600), 12), 0.001,
                            "the text's colour is only where the text is")

    def test_holding_up_changes_the_picture_far_more_than_time_alone(self):
        with Page() as page:
            page.wait_running(frames=30)
            b = page.browser
            # The ball moves a step a frame, so both spans are counted in frames.
            still_b, idle = page.settle()
            b.key("up", True)
            page.wait_frames(90)
            moved = b.canvas_pixels()
            b.key("up", False)
            run, _ = difference(still_b, moved)
            # Settled, the water alone moves the picture by about 2 to 4.
            self.assertGreater(run, 3 * idle + 2.0,
                               "holding Up moved the picture by %.2f, waiting by %.2f" % (run, idle))

    def test_space_shows_the_clear_colour_between_lines(self):
        with Page() as page:
            page.wait_running(frames=30)
            b = page.browser
            solid = share_of(b.canvas_pixels(), CLEAR)
            self.assertLess(solid, 0.01, "the sky hides the clear colour when solid")
            # Space flips the fill mode on every frame it is down, so while it
            # is held the frames shown alternate; some must be wireframe.
            b.key("space", True)
            shares = []
            for _ in range(12):
                page.wait_frames(1)
                shares.append(share_of(b.canvas_pixels(), CLEAR))
            b.key("space", False)
            # How much shows between the lines depends on the view: from 9 %
            # of the canvas looking down on the slope to half of it.
            self.assertGreater(max(shares), 0.05, "clear colour seen while Space is held: %s" %
                               ", ".join("%.2f" % s for s in shares))


class ProgramEnds(unittest.TestCase):
    def setUp(self):
        need_build()

    def test_escape_and_the_close_button_end_it_and_the_page_says_so(self):
        for how in ("escape", "close"):
            with self.subTest(how), Page() as page:
                page.wait_running()
                if how == "escape":
                    page.browser.key("escape", True)
                else:
                    page.browser.click("#close")
                self.assertEqual(page.wait_ended(timeout=30), 0, page.status())
                self.assertIn("has ended", page.status())
                self.assertEqual(page.browser.evaluate(
                    "getComputedStyle(document.getElementById('canvas')).visibility"), "hidden")

    def test_missing_ocean_texture_shows_the_message_and_ends_with_a_failure(self):
        folder = tempfile.mkdtemp(prefix="skerry-noocean-")
        try:
            page_files(folder, lambda media: os.remove(os.path.join(media, "ocean", "ocean.jpg")))
            with Page(folder) as page:
                b = page.browser
                b.wait_for("window.Module && Module.skerry.state === 'message'", 60,
                           "the message box")
                self.assertEqual(b.evaluate(
                    "document.getElementById('message-text').textContent"),
                    " Error Setting Texture In 'CXSurface::SetTexture(..)'")
                self.assertEqual(b.evaluate(
                    "document.getElementById('message-caption').textContent"), "Skerry")
                self.assertEqual(b.evaluate("Module.skerry.presented"), 0,
                                 "no frame before the user's OK")
                # The box waits for its OK.
                time.sleep(1.0)
                self.assertEqual(b.evaluate("Module.skerry.state"), "message")
                b.click("#message-ok")
                self.assertEqual(page.wait_ended(timeout=30), 1)
                self.assertNotIn("alive", page.status(),
                                 "every device object was released on the way out")
                self.assertTrue(any("ocean.jpg" in line for line in b.console),
                                "the loader names the file:\n" + "\n".join(b.console))
        finally:
            shutil.rmtree(folder, ignore_errors=True)


class FrameMatchesTheDesktop(unittest.TestCase):
    def setUp(self):
        need_build()
        require(CAPTURE and os.access(CAPTURE, os.X_OK), "no capture tool at %r" % CAPTURE)

    def desktop_frame(self, keys, frame):
        out = tempfile.mkdtemp(prefix="skerry-capture-")
        try:
            subprocess.run([CAPTURE, "--out", out, "--frames", str(frame), "--keys", keys,
                            "--tick-step", "16", "--media", SOURCE_MEDIA], check=True,
                           stdout=subprocess.DEVNULL)
            with open(os.path.join(out, "frame-%04d.png" % frame), "rb") as f:
                return browser.read_png(f.read())
        finally:
            shutil.rmtree(out, ignore_errors=True)

    def web_frames(self, keys, frames):
        query = "?tick-step=16&keys=%s&frames=%s" % (keys, ",".join(str(f) for f in frames))
        with Page(query=query) as page:
            self.assertEqual(page.wait_ended(timeout=180), 0, page.status())
            return {f: page.browser.frame(f) for f in frames}

    def test_scripted_frames_equal_the_capture_tools_within_the_tolerance(self):
        for name, keys, frame, other, max_mean, max_off in FRAMES:
            with self.subTest(name):
                web = self.web_frames(keys, [other, frame])
                desktop = self.desktop_frame(keys, frame)
                browser.write_png(os.path.join(ARTIFACTS, "web-%s.png" % name), web[frame])
                # Between the two frames the scene was steady (in wireframe
                # from the first, its line lists already made): no GL name,
                # no line list, no heap kept.
                self.assertEqual(web[frame].made, web[other].made, name)
                if name == "wireframe":
                    self.assertGreater(web[frame].made["lineLists"], 0)
                mean, off = difference(web[frame], desktop)
                self.assertLessEqual(mean, max_mean, "%s: mean difference" % name)
                self.assertLessEqual(off, max_off, "%s: share of pixels off" % name)
                # What the tolerance is for: a frame one pixel aside, or of
                # another moment, is not the same frame.
                for wrong, image in (("shifted by a pixel", shifted(web[frame], 1)),
                                     ("frame %d" % other, web[other])):
                    mean, off = difference(image, desktop)
                    self.assertTrue(mean > max_mean or off > max_off,
                                    "%s, %s passes: %.3f, %.4f" % (name, wrong, mean, off))


if __name__ == "__main__":
    unittest.main(verbosity=2)
