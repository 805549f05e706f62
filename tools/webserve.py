"""Serves the browser build's page on 127.0.0.1: the page and the files it
loads, nothing else of the folder (a build folder also holds its CMake cache,
makefiles and objects). The page is at / as well as at /skerry.html.

    python3 tools/webserve.py FOLDER PORT     (PORT 0: any free port)

Prints the address once the port is bound; a port another program holds is
said in one line, status 1. scripts/web runs it; the browser tests serve
their pages with its Server."""

import errno
import functools
import http.server
import os
import signal
import sys
import threading

# What skerry.html loads: the program, its code and its data gzipped (the page
# inflates them), the data package's loader, the icons, the manifest and the
# service worker; the font's licence is linked from it. The unpacked
# skerry.js, skerry.wasm and skerry.data are there for other pages.
PAGE_FILES = ("skerry.html", "skerry.js", "skerry.wasm", "skerry.data", "skerry.data.js",
              "skerry.js.gz", "skerry.wasm.gz", "skerry.data.gz", "sw.js", "manifest.webmanifest",
              "skerry-32.png", "skerry-128.png", "skerry-256.png",
              "LiberationSans-Bold-LICENCE.txt")
INDEX = "skerry.html"


class PageHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript",
                      ".data": "application/octet-stream", ".gz": "application/gzip",
                      ".webmanifest": "application/manifest+json"}

    def send_head(self):
        name = self.path.split("?", 1)[0].split("#", 1)[0]
        name = INDEX if name == "/" else name[1:]
        if name not in PAGE_FILES:
            self.send_error(404, "File not found")
            return None
        return super().send_head()

    def translate_path(self, path):
        # Only a name send_head let through comes here: / is the page.
        name = path.split("?", 1)[0].split("#", 1)[0]
        return os.path.join(self.directory, INDEX if name == "/" else name[1:])

    def log_message(self, *args):
        pass


class Server:
    """The page server on 127.0.0.1:port (0: any free port), in a thread."""

    def __init__(self, folder, port=0, handler_class=None):
        # A benchmark may serve through a subclass that counts what it sends.
        handler = functools.partial(handler_class or PageHandler, directory=folder)
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def url(self, path=""):
        return "http://127.0.0.1:%d/%s" % (self.port, path)

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def main(argv):
    if len(argv) != 3 or not argv[2].isdigit() or int(argv[2]) > 65535:
        print("usage: webserve.py FOLDER PORT (0 to 65535)", file=sys.stderr)
        return 2
    folder, port = argv[1], int(argv[2])
    if not os.path.isfile(os.path.join(folder, INDEX)):
        print("web: no page in %s: build it with scripts/build web" % folder, file=sys.stderr)
        return 1
    try:
        server = Server(folder, port)
    except OSError as e:
        if e.errno == errno.EADDRINUSE:
            print("web: port %d on 127.0.0.1 is taken (another scripts/web, or another server);"
                  " pick another: scripts/web PORT, or SKERRY_WEB_PORT=PORT scripts/web" % port,
                  file=sys.stderr)
        else:
            print("web: cannot serve on 127.0.0.1:%d: %s" % (port, e.strerror), file=sys.stderr)
        return 1
    print("web: Skerry is at %s (Ctrl+C stops the server)" % server.url(), flush=True)
    stop = threading.Event()
    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, lambda *_: stop.set())
    stop.wait()
    server.close()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
