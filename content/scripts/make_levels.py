#!/usr/bin/env python3
"""Turns content/levels/levels.json into scene sources of the data compiler.

    make_levels.py CONTENT_DIR WORK_SRC THUMBS_TSV PICTURES ITEM_SOURCES GAME_DATA

WORK_SRC is a copy of content/src. This script adds to it:
  scenes/Level*.json, scenes/LevelBonus*.json   one scene per level
  scenes/Main.json                               location and level counts of the catalogue
  main.json                                      the level scenes appended to "scenes"
  images.json                                    rows for items, pictures and thumbnails
  texts.json                                     the items' display names ("nm_<key>"), and
                                                 goal and map texts given in levels.json
and writes THUMBS_TSV, the pictures the build script cuts with ImageMagick
(output name, picture key, width, height, style).

PICTURES holds the scene pictures (<key>.jpg, 800 x 600), ITEM_SOURCES the items'
drawings (<key>.png, trimmed, no shadow). Each hidden-object level's items are hidden in
its picture by hiding.py and written, as they are drawn in that level, below
GAME_DATA/images/levels/ (<scene>/<item>.png, the foreground pieces <scene>/fg_<item>.png
and, in mirror levels, the half picture <scene>/half.png).

Everything is seeded per level, so the same sources give the same scenes and pixels. Items
never overlap (6 px apart), stay inside the play area and never lie under the level panel
(y >= 480) or off screen.
"""
import json
import os
import random
import sys
import time

import numpy as np
from PIL import Image

import hiding

PLAY_BOTTOM = 474  # the level panel starts at y = 480
GAP = 6


def strip_comments(text):
    """Removes // and /* */ comments outside strings (the compiler's JSON dialect)."""
    out, i, n, in_str = [], 0, len(text), False
    while i < n:
        c = text[i]
        if in_str:
            out.append(c)
            if c == "\\" and i + 1 < n:
                out.append(text[i + 1])
                i += 2
                continue
            if c == '"':
                in_str = False
            i += 1
        elif c == '"':
            in_str = True
            out.append(c)
            i += 1
        elif text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            i = n if j < 0 else j + 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def load_json(path):
    with open(path, encoding="utf-8") as f:
        return json.loads(strip_comments(f.read()))


def load_tsv(path):
    rows = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            rows.append(line.split("\t"))
    return rows


def sprite(name, rect, image, extra=None):
    props = {"_keyImg": image}
    props.update(extra or {})
    return {"name": name, "class": "sObjSprite", "rect": rect, "properties": props}


def write_png(path, rgba):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    Image.fromarray(rgba, "RGBA" if rgba.shape[2] == 4 else "RGB").save(path, optimize=False)


def cover_crop(img, w, h):
    """`img` scaled to cover w x h and centre-cropped (as ImageMagick's "WxH^" + extent)."""
    k = max(w / img.width, h / img.height)
    sw, sh = max(w, round(img.width * k)), max(h, round(img.height * k))
    img = img.resize((sw, sh), Image.LANCZOS)
    x, y = (sw - w) // 2, (sh - h) // 2
    return img.crop((x, y, x + w, y + h))


def choose_items(lev, items, scene):
    """The level's item keys: its own list, or "count" keys drawn with its seed."""
    if "items" in lev:
        return list(lev["items"])
    rng = random.Random(lev["seed"] * 7919)
    count = lev.get("count", 22)
    keys = sorted(items)
    group = int(lev.get("mode", {}).get("_iGroupToFind", 0)) if lev.get("mode", {}).get("_sTypeFind") == "by type" else 0
    chosen = []
    if group:
        of_group = [k for k in keys if items[k]["group"] == group]
        chosen = rng.sample(of_group, min(len(of_group), 8))
    rest = [k for k in keys if k not in chosen]
    chosen += rng.sample(rest, count - len(chosen))
    return chosen


