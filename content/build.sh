#!/usr/bin/env bash
# Builds the default game into BUILD/game from the sources in content/:
#   content/build.sh CONTENT_DIR BUILD_DIR KIVO_TOOL
# Steps (each skipped when the hash of its inputs is unchanged and its outputs exist):
#   fetch     Debian packages of packages.txt -> BUILD/content-cache (download once)
#   items     allow-listed SVGs -> game/data/images/items/*.png (card faces) and the items'
#             drawings (trimmed, no shadow) for the level builder (rsvg-convert + ImageMagick)
#   pictures  scene photographs -> game/data/images/bg/*.jpg (800 x 600, softened)
#   ui        buttons, panels, frames, cards, cursor, particle sprites (ImageMagick)
#   sounds    nine effects and four music tracks: MIDI composed by make_music.py, rendered by
#             FluidSynth with the General MIDI SoundFont, loudness-normalised (sox), oggenc
#   fonts     the five fonts of the group "Loading"
#   levels    level scenes + texts + image table generated from levels/, the items hidden in
#             each level's picture (make_levels.py, hiding.py; numpy and PIL)
#   measure   the hiding measure of every level (hiding_measure.py) -> content-work/hiding.tsv
#   thumbs    map pictures, hero pictures, puzzle pictures (mirror halves come with the levels)
#   compile   `kivo-tool data compile` into game/data
#   previews  every scene's first frame and a contact sheet in BUILD/game-previews
#   credits   game/CREDITS.txt and the licence texts
# Reproducible: fixed seeds, no timestamps in PNG/Ogg output, sorted inputs, LC_ALL=C.
set -euo pipefail

