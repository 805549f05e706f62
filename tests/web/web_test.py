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
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser  # noqa: E402
import hosts  # noqa: E402
from webserve import page_folder  # noqa: E402

WEB_DIR = os.environ.get("SKERRY_WEB_DIR", "")
CAPTURE = os.environ.get("SKERRY_CAPTURE", "")
FILE_PACKAGER = os.environ.get("SKERRY_FILE_PACKAGER", "")
SOURCE_MEDIA = os.environ.get("SKERRY_SOURCE_MEDIA", "")
WEB_FONT = os.environ.get("SKERRY_WEB_FONT", "")
PACK = os.environ.get("SKERRY_PACK", "")
WEB_SOURCES = os.environ.get("SKERRY_WEB_SOURCES", "")
PAGE_DIR = os.path.join(WEB_DIR, "page")
ARTIFACTS = os.environ.get("SKERRY_WEB_ARTIFACTS") or tempfile.mkdtemp(prefix="skerry-web-")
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
    require(WEB_DIR and page_folder(WEB_DIR) == PAGE_DIR,
            "no browser build with a page in %r: build it with scripts/build web" % WEB_DIR)
    for name in ("skerry.js", "skerry.wasm.gz", "skerry.data.gz", "page.js", "sw.js"):
        require(os.path.exists(os.path.join(PAGE_DIR, name)),
                "the page in %s lacks %s: build it with scripts/build web" % (PAGE_DIR, name))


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
    """A server on the folder (or the host given) and a browser on the page,
    for one test."""

    def __init__(self, folder=None, query="", flags=(), before=None, host=None,
                 path="skerry.html"):
        self.server = host or browser.Server(folder or WEB_DIR)
        self.own_server = host is None
        try:
            self.browser = browser.Browser(flags)
            if before:
                before(self.browser)
        except Exception:
            self.close_server()
            raise
        self.browser.open(self.server.url(path + query))

    def close_server(self):
        if self.own_server:
            self.server.close()

    def close(self):
        self.browser.close()
        self.close_server()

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

    def text(self, element):
        # "" until the page's markup has arrived, which on a slow link comes
        # well after the browser has been pointed at it.
        return self.browser.evaluate(
            "(document.getElementById(%s) || {textContent: ''}).textContent" % json.dumps(element))

    def status(self):
        return self.text("status-text")

    def progress(self):
        return self.text("progress-text")

    def action(self):
        """The label of the button beside the status, or None while none shows."""
        return self.browser.evaluate(
            "(() => { const b = document.getElementById('action'); return b && "
            "getComputedStyle(b).display !== 'none' ? b.textContent : null; })()")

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


