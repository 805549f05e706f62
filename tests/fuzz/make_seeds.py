#!/usr/bin/env python3
"""Writes the committed seed corpus: small valid files of each kind the
loaders meet, and a few broken ones. Run from anywhere; the output is the same
bytes on every run (the JPEG seeds need ImageMagick's convert, and are kept
as they are when it is absent)."""
import os
import shutil
import struct
import subprocess
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
BITMAP = os.path.join(HERE, "corpus", "bitmap")
TEXTURE = os.path.join(HERE, "corpus", "texture")


def bmp(width, height, bits, rows, palette=None, compression=0, size_image=None, top_down=False):
    """rows: the pixel bytes as stored (already padded); palette: list of (b, g, r)."""
    pal = b"".join(struct.pack("<BBBB", b, g, r, 0) for b, g, r in (palette or []))
    data = b"".join(rows)
    offset = 14 + 40 + len(pal)
    info = struct.pack("<IiiHHIIiiII", 40, width, -height if top_down else height, 1, bits,
                       compression, len(data) if size_image is None else size_image, 2835, 2835,
                       len(palette or []), 0)
    head = struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset)
    return head + info + pal + data


def grey(n=256):
    return [(i, i, i) for i in range(n)]


def rows8(width, height, f):
    stride = (width + 3) & ~3
    return [bytes(f(r, c) for c in range(width)) + b"\0" * (stride - width) for r in range(height)]


def png(width, height, rgba):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    raw = b"".join(b"\0" + bytes(rgba[r * width * 4:(r + 1) * width * 4]) for r in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def main():
    wave = lambda r, c: (r * 37 + c * 11) & 0xFF
    write(BITMAP, "map8-2x2.bmp", bmp(2, 2, 8, rows8(2, 2, wave), grey()))
    write(BITMAP, "map8-5x3-padded.bmp", bmp(5, 3, 8, rows8(5, 3, wave), grey()))
    write(BITMAP, "map8-16x16.bmp", bmp(16, 16, 8, rows8(16, 16, wave), grey()))
    write(BITMAP, "map8-4x4-topdown.bmp", bmp(4, 4, 8, rows8(4, 4, wave), grey(), top_down=True))
    write(BITMAP, "map8-4x4-sizeimage0.bmp", bmp(4, 4, 8, rows8(4, 4, wave), grey(), size_image=0))
    write(BITMAP, "map8-4x4-16colours.bmp", bmp(4, 4, 8, rows8(4, 4, lambda r, c: c), grey(16)))
    write(BITMAP, "map8-1x1.bmp", bmp(1, 1, 8, rows8(1, 1, wave), grey()))
    write(BITMAP, "map16-4x4.bmp", bmp(4, 4, 16, [b"\x12\x34" * 4] * 4))
    write(BITMAP, "map24-2x2.bmp", bmp(2, 2, 24, [b"\x10\x20\x30" * 2 + b"\0\0"] * 2))
    write(BITMAP, "map8-rle.bmp", bmp(4, 2, 8, [b"\x04\x07\x00\x00\x04\x09\x00\x01"], grey(),
                                      compression=1))
    write(BITMAP, "header-only.bmp", bmp(4, 4, 8, [], grey())[:54])
    shutil.copy(os.path.join(HERE, "..", "..", "media", "land", "earthheightmap.bmp"),
                os.path.join(BITMAP, "earthheightmap.bmp"))

    write(TEXTURE, "rgb24-2x2.bmp", bmp(2, 2, 24, [b"\x10\x20\x30\x40\x50\x60\0\0"] * 2))
    write(TEXTURE, "rgb32-2x2.bmp", bmp(2, 2, 32, [b"\x10\x20\x30\xff" * 2] * 2))
    write(TEXTURE, "pal8-4x4.bmp", bmp(4, 4, 8, rows8(4, 4, wave), grey()))
    write(TEXTURE, "pal4-4x2.bmp", bmp(4, 2, 4, [b"\x01\x23\0\0", b"\x45\x67\0\0"], grey(16)))
    write(TEXTURE, "pal1-8x2.bmp", bmp(8, 2, 1, [b"\xa5\0\0\0", b"\x5a\0\0\0"], grey(2)))
    write(TEXTURE, "rle8-4x2.bmp", bmp(4, 2, 8, [b"\x04\x07\x00\x00\x04\x09\x00\x01"], grey(),
                                       compression=1))
    write(TEXTURE, "rle4-4x2.bmp", bmp(4, 2, 4, [b"\x04\x12\x00\x00\x04\x34\x00\x01"], grey(16),
                                       compression=2))
    write(TEXTURE, "rgba-3x2.png", png(3, 2, bytes(range(24))))
    write(TEXTURE, "rgba-3x2-truncated.png", png(3, 2, bytes(range(24)))[:40])
    if shutil.which("convert"):
        for name, args in [("grey-8x8.jpg", ["-size", "8x8", "gradient:"]),
                           ("checker-16x16-progressive.jpg",
                            ["-size", "16x16", "pattern:checkerboard", "-interlace", "JPEG"])]:
            out = os.path.join(TEXTURE, name)
            subprocess.run(["convert", *args, "-strip", "-quality", "50", out], check=True)
        with open(os.path.join(TEXTURE, "grey-8x8.jpg"), "rb") as f:
            jpeg = f.read()
        write(TEXTURE, "grey-8x8-truncated.jpg", jpeg[:len(jpeg) // 2])
        write(BITMAP, "jpeg-as-map.bmp", jpeg)


if __name__ == "__main__":
    main()
