#!/usr/bin/env python3
"""The hiding measure: how well each hidden-object level hides its items.

    hiding_measure.py WORK_SRC GAME_DIR OUT_TSV

Reads the generated level scenes (WORK_SRC/scenes/Level*.json, WORK_SRC/images.json) and
the images they name below GAME_DIR, draws each level as the game does (picture, items,
foreground pieces in scene order) and computes for every item:
  contrast  CIEDE2000 colour difference between the mean colour (CIELAB, D65) of the
            item's visible pixels and the mean colour of a ring 3..10 px around the item
            as drawn (the item's own contact shadow and what lies around it);
  visible   the item's visible pixels (alpha >= 128, not under a foreground piece with
            alpha >= 128) divided by all its pixels with alpha >= 128.
Prints one line per level with the medians and writes OUT_TSV with one row per item:
scene, item name, contrast, visible fraction, and the click point: the visible pixel
nearest the centre of visible mass (the centre itself for solid drawings; a harp or a
paper clip has its centre in a gap), in screen px, 0 when nothing is visible. tests/content holds the medians between a floor and a ceiling.
numpy and PIL only.
"""
import json
import math
import os
import sys

import numpy as np
from PIL import Image

OPAQUE = 128
RING_IN, RING_OUT = 3, 10


def srgb_to_lab(rgb):
    """sRGB 0..255 (N x 3) -> CIELAB (D65)."""
    c = rgb / 255.0
    c = np.where(c <= 0.04045, c / 12.92, ((c + 0.055) / 1.055) ** 2.4)
    m = np.array([[0.4124564, 0.3575761, 0.1804375],
                  [0.2126729, 0.7151522, 0.0721750],
                  [0.0193339, 0.1191920, 0.9503041]])
    xyz = c @ m.T / np.array([0.95047, 1.0, 1.08883])
    f = np.where(xyz > (6 / 29) ** 3, np.cbrt(xyz), xyz / (3 * (6 / 29) ** 2) + 4 / 29)
    return np.stack([116 * f[..., 1] - 16, 500 * (f[..., 0] - f[..., 1]), 200 * (f[..., 1] - f[..., 2])], -1)


def ciede2000(lab1, lab2):
    """CIEDE2000 difference of two CIELAB colours (kL = kC = kH = 1)."""
    L1, a1, b1 = lab1
    L2, a2, b2 = lab2
    C1, C2 = math.hypot(a1, b1), math.hypot(a2, b2)
    Cm = (C1 + C2) / 2
    G = 0.5 * (1 - math.sqrt(Cm ** 7 / (Cm ** 7 + 25 ** 7)))
    a1p, a2p = a1 * (1 + G), a2 * (1 + G)
    C1p, C2p = math.hypot(a1p, b1), math.hypot(a2p, b2)
    h1p = math.degrees(math.atan2(b1, a1p)) % 360 if C1p else 0.0
    h2p = math.degrees(math.atan2(b2, a2p)) % 360 if C2p else 0.0
    dLp = L2 - L1
    dCp = C2p - C1p
    if C1p * C2p == 0:
        dhp = 0.0
    elif abs(h2p - h1p) <= 180:
        dhp = h2p - h1p
    elif h2p - h1p > 180:
        dhp = h2p - h1p - 360
    else:
        dhp = h2p - h1p + 360
    dHp = 2 * math.sqrt(C1p * C2p) * math.sin(math.radians(dhp / 2))
    Lpm = (L1 + L2) / 2
    Cpm = (C1p + C2p) / 2
    if C1p * C2p == 0:
        hpm = h1p + h2p
    elif abs(h1p - h2p) <= 180:
        hpm = (h1p + h2p) / 2
    elif h1p + h2p < 360:
        hpm = (h1p + h2p + 360) / 2
    else:
        hpm = (h1p + h2p - 360) / 2
    T = (1 - 0.17 * math.cos(math.radians(hpm - 30)) + 0.24 * math.cos(math.radians(2 * hpm))
         + 0.32 * math.cos(math.radians(3 * hpm + 6)) - 0.20 * math.cos(math.radians(4 * hpm - 63)))
    dtheta = 30 * math.exp(-(((hpm - 275) / 25) ** 2))
    Rc = 2 * math.sqrt(Cpm ** 7 / (Cpm ** 7 + 25 ** 7))
    Sl = 1 + 0.015 * (Lpm - 50) ** 2 / math.sqrt(20 + (Lpm - 50) ** 2)
    Sc = 1 + 0.045 * Cpm
    Sh = 1 + 0.015 * Cpm * T
    Rt = -math.sin(math.radians(2 * dtheta)) * Rc
    return math.sqrt((dLp / Sl) ** 2 + (dCp / Sc) ** 2 + (dHp / Sh) ** 2 + Rt * (dCp / Sc) * (dHp / Sh))


