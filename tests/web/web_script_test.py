"""scripts/web as a user runs it: the page's folder is served, with the page
at / as well, and nothing else of the build folder; a port another
program holds is said plainly, with how to pick another, and no traceback.

Runs the real script (which checks its packages and brings build-web/ up to
date first), so CTest runs it alone. SKERRY_SOURCE_DIR names the tree."""

import os
import signal
import socket
import subprocess
import threading
import time
import unittest
import urllib.error
import urllib.request

SOURCE = os.environ.get("SKERRY_SOURCE_DIR", "")
SCRIPT = os.path.join(SOURCE, "scripts", "web")
PAGE_DIR = os.path.join(SOURCE, "build-web", "page")
BUILD_SECONDS = 300  # setup's check and an up-to-date build-web/ take a few


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def run_web(port):
    return subprocess.Popen([SCRIPT, str(port)], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True, start_new_session=True)


class Output:
    """Both streams of a running script, read as they come."""

    def __init__(self, process):
        self.out, self.err = [], []
        self.threads = [threading.Thread(target=self._read, args=(s, into), daemon=True)
                        for s, into in ((process.stdout, self.out), (process.stderr, self.err))]
        for t in self.threads:
            t.start()

    @staticmethod
    def _read(stream, into):
        for line in stream:
            into.append(line)

    def join(self):
        for t in self.threads:
            t.join(10)
        return "".join(self.out), "".join(self.err)


def stop(process):
    if process.poll() is None:
        os.killpg(process.pid, signal.SIGKILL)
        process.wait()


def get(url):
    try:
        with urllib.request.urlopen(url, timeout=10) as r:
            return r.status, r.headers.get("Content-Type", ""), r.read()
    except urllib.error.HTTPError as e:
        return e.code, "", b""


class ScriptWeb(unittest.TestCase):
    def setUp(self):
        self.assertTrue(os.access(SCRIPT, os.X_OK), "no scripts/web at %r" % SCRIPT)

    def test_serves_the_page_and_its_files_and_nothing_else_of_the_build(self):
        port = free_port()
        process = run_web(port)
        output = Output(process)
        try:
            address = "http://127.0.0.1:%d/" % port
            deadline = time.monotonic() + BUILD_SECONDS
            while not any(address in line for line in output.out):
                self.assertIsNone(process.poll(), "scripts/web ended: %s" % "".join(output.err))
                self.assertLess(time.monotonic(), deadline, "scripts/web never printed " + address)
                time.sleep(0.05)
            # The address is printed once the port is bound: at once, nothing
            # may be left to wait for.
            try:
                socket.create_connection(("127.0.0.1", port), timeout=5).close()
            except OSError as error:
                self.fail("%s was printed before anything answered there: %s" % (address, error))
            with open(os.path.join(PAGE_DIR, "skerry.html"), "rb") as f:
                page = f.read()
            for path, status, kind in (
                    ("", 200, "text/html"),
                    ("skerry.html", 200, "text/html"),
                    ("index.html", 200, "text/html"),
                    ("skerry.html?frames=10", 200, "text/html"),
                    ("page.js", 200, "text/javascript"),
                    ("page.css", 200, "text/css"),
                    ("skerry.js", 200, "text/javascript"),
                    ("skerry.data.gz", 200, "application/gzip"),
                    ("skerry.wasm.gz", 200, "application/gzip"),
                    ("sw.js", 200, "text/javascript"),
                    ("manifest.webmanifest", 200, "application/manifest+json"),
                    ("skerry-32.png", 200, "image/png"),
                    ("skerry-256.png", 200, "image/png"),
                    ("LiberationSans-Bold-LICENCE.txt", 200, "text/plain"),
                    # What a build folder holds besides the page: the linked
                    # program, its package, CMake's files.
                    ("skerry.wasm", 404, None),
                    ("skerry.data", 404, None),
                    ("CMakeCache.txt", 404, None),
                    ("Makefile", 404, None),
                    ("CMakeFiles/", 404, None),
                    ("platform/", 404, None),
                    ("./CMakeCache.txt", 404, None),
                    ("../CMakeCache.txt", 404, None),
                    ("%2e%2e/CMakeLists.txt", 404, None)):
                with self.subTest(path):
                    got, got_kind, body = get(address + path)
                    self.assertEqual(got, status)
                    if kind:
                        self.assertTrue(got_kind.startswith(kind), got_kind)
                    if got_kind.startswith("text/html"):
                        self.assertEqual(body, page, "/%s is the page" % path)
            # Ctrl+C ends it quietly.
            os.killpg(process.pid, signal.SIGINT)
            self.assertEqual(process.wait(10), 0)
            _, err = output.join()
            self.assertNotIn("Traceback", err)
        finally:
            stop(process)

    def test_a_port_taken_is_said_with_how_to_pick_another(self):
        with socket.socket() as holder:
            holder.bind(("127.0.0.1", 0))
            holder.listen()
            port = holder.getsockname()[1]
            process = run_web(port)
            try:
                out, err = process.communicate(timeout=BUILD_SECONDS)
            finally:
                stop(process)
        self.assertNotEqual(process.returncode, 0, out + err)
        self.assertNotIn("Traceback", out + err)
        self.assertNotIn("http://", out, "no address is offered that does not answer")
        self.assertIn("port %d on 127.0.0.1 is taken" % port, err)
        self.assertIn("scripts/web PORT", err)
        self.assertIn("SKERRY_WEB_PORT=PORT", err)


if __name__ == "__main__":
    unittest.main(verbosity=2)
