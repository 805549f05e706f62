"""A visitor's first visit on a slow link: the bytes the server sends (the
page's own requests and its service worker's, counted at the server) and the
time from the navigation to the first presented frame, in headless chromium
with its network throttled as DevTools throttles it.

    bench/web/firstvisit.sh [ROUNDS] [MBIT] [LATENCY_MS]    (defaults 3, 1.5 and 150)

SKERRY_WEB_DIR names another build of the page (default build-web/)."""

import collections
import os
import shutil
import statistics
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tests", "web"))
import browser  # noqa: E402
import webserve  # noqa: E402


class CountingHandler(webserve.PageHandler):
    sent = collections.Counter()

    def copyfile(self, source, outputfile):
        data = source.read()
        CountingHandler.sent[self.path.split("?", 1)[0]] += len(data)
        outputfile.write(data)


def visit(folder, mbit, latency_ms):
    CountingHandler.sent.clear()
    server = browser.Server(folder, handler_class=CountingHandler)
    b = browser.Browser()
    try:
        b.call("Network.enable")
        b.call("Network.setCacheDisabled", cacheDisabled=False)
        b.call("Network.emulateNetworkConditions", offline=False, latency=latency_ms,
               downloadThroughput=mbit * 1e6 / 8, uploadThroughput=mbit * 1e6 / 8)
        b.open(server.url("skerry.html"))
        b.wait_for("window.Module && Module.skerry && Module.skerry.presented > 0", 120,
                   "the first frame")
        first = b.evaluate("Module.skerry.firstFrameMs")
        # The service worker, where the page has one, fills its cache after
        # the first frame: its requests count too.
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and not b.evaluate(
                "!navigator.serviceWorker || !!navigator.serviceWorker.controller || "
                "!document.querySelector('link[rel=manifest]')"):
            time.sleep(0.2)
        time.sleep(1.0)
        return first / 1000.0, dict(CountingHandler.sent)
    finally:
        b.close()
        server.close()


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    mbit = float(sys.argv[2]) if len(sys.argv) > 2 else 1.5
    latency = float(sys.argv[3]) if len(sys.argv) > 3 else 150
    folder = os.environ.get("SKERRY_WEB_DIR", os.path.join(ROOT, "build-web"))
    firsts, totals = [], []
    for r in range(rounds):
        first, sent = visit(folder, mbit, latency)
        firsts.append(first)
        totals.append(sum(sent.values()))
        print("  round %d: first frame at %.2f s, %d bytes sent: %s" % (
            r + 1, first, totals[-1], ", ".join("%s %d" % kv for kv in sorted(sent.items()))))
    print("first visit on %g Mbit/s, %g ms: %.2f MB sent, first frame at %.2f s"
          " (medians of %d rounds)" % (mbit, latency, statistics.median(totals) / 1e6,
                                        statistics.median(firsts), rounds))


if __name__ == "__main__":
    main()
