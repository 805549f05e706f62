"""Packs the page's data and squeezes what the page downloads.

    pack.py FILE_PACKAGER OUTDIR SRC@DEST...     packages SRC@DEST as OUTDIR/skerry.data
                                                 (+ skerry.data.js) and writes skerry.data.gz
    pack.py --gzip FILE...                       writes FILE.gz beside each FILE
    pack.py --worker TEMPLATE OUT FILE...        writes the service worker: TEMPLATE with
                                                 @FILES@ as {name: SHA-256} of each FILE

The program reads every file of the package byte for byte as packaged; only
the download is smaller. Each .gz holds a first line of JSON, then the bytes:
the page (skerry.html) inflates them with the browser's DecompressionStream
and undoes the line's "up" filters, ranges [start, end, stride] where each
byte was stored less the byte a stride before it (a 24-bit bitmap's pixel
rows: the colour map compresses to 0.72 of plain gzip that way).

emscripten's packager reminds a standalone run to link the program with
-sFORCE_FILESYSTEM; the program is linked so (platform/web/CMakeLists.txt),
so that one line is dropped and everything else it says is passed on."""

import gzip
import hashlib
import json
import os
import struct
import subprocess
import sys

REMINDER = "Remember to build the main file with `-sFORCE_FILESYSTEM`"


def bitmap_rows(data, start, end):
    """The range of a bottom-up 24-bit bitmap's rows after the first, with its
    row stride, or None for any other file."""
    if end - start < 54 or data[start:start + 2] != b"BM":
        return None
    offset, = struct.unpack_from("<I", data, start + 10)
    width, height = struct.unpack_from("<ii", data, start + 18)
    bits, = struct.unpack_from("<H", data, start + 28)
    compression, = struct.unpack_from("<I", data, start + 30)
    if bits != 24 or compression != 0 or width <= 0 or height <= 1:
        return None
    stride = (width * 3 + 3) & ~3
    first = start + offset
    last = first + stride * height
    if last > end:
        return None
    return [first + stride, last, stride]


def squeeze(data, filters):
    """The bytes with each filter applied: from start to end, a byte less the
    original byte a stride back."""
    out = bytearray(data)
    for start, end, stride in filters:
        out[start:end] = bytes((a - b) & 0xFF
                               for a, b in zip(data[start:end], data[start - stride:end - stride]))
    return bytes(out)


def write_gz(path, data, filters=()):
    head = json.dumps({"up": list(filters)}).encode() + b"\n"
    with open(path + ".gz", "wb") as f:
        f.write(gzip.compress(head + squeeze(data, filters), 9, mtime=0))


def package(packager, outdir, pairs):
    result = subprocess.run([packager, "skerry.data", "--preload", *pairs,
                             "--js-output=skerry.data.js"], cwd=outdir, capture_output=True,
                            text=True)
    sys.stdout.write(result.stdout)
    sys.stderr.write("".join(line for line in result.stderr.splitlines(True)
                             if REMINDER not in line))
    if result.returncode != 0:
        return result.returncode
    with open(os.path.join(outdir, "skerry.data"), "rb") as f:
        data = f.read()
    with open(os.path.join(outdir, "skerry.data.js")) as f:
        script = f.read()
    # The packager's own list of what lies where in the package.
    at = script.index("{", script.index("loadPackage("))
    files = json.JSONDecoder().raw_decode(script, at)[0]["files"]
    filters = [r for r in (bitmap_rows(data, f["start"], f["end"]) for f in files) if r]
    write_gz(os.path.join(outdir, "skerry.data"), data, filters)
    return 0


def worker(template, out, names):
    files = {}
    for name in names:
        with open(name, "rb") as f:
            files[os.path.basename(name)] = hashlib.sha256(f.read()).hexdigest()
    with open(template) as f:
        text = f.read()
    with open(out, "w") as f:
        f.write(text.replace("@FILES@", json.dumps(files, indent=2, sort_keys=True)))
    return 0


def main(argv):
    if len(argv) >= 4 and argv[1] == "--worker":
        return worker(argv[2], argv[3], argv[4:])
    if len(argv) >= 2 and argv[1] == "--gzip":
        for name in argv[2:]:
            with open(name, "rb") as f:
                write_gz(name, f.read())
        return 0
    if len(argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    return package(argv[1], argv[2], argv[3:])


if __name__ == "__main__":
    sys.exit(main(sys.argv))