def dilate(mask, r):
    """Square dilation of a bool mask by r px."""
    p = np.pad(mask.astype(np.int32), ((r + 1, r), (r + 1, r)))
    c = p.cumsum(0).cumsum(1)
    n = 2 * r + 1
    return (c[n:, n:] - c[:-n, n:] - c[n:, :-n] + c[:-n, :-n]) > 0


def load_rgba(path):
    return np.asarray(Image.open(path).convert("RGBA")).astype(np.float32)


def measure_level(scene, paths, game):
    """(rows, medians) for one level scene document."""
    root = scene["root"]
    canvas = np.zeros((600, 800, 3), np.float32)
    draws = []  # (kind, name, x, y, rgba)
    for child in root.get("children", []):
        props = child.get("properties", {})
        key = props.get("_keyImg")
        if key is None or key not in paths:
            continue
        x, y = int(child["rect"][0]), int(child["rect"][1])
        kind = "item" if child.get("class") == "sObjGameSprite" else "other"
        if child["name"] == "sprBack":
            kind = "picture"
        elif child["name"].startswith("fg_"):
            kind = "cover"
        draws.append((kind, child["name"], x, y, load_rgba(os.path.join(game, paths[key]))))
    for kind, _name, x, y, img in draws:
        if kind == "picture":
            # The mirror levels draw their half picture on both sides.
            h, w = img.shape[:2]
            canvas[y:y + h, x:x + w] = img[..., :3]
            if w == 400:
                other = 400 - x
                canvas[y:y + h, other:other + w] = img[..., :3]
    cover_alpha = np.zeros((600, 800), np.float32)
    for kind, _name, x, y, img in draws:
        if kind not in ("item", "cover"):
            continue
        h, w = img.shape[:2]
        a = img[..., 3:4] / 255.0
        canvas[y:y + h, x:x + w] = canvas[y:y + h, x:x + w] * (1 - a) + img[..., :3] * a
        if kind == "cover":
            cover_alpha[y:y + h, x:x + w] = np.maximum(cover_alpha[y:y + h, x:x + w], img[..., 3])
    rows = []
    for kind, name, x, y, img in draws:
        if kind != "item":
            continue
        h, w = img.shape[:2]
        opaque = img[..., 3] >= OPAQUE
        visible = opaque & (cover_alpha[y:y + h, x:x + w] < OPAQUE)
        n_opaque, n_visible = int(opaque.sum()), int(visible.sum())
        frac = n_visible / n_opaque if n_opaque else 0.0
        if n_visible == 0:
            rows.append((name, 0.0, frac, 0, 0))
            continue
        # The ring, worked out in a window around the item (the rest of the screen is far).
        m = RING_OUT + 2
        wx0, wy0 = max(0, x - m), max(0, y - m)
        wx1, wy1 = min(800, x + w + m), min(600, y + h + m)
        full = np.zeros((wy1 - wy0, wx1 - wx0), bool)
        full[y - wy0:y - wy0 + h, x - wx0:x - wx0 + w] = img[..., 3] > 8
        ring = dilate(full, RING_OUT) & ~dilate(full, RING_IN)
        item_lab = srgb_to_lab(img[..., :3][visible]).mean(0)
        ring_lab = srgb_to_lab(canvas[wy0:wy1, wx0:wx1][ring]).mean(0)
        ys, xs = np.nonzero(visible)
        near = int(np.argmin((xs - xs.mean()) ** 2 + (ys - ys.mean()) ** 2))
        rows.append((name, ciede2000(item_lab, ring_lab), frac, x + int(xs[near]), y + int(ys[near])))
    return rows


def main():
    work, game, out_path = sys.argv[1:4]
    with open(os.path.join(work, "images.json"), encoding="utf-8") as f:
        images = json.load(f)
    paths = {r["key"]: r["path"].replace("\\", "/") for r in images["rows"]}
    names = sorted(n for n in os.listdir(os.path.join(work, "scenes")) if n.startswith("Level") and
                   not n.startswith("LevelBonus") and n.endswith(".json"))
    lines = []
    for n in names:
        with open(os.path.join(work, "scenes", n), encoding="utf-8") as f:
            scene = json.load(f)
        rows = measure_level(scene, paths, game)
        if not rows:
            continue
        contrast = float(np.median([r[1] for r in rows]))
        visible = float(np.median([r[2] for r in rows]))
        covered = sum(1 for r in rows if r[2] < 0.999)
        print(f"hiding: {scene['scene']:<8} items {len(rows):2d}  contrast (CIEDE2000) median {contrast:5.1f}"
              f"  min {min(r[1] for r in rows):5.1f}  visible median {visible:4.2f}  min {min(r[2] for r in rows):4.2f}"
              f"  partly covered {covered}")
        for r in rows:
            lines.append(f"{scene['scene']}\t{r[0]}\t{r[1]:.2f}\t{r[2]:.3f}\t{r[3]}\t{r[4]}")
    with open(out_path, "w", encoding="utf-8") as f:
        f.write("# scene\titem\tcontrast_ciede2000\tvisible_fraction\tclick_x\tclick_y\n")
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
