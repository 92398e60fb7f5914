#!/usr/bin/env python3
"""Turns content/levels/levels.json into scene sources of the data compiler.

    make_levels.py CONTENT_DIR WORK_SRC THUMBS_TSV

WORK_SRC is a copy of content/src. This script adds to it:
  scenes/Level*.json, scenes/LevelBonus*.json   one scene per level
  main.json                                      the level scenes appended to "scenes"
  images.json                                    rows for items, pictures and thumbnails
  texts.json                                     the items' display names ("nm_<key>")
and writes THUMBS_TSV, the pictures the build script cuts with ImageMagick
(output name, picture key, width, height, style).

Item placement is seeded per level, so the same sources give the same scenes. Items never
overlap (6 px apart), stay 6 px inside the play area and never lie under the level panel
(y >= 480) or off screen. Only the Python standard library is used.
"""
import json
import random
import re
import sys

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


def place(rng, sizes, x0, x1, y0, y1, scene):
    """Random non-overlapping boxes inside [x0, x1) x [y0, y1); fails loudly when crowded."""
    placed = []
    for size in sizes:
        for _ in range(5000):
            x = rng.randint(x0, x1 - size)
            y = rng.randint(y0, y1 - size)
            if all(x + size + GAP <= px or px + ps + GAP <= x or y + size + GAP <= py or py + ps + GAP <= y
                   for px, py, ps in placed):
                placed.append((x, y, size))
                break
        else:
            sys.exit(f"make_levels: {scene}: no room left for an item of {size} px")
    return placed


def sprite(name, rect, image, extra=None):
    props = {"_keyImg": image}
    props.update(extra or {})
    return {"name": name, "class": "sObjSprite", "rect": rect, "properties": props}


def main():
    content, work, thumbs_path = sys.argv[1], sys.argv[2], sys.argv[3]
    levels = load_json(f"{content}/levels/levels.json")
    items = {r[0]: {"svg": r[1], "name": r[2], "group": int(r[3]), "size": int(r[4])}
             for r in load_tsv(f"{content}/allowlist/items.tsv")}
    pictures = [r[0] for r in load_tsv(f"{content}/allowlist/backgrounds.tsv")]
    main_json = load_json(f"{work}/main.json")
    images = load_json(f"{work}/images.json")
    texts = load_json(f"{work}/texts.json")
    rows = images["rows"]
    thumbs = []

    def image_row(key, path):
        rows.append({"key": key, "path": path, "preload": False, "columns": 1, "rows": 1})

    for key in sorted(items):
        image_row(f"it_{key}", f"data\\images\\items\\it_{key}.png")
        texts[f"nm_{key}"] = items[key]["name"]
    for key in pictures:
        image_row(key, f"data\\images\\bg\\{key}.jpg")

    for loc_index, loc in enumerate(levels["locations"]):
        loc_no = loc_index + 1
        if loc["stage"] not in pictures:
            sys.exit(f"make_levels: location {loc_no}: unknown picture {loc['stage']}")
        thumbs.append((f"{loc_no}stage", loc["stage"], 120, 90, "frame"))
        image_row(f"{loc_no}stage", f"data\\images\\thumbs\\{loc_no}stage.png")
        for lev_index, lev in enumerate(loc["levels"]):
            scene = lev["scene"]
            kind = "bonus" if "kind" in lev else "level"
            expected = f"{'LevelBonus' if kind == 'bonus' else 'Level'}{loc_no}{lev_index + 1}"
            if scene != expected:
                sys.exit(f"make_levels: {scene} stands where {expected} belongs")
            pic = lev["picture"]
            if pic not in pictures:
                sys.exit(f"make_levels: {scene}: unknown picture {pic}")
            hero = f"hero_{loc_no}{lev_index}"
            thumbs.append((hero, pic, 240, 180, "frame"))
            image_row(hero, f"data\\images\\thumbs\\{hero}.png")
            root_props = {"_iMinut": str(lev["minutes"]), "_keyText": lev["goal"]}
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
                x0, x1 = GAP, 800 - GAP
                if mode.get("_sTypeFind") == "by mirror":
                    # The level draws every picture a second time 400 px over, so the picture
                    # is one half and the items live in that half.
                    half = f"half_{scene}"
                    thumbs.append((half, pic, 400, 480, "plain"))
                    image_row(half, f"data\\images\\thumbs\\{half}.png")
                    if mode.get("_sDirection") == "left":
                        children = [sprite("sprBack", [0, 0, 400, 480], half)]
                        x0, x1 = GAP, 400 - GAP
                    else:
                        children = [sprite("sprBack", [400, 0, 400, 480], half)]
                        x0, x1 = 400 + GAP, 800 - GAP
                if "area" in lev:
                    # A narrower part of the picture where things can lie (not in the sky).
                    ax0, ay0, ax1, ay1 = lev["area"]
                    x0, x1 = max(x0, ax0), min(x1, ax1)
                    y0, y1 = max(GAP, ay0), min(PLAY_BOTTOM, ay1)
                else:
                    y0, y1 = GAP, PLAY_BOTTOM
                if "mist" in lev:
                    # Drifting fog over the picture, under the items.
                    children.append({"name": "cldMist", "class": "sObjCloud", "rect": [0, 0, 800, 480],
                                     "properties": {"_keyImg": "mist", "_sModeDraw": "NORMAL",
                                                    "_iAlph": str(lev["mist"]), "_fXVel": "0.0007",
                                                    "_fYVel": "0"}})
                keys = lev["items"]
                unknown = [k for k in keys if k not in items]
                if unknown or len(set(keys)) != len(keys):
                    sys.exit(f"make_levels: {scene}: unknown or repeated items {unknown or keys}")
                if len(keys) < 20:
                    sys.exit(f"make_levels: {scene}: a hidden-object level needs at least 20 items")
                rng = random.Random(lev["seed"])
                # Big items first so they find room.
                order = sorted(keys, key=lambda k: -items[k]["size"])
                boxes = place(rng, [items[k]["size"] for k in order], x0, x1, y0, y1, scene)
                for key, (x, y, size) in zip(order, boxes):
                    children.append({"name": f"it_{key}", "class": "sObjGameSprite", "rect": [x, y, size, size],
                                     "properties": {"_keyImg": f"it_{key}", "_keyText": f"nm_{key}",
                                                    "_iGroup": str(items[key]["group"]), "_iVertex": "0"}})
            doc = {"scene": scene, "root": {"name": scene, "type": 1, "rect": [0, 0, 800, 600],
                                            "properties": root_props, "children": children}}
            with open(f"{work}/scenes/{scene}.json", "w", encoding="utf-8") as f:
                json.dump(doc, f, indent=1, ensure_ascii=False)
                f.write("\n")
            main_json["scenes"].append(f"scenes/{scene}.json")

    for name, data in (("main.json", main_json), ("images.json", images), ("texts.json", texts)):
        with open(f"{work}/{name}", "w", encoding="utf-8") as f:
            json.dump(data, f, indent=1, ensure_ascii=False)
            f.write("\n")
    with open(thumbs_path, "w", encoding="utf-8") as f:
        for row in thumbs:
            f.write("\t".join(str(v) for v in row) + "\n")


if __name__ == "__main__":
    main()
