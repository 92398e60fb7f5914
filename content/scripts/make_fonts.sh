#!/usr/bin/env bash
# Makes the five image fonts of the group "Loading" into FONTS_DIR with `kivo-tool font
# make` from OFL faces (fonts-quicksand, fonts-cherrybomb).
#   make_fonts.sh FONTS_DIR        (env: TOOL, QUICKSAND, CHERRY)
# Sheets are white where the text should take the colour of the object that draws it
# (scene colours modulate them); FONT_GENERAL_BLACK and FONT_TUTORIAL are dark brown for
# text on parchment, so those texts are drawn in white.
set -euo pipefail
OUT=$1
make_font() { "$TOOL" font make "$@" >/dev/null; }
# Captions and messages on pictures and buttons: white with a dark outline and shadow.
make_font "$QUICKSAND/Quicksand-Bold.ttf" "$OUT/general" --size 20 --outline 2 --outline-color 2a1a08 \
  --shadow 1,2 --shadow-color 000000
# Text on parchment: dark brown, no outline.
make_font "$QUICKSAND/Quicksand-Bold.ttf" "$OUT/general_black" --size 18 --fill 3d2812
# Titles and banners: the display face, white with an outline and shadow.
make_font "$CHERRY" "$OUT/stage" --size 34 --outline 2 --outline-color 2a1a08 --shadow 2,2 --shadow-color 000000
# Tutorial pages and descriptions: body face, dark brown.
make_font "$QUICKSAND/Quicksand-Medium.ttf" "$OUT/tutorial" --size 17 --fill 3d2812
# Small captions and item names: white with a thin outline.
make_font "$QUICKSAND/Quicksand-Bold.ttf" "$OUT/text" --size 15 --outline 1 --outline-color 2a1a08
