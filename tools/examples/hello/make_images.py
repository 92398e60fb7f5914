#!/usr/bin/env python3
# Writes the example's three images (data/img/*.png) with the standard library only,
# so the pictures can be regenerated or changed without an image editor.
import math, os, struct, zlib

def png(path, w, h, pixel):
    rows = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(w)) for y in range(h))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "img")

# Background: 200 x 150, stretched to the whole window; evening sky over a green hill.
def back(x, y):
    if y > 105 + 12 * math.sin(x / 30.0):
        return (40, 110 + y // 6, 50, 255)
    t = y / 150.0
    return (int(30 + 200 * t), int(40 + 90 * t), int(120 - 40 * t), 255)
png(os.path.join(here, "back.png"), 200, 150, back)

# Sun: 64 x 64, round with a soft edge (alpha).
def sun(x, y):
    d = math.hypot(x - 31.5, y - 31.5)
    a = max(0, min(255, int((30 - d) * 128)))
    return (255, 220, 90, a)
png(os.path.join(here, "sun.png"), 64, 64, sun)

# Button: four 160 x 48 frames side by side (disabled, normal, hover, pressed).
FRAMES = [(120, 120, 120), (60, 140, 60), (90, 190, 90), (40, 100, 40)]
def button(x, y):
    r, g, b = FRAMES[x // 160]
    lx = x % 160
    edge = min(lx, 159 - lx, y, 47 - y)
    if edge < 3:
        return (20, 40, 20, 255)
    shade = 1.0 + 0.25 * (1 - y / 47.0)
    return (min(255, int(r * shade)), min(255, int(g * shade)), min(255, int(b * shade)), 255)
png(os.path.join(here, "button.png"), 640, 48, button)
