"""Packs the page's data and writes the page: the folder a static host serves.

    pack.py FILE_PACKAGER BUILD SRC@DEST...     packages SRC@DEST as BUILD/skerry.data
                                                (its list of files in BUILD/skerry.data.js)
    pack.py --page SOURCES BUILD PAGE           writes the page into PAGE from its sources
                                                (skerry.html, page.css, page.js, sw.js,
                                                manifest.webmanifest in SOURCES), the linked
                                                program (BUILD/skerry.js, BUILD/skerry.wasm)
                                                and the data package; PAGE already holds the
                                                icons and the font's licence

Every part of a page carries its build's id, a hash of everything the page is
made from: the page (index.html, the same as skerry.html) and its script name
it, skerry.js starts by stating it, and each .gz names it in its first line.
The page runs no part whose id is not its own, so a half-finished upload
(a new skerry.js beside an old skerry.wasm.gz) is recognised for what it is.

The program reads every file of the package byte for byte as packaged; only
the download is smaller. Each .gz holds a first line of JSON, then the bytes:
the page inflates them with the browser's DecompressionStream (or takes them
as they are when the host sent them with Content-Encoding: gzip) and undoes
the line's "avg" filters, ranges [start, end, stride, step] of rows where each
byte was stored less the mean of the byte a step before in its row (0 at the
row's start) and the byte a stride before (a 24-bit bitmap's pixel rows: the
colour map compresses to 0.70 of plain gzip that way). The data's line also
lists its files, [path, start, end], which the page writes into the
program's file system.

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
# The page's sources, each written into the page with the build's id filled in.
SOURCES = ("skerry.html", "page.css", "page.js", "sw.js", "manifest.webmanifest")
# Already in the page folder when it is written (the build copies them).
STATIC = ("skerry-32.png", "skerry-128.png", "skerry-256.png", "LiberationSans-Bold-LICENCE.txt")
# What the service worker keeps for a visit with the network off: what the page
# loads, and the licence it links. The larger icons are only the installed
# app's, which the browser keeps itself when it installs it.
OFFLINE = ("index.html", "skerry.html", "page.css", "page.js", "skerry.js", "skerry.wasm.gz",
           "skerry.data.gz", "manifest.webmanifest", "skerry-32.png",
           "LiberationSans-Bold-LICENCE.txt")


def bitmap_rows(data, start, end):
    """The range of a bottom-up 24-bit bitmap's rows after the first, with its
    row stride and bytes per pixel, or None for any other file."""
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
    return [first + stride, last, stride, 3]


def squeeze(data, filters):
    """The bytes with each filter applied: in each row of the range, a byte
    less the mean of the original bytes a step before in the row and a row
    before."""
    out = bytearray(data)
    for start, end, stride, step in filters:
        for row in range(start, end, stride):
            here = data[row:row + stride]
            left = bytes(step) + here[:-step]
            up = data[row - stride:row]
            out[row:row + stride] = bytes((a - ((l + u) >> 1)) & 0xFF
                                          for a, l, u in zip(here, left, up))
    return bytes(out)


def gz(head, data, filters=()):
    """A part as the page downloads it: its line of JSON, then the filtered
    bytes, gzipped; and how many bytes that is once inflated."""
    line = json.dumps({**head, "avg": list(filters)}, separators=(",", ":")).encode() + b"\n"
    body = line + squeeze(data, filters)
    return gzip.compress(body, 9, mtime=0), len(body)


def package(packager, build, pairs):
    result = subprocess.run([packager, "skerry.data", "--preload", *pairs,
                             "--js-output=skerry.data.js"], cwd=build, capture_output=True,
                            text=True)
    sys.stdout.write(result.stdout)
    sys.stderr.write("".join(line for line in result.stderr.splitlines(True)
                             if REMINDER not in line))
    return result.returncode


def packaged_files(build):
    """The packager's own list of what lies where in the package."""
    with open(os.path.join(build, "skerry.data.js")) as f:
        script = f.read()
    at = script.index("{", script.index("loadPackage("))
    return [[f["filename"], f["start"], f["end"]]
            for f in json.JSONDecoder().raw_decode(script, at)[0]["files"]]


def read(folder, name):
    with open(os.path.join(folder, name), "rb") as f:
        return f.read()


def write(folder, name, data):
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def fill(text, values):
    for key, value in values.items():
        text = text.replace("@%s@" % key, value)
    return text


def compact(script):
    """The page's script as a first visit downloads it: without the lines
    that are only comments, and without indentation (a third fewer bytes)."""
    lines = (line.strip() for line in script.decode().splitlines())
    return "".join(line + "\n" for line in lines
                   if line and not line.startswith("//")).encode()


def page(sources, build, out):
    program = {name: read(build, name) for name in ("skerry.js", "skerry.wasm", "skerry.data")}
    files = packaged_files(build)
    source = {name: read(sources, name) for name in SOURCES}
    static = {name: read(out, name) for name in STATIC}
    made = hashlib.sha256()
    for name, data in sorted({**program, **source, **static}.items()):
        made.update(name.encode() + b"\0" + hashlib.sha256(data).digest())
    made.update(json.dumps(files).encode())
    build_id = made.hexdigest()[:16]

    data_rows = [r for r in (bitmap_rows(program["skerry.data"], start, end)
                             for _, start, end in files) if r]
    parts = {
        "skerry.data.gz": gz({"build": build_id, "files": files}, program["skerry.data"],
                             data_rows),
        "skerry.wasm.gz": gz({"build": build_id}, program["skerry.wasm"]),
    }
    written = {name: packed for name, (packed, _) in parts.items()}
    # The program's script says its build before anything of it runs.
    written["skerry.js"] = (b'var Module=typeof Module!="undefined"?Module:{};'
                            b'Module.programBuild="' + build_id.encode() + b'";\n' +
                            program["skerry.js"])
    # What the page's bar counts to, whether or not the host says a length:
    # a .gz arrives either as it is or, sent with Content-Encoding, inflated.
    sizes = {name: {"size": len(packed), "inflated": inflated}
             for name, (packed, inflated) in parts.items()}
    sizes["skerry.js"] = {"size": len(written["skerry.js"])}
    values = {"BUILD_ID": build_id,
              "BUILD": json.dumps({"id": build_id, "files": sizes}, sort_keys=True)}
    for name in ("skerry.html", "page.css", "page.js", "manifest.webmanifest"):
        written[name] = fill(source[name].decode(), values).encode()
    written["page.js"] = compact(written["page.js"])
    written["index.html"] = written["skerry.html"]

    # For each file, the SHA-256 of its bytes and, for a .gz, of what it
    # inflates to, which is what a host sending it with Content-Encoding hands
    # the worker.
    everything = {**static, **written}
    hashes = {}
    for name in OFFLINE:
        data = everything[name]
        hashes[name] = [hashlib.sha256(data).hexdigest()]
        if name.endswith(".gz"):
            hashes[name].append(hashlib.sha256(gzip.decompress(data)).hexdigest())
    written["sw.js"] = fill(source["sw.js"].decode(), {
        "BUILD_ID": build_id, "FILES": json.dumps(hashes, indent=2, sort_keys=True)}).encode()
    for name, data in written.items():
        write(out, name, data)
    return 0


def main(argv):
    if len(argv) == 5 and argv[1] == "--page":
        return page(argv[2], argv[3], argv[4])
    if len(argv) < 4 or argv[1].startswith("--"):
        print(__doc__, file=sys.stderr)
        return 2
    return package(argv[1], argv[2], argv[3:])


if __name__ == "__main__":
    sys.exit(main(sys.argv))
