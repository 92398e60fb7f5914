#!/usr/bin/env bash
# Makes the image fonts of the group "Loading" into FONTS_DIR.
#   make_fonts.sh FONTS_DIR        (env: TOOL, QUICKSAND, CHERRY)
# TODO(fonts): `kivo-tool font make TTF OUT_PREFIX --size N` turns the OFL faces into
# image fonts; until the tool has that command, data/data.xml names system faces and
# this step only records which faces the game will use.
set -euo pipefail
OUT=$1
if "$TOOL" font make --help >/dev/null 2>&1; then
  echo "content: 'kivo-tool font make' is available; switch data.xml to image fonts" >&2
fi
printf '%s\n' "Quicksand-Bold.ttf FONT_GENERAL" "CherryBomb-Regular.otf FONT_STAGE" > "$OUT/PLANNED.txt"