if [ $# -ne 3 ]; then
  echo "usage: $0 CONTENT_DIR BUILD_DIR KIVO_TOOL" >&2
  exit 2
fi
SRC=$(cd "$1" && pwd)
BUILD=$(cd "$2" && pwd)
TOOL=$3
GAME=$BUILD/game
WORK=$BUILD/content-work
CACHE=$BUILD/content-cache
export LC_ALL=C TZ=UTC SOURCE_DATE_EPOCH=0
# The real ImageMagick; a `convert` earlier on PATH may be something else.
IM=/usr/bin/convert
# Debian's Python, where python3-numpy and python3-pil are installed (another python3 earlier
# on PATH may lack them).
PY=/usr/bin/python3
for t in "$IM" "$PY" rsvg-convert sox oggenc fluidsynth python3 apt-get dpkg-deb; do
  if ! command -v "$t" >/dev/null 2>&1; then
    echo "content: the tool '$t' is missing; run scripts/setup-deps" >&2
    exit 1
  fi
done
# PNG output without time chunks or metadata, so equal inputs give equal bytes.
PNG_OPTS=(-strip -define png:exclude-chunks=date,time)
if ! "$PY" -c 'import numpy, PIL' 2>/dev/null; then
  echo "content: $PY lacks numpy or PIL (python3-numpy, python3-pil); run scripts/setup-deps" >&2
  exit 1
fi
mkdir -p "$GAME/data" "$WORK" "$CACHE"

say() { echo "content: $*"; }
fail() { echo "content: error: $*" >&2; exit 1; }
# Step times: `timed NAME` after a step prints how long it took since the previous mark.
BUILD_START=$(date +%s.%N)
MARK=$BUILD_START
timed() {
  local now; now=$(date +%s.%N)
  awk -v a="$MARK" -v b="$now" -v n="$1" 'BEGIN { printf "content: %s took %.1f s\n", n, b - a }'
  MARK=$now
}

# step NAME FILES... : true when the step must run (inputs changed or never built). The
# new hash is stored by `done_step NAME` once the step succeeded.
step_hash() { cat "$@" | sha1sum | cut -d' ' -f1; }
need_step() {
  local name=$1; shift
  local h; h=$(step_hash "$SRC/build.sh" "$@")
  echo "$h" > "$WORK/$name.want"
  [ -f "$WORK/$name.hash" ] && [ "$(cat "$WORK/$name.hash")" = "$h" ] && return 1
  return 0
}
done_step() { mv "$WORK/$1.want" "$WORK/$1.hash"; }

# ---------------------------------------------------------------------------- fetch
ROOT=$CACHE/root
fetch_package() {
  local pkg=$1
  [ -f "$ROOT/$pkg.version" ] && return 0
  mkdir -p "$CACHE/debs/$pkg" "$ROOT"
  say "downloading the Debian package $pkg"
  if ! (cd "$CACHE/debs/$pkg" && apt-get download -q "$pkg" >/dev/null 2>"$CACHE/debs/$pkg.log"); then
    # A machine without package lists yet: refresh them once (root only) and try again.
    if [ "$(id -u)" -eq 0 ] && [ -z "${CONTENT_APT_UPDATED:-}" ]; then
      say "refreshing the package lists (apt-get update)"
      apt-get update -qq >/dev/null 2>&1 || true
      CONTENT_APT_UPDATED=1
      fetch_package "$pkg"
      return
    fi
    cat "$CACHE/debs/$pkg.log" >&2
    fail "could not download the Debian package '$pkg' (apt-get download failed; check the network and run 'apt-get update')"
  fi
  local deb; deb=$(ls "$CACHE/debs/$pkg"/*.deb | head -1)
  dpkg-deb -x "$deb" "$ROOT/$pkg" || fail "could not unpack $deb"
  dpkg-deb -f "$deb" Version > "$ROOT/$pkg.version"
}
while read -r pkg; do
  case "$pkg" in ''|\#*) continue ;; esac
  fetch_package "$pkg"
done < "$SRC/packages.txt"
timed fetch
CLIPART=$ROOT/openclipart-svg/usr/share/openclipart/svg
QUICKSAND=$ROOT/fonts-quicksand/usr/share/fonts/truetype/quicksand
CHERRY=$ROOT/fonts-cherrybomb/usr/share/fonts/opentype/cherrybomb/CherryBomb-Regular.otf
SOUNDFONT=$ROOT/fluid-soundfont-gm/usr/share/sounds/sf2/FluidR3_GM.sf2

# ---------------------------------------------------------------------------- items
ITEMS=$GAME/data/images/items
SOURCES=$WORK/item-src
if need_step items "$SRC/allowlist/items.tsv" || [ ! -d "$ITEMS" ] || [ ! -d "$SOURCES" ]; then
  say "rendering the findable items"
  rm -rf "$ITEMS" "$SOURCES" && mkdir -p "$ITEMS" "$SOURCES"
  n=0
  while IFS=$'\t' read -r key svg _name _group _size _turn; do
    case "$key" in ''|\#*) continue ;; esac
    [ -f "$CLIPART/$svg" ] || fail "allowlist: $svg is not in openclipart-svg"
    rsvg-convert -w 384 -h 384 --keep-aspect-ratio "$CLIPART/$svg" -o "$WORK/item.png" ||
      fail "rsvg-convert could not render $svg"
    # The drawing for the level builder: trimmed, at most 160 px, no shadow.
    "$IM" "$WORK/item.png" -trim +repage -resize "160x160>" "${PNG_OPTS[@]}" "PNG32:$SOURCES/$key.png"
    # The card-face picture: fitted into 58 px, a soft shadow 2 px down-right, 64 x 64.
    "$IM" "$SOURCES/$key.png" -resize 58x58 -modulate 100,85 \
      \( +clone -background black -shadow 45x1+2+2 \) +swap -background none -layers merge +repage \
      -gravity center -background none -extent 64x64 "${PNG_OPTS[@]}" "PNG32:$ITEMS/it_$key.png"
    n=$((n + 1))
  done < "$SRC/allowlist/items.tsv"
  rm -f "$WORK/item.png"
  say "  $n items"
  done_step items
fi
timed items

# ---------------------------------------------------------------------------- pictures
BG=$GAME/data/images/bg
if need_step pictures "$SRC/allowlist/backgrounds.tsv" || [ ! -d "$BG" ]; then
  say "cutting the scene pictures"
  rm -rf "$BG" && mkdir -p "$BG"
  while IFS=$'\t' read -r key pkg file _title; do
    case "$key" in ''|\#*) continue ;; esac
    [ -f "$ROOT/$pkg/$file" ] || fail "backgrounds: $file is not in the package $pkg (is it in packages.txt?)"
    say "  $key"
    # Trim letterbox bars (uniform borders) first; then cover 800 x 600.
    "$IM" "$ROOT/$pkg/$file" -fuzz 10% -trim +repage -resize '800x600^' -gravity center -extent 800x600 \
      -modulate 100,85 -blur 0x0.6 -strip -quality 90 "$BG/$key.jpg"
  done < "$SRC/allowlist/backgrounds.tsv"
  done_step pictures
fi
timed pictures

# ---------------------------------------------------------------------------- ui art
if need_step ui "$SRC/scripts/make_ui.sh" "$WORK/items.hash" "$WORK/pictures.hash" || [ ! -f "$GAME/data/images/ui/btn.png" ]; then
  say "drawing the interface art"
  IM="$IM" CHERRY="$CHERRY" QUICKSAND="$QUICKSAND" ITEMS="$ITEMS" BG="$BG" \
    bash "$SRC/scripts/make_ui.sh" "$GAME/data" "$WORK/ui-tmp"
  done_step ui
fi
timed ui

# ---------------------------------------------------------------------------- sounds
# The renders depend on the synthesiser's version too (installed, not downloaded).
fluidsynth --version 2>/dev/null | head -1 > "$WORK/fluidsynth.version"
# shellcheck disable=SC2046
if need_step sounds "$SRC/scripts/make_sounds.sh" "$SRC/scripts/make_music.py" $(find "$SRC/scripts/music" -name '*.py' | sort) \
     "$ROOT/fluid-soundfont-gm.version" "$WORK/fluidsynth.version" || [ ! -f "$GAME/data/sound/menu.ogg" ]; then
  say "composing and rendering the sound effects and music (FluidSynth; about a minute on two cores)"
  sounds_start=$SECONDS
  bash "$SRC/scripts/make_sounds.sh" "$SRC/scripts" "$GAME/data/sound" "$WORK/sound-tmp" "$SOUNDFONT"
  say "sounds and music done in $((SECONDS - sounds_start)) s"
  done_step sounds
fi
timed sounds

# ---------------------------------------------------------------------------- fonts
FONTS=$GAME/data/fonts
if need_step fonts "$SRC/scripts/make_fonts.sh" "$TOOL" || [ ! -d "$FONTS" ]; then
  say "making the fonts"
  rm -rf "$FONTS" && mkdir -p "$FONTS"
  TOOL="$TOOL" QUICKSAND="$QUICKSAND" CHERRY="$CHERRY" bash "$SRC/scripts/make_fonts.sh" "$FONTS"
  done_step fonts
fi
timed fonts

# ---------------------------------------------------------------------------- data
DATA_INPUTS=$(find "$SRC/src" "$SRC/levels" -type f | sort)
# shellcheck disable=SC2086
if need_step levels $DATA_INPUTS "$SRC/scripts/make_levels.py" "$SRC/scripts/hiding.py" \
     "$SRC/allowlist/items.tsv" "$SRC/allowlist/backgrounds.tsv" "$WORK/items.hash" "$WORK/pictures.hash" \
     || [ ! -f "$WORK/thumbs.tsv" ] || [ ! -d "$GAME/data/images/levels" ]; then
  say "generating the level scenes and hiding their items"
  rm -rf "$WORK/src" "$GAME/data/images/levels" && cp -r "$SRC/src" "$WORK/src"
  "$PY" "$SRC/scripts/make_levels.py" "$SRC" "$WORK/src" "$WORK/thumbs.tsv" "$BG" "$SOURCES" "$GAME/data"
  done_step levels
fi
timed levels
# Map thumbnails, hero pictures and puzzle pictures named by the table.
if need_step thumbs "$WORK/thumbs.tsv" "$WORK/pictures.hash" || [ ! -d "$GAME/data/images/thumbs" ]; then
  say "cutting thumbnails and puzzle pictures"
  rm -rf "$GAME/data/images/thumbs" && mkdir -p "$GAME/data/images/thumbs"
  while IFS=$'\t' read -r out bg w h style; do
    frame=()
    [ "$style" = frame ] && frame=(-shave 4x4 -bordercolor '#f3e3b5' -border 3 -bordercolor '#6b4a1f' -border 1)
    "$IM" "$BG/$bg.jpg" -resize "${w}x${h}^" -gravity center -extent "${w}x${h}" "${frame[@]}" \
      "${PNG_OPTS[@]}" "PNG32:$GAME/data/images/thumbs/$out.png"
  done < "$WORK/thumbs.tsv"
  done_step thumbs
fi
timed thumbs
if need_step compile "$WORK/levels.hash" "$TOOL" || [ ! -f "$GAME/data/data.dtm" ]; then
  say "compiling scenes, texts, image table and effects"
  rm -rf "$WORK/data-out"
  "$TOOL" data compile "$WORK/src" "$WORK/data-out"
  rm -rf "$GAME/data/effect"
  cp "$WORK/data-out/data.dtm" "$WORK/data-out/data.dtt" "$GAME/data/"
  cp -r "$WORK/data-out/effect" "$GAME/data/effect"
  cp "$SRC/src/data.xml" "$GAME/data/data.xml"
  done_step compile
fi
timed compile
# The hiding measure of every level: printed, and kept for tests/content.
if need_step measure "$WORK/levels.hash" "$SRC/scripts/hiding_measure.py" || [ ! -f "$WORK/hiding.tsv" ]; then
  say "measuring how well the items hide (median per level)"
  "$PY" "$SRC/scripts/hiding_measure.py" "$WORK/src" "$GAME" "$WORK/hiding.tsv"
  done_step measure
fi
timed measure

# ---------------------------------------------------------------------------- credits
if need_step credits "$SRC/scripts/make_credits.py" "$SRC/allowlist/items.tsv" \
     "$SRC/allowlist/backgrounds.tsv" "$SRC/packages.txt" || [ ! -f "$GAME/CREDITS.txt" ]; then
  say "writing CREDITS.txt"
  python3 "$SRC/scripts/make_credits.py" "$SRC" "$ROOT" "$GAME"
  done_step credits
fi
timed credits

"$TOOL" data check "$GAME/data" --root "$GAME"
timed check

# ---------------------------------------------------------------------------- previews
# Every scene's first frame (levels with their panel) and a contact sheet of all of them.
PREVIEWS=$BUILD/game-previews
# Keyed on what the previews show (not on the tool binary, which relinks with engine changes).
# shellcheck disable=SC2046
if need_step previews "$GAME/data/data.dtm" "$GAME/data/data.dtt" "$GAME/data/data.xml" "$WORK/ui.hash" \
     $(find "$GAME/data/fonts" "$GAME/data/effect" -type f | sort) "$WORK/items.hash" "$WORK/thumbs.hash" \
     || [ ! -f "$PREVIEWS/contact-sheet.png" ]; then
  say "rendering scene previews into $PREVIEWS"
  rm -rf "$PREVIEWS" && mkdir -p "$PREVIEWS"
  # Two at a time: each run is one process reading the whole data (the order does not
  # change any picture).
  (cd "$WORK/src/scenes" && ls *.json | sort | sed 's/\.json$//') |
    xargs -P 2 -I{} "$TOOL" data preview "$GAME/data" {} "$PREVIEWS/{}.png" --root "$GAME" --value 0.6 >/dev/null ||
    fail "kivo-tool data preview failed"
  for f in "$PREVIEWS"/Level[0-9]*.png; do
    "$IM" "$f" \( "$PREVIEWS/mnTopGame.png" -crop 800x120+0+480 +repage \) -geometry +0+480 -composite \
      "${PNG_OPTS[@]}" "$f"
  done
  for f in "$PREVIEWS"/LevelBonus*.png; do
    "$IM" "$f" \( "$PREVIEWS/mnTopGameBonus.png" -crop 240x600+560+0 +repage \) -geometry +560+0 -composite \
      "${PNG_OPTS[@]}" "$f"
  done
  /usr/bin/montage -font DejaVu-Sans -pointsize 11 -label '%t' -background '#202020' -fill white \
    -geometry 266x200+4+4 -tile 6x $(ls "$PREVIEWS"/*.png | sort) "${PNG_OPTS[@]}" "$PREVIEWS/contact-sheet.png"
  done_step previews
fi
timed previews
say "game written to $GAME"
awk -v a="$BUILD_START" -v b="$(date +%s.%N)" 'BEGIN { printf "content: the whole build took %.1f s\n", b - a }'