def page_files(folder, change_media=None, change_sources=None, change_files=None):
    """A copy of the browser build's page in folder. With change_media(media
    folder), its data is packaged again (as the build does) from the source
    media after that change; with change_sources(sources folder), the page is
    written again from its sources after that change: either way a build of
    its own, of another id. change_files(folder) may then alter any file."""
    shutil.copytree(PAGE_DIR, folder, dirs_exist_ok=True)
    if change_media or change_sources:
        require(PACK and WEB_SOURCES, "no pack.py (%r) or page sources (%r)" % (PACK, WEB_SOURCES))
        work = tempfile.mkdtemp(prefix="skerry-build-")
        try:
            for name in ("skerry.js", "skerry.wasm", "skerry.data", "skerry.data.js"):
                shutil.copy(os.path.join(WEB_DIR, name), work)
            if change_media:
                require(FILE_PACKAGER and os.access(FILE_PACKAGER, os.X_OK),
                        "no emscripten file packager at %r: install emscripten" % FILE_PACKAGER)
                media = os.path.join(work, "media")
                shutil.copytree(SOURCE_MEDIA, media)
                change_media(media)
                subprocess.run(["/usr/bin/python3", PACK, FILE_PACKAGER, work, media + "@/media",
                                WEB_FONT + "@/fonts/LiberationSans-Bold.ttf"], check=True,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            sources = os.path.join(work, "sources")
            shutil.copytree(WEB_SOURCES, sources)
            if change_sources:
                change_sources(sources)
            subprocess.run(["/usr/bin/python3", PACK, "--page", sources, work, folder], check=True)
        finally:
            shutil.rmtree(work, ignore_errors=True)
    if change_files:
        change_files(folder)


def another_build(sources):
    """The page's sources changed as a new release of the page would be."""
    with open(os.path.join(sources, "page.css"), "a") as f:
        f.write("/* another build */\n")


def build_id(folder):
    with open(os.path.join(folder, "index.html")) as f:
        return re.search(r'data-build="([0-9a-f]+)"', f.read()).group(1)


class PageTest(unittest.TestCase):
    """A test of the browser build's page: it fails at once without one."""

    def setUp(self):
        need_build()


class PageShowsTheProgram(PageTest):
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


class ProgramEnds(PageTest):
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


def lose_context(b):
    b.evaluate("document.getElementById('canvas').getContext('webgl2')"
               ".getExtension('WEBGL_lose_context').loseContext(), true")


def phone(b):
    """A phone's screen: 390 × 844 CSS pixels at 3 device pixels each, touch."""
    b.metrics(390, 844, scale=3, mobile=True)
    b.call("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)


def throttled(mbit, latency=20):
    """A link of mbit Mbit/s each way, each response starting latency ms late."""
    def before(b):
        b.call("Network.enable")
        b.call("Network.emulateNetworkConditions", offline=False, latency=latency,
               downloadThroughput=mbit * 1e6 / 8, uploadThroughput=mbit * 1e6 / 8)
    return before


def offline(b):
    b.call("Network.enable")
    b.call("Network.emulateNetworkConditions", offline=True, latency=0, downloadThroughput=-1,
           uploadThroughput=-1)


WORKER = "navigator.serviceWorker.controller !== null"


def tap(b, selector, hold=None):
    """A finger on the element's middle, lifted after hold() returns."""
    box = b.evaluate("(() => { const r = document.querySelector(%s).getBoundingClientRect();"
                     " return [r.x + r.width / 2, r.y + r.height / 2]; })()" % json.dumps(selector))
    point = [{"x": box[0], "y": box[1], "id": 1}]
    b.call("Input.dispatchTouchEvent", type="touchStart", touchPoints=point)
    if hold:
        hold()
    b.call("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])


class VisitorsLinks(PageTest):
    """The address a visitor follows: only the scripted-run parameters are the
    program's; a bad value of one of them is named."""

    def test_a_shared_links_parameters_are_ignored(self):
        tracking = "?_gl=1*" + "1q2w3e4r5t*_ga*MTIzNDU2Nzg5MC4xNzAwMDAwMDAw" * 27
        for query in ("?utm_source=newsletter", "?fbclid=IwAR0aZ-x_9&utm_medium=social",
                      "?ref=", "?utm_source=a#top", tracking):
            with self.subTest(query[:20]), Page(query=query) as page:
                page.wait_running(frames=10)
                self.assertEqual(page.browser.evaluate("Module.skerry.exitStatus"), None)
        # Beside the script's own parameters, whatever theirs hold, the run is
        # still the script's. An escape cut short must not take the next pair.
        for query in ("?fbclid=x&tick-step=16&frames=5", tracking + "&tick-step=16&frames=5",
                      "?a=%2&frames=5", "?frames=5&a=%2", "?tick-step=16&frames=%35"):
            with self.subTest(query[:20]), Page(query=query) as page:
                self.assertEqual(page.wait_ended(timeout=60), 0, page.status())
                page.browser.frame(5)

    def test_an_escaped_address_runs_as_the_plain_one(self):
        # A link that went through a mail or chat program may come back with
        # its ':' and ',' escaped. The keys must still be the run's: its frame
        # is the plain address's, and not the frame of a run without them.
        def frame(keys):
            with Page(query="?tick-step=16&%sframes=5" % keys) as page:
                self.assertEqual(page.wait_ended(timeout=60), 0, page.status())
                return page.browser.frame(5).rgba

        plain = frame("keys=up:1-2,space:3&")
        self.assertEqual(frame("keys=up%3A1-2%2Cspace%3A3&"), plain)
        self.assertNotEqual(frame(""), plain, "the keys change frame 5")

    def test_a_bad_value_of_a_scripted_parameter_is_named(self):
        for query, named in (("?tick-step=abc", "tick-step=abc"),
                             ("?utm_source=x&frames=0", "frames"),
                             ("?keys=up:9-3", "up:9-3")):
            with self.subTest(query), Page(query=query) as page:
                self.assertEqual(page.wait_ended(timeout=60), 2)
                self.assertIn(named, page.status())
                self.assertIn("Correct the address", page.status())
                self.assertNotIn("Reload", page.status())


class VisitorsBrowsers(PageTest):
    """Browsers that cannot run the page, and parts that fail to arrive."""

    def test_a_browser_without_webgl2_is_told_so_and_what_would_help(self):
        with Page(flags=("--disable-webgl2",)) as page:
            b = page.browser
            b.wait_for("window.Module && Module.skerry.state === 'ended'", 30, "the page's answer")
            self.assertIn("no WebGL2", page.status())
            self.assertIn("hardware acceleration", page.status())
            self.assertNotIn("Reload", page.status())
            time.sleep(0.5)
            self.assertEqual(b.evaluate("[typeof FS, Module.skerry.presented]"), ["undefined", 0],
                             "the program is not started for a run that cannot be")

    def test_a_part_that_fails_is_named_with_its_cause(self):
        def remove(name):
            return lambda folder: os.remove(os.path.join(folder, name))

        def replace(name, body):
            def change(folder):
                with open(os.path.join(folder, name), "wb") as f:
                    f.write(body)
            return change

        def inside(name, body):
            """The part's bytes replaced, behind its first line (its build's)."""
            def change(folder):
                with open(os.path.join(folder, name), "rb") as f:
                    packed = gzip.decompress(f.read())
                replace(name, gzip.compress(packed[:packed.index(b"\n") + 1] + body))(folder)
            return change
        for why, change, said in (
                ("missing", remove("skerry.wasm.gz"), ["skerry.wasm.gz", "404"]),
                ("not gzip", replace("skerry.wasm.gz", b"<html>moved</html>" * 50),
                 ["skerry.wasm.gz", "damaged"]),
                ("not WebAssembly", inside("skerry.wasm.gz", b"\0asm\x01\0\0\0" + b"\xff" * 4000),
                 ["skerry.wasm", "damaged"]),
                ("data missing", remove("skerry.data.gz"), ["skerry.data.gz", "404"]),
                ("script missing", remove("skerry.js"), ["skerry.js", "could not be loaded"])):
            with self.subTest(why):
                folder = tempfile.mkdtemp(prefix="skerry-broken-")
                try:
                    page_files(folder, change_files=change)
                    with Page(folder) as page:
                        b = page.browser
                        b.wait_for("window.Module && Module.skerry.state === 'failed'", 30,
                                   "the page to say what failed")
                        for word in said:
                            self.assertIn(word, page.status())
                        self.assertEqual(b.evaluate("Module.skerry.presented"), 0)
                        self.assertEqual(page.action(), "Retry")
                finally:
                    shutil.rmtree(folder, ignore_errors=True)

    def test_a_slow_link_shows_the_bytes_of_the_data_and_the_code_as_they_come(self):
        with Page(before=throttled(1.5, latency=150)) as page:
            b = page.browser
            seen = []
            deadline = time.monotonic() + 90
            while b.evaluate("!window.Module || Module.skerry.state === 'loading'"):
                text = page.progress()
                if text.startswith("Loading:") and (not seen or seen[-1] != text):
                    seen.append(text)
                self.assertLess(time.monotonic(), deadline, "still loading: %s" % seen[-3:])
                time.sleep(0.25)
            page.wait_running(frames=5, timeout=60)
            self.assertGreaterEqual(len(seen), 8, seen)
            # "Loading: data 0.31 of 1.76 MB, code 0.11 of 0.11 MB."
            got = [float(t.split("data ")[1].split(" ")[0]) for t in seen if "data " in t]
            self.assertEqual(got, sorted(got), "the data's bytes only grow")
            self.assertLess(got[0], got[-1] / 2)
            self.assertTrue(any("code " in t for t in seen), seen)


class VisitorsScreens(PageTest):
    """Phones, large screens, high pixel densities, fullscreen."""

    def test_a_phone_fits_the_canvas_and_the_pad_to_the_screen_with_readable_text(self):
        with Page(before=phone) as page:
            page.wait_running(frames=30)
            b = page.browser
            self.assertEqual(b.evaluate("innerWidth"), 390, "laid out at the phone's width")
            self.assertLessEqual(b.evaluate("document.documentElement.scrollWidth"), 390)
            canvas = page.rect("#canvas")
            self.assertGreaterEqual(canvas["width"], 340)
            self.assertLessEqual(canvas["x"] + canvas["width"], 390)
            self.assertAlmostEqual(canvas["width"], canvas["height"], delta=0.5)
            for selector in ("#pad-up", "#pad-left", "#pad-down", "#pad-right", "#pad-wire"):
                box = page.rect(selector)
                self.assertGreaterEqual(min(box["width"], box["height"]), 44, selector)
                self.assertLessEqual(box["y"] + box["height"], 844, selector + " is on the screen")
            for selector in ("#about", "#status-text"):
                self.assertGreaterEqual(b.evaluate(
                    "parseFloat(getComputedStyle(document.querySelector(%s)).fontSize)" %
                    json.dumps(selector)), 16, selector)
            page.wait_frames(30)
            b.screenshot(os.path.join(ARTIFACTS, "skerry-phone.png"))

    def test_a_landscape_phone_fits_the_picture_to_its_height_with_the_pad_beside(self):
        def landscape(b):
            b.metrics(844, 390, scale=3, mobile=True)
            b.call("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)
        with Page(before=landscape) as page:
            page.wait_running(frames=30)
            b = page.browser
            self.assertLessEqual(b.evaluate("document.documentElement.scrollWidth"), 844)
            frame, canvas = page.rect("#frame"), page.rect("#canvas")
            self.assertGreaterEqual(frame["y"], 0)
            self.assertLessEqual(canvas["y"] + canvas["height"], 390)
            self.assertGreaterEqual(canvas["height"], 330, "the picture takes the height")
            self.assertAlmostEqual(canvas["width"], canvas["height"], delta=0.5)
            for selector in ("#pad-up", "#pad-left", "#pad-down", "#pad-right", "#pad-wire"):
                box = page.rect(selector)
                self.assertGreaterEqual(box["x"], canvas["x"] + canvas["width"], selector)
                self.assertLessEqual(box["x"] + box["width"], 844, selector)
                self.assertLessEqual(box["y"] + box["height"], 390, selector + " is on the screen")
            page.wait_frames(30)
            b.screenshot(os.path.join(ARTIFACTS, "skerry-landscape.png"))

    def test_a_large_screen_scales_the_picture_to_its_space(self):
        with Page(before=lambda b: b.metrics(1920, 1080)) as page:
            page.wait_running(frames=10)
            canvas = page.rect("#canvas")
            self.assertGreaterEqual(canvas["height"], 850)
            self.assertLessEqual(canvas["y"] + canvas["height"], 1080)
            self.assertEqual(page.browser.evaluate(
                "[document.getElementById('canvas').width, "
                "document.getElementById('canvas').height]"), [600, 600],
                "the program's picture keeps its size; only the screen's copy is scaled")

    def test_at_twice_the_pixel_density_each_picture_pixel_is_two_by_two(self):
        with Page(before=lambda b: b.metrics(632, 900, scale=2)) as page:
            page.wait_running(frames=30)
            shot = page.browser.canvas_pixels()
            self.assertEqual((shot.width, shot.height), (1200, 1200))
            blocks = same = 0
            for y in range(0, 1200, 2):
                for x in range(0, 1200, 2):
                    blocks += 1
                    p = shot.pixel(x, y)
                    same += p == shot.pixel(x + 1, y) == shot.pixel(x, y + 1) == \
                        shot.pixel(x + 1, y + 1)
            # Smoothed, only the flat parts of the picture would stay blocks.
            self.assertGreater(same / blocks, 0.98, "sharp blocks: %.3f" % (same / blocks))

    def test_the_fullscreen_button_fills_the_screen_with_the_picture(self):
        with Page() as page:
            page.wait_running(frames=10)
            b = page.browser
            b.click("#fullscreen")
            b.wait_for("document.fullscreenElement && document.fullscreenElement.id === 'frame'",
                       10, "fullscreen")
            b.wait_for("document.getElementById('canvas').getBoundingClientRect().height >= "
                       "Math.min(innerWidth, innerHeight - 40)", 10, "the picture to fill it")
            page.wait_frames(10)


class VisitorsTouch(PageTest):
    """Steering and wireframe by touch: the pad holds the same keys."""

    def test_holding_the_pads_up_moves_the_ball(self):
        with Page(before=phone) as page:
            page.wait_running(frames=30)
            still, idle = page.settle()
            moved = []
            tap(page.browser, "#pad-up", lambda: (page.wait_frames(90),
                                                  moved.append(page.browser.canvas_pixels())))
            run, _ = difference(still, moved[0])
            self.assertGreater(run, 3 * idle + 2.0,
                               "holding Up moved the picture by %.2f, waiting by %.2f" % (run, idle))
            page.wait_frames(5)
            self.assertFalse(page.browser.evaluate("document.getElementById('pad-up')"
                                                   ".classList.contains('held')"))

    def test_a_tap_on_wireframe_switches_once(self):
        with Page(before=phone) as page:
            page.wait_running(frames=30)
            b = page.browser
            for expect_wire in (True, False):
                tap(b, "#pad-wire")
                page.wait_frames(5)
                shares = []
                for _ in range(6):
                    page.wait_frames(1)
                    shares.append(share_of(b.canvas_pixels(), CLEAR))
                if expect_wire:
                    self.assertGreater(min(shares), 0.05, "wireframe in every frame: %s" % shares)
                else:
                    self.assertLess(max(shares), 0.01, "solid in every frame: %s" % shares)


class VisitorsKeys(PageTest):
    """The dialog's keys, and the page's keys once the program has ended."""

    def test_space_enter_and_escape_answer_the_dialog(self):
        folder = tempfile.mkdtemp(prefix="skerry-noocean-")
        try:
            page_files(folder, lambda media: os.remove(os.path.join(media, "ocean", "ocean.jpg")))
            for key in ("space", "enter", "escape"):
                with self.subTest(key), Page(folder) as page:
                    b = page.browser
                    b.wait_for("window.Module && Module.skerry.state === 'message'", 60,
                               "the message box")
                    self.assertEqual(b.evaluate("document.activeElement.id"), "message-ok")
                    b.key(key, True)
                    b.key(key, False)
                    self.assertEqual(page.wait_ended(timeout=10), 1)
                    self.assertFalse(b.evaluate("document.getElementById('message')"
                                                ".classList.contains('shown')"))
        finally:
            shutil.rmtree(folder, ignore_errors=True)

    def test_keys_with_ctrl_alt_or_meta_keep_their_browser_meaning(self):
        with Page() as page:
            page.wait_running()
            b = page.browser
            # After the program's listeners: whether they took the key.
            b.evaluate("window.taken = []; addEventListener('keydown', "
                       "(e) => taken.push(e.defaultPrevented)), true")
            rows = (("left", (), True), ("left", ("alt",), False), ("up", ("ctrl",), False),
                    ("space", ("meta",), False), ("right", ("shift",), True),
                    ("down", ("ctrl", "shift"), False))
            for key, modifiers, program in rows:
                b.key(key, True, modifiers)
                b.key(key, False, modifiers)
            self.assertEqual(b.evaluate("taken"), [program for _, _, program in rows])

    def test_after_the_end_arrows_and_space_scroll_the_page(self):
        with Page() as page:
            page.wait_running()
            b = page.browser
            b.key("escape", True)
            page.wait_ended(timeout=30)
            b.key("escape", False)
            b.evaluate("document.body.style.height = '6000px', scrollTo(0, 0), true")
            for key in ("down", "space"):
                before = b.evaluate("scrollY")
                b.key(key, True)
                b.key(key, False)
                b.wait_for("scrollY > %d" % before, 5, "%s to scroll the page" % key)


def ax_nodes(b, selector):
    """The accessibility tree's nodes for the element, as a screen reader
    reads them: [(role, name)]."""
    document = b.call("DOM.getDocument", depth=0)["root"]["nodeId"]
    node = b.call("DOM.querySelector", nodeId=document, selector=selector)["nodeId"]
    return [(n.get("role", {}).get("value"), n.get("name", {}).get("value"))
            for n in b.call("Accessibility.getPartialAXTree", nodeId=node,
                            fetchRelatives=False)["nodes"]]


class VisitorsWithScreenReaders(PageTest):
    """What a screen reader finds and hears."""

    def test_the_canvas_and_the_pad_are_named_and_the_focus_shows(self):
        with Page(before=phone) as page:
            page.wait_running(frames=10)
            b = page.browser
            b.call("DOM.enable")
            b.call("Accessibility.enable")
            (role, name), = ax_nodes(b, "#canvas")
            self.assertEqual(role, "application")
            self.assertIn("Cursor keys move the ball", name)
            self.assertEqual(ax_nodes(b, "#pad"), [("group", "Touch controls")])
            # The focus moved by the keyboard onto the picture shows there.
            b.evaluate("document.getElementById('close').focus(), true")
            b.key("tab", True)
            b.key("tab", False)
            self.assertEqual(b.evaluate("document.activeElement.id"), "canvas")
            ring = b.evaluate("(() => { const s = getComputedStyle(document.getElementById("
                              "'canvas')); return [s.outlineStyle, parseFloat(s.outlineWidth)]; })()")
            self.assertEqual(ring[0], "solid")
            self.assertGreaterEqual(ring[1], 2)

    def test_the_status_is_announced_at_the_steps_of_a_visit_not_at_every_byte(self):
        def listen(b):
            throttled(4)(b)
            # Every text a live region takes, from the first markup on.
            b.call("Page.addScriptToEvaluateOnNewDocument", source=(
                "window.announced = []; new MutationObserver(() => {"
                " for (const r of document.querySelectorAll('[role=status], [aria-live]')) {"
                " const t = r.textContent.trim(); if (t && r.said !== t) {"
                " r.said = t; announced.push(t); } } }).observe(document, "
                "{subtree: true, childList: true, characterData: true});"))
        with Page(before=listen) as page:
            page.wait_running(frames=10)
            announced = page.browser.evaluate("announced")
            self.assertLessEqual(len(announced), 8, announced)
            self.assertEqual(announced[0], "Loading\u2026")
            self.assertEqual(announced[-1], "Running.")
            self.assertEqual(len([a for a in announced if "arrived" in a]), 3, announced)


class VisitorsMedia(PageTest):
    """Damaged media: the program's own dialog, then the page names the file
    and the cause, as its standard error does on the desktop."""

    def test_damaged_media_show_the_programs_dialog_then_the_file_and_the_cause(self):
        def damage(name, keep):
            def change(media):
                path = os.path.join(media, name)
                with open(path, "rb") as f:
                    head = f.read(keep)
                with open(path, "wb") as f:
                    f.write(head + b"\x5a" * 300)
            return change
        for name, keep, caption, text in (
                ("ocean/ocean.jpg", 400, "Skerry",
                 " Error Setting Texture In 'CXSurface::SetTexture(..)'"),
                ("land/earthheightmap.bmp", 20, "Error Loading Bitmap", "Error Loading Bitmap")):
            with self.subTest(name):
                folder = tempfile.mkdtemp(prefix="skerry-damaged-")
                try:
                    page_files(folder, damage(name, keep))
                    with Page(folder) as page:
                        b = page.browser
                        b.wait_for("window.Module && Module.skerry.state === 'message'", 60,
                                   "the message box")
                        self.assertEqual(b.evaluate(
                            "document.getElementById('message-caption').textContent"), caption)
                        self.assertEqual(b.evaluate(
                            "document.getElementById('message-text').textContent"), text)
                        b.click("#message-ok")
                        # The program goes on without a height map; without
                        # the water's texture it ends.
                        b.wait_for("Module.skerry.state !== 'message' && "
                                   "/said/.test(document.getElementById('status-text')"
                                   ".textContent)", 30, "the page to name the file")
                        said = page.status()
                        self.assertIn("/media/" + name, said)
                        self.assertRegex(said, os.path.basename(name) + r"\S*: \w+", said)
                finally:
                    shutil.rmtree(folder, ignore_errors=True)


class PageFiles(PageTest):
    """What the page downloads, and what the program reads of it."""

    def test_the_program_reads_every_packaged_file_as_it_is_in_the_tree(self):
        with Page() as page:
            page.wait_running(frames=5)
            for root, _, names in os.walk(SOURCE_MEDIA):
                for name in names:
                    path = os.path.join(root, name)
                    inside = "/media/" + os.path.relpath(path, SOURCE_MEDIA)
                    with open(path, "rb") as f:
                        want = hashlib.sha256(f.read()).hexdigest()
                    got = page.browser.evaluate(
                        "crypto.subtle.digest('SHA-256', FS.readFile(%s)).then((d) => "
                        "Array.from(new Uint8Array(d), (b) => b.toString(16).padStart(2, '0'))"
                        ".join(''))" % json.dumps(inside))
                    self.assertEqual(got, want, inside)

    def test_the_favicon_and_the_manifests_icons_are_the_programs_pngs(self):
        with Page() as page:
            page.wait_running(frames=5)
            b = page.browser
            icons = b.evaluate(
                "(async () => { const links = [...document.querySelectorAll("
                "'link[rel=icon], link[rel=manifest]')]; const out = [];"
                " for (const l of links) { if (l.rel === 'manifest') {"
                " const m = await (await fetch(l.href)).json();"
                " for (const i of m.icons) out.push(new URL(i.src, l.href).href); }"
                " else out.push(l.href); } return out; })()")
            self.assertTrue(any("32" in i for i in icons), icons)
            for icon in icons:
                size = b.evaluate("fetch(%s).then((r) => r.ok ? r.blob() : null).then((b) => b &&"
                                  " createImageBitmap(b)).then((i) => i && [i.width, i.height])"
                                  % json.dumps(icon))
                self.assertIsNotNone(size, icon)
                self.assertEqual(size[0], size[1], icon)

    def test_packing_says_nothing_of_a_filesystem_the_program_has(self):
        require(FILE_PACKAGER and os.access(FILE_PACKAGER, os.X_OK),
                "no emscripten file packager at %r: install emscripten" % FILE_PACKAGER)
        folder = tempfile.mkdtemp(prefix="skerry-pack-")
        try:
            result = subprocess.run(["/usr/bin/python3", PACK, FILE_PACKAGER, folder,
                                     SOURCE_MEDIA + "@/media",
                                     WEB_FONT + "@/fonts/LiberationSans-Bold.ttf"],
                                    capture_output=True, text=True)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertNotIn("FORCE_FILESYSTEM", result.stdout + result.stderr)
            with open(os.path.join(folder, "skerry.data"), "rb") as f:
                data = f.read()
            with open(os.path.join(WEB_DIR, "skerry.data"), "rb") as f:
                self.assertEqual(f.read(), data, "the build packages the same media alike")
            with open(os.path.join(PAGE_DIR, "skerry.data.gz"), "rb") as f:
                packed = f.read()
            self.assertLess(len(packed), 0.5 * len(data))
            # The colour map's rows go as differences from their neighbours,
            # so the packed data beats gzip alone, which would pass the line
            # above.
            self.assertLess(len(packed), 0.9 * len(gzip.compress(data, 9)))
        finally:
            shutil.rmtree(folder, ignore_errors=True)

    def test_a_second_visit_runs_offline_and_the_page_is_installable(self):
        with Page() as page:
            page.wait_running(frames=10)
            b = page.browser
            b.wait_for(WORKER, 60, "the service worker to take the page")
            self.assertEqual(b.call("Page.getInstallabilityErrors").get("installabilityErrors"),
                             [])
            page.server.close()
            offline(b)
            b.call("Page.reload", ignoreCache=False)
            time.sleep(0.5)
            b.wait_for("window.Module && Module.skerry.state === 'running' && "
                       "Module.skerry.presented >= 30", 60, "frames with the network off")


class VisitorsContext(PageTest):
    """The browser takes the WebGL context away."""

    def test_a_lost_context_is_said_and_restart_runs_it_again(self):
        with Page() as page:
            page.wait_running(frames=10)
            b = page.browser
            lose_context(b)
            page.wait_ended(timeout=30)
            self.assertIn("WebGL context", page.status())
            presented = b.evaluate("Module.skerry.presented")
            time.sleep(0.5)
            self.assertEqual(b.evaluate("Module.skerry.presented"), presented,
                             "no frames counted into a lost context")
            self.assertEqual(page.action(), "Restart")
            b.click("#action")
            time.sleep(0.5)
            page.wait_running(frames=10)


CSP = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'"


class Published:
    """A folder of a static host (hosts.Host) that holds copies of the page in
    folders of their own, as a user publishes it: the build's page, or
    another build of it."""

    def __init__(self, **host):
        self.root = tempfile.mkdtemp(prefix="skerry-host-")
        self.host = hosts.Host(self.root, **host)

    def put(self, folder, **changes):
        path = os.path.join(self.root, folder)
        shutil.rmtree(path, ignore_errors=True)
        os.makedirs(path)
        page_files(path, **changes)
        return path

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.host.close()
        shutil.rmtree(self.root, ignore_errors=True)


class PageOnHosts(PageTest):
    """The page as a user publishes it, on hosts that behave as common static
    hosts do, and over a network that fails as networks do."""

    def test_a_folder_of_a_static_host_is_the_page(self):
        with Published() as site:
            site.put("skerry")
            for path in ("skerry/", "skerry", "skerry/index.html"):
                with self.subTest(path), Page(host=site.host, path=path) as page:
                    page.wait_running(frames=10)

    def test_gz_files_sent_with_content_encoding_run_and_keep_an_offline_copy(self):
        with Published(encode=True) as site:
            site.put("skerry")
            with Page(host=site.host, path="skerry/") as page:
                page.wait_running(frames=10)
                page.browser.wait_for(WORKER, 60, "the service worker to take the page")

    def test_two_copies_on_one_origin_each_keep_their_offline_copy(self):
        with Published() as site:
            site.put("skerry")
            site.put("beta", change_sources=another_build)
            with Page(host=site.host, path="skerry/") as page:
                b = page.browser
                page.wait_running(frames=10)
                b.wait_for(WORKER, 60, "the first copy's worker")
                b.open(site.host.url("beta/"))
                page.wait_running(frames=10)
                b.wait_for(WORKER, 60, "the second copy's worker")
                # Only the workers' caches hold the pages now: the host is
                # gone (the page's offline emulation does not reach its
                # worker's own requests), and so is the browser's HTTP cache.
                site.host.close()
                b.call("Network.clearBrowserCache")
                offline(b)
                for path in ("skerry/", "beta/"):
                    b.open(site.host.url(path))
                    b.wait_for("window.Module && Module.skerry.state === 'running' && "
                               "Module.skerry.presented >= 10", 60, path + " with the network off")

    def test_a_download_cut_off_or_stalled_is_said_and_retried_without_a_reload(self):
        for name, how, said in (
                ("skerry.data.gz", "drop", ["skerry.data.gz was interrupted"]),
                ("skerry.wasm.gz", "end", ["skerry.wasm.gz was interrupted", "ended early"]),
                ("skerry.data.gz", "stall", ["skerry.data.gz stopped: nothing arrived for 20 s"]),
                ("skerry.js", "drop", ["skerry.js could not be loaded"]),
                ("skerry.js", "end", ["skerry.js did not arrive whole"])):
            with self.subTest(name + " " + how), Published() as site:
                site.put("skerry")
                site.host.fault(name, how, 0.4)
                with Page(host=site.host, path="skerry/") as page:
                    b = page.browser
                    b.wait_for("window.Module && Module.skerry.state === 'failed'", 60,
                               "the page to say the download failed")
                    for words in said:
                        self.assertIn(words, page.status())
                    self.assertEqual(page.action(), "Retry")
                    b.evaluate("window.sameVisit = true")
                    b.click("#action")
                    page.wait_running(frames=10)
                    self.assertTrue(b.evaluate("window.sameVisit === true"),
                                    "Retry fetched again without reloading the page")

    def test_without_a_length_the_bar_counts_to_the_sizes_the_build_knows(self):
        def size(name, inflated):
            with open(os.path.join(PAGE_DIR, name), "rb") as f:
                data = f.read()
            return len(gzip.decompress(data) if inflated else data)
        script = os.path.getsize(os.path.join(PAGE_DIR, "skerry.js"))
        for encode in (False, True):
            data, code = size("skerry.data.gz", encode), size("skerry.wasm.gz", encode)
            with self.subTest("Content-Encoding" if encode else "as they are"), \
                    Published(chunked=True, encode=encode) as site:
                site.put("skerry")
                with Page(host=site.host, path="skerry/", before=throttled(8)) as page:
                    b = page.browser
                    seen = set()
                    while b.evaluate("!window.Module || Module.skerry.state === 'loading'"):
                        seen.add((page.progress(), b.evaluate(
                            "(document.querySelector('#status progress') || {max: 0}).max")))
                    page.wait_running(frames=5)
                    lines = [line for line, _ in seen if line.startswith("Loading:")]
                    self.assertGreater(len(lines), 3, seen)
                    for line in lines:
                        self.assertIn("data ", line)
                        self.assertIn(" of %.2f MB" % (data / 1e6), line.split("data ")[1])
                        if "code " in line:
                            self.assertIn(" of %.2f MB" % (code / 1e6), line.split("code ")[1])
                    self.assertEqual(max(m for _, m in seen), data + code + script)

    def test_parts_of_two_builds_say_the_site_is_being_updated(self):
        other = tempfile.mkdtemp(prefix="skerry-other-")
        try:
            page_files(other, change_sources=another_build)
            for part in ("skerry.js", "skerry.wasm.gz", "skerry.data.gz", "page.js"):
                def mixed(folder):
                    shutil.copy(os.path.join(other, part), folder)
                folder = tempfile.mkdtemp(prefix="skerry-mixed-")
                try:
                    page_files(folder, change_files=mixed)
                    with self.subTest(part), Page(folder) as page:
                        b = page.browser
                        b.wait_for("window.Module && Module.skerry.state === 'ended'", 30,
                                   "the page to say the parts do not belong together")
                        self.assertEqual(page.status(),
                                         "The site is being updated: reload in a moment.")
                        self.assertEqual(page.action(), "Reload")
                        self.assertEqual(b.evaluate("Module.skerry.presented"), 0)
                finally:
                    shutil.rmtree(folder, ignore_errors=True)
        finally:
            shutil.rmtree(other, ignore_errors=True)

    def test_a_newer_build_installed_is_said_and_reload_runs_it(self):
        with Published() as site:
            old = build_id(site.put("skerry"))
            with Page(host=site.host, path="skerry/") as page:
                b = page.browser
                page.wait_running(frames=10)
                b.wait_for(WORKER, 60, "the service worker to take the page")
                shown = ("getComputedStyle(document.getElementById('update-reload')).display "
                         "!== 'none'")
                b.wait_for("Module.skerry.offlineBuild === BUILD.id", 30,
                           "the worker to say which build it keeps")
                self.assertFalse(b.evaluate(shown), "the worker keeps this very build")
                new = build_id(site.put("skerry", change_sources=another_build))
                b.call("Page.reload", ignoreCache=False)
                b.wait_for("typeof BUILD === 'object' && Module.skerry.state === 'running'", 60,
                           "the offline copy")
                self.assertEqual(b.evaluate("BUILD.id"), old, "the visit runs what it kept")
                b.wait_for(shown, 60, "the page to offer the newer build")
                self.assertIn("newer version", b.evaluate(
                    "document.getElementById('update').textContent"))
                b.click("#update-reload")
                b.wait_for("typeof BUILD === 'object' && BUILD.id === %s && Module.skerry.state === 'running'"
                           % json.dumps(new), 60, "the newer build")

    def test_runs_under_a_strict_content_security_policy(self):
        def watch(b):
            b.call("Page.addScriptToEvaluateOnNewDocument", source=(
                "window.refused = []; document.addEventListener('securitypolicyviolation', "
                "(e) => refused.push(e.violatedDirective + ' ' + e.blockedURI));"))
        with Published(csp=CSP) as site:
            site.put("skerry")
            with Page(host=site.host, path="skerry/", before=watch) as page:
                b = page.browser
                page.wait_running(frames=10)
                b.wait_for(WORKER, 60, "the service worker to take the page")
                self.assertEqual(b.evaluate("refused"), [])
                self.assertEqual(b.evaluate("getComputedStyle(document.body).backgroundColor"),
                                 "rgb(29, 36, 48)", "the page's style applies")


class FrameMatchesTheDesktop(PageTest):
    def setUp(self):
        super().setUp()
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
