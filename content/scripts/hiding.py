"""Hides clip-art items in a scene picture: the part of the level builder that needs pixels.

Used by make_levels.py. For one level it takes the picture (RGB, the play area of the
level) and the items' source drawings (RGBA, trimmed, no shadow) and returns, per item,
the image to draw (RGBA, exactly the size of its box) and where it goes, plus foreground
pieces cut from the picture that are drawn above some items.

What "hidden" means here, step by step:
  place     positions are scored by the picture's own content: textured, busy parts
            (mean gradient) of a colour near the item's are preferred; flat areas (sky,
            empty ground, blurred backdrops: the least busy third of the level and anything
            flatter than BUSY_FLAT) are refused while there is room elsewhere;
  size      the item's size class (px at mid-depth) grows toward the bottom of the picture
            (0.72 at the top, 1.28 at the bottom) with +-10 % variety;
  turn      a random angle within the item's own limit (a cup stands, a leaf lies any way);
  grade     luminance, contrast, white balance and saturation move part of the way toward
            the surroundings (never all the way: the item keeps its own shape and colours),
            the item is softened like the picture and takes the picture's fine grain;
  shadow    a soft contact shadow under the item, tinted with the local colour, stronger
            where the surroundings are bright, offset away from the brighter side;
  cover     about a third of the items are partly covered (15..32 % of their pixels) by a
            band of the picture with a ragged edge that follows the picture's luminance.

An item's visible pixels are its pixels with alpha >= 128 that no foreground piece covers
with alpha >= 128; at least two thirds of them stay visible. numpy and PIL only; every random choice
comes from the `random.Random` handed in, so the same inputs give the same pixels.
"""
import math

import numpy as np
from PIL import Image, ImageFilter

GAP = 6            # px between item boxes
TOP_SCALE = 0.72   # size factor at the top of the play area
BOTTOM_SCALE = 1.28
COVER_SHARE = 0.34  # share of the items that get a foreground piece
COVER_MIN, COVER_MAX = 0.15, 0.32  # covered fraction of a covered item's pixels
OPAQUE = 128       # alpha from which a pixel counts as the item's (or the cover's)
BUSY_FLAT = 5.0    # mean luminance gradient (0..255 per 2 px) below which a place is flat


def box_mean(a, r):
    """Mean of `a` (H x W or H x W x C, float) over a (2r+1)^2 window, edges clamped."""
    pad = [(r + 1, r), (r + 1, r)] + [(0, 0)] * (a.ndim - 2)
    p = np.pad(a, pad, mode="edge").astype(np.float64)
    c = p.cumsum(0).cumsum(1)
    n = 2 * r + 1
    s = c[n:, n:] - c[:-n, n:] - c[n:, :-n] + c[:-n, :-n]
    return (s / (n * n)).astype(np.float32)


def luminance(rgb):
    return rgb[..., 0] * 0.299 + rgb[..., 1] * 0.587 + rgb[..., 2] * 0.114


class Picture:
    """A level's picture with the maps the placement reads (all in picture px)."""

    def __init__(self, rgb):
        self.rgb = rgb.astype(np.float32)
        self.h, self.w = rgb.shape[:2]
        lum = luminance(self.rgb)
        self.lum = lum
        gx = np.zeros_like(lum)
        gy = np.zeros_like(lum)
        gx[:, 1:-1] = np.abs(lum[:, 2:] - lum[:, :-2])
        gy[1:-1, :] = np.abs(lum[2:, :] - lum[:-2, :])
        self.busy = box_mean(gx + gy, 10)
        self.mean_rgb = box_mean(self.rgb, 18)

    def region(self, x, y, w, h, grow=0.5):
        """The picture around a box, `grow` of its size added on every side."""
        mx, my = int(w * grow), int(h * grow)
        x0, y0 = max(0, x - mx), max(0, y - my)
        x1, y1 = min(self.w, x + w + mx), min(self.h, y + h + my)
        return self.rgb[y0:y1, x0:x1]


