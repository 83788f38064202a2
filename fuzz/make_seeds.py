#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target into fuzz/corpus/<target>/.

The seeds are small, hand-shaped inputs: well-formed files of each format
plus the malformed shapes worth starting from. Inputs the fuzzers found
faults with are kept next to them (files named regression-*), and this
script leaves those alone.
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode()
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# --- model files ------------------------------------------------------------

def corner(n, p):
    return " ".join("%g" % v for v in n + p)


def triangle(p0, p1, p2, n=(0, 0, 1)):
    return " ".join(corner(n, p) for p in (p0, p1, p2))


def model(triangles, sep="\n"):
    return "%d\n" % len(triangles) + sep.join(triangles) + "\n"


def grid(size, step, height=lambda x, z: 0.0):
    """A terrain in the model file's frame: world (x, h, z) is (x, z, -h)."""
    tris = []
    for i in range(size):
        for j in range(size):
            x0, z0 = (i - size / 2) * step, (j - size / 2) * step
            x1, z1 = x0 + step, z0 + step
            p = lambda x, z: (x, z, -height(x, z))
            tris.append(triangle(p(x0, z0), p(x1, z0), p(x1, z1), (0, 0, -1)))
            tris.append(triangle(p(x0, z0), p(x1, z1), p(x0, z1), (0, 0, -1)))
    return tris


def box(cx, cy, cz, hx, hy, hz):
    """Twelve triangles around a box."""
    c = [(cx + sx * hx, cy + sy * hy, cz + sz * hz)
         for sx in (-1, 1) for sy in (-1, 1) for sz in (-1, 1)]
    faces = [(0, 1, 3, 2), (4, 6, 7, 5), (0, 4, 5, 1), (2, 3, 7, 6), (0, 2, 6, 4), (1, 5, 7, 3)]
    tris = []
    for a, b, d, e in faces:
        tris.append(triangle(c[a], c[b], c[d]))
        tris.append(triangle(c[a], c[d], c[e]))
    return tris


one = [triangle((0, 0, 0), (1, 0, 0), (0, 1, 0))]
write("model", "one.mod", model(one))
write("model", "zero.mod", "0\n")
write("model", "tabs.mod", "2\t" + "\t\n\n".join(one * 2).replace(" ", "\t") + "\n")
write("model", "box.mod", model(box(0, 0.2, 0, 0.3, 0.2, 0.5)))
write("model", "grid.mod", model(grid(4, 1.5, lambda x, z: 0.1 * x * z)))
write("model", "extra.mod", model(one) + "1 2 3 4 5\n")
write("model", "negative.mod", "-3\n" + one[0] + "\n")
write("model", "short.mod", "5\n" + one[0] + "\n1 2 3\n")
write("model", "notanumber.mod", "2\n" + one[0] + "\n0 0 x\n")
write("model", "nocount.mod", "  \n\t")
write("model", "forms.mod",
      "1\n1e3 -2.5E-2 +.5 nan inf -infinity 0x1p3 0X.8 1. -0 1e-45 3.4e38\n"
      "7e38 1e-50 0.1 0.2 0.3 00012\n")
write("model", "hugecount.mod", "2147483647\n" + one[0] + "\n")
write("model", "overflowcount.mod", "99999999999\n" + one[0] + "\n")

# The same texts for the reader in pieces, each behind the three bytes that
# choose the cut: piece size, block size, one thread or two.
for name in sorted(os.listdir(os.path.join(HERE, "corpus", "model"))):
    if name.startswith("regression-"):
        continue
    with open(os.path.join(HERE, "corpus", "model", name), "rb") as f:
        text = f.read()
    for cut in (b"\x00\x00\x01", b"\x04\x02\x00", b"\x0c\x07\x01"):
        write("pieces", name + "-" + cut.hex(), cut + text)

# --- SGI images ---------------------------------------------------------------

def sgi_header(storage, bpc, xsize, ysize, zsize, dimension=3):
    head = struct.pack(">hBBHHHH", 474, storage, bpc, dimension, xsize, ysize, zsize)
    return head + bytes(512 - len(head))


def verbatim(xsize, ysize, channels):
    """channels: a list of zsize lists of ysize rows of xsize bytes."""
    body = b"".join(bytes(row) for channel in channels for row in channel)
    return sgi_header(0, 1, xsize, ysize, len(channels)) + body


