"""Serves the browser build's page on 127.0.0.1: its page/ folder, which holds
exactly the files a static host publishes, and nothing else of the build
(which also holds its CMake cache, makefiles and objects). The page is at / as
well as at /skerry.html, as index.html is on any host.

    python3 tools/webserve.py FOLDER PORT     (PORT 0: any free port)

FOLDER is the build folder, or a page folder itself. Prints the address once
the port is bound; a port another program holds is said in one line, status
1. scripts/web runs it; the browser tests serve their pages with its Server.
Like the simplest static host, it sends the .gz files as they are, with no
Content-Encoding, and lists no folder."""

import errno
import functools
import http.server
import os
import signal
import sys
import threading

INDEX = "index.html"


def page_folder(folder):
    """The page in folder: its page/ when it is a build folder, else itself;
    None when neither holds a page."""
    for candidate in (os.path.join(folder, "page"), folder):
        if os.path.isfile(os.path.join(candidate, INDEX)):
            return candidate
    return None


class PageHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript",
                      ".css": "text/css", ".gz": "application/gzip",
                      ".webmanifest": "application/manifest+json"}

    def list_directory(self, path):
        self.send_error(404, "File not found")
        return None

    def log_message(self, *args):
        pass


class Server:
    """The page server on 127.0.0.1:port (0: any free port), in a thread."""

    def __init__(self, folder, port=0, handler_class=None):
        # A benchmark may serve through a subclass that counts what it sends.
        handler = functools.partial(handler_class or PageHandler, directory=page_folder(folder) or folder)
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
    if page_folder(folder) is None:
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