def main():
    content, work, thumbs_path, pictures_dir, sources_dir, data_dir = sys.argv[1:7]
    levels = load_json(f"{content}/levels/levels.json")
    items = {r[0]: {"svg": r[1], "name": r[2], "group": int(r[3]), "size": int(r[4]), "turn": float(r[5])}
             for r in load_tsv(f"{content}/allowlist/items.tsv")}
    pictures = [r[0] for r in load_tsv(f"{content}/allowlist/backgrounds.tsv")]
    main_json = load_json(f"{work}/main.json")
    main_scene = load_json(f"{work}/scenes/Main.json")
    images = load_json(f"{work}/images.json")
    texts = load_json(f"{work}/texts.json")
    rows = images["rows"]
    thumbs = []
    sources = {}

    def image_row(key, path):
        rows.append({"key": key, "path": path, "preload": False, "columns": 1, "rows": 1})

    def source(key):
        if key not in sources:
            sources[key] = Image.open(f"{sources_dir}/{key}.png").convert("RGBA")
        return sources[key]

    for key in sorted(items):
        texts[f"nm_{key}"] = items[key]["name"]
    for key in pictures:
        image_row(key, f"data\\images\\bg\\{key}.jpg")

    counts = main_scene["root"]["properties"]
    for k in [k for k in counts if k.startswith("_iNumLev")]:
        del counts[k]
    counts["_iNumLocations"] = str(len(levels["locations"]))
    for loc_index, loc in enumerate(levels["locations"]):
        loc_no = loc_index + 1
        counts[f"_iNumLev{loc_no}"] = str(len(loc["levels"]))
        if loc["stage"] not in pictures:
            sys.exit(f"make_levels: location {loc_no}: unknown picture {loc['stage']}")
        thumbs.append((f"{loc_no}stage", loc["stage"], 120, 90, "frame"))
        image_row(f"{loc_no}stage", f"data\\images\\thumbs\\{loc_no}stage.png")
        for lev_index, lev in enumerate(loc["levels"]):
            started = time.monotonic()
            scene = lev["scene"]
            kind = "bonus" if "kind" in lev else "level"
            expected = f"{'LevelBonus' if kind == 'bonus' else 'Level'}{loc_no}{lev_index + 1}"
            if scene != expected:
                sys.exit(f"make_levels: {scene} stands where {expected} belongs")
            pic = lev["picture"]
            if pic not in pictures:
                sys.exit(f"make_levels: {scene}: unknown picture {pic}")
            suffix = f"{loc_no}{lev_index + 1}"
            goal = lev.get("goal", f"goal{suffix}")
            if "goal_text" in lev:
                texts[goal] = lev["goal_text"]
            if "text" in lev:
                texts[f"txtLev{loc_no}{lev_index}"] = lev["text"]
            hero = f"hero_{loc_no}{lev_index}"
            thumbs.append((hero, pic, 240, 180, "frame"))
            image_row(hero, f"data\\images\\thumbs\\{hero}.png")
            root_props = {"_iMinut": str(lev["minutes"]), "_keyText": goal}
            children = [sprite("sprBack", [0, 0, 800, 600], pic)]
            if kind == "bonus":
                children = [sprite("sprBack", [0, 0, 800, 600], pic, {"_colObj": "8421504"})]
                root_props["_sTypeFind"] = lev["kind"]
                if lev["kind"] == "card":
                    root_props["_iNumQuad"] = str(lev["cards"])
                    root_props["_iNumType"] = str(lev["faces"])
                    # 4 x 4 places of 90 x 120 in the 512 x 560 area left of the side panel.
                    for i in range(lev["cards"]):
                        col, row = i % 4, i // 4
                        children.append({"name": f"card{i}", "type": 2,
                                         "rect": [58 + col * 116, 28 + row * 138, 90, 120]})
                else:
                    root_props["_iNumQuad"] = str(lev["tiles"])
                    puzzle = f"pic_{scene}"
                    thumbs.append((puzzle, pic, 512, 512, "plain"))
                    image_row(puzzle, f"data\\images\\thumbs\\{puzzle}.png")
                    children.append(sprite("sprGame", [24, 44, 512, 512], puzzle))
            else:
                mode = lev.get("mode", {})
                root_props.update(mode)
                photo = Image.open(f"{pictures_dir}/{pic}.jpg").convert("RGB")
                canvas = np.asarray(photo)
                x0, x1 = GAP, 800 - GAP
                out_dir = f"{data_dir}/images/levels/{scene}"
                path_dir = f"data\\images\\levels\\{scene}"
                if mode.get("_sTypeFind") == "by mirror":
                    # The level draws every picture a second time 400 px over, so the picture
                    # is one half and the items live in that half.
                    half = f"half_{scene}"
                    half_img = np.asarray(cover_crop(photo, 400, 480))
                    write_png(f"{out_dir}/half.png", half_img)
                    image_row(half, f"{path_dir}\\half.png")
                    canvas = np.zeros((600, 800, 3), np.uint8)
                    if mode.get("_sDirection") == "left":
                        children = [sprite("sprBack", [0, 0, 400, 480], half)]
                        canvas[0:480, 0:400] = half_img
                        x0, x1 = GAP, 400 - GAP
                    else:
                        children = [sprite("sprBack", [400, 0, 400, 480], half)]
                        canvas[0:480, 400:800] = half_img
                        x0, x1 = 400 + GAP, 800 - GAP
                if "area" in lev:
                    # A narrower part of the picture where things can lie (not in the sky).
                    ax0, ay0, ax1, ay1 = lev["area"]
                    x0, x1 = max(x0, ax0), min(x1, ax1)
                    y0, y1 = max(GAP, ay0), min(PLAY_BOTTOM, ay1)
                else:
                    y0, y1 = GAP, PLAY_BOTTOM
                if "mist" in lev:
                    # Drifting fog over the picture, under the items: 0.0001 image widths
                    # per update is 8 px/s across the 800 px quad, a slow drift (each px
                    # it moves redraws the whole picture).
                    children.append({"name": "cldMist", "class": "sObjCloud", "rect": [0, 0, 800, 480],
                                     "properties": {"_keyImg": "mist", "_sModeDraw": "NORMAL",
                                                    "_iAlph": str(lev["mist"]), "_fXVel": "0.0001",
                                                    "_fYVel": "0"}})
                keys = choose_items(lev, items, scene)
                unknown = [k for k in keys if k not in items]
                if unknown or len(set(keys)) != len(keys):
                    sys.exit(f"make_levels: {scene}: unknown or repeated items {unknown or keys}")
                if len(keys) < 20:
                    sys.exit(f"make_levels: {scene}: a hidden-object level needs at least 20 items")
                rng = random.Random(lev["seed"])
                wanted = [{"key": k, "src": source(k), "size": items[k]["size"], "turn": items[k]["turn"]}
                          for k in keys]
                # Foreground pieces would show through the mist as clear patches: none there.
                result, why = hiding.hide_level(canvas, (x0, y0, x1, y1), wanted, rng, "mist" not in lev)
                if result is None:
                    sys.exit(f"make_levels: {scene}: {why}")
                placed, covers = result
                for key, x, y, rgba in placed:
                    write_png(f"{out_dir}/{key}.png", rgba)
                    image_row(f"it_{scene}_{key}", f"{path_dir}\\{key}.png")
                    h, w = rgba.shape[:2]
                    children.append({"name": f"it_{key}", "class": "sObjGameSprite", "rect": [x, y, w, h],
                                     "properties": {"_keyImg": f"it_{scene}_{key}", "_keyText": f"nm_{key}",
                                                    "_iGroup": str(items[key]["group"]), "_iVertex": "0"}})
                # Foreground pieces come after every item: they are drawn above them.
                for key, x, y, rgba in covers:
                    write_png(f"{out_dir}/fg_{key}.png", rgba)
                    image_row(f"fg_{scene}_{key}", f"{path_dir}\\fg_{key}.png")
                    h, w = rgba.shape[:2]
                    children.append(sprite(f"fg_{key}", [x, y, w, h], f"fg_{scene}_{key}"))
                print(f"content:   {scene}: {len(placed)} items hidden, {len(covers)} partly covered "
                      f"({time.monotonic() - started:.1f} s)", flush=True)
            doc = {"scene": scene, "root": {"name": scene, "type": 1, "rect": [0, 0, 800, 600],
                                            "properties": root_props, "children": children}}
            with open(f"{work}/scenes/{scene}.json", "w", encoding="utf-8") as f:
                json.dump(doc, f, indent=1, ensure_ascii=False)
                f.write("\n")
            main_json["scenes"].append(f"scenes/{scene}.json")

    for name, data in (("main.json", main_json), ("images.json", images), ("texts.json", texts),
                       ("scenes/Main.json", main_scene)):
        with open(f"{work}/{name}", "w", encoding="utf-8") as f:
            json.dump(data, f, indent=1, ensure_ascii=False)
            f.write("\n")
    with open(thumbs_path, "w", encoding="utf-8") as f:
        for row in thumbs:
            f.write("\t".join(str(v) for v in row) + "\n")


if __name__ == "__main__":
    main()