def rle(xsize, rows_by_channel, reverse=False):
    """rows_by_channel: zsize lists of ysize encoded rows (bytes)."""
    zsize = len(rows_by_channel)
    ysize = len(rows_by_channel[0])
    encoded = [row for channel in rows_by_channel for row in channel]
    start = 512 + 8 * ysize * zsize
    order = list(range(len(encoded)))
    if reverse:
        order.reverse()
    offsets = [0] * len(encoded)
    body = b""
    for i in order:
        offsets[i] = start + len(body)
        body += encoded[i]
    tables = struct.pack(">%dI" % len(encoded), *offsets)
    tables += struct.pack(">%dI" % len(encoded), *[len(r) for r in encoded])
    return sgi_header(1, 1, xsize, ysize, zsize) + tables + body


def literal(values):
    return bytes([0x80 | len(values)]) + bytes(values)


def run(count, value):
    return bytes([count, value])


write("sgi", "bw.rgb", verbatim(2, 1, [[[10, 20]]]))
write("sgi", "la.rgb", verbatim(2, 2, [[[1, 2], [3, 4]], [[200, 100], [50, 25]]]))
write("sgi", "rgb.rgb", verbatim(3, 1, [[[1, 2, 3]], [[4, 5, 6]], [[7, 8, 9]]]))
write("sgi", "rgba.rgb", verbatim(1, 2, [[[1], [2]], [[3], [4]], [[5], [6]], [[7], [8]]]))
write("sgi", "five.rgb", verbatim(1, 1, [[[1]], [[2]], [[3]], [[4]], [[5]]]))
write("sgi", "storage7.rgb", sgi_header(7, 1, 2, 1, 1) + bytes([9, 8]))
packets = literal([1, 2, 3]) + run(2, 7) + b"\x00"
write("sgi", "rle_bw.rgb", rle(5, [[packets, run(5, 9) + b"\x00"]]))
write("sgi", "rle_rgb_reversed.rgb",
      rle(4, [[run(4, 10 * c + y) + b"\x00" for y in range(3)] for c in range(3)], reverse=True))
write("sgi", "rle_long_row.rgb", rle(3, [[run(3, 1) + run(3, 2) + b"\x00"]]))
write("sgi", "rle_unterminated.rgb", rle(3, [[run(3, 1)]]))
write("sgi", "rle_outside.rgb", sgi_header(1, 1, 2, 1, 1) + struct.pack(">II", 9999, 3))
write("sgi", "bpc2.rgb", sgi_header(0, 2, 1, 1, 1) + bytes(2))
write("sgi", "empty.rgb", sgi_header(0, 1, 0, 1, 1))
write("sgi", "short_header.rgb", sgi_header(0, 1, 2, 1, 1)[:40])
write("sgi", "truncated.rgb", sgi_header(0, 1, 4, 4, 1) + bytes(5))

# --- scenes for the loader ----------------------------------------------------

SEP = "\n%%\n"


def scene(layout, terrain, sled, keys, kind_a="", kind_b=""):
    return SEP.join([layout, terrain, sled, keys, kind_a, kind_b])


flat = model(grid(2, 2.0))
hills = model(grid(5, 1.0, lambda x, z: 0.2 * x - 0.1 * z))
sled = model(box(0, 0.2, 0, 0.3, 0.2, 0.5))
tree = model(box(0, 0.25, 0, 0.1, 1.0, 0.1) + box(0, 1.0, 0, 0.5, 0.5, 0.5))
write("layout", "small.scene",
      scene("snow map\na.mod 2\n0.5 0.5\n-1 1\nb.mod 1\n1.5 -1.5\n", flat, sled, "yyygjhh",
            tree, model(one)))
write("layout", "hills.scene",
      scene("w1 w2 a.mod 3 1 1 -2 2 2 -2\tb.mod 0", hills, sled,
            "y" * 40 + "h" * 40 + "ggggjjjjawsdeqol", tree, tree))
write("layout", "off_terrain.scene",
      scene("x y a.mod 1 100 100 b.mod 1 -0.1 0.1 trailing words", flat, sled,
            "y" * 30, tree, tree))
