"""Frames per second of the page in headless chromium with the frame-rate
limit off, next to the desktop program's own frame benchmark, interleaved in
one run; and the page's load to its first presented frame.

    bench/web/webrate.sh [SECONDS] [ROUNDS]    (defaults 10 and 3)
"""

import os
import re
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tests", "web"))
import browser  # noqa: E402

UNLIMITED = ("--disable-frame-rate-limit", "--disable-gpu-vsync")


def page_round(folder, seconds):
    server = browser.Server(folder)
    b = browser.Browser(UNLIMITED)
    try:
        b.open(server.url("skerry.html"))
        b.wait_for("window.Module && Module.skerry.presented > 30", 60, "the first frames")
        first = b.evaluate("Module.skerry.firstFrameMs")
        start, t0 = b.evaluate("Module.skerry.presented"), time.monotonic()
        time.sleep(seconds)
        end, t1 = b.evaluate("Module.skerry.presented"), time.monotonic()
        return (end - start) / (t1 - t0), first
    finally:
        b.close()
        server.close()


def desktop_round(framebench, seconds, fps_guess):
    frames = max(300, int(seconds * fps_guess))
    out = subprocess.run([framebench, "scene", str(frames)], check=True, capture_output=True,
                         text=True).stdout
    return float(re.search(r"\bfps=([0-9.]+)", out).group(1))


def main():
    seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 10.0
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    folder = os.environ.get("SKERRY_WEB_DIR", os.path.join(ROOT, "build-web"))
    framebench = os.environ.get("SKERRY_FRAMEBENCH",
                                os.path.join(ROOT, "build", "tools", "framebench", "framebench"))
    web, first, desk = [], [], []
    for r in range(rounds):
        fps, ms = page_round(folder, seconds)
        web.append(fps)
        first.append(ms)
        desk.append(desktop_round(framebench, seconds, desk[-1] if desk else 300))
        print("  round %d: page %.1f fps (first frame at %.0f ms), desktop %.1f fps" %
              (r + 1, web[-1], first[-1], desk[-1]))
    w, d = statistics.median(web), statistics.median(desk)
    print("page %.1f fps, desktop %.1f fps, page/desktop %.2f; page load to first frame %.0f ms"
          " (medians of %d rounds of %g s)" % (w, d, w / d, statistics.median(first), rounds,
                                               seconds))


if __name__ == "__main__":
    main()
