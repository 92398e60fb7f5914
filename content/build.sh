#!/usr/bin/env bash
# Builds the default game into BUILD/game from the sources in content/:
#   content/build.sh CONTENT_DIR BUILD_DIR KIVO_TOOL
# Steps (each skipped when the hash of its inputs is unchanged and its outputs exist):
#   fetch     Debian packages of packages.txt -> BUILD/content-cache (download once)
#   items     allow-listed SVGs -> game/data/images/items/*.png (rsvg-convert + ImageMagick)
#   pictures  scene photographs -> game/data/images/bg/*.jpg (800 x 600, softened)
#   ui        buttons, panels, frames, cards, cursor, particle sprites (ImageMagick)
#   sounds    nine effects and four music tracks: MIDI composed by make_music.py, rendered by
#             FluidSynth with the General MIDI SoundFont, loudness-normalised (sox), oggenc
#   fonts     the five fonts of the group "Loading"
#   levels    level scenes + texts + image table generated from levels/ (make_levels.py)
#   thumbs    map pictures, hero pictures, puzzle pictures, mirror halves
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
for t in "$IM" rsvg-convert sox oggenc fluidsynth python3 apt-get dpkg-deb; do
  if ! command -v "$t" >/dev/null 2>&1; then
    echo "content: the tool '$t' is missing; run scripts/setup-deps" >&2
    exit 1
  fi
done
# PNG output without time chunks or metadata, so equal inputs give equal bytes.
PNG_OPTS=(-strip -define png:exclude-chunks=date,time)
mkdir -p "$GAME/data" "$WORK" "$CACHE"

say() { echo "content: $*"; }
fail() { echo "content: error: $*" >&2; exit 1; }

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
CLIPART=$ROOT/openclipart-svg/usr/share/openclipart/svg
PHOTOS=$ROOT/tuxpaint-data/usr/share/tuxpaint/templates
QUICKSAND=$ROOT/fonts-quicksand/usr/share/fonts/truetype/quicksand
CHERRY=$ROOT/fonts-cherrybomb/usr/share/fonts/opentype/cherrybomb/CherryBomb-Regular.otf
SOUNDFONT=$ROOT/fluid-soundfont-gm/usr/share/sounds/sf2/FluidR3_GM.sf2

# ---------------------------------------------------------------------------- items
ITEMS=$GAME/data/images/items
if need_step items "$SRC/allowlist/items.tsv" || [ ! -d "$ITEMS" ]; then
  say "rendering the findable items"
  rm -rf "$ITEMS" && mkdir -p "$ITEMS"
  while IFS=$'\t' read -r key svg name group size; do
    case "$key" in ''|\#*) continue ;; esac
    [ -f "$CLIPART/$svg" ] || fail "allowlist: $svg is not in openclipart-svg"
    inner=$((size - 6))
    rsvg-convert -w 384 -h 384 --keep-aspect-ratio "$CLIPART/$svg" -o "$WORK/item.png" ||
      fail "rsvg-convert could not render $svg"
    # Trim the empty margin, fit, add a soft shadow 2 px down-right, centre in the box.
    # Slightly muted colours so that clip art sits in the photographs without glaring.
    "$IM" "$WORK/item.png" -trim +repage -resize "${inner}x${inner}" -modulate 100,85 \
      \( +clone -background black -shadow 45x1+2+2 \) +swap -background none -layers merge +repage \
      -gravity center -background none -extent "${size}x${size}" "${PNG_OPTS[@]}" "PNG32:$ITEMS/it_$key.png"
  done < "$SRC/allowlist/items.tsv"
  rm -f "$WORK/item.png"
  done_step items
fi

# ---------------------------------------------------------------------------- pictures
BG=$GAME/data/images/bg
if need_step pictures "$SRC/allowlist/backgrounds.tsv" || [ ! -d "$BG" ]; then
  say "cutting the scene pictures"
  rm -rf "$BG" && mkdir -p "$BG"
  while IFS=$'\t' read -r key file title; do
    case "$key" in ''|\#*) continue ;; esac
    [ -f "$PHOTOS/$file" ] || fail "backgrounds: $file is not in tuxpaint-data"
    # Trim letterbox bars (uniform borders) first; then cover 800 x 600.
    "$IM" "$PHOTOS/$file" -fuzz 10% -trim +repage -resize '800x600^' -gravity center -extent 800x600 \
      -modulate 100,85 -blur 0x0.6 -strip -quality 90 "$BG/$key.jpg"
  done < "$SRC/allowlist/backgrounds.tsv"
  done_step pictures
fi

# ---------------------------------------------------------------------------- ui art
if need_step ui "$SRC/scripts/make_ui.sh" "$WORK/items.hash" "$WORK/pictures.hash" || [ ! -f "$GAME/data/images/ui/btn.png" ]; then
  say "drawing the interface art"
  IM="$IM" CHERRY="$CHERRY" QUICKSAND="$QUICKSAND" ITEMS="$ITEMS" BG="$BG" \
    bash "$SRC/scripts/make_ui.sh" "$GAME/data" "$WORK/ui-tmp"
  done_step ui
fi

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

# ---------------------------------------------------------------------------- fonts
FONTS=$GAME/data/fonts
if need_step fonts "$SRC/scripts/make_fonts.sh" "$TOOL" || [ ! -d "$FONTS" ]; then
  say "making the fonts"
  rm -rf "$FONTS" && mkdir -p "$FONTS"
  TOOL="$TOOL" QUICKSAND="$QUICKSAND" CHERRY="$CHERRY" bash "$SRC/scripts/make_fonts.sh" "$FONTS"
  done_step fonts
fi

# ---------------------------------------------------------------------------- data
DATA_INPUTS=$(find "$SRC/src" "$SRC/levels" -type f | sort)
# shellcheck disable=SC2086
if need_step levels $DATA_INPUTS "$SRC/scripts/make_levels.py" "$SRC/allowlist/items.tsv" \
     "$SRC/allowlist/backgrounds.tsv" || [ ! -f "$WORK/thumbs.tsv" ]; then
  say "generating the level scenes"
  rm -rf "$WORK/src" && cp -r "$SRC/src" "$WORK/src"
  python3 "$SRC/scripts/make_levels.py" "$SRC" "$WORK/src" "$WORK/thumbs.tsv"
  done_step levels
fi
# Map thumbnails, hero pictures, puzzle pictures and mirror halves named by the table.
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

# ---------------------------------------------------------------------------- credits
if need_step credits "$SRC/scripts/make_credits.py" "$SRC/allowlist/items.tsv" \
     "$SRC/allowlist/backgrounds.tsv" "$SRC/packages.txt" || [ ! -f "$GAME/CREDITS.txt" ]; then
  say "writing CREDITS.txt"
  python3 "$SRC/scripts/make_credits.py" "$SRC" "$ROOT" "$GAME"
  done_step credits
fi

"$TOOL" data check "$GAME/data" --root "$GAME"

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
  for f in $(cd "$WORK/src/scenes" && ls *.json | sort); do
    scene=${f%.json}
    "$TOOL" data preview "$GAME/data" "$scene" "$PREVIEWS/$scene.png" --root "$GAME" --value 0.6 >/dev/null
  done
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
say "game written to $GAME"