write("layout", "broken_count.scene", scene("x y a.mod many", flat, sled, "yh", tree))
write("layout", "negative_count.scene", scene("x y a.mod 1 0 0 b.mod -2", flat, sled, "g", tree))
write("layout", "long_word.scene", scene("x y " + "q" * 150 + " 1 0 0", flat, sled, ""))
write("layout", "missing_models.scene", scene("x y nothere.mod 2 0 0 1 1 b.mod 1 0 0", "", "", "yy"))
write("layout", "empty.scene", "")

# --- triangle soups and the exact tests ------------------------------------------

def f(value):
    """One value in the fuzzers' float coding: a raw float after 0x80."""
    return b"\x80" + struct.pack(">f", value)


def g(half_steps):
    """A grid value: half_steps / 2 from -16 to 15.5."""
    return bytes([half_steps + 32])


def soup_triangle(points):
    return b"".join(g(c) for p in points for c in p)


grid_soup = b"".join(
    soup_triangle(((i, 0, j), (i + 2, 0, j), (i, 1, j + 2))) for i in range(-8, 8, 2)
    for j in range(-8, 8, 4))
queries = (g(0) * 3 + g(2) + g(-2) + g(4)          # direction (0, 1, -1) ... origin
           + g(0) + g(-2) + g(0) + g(1) + g(8) + g(1)  # direction, origin
           + g(1) + g(6) + g(1)                     # the downward probe's origin
           + (g(2) + g(0) * 2 + g(0) * 3) * 6)      # six planes
# Counts, then the two placements (kind byte and its values), then queries.
write("tree", "grid", bytes([len(grid_soup) // 9, 3, 1]) + g(1) + g(0) + g(-1) + b"\x00" + queries
      + grid_soup
      + soup_triangle(((0, -1, 0), (2, 3, 0), (0, 1, 2))) * 3)
write("tree", "same_point", bytes([40, 2, 0, 0]) + queries + g(6) * 9 * 42)
write("tree", "extremes", bytes([20, 1, 2, 4]) + bytes(range(0xf0, 0x100)) * 30)
write("tree", "raw_floats", bytes([18, 2, 0, 0]) + queries
      + b"".join(f(v) for v in [1e30, -1e30, 3.0, 1e-30, 7.5, -2.0, 1e38, 0.5, 2.5] * 20))
write("tree", "small", bytes([3, 1, 0, 0]) + queries + grid_soup[:36])

tri_pair = soup_triangle(((0, 0, 0), (2, 0, 0), (0, 2, 0))) + soup_triangle(
    ((0, 0, -1), (0, 0, 1), (1, 1, 0))) + g(0) + g(0) + g(2)
ray = (g(1) + g(10) + g(1)) + (g(0) + g(-2) + g(0))
ray_doubles = ray + soup_triangle(((0, 0, 0), (2, 0, 0), (0, 0, 2)))
ray_wrapper = ray_doubles + soup_triangle(((0, 0, 0), (0, 1, 0), (1, 0, 0))) * 2
write("exact", "pair", b"\x00" + tri_pair)
write("exact", "coplanar", b"\x00" + soup_triangle(((0, 0, 0), (2, 0, 0), (0, 2, 0)))
      + soup_triangle(((1, 1, 0), (3, 1, 0), (1, 3, 0))) + g(0) * 2 + g(2))
write("exact", "collinear", b"\x00" + soup_triangle(((0, 0, 0), (2, 0, 0), (4, 0, 0)))
      + soup_triangle(((1, -2, -2), (1, 2, -2), (1, 0, 2))) + g(0) * 3)
# Doubles take a byte first (0xd0: a raw double follows, else a float value).
write("exact", "ray", b"\x01" + b"".join(b"\x00" + bytes([c]) for c in ray_doubles)
      + ray_wrapper)
write("exact", "mixed", b"\x01" + ray_wrapper + b"\x00" + tri_pair + b"\x01" + bytes(range(0xd0, 0x100)))

# --- PNG heightmaps -------------------------------------------------------------


def png_chunk(kind, body):
    return (struct.pack(">I", len(body)) + kind + body
            + struct.pack(">I", zlib.crc32(kind + body) & 0xffffffff))


def png(width, height, depth, colour, rows, extra=b"", interlace=0):
    """A PNG of the given rows (bytes each, filter byte included)."""
    header = struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, interlace)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) + extra
            + png_chunk(b"IDAT", zlib.compress(b"".join(rows))) + png_chunk(b"IEND", b""))


