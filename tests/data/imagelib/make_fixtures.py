#!/usr/bin/env python3
"""Regenerates the image library's test fixtures in this folder.

Run from anywhere: python3 tests/data/imagelib/make_fixtures.py
Needs ImageMagick's /usr/bin/convert. The reference pixels are written as 32-bit
top-left TGA files ("*.truth.tga"), which the tests compare decoded images against.
"""
import os
import struct
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
CONVERT = "/usr/bin/convert"


def path(name):
    return os.path.join(HERE, name)


def write_tga32(name, w, h, rgba, descriptor=40, image_type=2, bpp=32, id_field=b""):
    header = struct.pack("<BBBHHBHHHHBB", len(id_field), 0, image_type, 0, 0, 0, 0, 0, w, h,
                         bpp, descriptor)
    body = bytearray()
    for (r, g, b, a) in rgba:
        body += bytes((b, g, r, a))
    with open(path(name), "wb") as f:
        f.write(header + id_field + bytes(body))


def write_pam(name, w, h, rgba):
    with open(path(name), "wb") as f:
        f.write(b"P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n"
                % (w, h))
        f.write(bytes(c for p in rgba for c in p))


def convert(*args):
    # -strip drops dates and other metadata, so a re-run gives the same files.
    subprocess.run([CONVERT, *args[:-1], "-strip", args[-1]], check=True)


def pattern(w, h):
    """A hard-edged pattern with a few dozen colours, all opaque."""
    out = []
    for y in range(h):
        for x in range(w):
            out.append(((x * 16) & 0xFF, (y * 16) & 0xFF, ((x ^ y) * 37) & 0xFF, 255))
    return out