def render(src, size, angle):
    """The source drawing scaled so its long side is `size` px, then turned by `angle` deg."""
    w, h = src.size
    k = size / max(w, h)
    img = src.resize((max(2, round(w * k)), max(2, round(h * k))), Image.LANCZOS)
    if angle:
        img = img.rotate(angle, resample=Image.BICUBIC, expand=True)
    # As soft as the pictures (they are blurred by 0.6 px when cut).
    img = img.filter(ImageFilter.GaussianBlur(0.6))
    a = np.asarray(img).astype(np.float32)
    ys, xs = np.nonzero(a[..., 3] > 8)
    if len(xs) == 0:
        return a
    return a[ys.min():ys.max() + 1, xs.min():xs.max() + 1]


def grade(item, region):
    """Moves the item's colours part of the way toward the region's (RGBA float, in place)."""
    a = item[..., 3] >= OPAQUE
    if a.sum() < 4 or region.size == 0:
        return item
    rgb = item[..., :3]
    px = rgb[a]
    reg = region.reshape(-1, 3)
    li, lr = luminance(px), luminance(reg)
    mi, si = float(li.mean()), float(li.std()) + 1.0
    mr, sr = float(lr.mean()), float(lr.std()) + 1.0
    # Items far from their surroundings in colour are pulled further (up to 1.3 times):
    # a pink present on moss needs more than a brown boot does.
    far = float(np.abs(px.mean(0) - reg.mean(0)).mean())
    pull = 1.0 + 0.3 * float(np.clip((far - 40.0) / 60.0, 0.0, 1.0))
    k = float(np.clip(1.0 + 0.55 * pull * (sr / si - 1.0), 0.5, 1.0))
    target = mi + 0.6 * pull * (mr - mi)
    out = (rgb - mi) * k + target
    # White balance: the region's channel balance, a little over half way.
    rmean = reg.mean(0) + 1.0
    gain = 1.0 + 0.55 * pull * (rmean / rmean.mean() - 1.0)
    out = out * gain
    # Saturation toward the region's, down to a third of the item's own at most.
    gray = luminance(out)[..., None]
    sat_i = float(np.abs(px - luminance(px)[:, None]).mean()) + 1.0
    sat_r = float(np.abs(reg - lr[:, None]).mean()) + 1.0
    s = float(np.clip(1.0 + 0.7 * pull * (sat_r / sat_i - 1.0), 0.3, 1.0))
    out = gray + (out - gray) * s
    item[..., :3] = np.clip(out, 0, 255)
    return item


def add_grain(item, under):
    """Lays the picture's own fine detail (the part a 7 px blur removes) over the item, so
    the flat clip-art colours take the photograph's grain. `under` is the picture under the
    item's box (same size, RGB float)."""
    lum = luminance(under)
    detail = lum - box_mean(lum, 3)
    item[..., :3] = np.clip(item[..., :3] + 0.45 * detail[..., None], 0, 255)
    return item


