"""A static host as the page meets them, for the browser tests: the files of a
folder served as `python3 -m http.server` serves them (a folder's index.html,
or its listing), over HTTP/1.1 on 127.0.0.1, with what common hosts do
switched on by the test:

    Host(root, encode=True)     sends each .gz with Content-Encoding: gzip and
                                the type of what it holds, as hosts that map
                                .gz to an encoding do (the browser inflates it)
    Host(root, chunked=True)    sends no Content-Length: every body chunked
    Host(root, csp=POLICY)      sends a Content-Security-Policy with everything

and what a network does to one download, once, for the next request of a
file of that name:

    host.fault("skerry.data.gz", "drop", 0.4)    40 % of the body, then the
                                                 connection closes (short of
                                                 its Content-Length)
    host.fault(NAME, "end", 0.4)                 40 %, then the body ends, with
                                                 no length said: it looks whole
    host.fault(NAME, "stall", 0.4)               40 %, then nothing more, the
                                                 connection open, until the
                                                 host is closed

Copies of the page in folders of root (root/skerry/, root/beta/) are two
copies on one origin, as on a shared static host."""

import functools
import http.server
import os
import socket
import sys
import threading

TYPES = {".wasm": "application/wasm", ".data": "application/octet-stream",
         ".js": "text/javascript", ".css": "text/css", ".gz": "application/gzip",
         ".webmanifest": "application/manifest+json"}


class HostHandler(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, **TYPES}

    def __init__(self, *args, host, **kwargs):
        self.host = host
        super().__init__(*args, **kwargs)

    def setup(self):
        super().setup()
        self.host.opened(self.connection)

    def finish(self):
        super().finish()
        self.host.closed(self.connection)

    def do_GET(self):
        name = os.path.basename(self.path.split("?", 1)[0])
        self.encoded = self.host.encode and name.endswith(".gz")
        self.inner = TYPES.get(os.path.splitext(name[:-3])[1], "application/octet-stream")
        self.failure = self.host.take_fault(name)
        self.status = None
        super().do_GET()

    def send_response(self, code, message=None):
        self.status = code
        super().send_response(code, message)

    def unsaid_length(self):
        return self.status == 200 and (self.host.chunked or (
            self.failure is not None and self.failure[0] == "end"))

    def send_header(self, keyword, value):
        if keyword.lower() == "content-length" and self.unsaid_length():
            return
        if keyword.lower() == "content-type" and self.encoded:
            value = self.inner
        super().send_header(keyword, value)

    def end_headers(self):
        if self.encoded and self.status == 200:
            super().send_header("Content-Encoding", "gzip")
        if self.unsaid_length():
            if self.host.chunked and self.failure is None:
                super().send_header("Transfer-Encoding", "chunked")
            else:
                super().send_header("Connection", "close")
                self.close_connection = True
        if self.host.csp:
            super().send_header("Content-Security-Policy", self.host.csp)
        super().end_headers()

    def copyfile(self, source, outputfile):
        data = source.read()
        if self.failure is not None:
            how, share = self.failure
            outputfile.write(data[:int(len(data) * share)])
            outputfile.flush()
            if how == "stall":
                self.host.released.wait()
            self.close_connection = True
            try:
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
        elif self.host.chunked:
            for at in range(0, len(data), 16384):
                piece = data[at:at + 16384]
                outputfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
            outputfile.write(b"0\r\n\r\n")
        else:
            outputfile.write(data)

    def log_message(self, *args):
        pass


class QuietServer(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # A browser that closes a connection it no longer needs is no fault.
        if not isinstance(sys.exc_info()[1], ConnectionError):
            super().handle_error(request, client_address)


class Host:
    """The host on 127.0.0.1 (any free port), serving root, in threads."""

    def __init__(self, root, encode=False, chunked=False, csp=None):
        self.encode, self.chunked, self.csp = encode, chunked, csp
        self.faults = {}
        self.connections = set()
        self.lock = threading.Lock()
        self.released = threading.Event()
        handler = functools.partial(HostHandler, host=self, directory=root)
        self.httpd = QuietServer(("127.0.0.1", 0), handler)
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def opened(self, connection):
        with self.lock:
            self.connections.add(connection)

    def closed(self, connection):
        with self.lock:
            self.connections.discard(connection)

    def fault(self, name, how, share):
        with self.lock:
            self.faults[name] = (how, share)

    def take_fault(self, name):
        with self.lock:
            return self.faults.pop(name, None)

    def url(self, path=""):
        return "http://127.0.0.1:%d/%s" % (self.port, path)

    def close(self):
        """Stops serving, the connections kept alive too: a host that is gone."""
        self.released.set()
        self.httpd.shutdown()
        self.httpd.server_close()
        with self.lock:
            for connection in self.connections:
                try:
                    connection.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