def gradient(w, h):
    """A smooth picture that JPEG keeps close to the original."""
    return [(x * 255 // (w - 1), y * 255 // (h - 1), 128, 255) for y in range(h) for x in range(w)]


def lzw_gif(name, w, h, indices, palette, min_code_size=8, deferred_clear=False):
    """A GIF89a written by our own LZW encoder. With deferred_clear the encoder keeps
    using the full 4096-entry table instead of sending a clear code."""
    clear, end = 1 << min_code_size, (1 << min_code_size) + 1
    codes = []  # (code, width)
    width = min_code_size + 1
    table = {(i,): i for i in range(clear)}
    nxt = clear + 2
    codes.append((clear, width))
    cur = ()
    for idx in indices:
        cand = cur + (idx,)
        if cand in table:
            cur = cand
            continue
        codes.append((table[cur], width))
        if nxt < 4096:
            table[cand] = nxt
            nxt += 1
            if nxt - 1 == (1 << width) and width < 12:
                width += 1
        elif not deferred_clear:
            codes.append((clear, width))
            table = {(i,): i for i in range(clear)}
            nxt = clear + 2
            width = min_code_size + 1
        cur = (idx,)
    codes.append((table[cur], width))
    codes.append((end, width))
    bits, nbits, data = 0, 0, bytearray()
    for code, cw in codes:
        bits |= code << nbits
        nbits += cw
        while nbits >= 8:
            data.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8
    if nbits:
        data.append(bits & 0xFF)
    out = bytearray(b"GIF89a")
    out += struct.pack("<HHBBB", w, h, 0xF7, 0, 0)
    for i in range(256):
        out += bytes(palette[i]) if i < len(palette) else b"\0\0\0"
    out += b","
    out += struct.pack("<HHHHB", 0, 0, w, h, 0)
    out.append(min_code_size)
    for i in range(0, len(data), 255):
        chunk = data[i:i + 255]
        out.append(len(chunk))
        out += chunk
    out += b"\0;"
    with open(path(name), "wb") as f:
        f.write(out)


def main():
    # The 16 x 16 pattern spans all four interlace passes.
    w, h = 16, 16
    pat = pattern(w, h)
    write_tga32("pattern.truth.tga", w, h, pat)
    write_pam("pattern.pam", w, h, pat)
    convert(path("pattern.pam"), "+dither", path("pattern.gif"))
    convert(path("pattern.pam"), "+dither", "-interlace", "GIF", path("pattern_interlaced.gif"))
    convert(path("pattern.pam"), "PNG24:" + path("pattern_rgb8.png"))
    convert(path("pattern.pam"), "PNG8:" + path("pattern_palette.png"))
    convert(path("pattern.pam"), "-depth", "16", "PNG48:" + path("pattern_rgb16.png"))
    convert(path("pattern.pam"), "-interlace", "PNG", "PNG24:" + path("pattern_adam7.png"))
    convert(path("pattern.pam"), "-compress", "RLE", path("pattern_rle.tga"))
    convert(path("pattern.pam"), "-alpha", "off", "-type", "TrueColor", path("pattern_24bit.tga"))

    # Translucent pattern: alpha varies per pixel; some pixels fully transparent.
    trans = [(r, g, b, 0 if (i % 7 == 0) else (i * 13) & 0xFF | 1)
             for i, (r, g, b, _) in enumerate(pat)]
    write_tga32("translucent.truth.tga", w, h, trans)
    write_pam("translucent.pam", w, h, trans)
    convert(path("translucent.pam"), "-depth", "16", "PNG64:" + path("translucent_rgba16.png"))
    convert(path("translucent.pam"), "PNG32:" + path("translucent_rgba8.png"))
    # GIF transparency: pixels with alpha 0 become the transparent index, others opaque.
    binary = [(r, g, b, 0) if a == 0 else (r, g, b, 255) for (r, g, b, a) in trans]
    write_tga32("transparent.truth.tga", w, h,
                [(0, 0, 0, 0) if p[3] == 0 else p for p in binary])
    write_pam("transparent.pam", w, h, binary)
    convert(path("transparent.pam"), "+dither", "-interlace", "GIF",
            path("transparent_interlaced.gif"))
    convert(path("transparent.pam"), "PNG8:" + path("transparent_palette.png"))
    # Grey with alpha (colour type 4): the grey pattern under the translucent alpha.
    grey_alpha = [(v, v, v, a) for (v, _, _, _), (_, _, _, a) in zip(
        [((x * 17 + y * 3) & 0xFF,) * 3 + (255,) for y in range(h) for x in range(w)], trans)]
    write_tga32("grey_alpha.truth.tga", w, h, grey_alpha)
    write_pam("grey_alpha.pam", w, h, grey_alpha)
    convert(path("grey_alpha.pam"), "-define", "png:color-type=4", "-define", "png:bit-depth=8",
            "PNG:" + path("grey_alpha.png"))

    # Grey levels, as companions and grey PNG/JPEG.
    grey = [(v, v, v, 255) for v in ((x * 17 + y * 3) & 0xFF for y in range(h) for x in range(w))]
    write_tga32("grey.truth.tga", w, h, grey)
    write_pam("grey.pam", w, h, grey)
    convert(path("grey.pam"), "+dither", path("grey.gif"))
    convert(path("grey.pam"), "-colorspace", "Gray", "-depth", "8", "PNG:" + path("grey8.png"))
    convert(path("grey.pam"), "-colorspace", "Gray", "-depth", "16", "-define",
            "png:bit-depth=16", "PNG:" + path("grey16.png"))

    # Smooth picture for JPEG (colour, grey, progressive) and a CMYK one that is refused.
    gw, gh = 32, 24
    grad = gradient(gw, gh)
    write_tga32("gradient.truth.tga", gw, gh, grad)
    write_pam("gradient.pam", gw, gh, grad)
    convert(path("gradient.pam"), "-quality", "98", "-sampling-factor", "1x1",
            path("gradient.jpg"))
    convert(path("gradient.pam"), "-quality", "98", "-sampling-factor", "1x1", "-interlace",
            "JPEG", path("gradient_progressive.jpg"))
    grey_grad = [((r + g) // 2,) * 3 + (255,) for (r, g, _, _) in grad]
    write_tga32("gradient_grey.truth.tga", gw, gh, grey_grad)
    write_pam("gradient_grey.pam", gw, gh, grey_grad)
    convert(path("gradient_grey.pam"), "-colorspace", "Gray", "-quality", "98",
            path("gradient_grey.jpg"))
    convert(path("gradient.pam"), "-colorspace", "CMYK", path("gradient_cmyk.jpg"))

    # A larger noisy picture fills the 4096-entry table several times; once with clear
    # codes, once with the table kept full (deferred clear).
    nw, nh = 96, 80
    state = 12345
    idx = []
    for i in range(nw * nh):
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        idx.append((state >> 16) & 0x3F if (i // 7) % 3 else (i // 7) & 0x3F)
    pal = [((i * 4) & 0xFF, (255 - i * 4) & 0xFF, (i * 40) & 0xFF) for i in range(256)]
    write_tga32("noise.truth.tga", nw, nh, [pal[i] + (255,) for i in idx])
    lzw_gif("noise.gif", nw, nh, idx, pal)
    lzw_gif("noise_deferred_clear.gif", nw, nh, idx, pal, deferred_clear=True)

    for name in ("pattern.pam", "grey_alpha.pam", "gradient_grey.pam", "translucent.pam", "transparent.pam", "grey.pam",
                 "gradient.pam"):
        os.remove(path(name))


if __name__ == "__main__":
    sys.exit(main())