ramp8 = png(4, 4, 8, 0, [b"\x00" + bytes([16 * r + 4 * c for c in range(4)]) for r in range(4)])
write("heightmap", "grey8", ramp8)
write("heightmap", "grey16", png(3, 2, 16, 0, [b"\x00" + struct.pack(">3H", 0, 32768, 65535),
                                               b"\x00" + struct.pack(">3H", 1, 2, 65534)]))
write("heightmap", "rgb", png(2, 2, 8, 2, [b"\x00" + bytes([255, 0, 0, 0, 255, 0]),
                                           b"\x00" + bytes([0, 0, 255, 9, 9, 9])]))
write("heightmap", "grey_alpha", png(2, 2, 8, 4, [b"\x00" + bytes([200, 0, 100, 255])] * 2))
write("heightmap", "palette", png(3, 2, 4, 3, [b"\x00\x01\x20", b"\x00\x12\x00"],
                                  extra=png_chunk(b"PLTE", bytes([0, 0, 0, 90, 90, 90, 255, 255, 255]))))
write("heightmap", "grey1_interlaced", png(9, 5, 1, 0, [b"\x00\xaa\x80"] * 5 * 2, interlace=1))
write("heightmap", "one_pixel", png(1, 1, 8, 0, [b"\x00\x7f"]))
write("heightmap", "cut", ramp8[:len(ramp8) // 2])
write("heightmap", "gamma", png(2, 3, 8, 0, [b"\x00\x10\xf0"] * 3,
                                extra=png_chunk(b"gAMA", struct.pack(">I", 100000))))

# --- course files ------------------------------------------------------------
# The text, then (after a byte 0xff) the points of a path for a run over it,
# each in the float coding (a byte below 0x80 is a half from -16 to 15.5).


def path(*points):
    return b"\xff" + b"".join(bytes([int(2 * c) + 32]) for p in points for c in p)


default_course = ("gate -4.2 -13.5 1.8 -13.5\ngate -1.8 -27 4.2 -27\ngate -3.8 -40.5 2.2 -40.5\n"
                  "finish -60 -54 60 -54\n")
small_course = "gate -2 -4 2 -4\ngate -2 -8 2 -8\nfinish -10 -12 10 -12\n"
write("course", "default", default_course)
write("course", "small_ridden", small_course.encode()
      + path((0, 0), (0, -3), (0, -5), (0, -9), (0, -13)))
write("course", "small_missed", small_course.encode()
      + path((0, 0), (5, -3), (5, -5), (0, -9), (-1, -13), (0, -3)))
write("course", "on_the_line", small_course.encode() + path((0, -3), (0, -4), (0, -4), (0, -5)))
write("course", "finish_only", "# a free run\n\nfinish 0 0 1 0\r\n")
write("course", "slanted", "gate 0.1 0.2 3e-1 -7e-300\nfinish 5 -5 -5 5\n")
write("course", "no_finish", "gate 0 -1 1 -1\n")
write("course", "gate_after_finish", "finish 0 0 1 0\ngate 0 -1 1 -1\n")
write("course", "second_finish", "finish 0 0 1 0\nfinish 0 -5 1 -5\n")
write("course", "bad_number", "gate 0 -1 x -1\nfinish 0 0 1 nan\n")
write("course", "one_point", "finish 1 2 1 2\n")
write("course", "words", "gates 0 -1 1 -1\nfinish 0 0 1 0 5\n")

# --- key files of recorded rides -------------------------------------------------

KEYS = "snowsled keys 1\n"
write("keys", "ride", KEYS + "0 down y\n0 up y\n120 down g\n139 up g\n400 down b\n520 up b\n"
      "530 down j\n531 up j\n900 down r\n900 up r\n901 down h\n901 up h\n2000 down esc\n")
write("keys", "comments", "snowsled keys 1\r\n# a ride\r\n\r\n  12\tdown   y \r\n12 up y")
write("keys", "empty", "")
write("keys", "header_only", KEYS)
write("keys", "other_version", "snowsled keys 2\n0 down y\n")
write("keys", "back_in_time", KEYS + "5 down y\n4 up y\n")
write("keys", "bad_step", KEYS + "-1 down y\n+2 down y\n1e3 down y\n99999999999999999999 up y\n")
write("keys", "bad_key", KEYS + "0 down Y\n0 down escape\n")
write("keys", "cut_short", KEYS + "0 down y\n12 do")