def with_shadow(item, region_rgb, light_dx, rng):
    """The item over a soft contact shadow; returns (RGBA float, top-left offset of the item)."""
    h, w = item.shape[:2]
    pad_b = max(3, h // 6)
    pad_s = max(2, w // 10)
    H, W = h + pad_b, w + 2 * pad_s
    yy, xx = np.mgrid[0:H, 0:W].astype(np.float32)
    # An ellipse under the item's lowest pixels.
    alpha = item[..., 3]
    cols = np.nonzero(alpha.max(0) > OPAQUE)[0]
    left, right = (cols.min(), cols.max()) if len(cols) else (0, w - 1)
    cx = pad_s + (left + right) / 2.0 - light_dx * w * 0.08
    cy = h - h * 0.04
    rx = max(3.0, (right - left) * 0.5 * rng.uniform(0.8, 0.95))
    ry = max(2.0, h * 0.09)
    d = ((xx - cx) / rx) ** 2 + ((yy - cy) / ry) ** 2
    lum = float(luminance(region_rgb.reshape(-1, 3)).mean()) if region_rgb.size else 128.0
    # Below the alpha that makes a pixel the item's: the shadow never counts as visible item.
    strength = 0.2 + 0.27 * (lum / 255.0)
    sh = np.clip(1.0 - d, 0.0, 1.0) ** 1.5 * strength
    sh[sh < 0.04] = 0.0
    tint = (region_rgb.reshape(-1, 3).mean(0) if region_rgb.size else np.array([90, 90, 90])) * 0.25
    out = np.zeros((H, W, 4), np.float32)
    out[..., :3] = tint
    out[..., 3] = sh * 255.0
    # Item over the shadow (straight alpha).
    ia = item[..., 3:4] / 255.0
    sub = out[0:h, pad_s:pad_s + w]
    sa = sub[..., 3:4] / 255.0
    oa = ia + sa * (1 - ia)
    rgb = np.where(oa > 0, (item[..., :3] * ia + sub[..., :3] * sa * (1 - ia)) / np.maximum(oa, 1e-6), 0)
    sub[..., :3] = rgb
    sub[..., 3:4] = oa * 255.0
    return out, (pad_s, 0)


def make_cover(alpha, lum, side, rng):
    """A ragged band from `side` over the box that covers 15..32 % of the item's pixels.

    `alpha` is the item's alpha in its box, `lum` the picture's luminance under the box.
    Returns the cover's alpha (0..255, float) or None when no band fits the limits."""
    h, w = alpha.shape
    opaque = alpha >= OPAQUE
    total = int(opaque.sum())
    if total < 30:
        return None
    n = w if side in ("bottom", "top") else h
    t = np.arange(n, dtype=np.float32)
    wave = np.zeros(n, np.float32)
    for f in (1.0, 2.3, 4.1):
        wave += np.sin(t / n * f * math.pi * 2 + rng.uniform(0, 6.3)) / f
    depth_len = h if side in ("bottom", "top") else w
    amp = depth_len * 0.08
    # The edge follows the picture's own light/dark pattern a little.
    if side in ("bottom", "top"):
        prof = lum.mean(0)
    else:
        prof = lum.mean(1)
    prof = (prof - prof.mean()) / (prof.std() + 1.0)
    yy, xx = np.mgrid[0:h, 0:w].astype(np.float32)
    pos = {"bottom": h - yy, "top": yy + 1, "left": xx + 1, "right": w - xx}[side]
    along = xx if side in ("bottom", "top") else yy
    edge_shift = (wave * amp + prof * amp * 0.5)[along.astype(int)]
    lo, hi = 0.0, float(depth_len)
    best = None
    want = rng.uniform(COVER_MIN + 0.03, COVER_MAX - 0.03)
    for _ in range(18):
        d = (lo + hi) / 2
        cover = np.clip((d + edge_shift - pos) / 1.5 + 0.5, 0.0, 1.0)
        frac = float((opaque & (cover >= 0.5)).sum()) / total
        if frac < want:
            lo = d
        else:
            hi = d
        best = (cover, frac)
    cover, frac = best
    if not (COVER_MIN <= frac <= COVER_MAX):
        return None
    return cover * 255.0


class Placer:
    """Places one level's items on a picture without overlaps."""

    def __init__(self, picture, area, rng):
        self.pic = picture
        self.x0, self.y0, self.x1, self.y1 = area
        self.rng = rng
        self.boxes = []
        inner = picture.busy[self.y0:self.y1, self.x0:self.x1]
        # The least busy third of the level is refused, and so is anything flatter than
        # BUSY_FLAT (open sky, a blurred backdrop) even where that is most of the picture.
        self.busy_floor = max(float(np.percentile(inner, 33)), BUSY_FLAT)
        self.busy_top = float(np.percentile(inner, 97)) + 1e-3

    def scale_at(self, y):
        depth = (y - self.y0) / max(1.0, self.y1 - self.y0)
        return TOP_SCALE + (BOTTOM_SCALE - TOP_SCALE) * depth

    def free(self, x, y, w, h):
        return all(x + w + GAP <= bx or bx + bw + GAP <= x or y + h + GAP <= by or by + bh + GAP <= y
                   for bx, by, bw, bh in self.boxes)

    def find_spot(self, size, angle, src_rgb_mean, relax):
        """Best of many seeded candidates: (score, x, y, size) or None. `relax` > 0 lowers
        the busy floor (a crowded or calm picture still takes every item)."""
        best = None
        floor = self.busy_floor * (0.5 ** relax) if relax < 3 else 0.0
        for _ in range(260 + 140 * relax):
            cy = self.rng.uniform(self.y0, self.y1)
            s = size * self.scale_at(cy) * self.rng.uniform(0.9, 1.1)
            est = s * (abs(math.cos(math.radians(angle))) + abs(math.sin(math.radians(angle))) * 0.6)
            w = h = int(est) + 8
            x = int(self.rng.uniform(self.x0, max(self.x0 + 1, self.x1 - w)))
            y = int(cy - h / 2)
            if y < self.y0 or y + h + h // 6 > self.y1 or x + w > self.x1:
                continue
            if not self.free(x, y, w, h + h // 6):
                continue
            busy = float(self.pic.busy[y + h // 2, x + w // 2])
            if busy < floor:
                continue
            local = self.pic.mean_rgb[y + h // 2, x + w // 2]
            dist = float(np.abs(local - src_rgb_mean).mean())
            score = min(1.0, busy / self.busy_top) * math.exp(-dist / 70.0) * self.rng.uniform(0.75, 1.0)
            if best is None or score > best[0]:
                best = (score, x, y, s)
        return best


def hide_level(picture_rgb, area, items, rng, allow_cover):
    """Hides `items` in a picture. `area` = (x0, y0, x1, y1) in picture px.

    items: list of dicts with "key", "src" (PIL RGBA), "size" (px), "turn" (deg).
    Returns (placed, covers): placed is a list of (key, x, y, RGBA uint8 array) and covers a
    list of (key, x, y, RGBA uint8 array) of foreground pieces; None with a reason when an
    item finds no room."""
    pic = Picture(picture_rgb)
    placer = Placer(pic, area, rng)
    placed, covers = [], []
    order = sorted(items, key=lambda it: -it["size"])
    cover_keys = set(it["key"] for it in order if allow_cover and rng.random() < COVER_SHARE)
    for it in order:
        src = it["src"]
        sa = np.asarray(src).astype(np.float32)
        mean = sa[..., :3][sa[..., 3] >= OPAQUE].mean(0) if (sa[..., 3] >= OPAQUE).any() else np.full(3, 128.0)
        done = False
        for attempt in range(16):
            angle = rng.uniform(-it["turn"], it["turn"]) if attempt % 4 != 3 else 0.0
            spot = placer.find_spot(it["size"], angle, mean, attempt // 4)
            if spot is None:
                continue
            _, x, y, s = spot
            img = render(src, s, angle)
            if img.shape[0] < 4:
                continue
            ih, iw = img.shape[:2]
            if y + ih > pic.h or x + iw > pic.w:
                continue
            region = pic.region(x, y, iw, ih)
            grade(img, region)
            add_grain(img, pic.rgb[y:y + ih, x:x + iw])
            # Light comes from the brighter side of the surroundings.
            rl = luminance(region)
            half = rl.shape[1] // 2
            light_dx = float(np.sign(rl[:, half:].mean() - rl[:, :half].mean())) if half else 0.0
            full, (ox, oy) = with_shadow(img, region, light_dx, rng)
            fx, fy = x - ox, y - oy
            fh, fw = full.shape[:2]
            if fx < area[0] or fy < area[1] or fx + fw > area[2] or fy + fh > area[3]:
                continue
            if not placer.free(fx, fy, fw, fh):
                continue
            cover = None
            if it["key"] in cover_keys:
                item_alpha = full[..., 3]
                lum = pic.lum[fy:fy + fh, fx:fx + fw]
                sides = ["bottom", "bottom", "left", "right", "top"]
                for side in rng.sample(sides, len(sides)):
                    c = make_cover(item_alpha, lum, side, rng)
                    if c is not None:
                        cover = c
                        break
            placer.boxes.append((fx, fy, fw, fh))
            placed.append((it["key"], fx, fy, np.clip(full + 0.5, 0, 255).astype(np.uint8)))
            if cover is not None:
                ys, xs = np.nonzero(cover > 0)
                cy0, cy1, cx0, cx1 = ys.min(), ys.max() + 1, xs.min(), xs.max() + 1
                piece = np.zeros((cy1 - cy0, cx1 - cx0, 4), np.uint8)
                piece[..., :3] = picture_rgb[fy + cy0:fy + cy1, fx + cx0:fx + cx1]
                piece[..., 3] = np.clip(cover[cy0:cy1, cx0:cx1] + 0.5, 0, 255).astype(np.uint8)
                covers.append((it["key"], fx + int(cx0), fy + int(cy0), piece))
            done = True
            break
        if not done:
            return None, f"no room for the item {it['key']} ({it['size']} px)"
    return (placed, covers), None
