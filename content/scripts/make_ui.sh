#!/usr/bin/env bash
# Draws the interface art of the default game with ImageMagick (no outside pictures
# except the scene photographs for menu backdrops and the item renders for card faces).
#   make_ui.sh DATA_DIR TMP_DIR      (env: IM, CHERRY, QUICKSAND, ITEMS, BG)
# Every PNG is 32-bit RGBA without time chunks; all noise uses fixed seeds.
set -euo pipefail
DATA=$1
TMP=$2
UI=$DATA/images/ui
PART=$DATA/images/particles
rm -rf "$UI" "$PART" "$TMP"
mkdir -p "$UI" "$PART" "$TMP"
PNG=(-strip -define png:exclude-chunks=date,time)
im() { "$IM" "$@"; }
save() { local src=$1 dst=$2; "$IM" "$src" "${PNG[@]}" "PNG32:$dst"; }

# One rounded frame W x H: vertical gradient TOP->BOTTOM, outline EDGE, radius R.
frame() {
  local w=$1 h=$2 top=$3 bottom=$4 edge=$5 r=$6 dst=$7
  im -size "${w}x${h}" "gradient:${top}-${bottom}" \
    \( -size "${w}x${h}" xc:none -fill white -draw "roundrectangle 1,1,$((w - 2)),$((h - 2)),$r,$r" \) \
    -compose CopyOpacity -composite -compose over \
    -fill none -stroke "$edge" -strokewidth 2 -draw "roundrectangle 1,1,$((w - 2)),$((h - 2)),$r,$r" \
    "$dst"
}

# Four-frame button strips: disabled, normal, hover, pressed (left to right).
button_strip() {
  local w=$1 h=$2 name=$3 r=$4
  frame "$w" "$h" '#9a9a9a' '#6d6d6d' '#4a4a4a' "$r" "$TMP/f1.png"
  frame "$w" "$h" '#3f8f6a' '#1f5a40' '#f3e3b5' "$r" "$TMP/f2.png"
  frame "$w" "$h" '#5cb88c' '#2d7a57' '#fff4cf' "$r" "$TMP/f3.png"
  frame "$w" "$h" '#1f5a40' '#3f8f6a' '#f3e3b5' "$r" "$TMP/f4.png"
  im "$TMP/f1.png" "$TMP/f2.png" "$TMP/f3.png" "$TMP/f4.png" +append "$TMP/strip.png"
  save "$TMP/strip.png" "$UI/$name.png"
}
button_strip 200 44 btn 14
button_strip 140 36 btn_small 12
# Arrow buttons for the map carousel: the strip above with a white triangle on each frame.
arrow_strip() {
  local name=$1 pts=$2
  button_strip 44 44 "$name" 12
  im "$UI/$name.png" -fill '#fff4cf' -stroke none \
    -draw "polygon $pts" \
    -draw "translate 44,0 polygon $pts" -draw "translate 88,0 polygon $pts" -draw "translate 132,0 polygon $pts" \
    "$TMP/a.png"
  save "$TMP/a.png" "$UI/$name.png"
}
arrow_strip btn_left "28,12 28,32 14,22"
arrow_strip btn_right "16,12 16,32 30,22"
arrow_strip btn_up "12,28 32,28 22,14"
arrow_strip btn_down "12,16 32,16 22,30"

# Dialog frames (parchment inside a dark wooden edge) in the sizes the dialogs use.
dialog() {
  local w=$1 h=$2 name=$3
  im -size "${w}x${h}" xc:'#f6e7bf' -seed 11 -attenuate 0.6 +noise Gaussian -blur 0x2 \
    \( -size "${w}x${h}" xc:none -fill white -draw "roundrectangle 2,2,$((w - 3)),$((h - 3)),22,22" \) \
    -compose CopyOpacity -composite -compose over \
    -fill none -stroke '#6b4a1f' -strokewidth 5 -draw "roundrectangle 4,4,$((w - 5)),$((h - 5)),20,20" \
    -stroke '#c99a4a' -strokewidth 2 -draw "roundrectangle 11,11,$((w - 12)),$((h - 12)),15,15" \
    "$TMP/d.png"
  save "$TMP/d.png" "$UI/$name.png"
}
dialog 420 240 dlg_small
dialog 500 340 dlg_medium
dialog 600 460 dlg_large

# Level panels: bottom bar for the hidden-object levels, side bar for the bonus levels.
im -size 800x120 xc:'#5a3d1c' -seed 5 -attenuate 0.6 +noise Gaussian -blur 0x1.5 \
  -fill none -stroke '#c99a4a' -strokewidth 3 -draw "line 0,2 800,2" "$TMP/p.png"
save "$TMP/p.png" "$UI/panel_bottom.png"
im -size 240x600 xc:'#5a3d1c' -seed 6 -attenuate 0.6 +noise Gaussian -blur 0x1.5 \
  -fill none -stroke '#c99a4a' -strokewidth 3 -draw "line 2,0 2,600" "$TMP/p.png"
save "$TMP/p.png" "$UI/panel_side.png"
# The list's background and the rainbow that lights up behind it when items arrive.
frame 300 116 '#f6e7bf' '#e3cc92' '#6b4a1f' 10 "$TMP/l.png"
save "$TMP/l.png" "$UI/list_back.png"
frame 300 200 '#f6e7bf' '#e9d7a6' '#6b4a1f' 10 "$TMP/l.png"
save "$TMP/l.png" "$UI/players_back.png"
# A soft lantern glow (brightest in the middle, never above 40 % opacity), so that the names
# stay readable while it lights up.
im -size 300x116 gradient:'#fff3c4-#ffd27a' -channel A -fx '0.4*sin(3.14159*i/w)' +channel "$TMP/r.png"
save "$TMP/r.png" "$UI/raduga.png"
# A plain text field frame for the name entry.
frame 260 36 '#fffaf0' '#f1e6cc' '#6b4a1f' 6 "$TMP/e.png"
save "$TMP/e.png" "$UI/edit_back.png"

# Check box: disabled, off, on.
im -size 32x32 xc:none -fill '#bdbdbd' -stroke '#4a4a4a' -strokewidth 2 -draw "roundrectangle 2,2,29,29,6,6" "$TMP/c1.png"
im -size 32x32 xc:none -fill '#fffaf0' -stroke '#6b4a1f' -strokewidth 2 -draw "roundrectangle 2,2,29,29,6,6" "$TMP/c2.png"
im "$TMP/c2.png" -fill none -stroke '#2d7a57' -strokewidth 4 -draw "polyline 8,16 14,23 25,9" "$TMP/c3.png"
im "$TMP/c1.png" "$TMP/c2.png" "$TMP/c3.png" +append "$TMP/c.png"
save "$TMP/c.png" "$UI/check.png"

# Progress bars: back, fill, slider knob; the time bar is amber, the hint bar blue.
frame 300 18 '#3d2812' '#5a3d1c' '#c99a4a' 8 "$TMP/b.png"; save "$TMP/b.png" "$UI/bar_back.png"
frame 300 18 '#7fdc9f' '#2d7a57' '#2d7a57' 8 "$TMP/b.png"; save "$TMP/b.png" "$UI/bar_fill.png"
frame 300 18 '#ffd27a' '#d4881c' '#a0600c' 8 "$TMP/b.png"; save "$TMP/b.png" "$UI/bar_time.png"
frame 300 18 '#9fd0ff' '#2f6fb5' '#2f6fb5' 8 "$TMP/b.png"; save "$TMP/b.png" "$UI/bar_hint.png"
im -size 24x28 xc:none -fill '#f3e3b5' -stroke '#6b4a1f' -strokewidth 2 -draw "roundrectangle 2,2,21,25,6,6" "$TMP/k.png"
save "$TMP/k.png" "$UI/bar_knob.png"

# Cursors: the lantern cursor for every cursor kind (an arrow whose tip, at (2, 2), is the
# hot spot, with a small lit lantern hanging beside it), the mirror pointer (a ring with a
# dot).
im -size 32x32 xc:none -fill '#fff2c0' -stroke '#3a260f' -strokewidth 1.5 \
  -draw "polygon 2,2 2,22 7,17 11,25 14,24 10,16 17,16" \
  -fill none -stroke '#3a260f' -strokewidth 1.5 -draw "arc 19,11 27,19 180,360" \
  -fill '#ffb030' -draw "roundrectangle 18,15 28,29 2,2" \
  -fill '#fff4a0' -stroke none -draw "ellipse 23,22 2,4 0,360" "$TMP/cur.png"
save "$TMP/cur.png" "$UI/cust_cursor.png"
im -size 32x32 xc:none -fill none -stroke '#40ff40' -strokewidth 3 -draw "circle 16,16 16,4" \
  -fill '#40ff40' -stroke none -draw "circle 16,16 16,13" "$TMP/ptr.png"
save "$TMP/ptr.png" "$UI/custom_pointer.png"
# The miss marker: a red cross.
im -size 48x48 xc:none -stroke '#d01818' -strokewidth 8 -draw "line 8,8 40,40" -draw "line 40,8 8,40" \
  -stroke '#ff8080' -strokewidth 2 -draw "line 8,8 40,40" -draw "line 40,8 8,40" "$TMP/x.png"
save "$TMP/x.png" "$UI/cross.png"
# The torch of the dark levels: an 80 x 60 cell stretched 20x over the window, so its
# clear disc of 6 px radius becomes a 120 px circle of light around the pointer.
im -size 80x60 xc:black \( -size 80x60 xc:black -fill white -draw "circle 40,30 40,24" -blur 0x2.5 -negate \) \
  -alpha off -compose CopyOpacity -composite "$TMP/glow.png"
save "$TMP/glow.png" "$UI/invglow_spot.png"

# Memory cards: eight faces (an item on a cream card) and the back.
card_face() {
  local n=$1 item=$2
  frame 90 120 '#fffaf0' '#f1e2bd' '#6b4a1f' 10 "$TMP/cf.png"
  im "$TMP/cf.png" \( "$ITEMS/it_$item.png" -resize 64x64 \) -gravity center -composite "$TMP/cf2.png"
  save "$TMP/cf2.png" "$UI/card$n.png"
}
n=1
for item in apple strawberry butterfly ladybug tulips gift bell snail; do card_face $n $item; n=$((n + 1)); done
frame 90 120 '#2d7a57' '#1f5a40' '#f3e3b5' 10 "$TMP/cb.png"
im "$TMP/cb.png" -fill none -stroke '#f3e3b5' -strokewidth 2 -draw "roundrectangle 12,12,77,107,8,8" \
  -fill '#f3e3b5' -stroke none -draw "circle 45,60 45,48" -fill '#2d7a57' -draw "circle 45,60 45,54" "$TMP/cb2.png"
save "$TMP/cb2.png" "$UI/card_back.png"
# A locked location on the map.
frame 120 90 '#7a6a55' '#4d4030' '#c99a4a' 8 "$TMP/lk.png"
im "$TMP/lk.png" -fill '#c9b48a' -stroke none -draw "roundrectangle 47,42 73,66 4,4" \
  -fill none -stroke '#c9b48a' -strokewidth 4 -draw "arc 50,26 70,52 180,360" "$TMP/lk2.png"
save "$TMP/lk2.png" "$UI/stage_locked.png"

# Backdrops: parchment for the map, photographs under a soft vignette for the menus.
im -size 800x600 xc:'#f3e3b5' -seed 21 -attenuate 0.6 +noise Gaussian -blur 0x3 \
  \( -size 800x600 radial-gradient:'#00000000-#5a3d1c90' \) -compose over -composite "$TMP/m.png"
save "$TMP/m.png" "$UI/map_back.png"
# The map's carousel window: the same parchment beside the strip (x < 100 and x >= 700 of
# y 20..140), drawn over the chapter pictures so that they end at the strip's edges
# instead of sliding under the arrow buttons.
im "$TMP/m.png" -crop 800x120+0+20 +repage \( -size 800x120 xc:white -fill black \
  -draw "rectangle 100,0,699,119" \) -alpha off -compose CopyOpacity -composite "$TMP/ms.png"
save "$TMP/ms.png" "$UI/map_sides.png"
vignette() {
  local src=$1 dst=$2
  im "$BG/$src.jpg" \( -size 800x600 radial-gradient:'#00000000-#000000b0' \) -compose over -composite "$TMP/v.png"
  save "$TMP/v.png" "$dst"
}
vignette bg_leaves "$UI/menu_back.png"
vignette bg_dusk "$UI/loading_back.png"
vignette bg_clouds "$UI/win_back.png"
# Title art in the display font (an OFL font from fonts-cherrybomb).
im -background none -fill '#ffe9a8' -stroke '#5a3d1c' -strokewidth 3 -font "$CHERRY" -pointsize 64 \
  label:'Lantern Trail' \( +clone -background black -shadow 60x3+3+3 \) +swap -background none -layers merge +repage \
  -gravity center -background none -extent 520x110 "$TMP/t.png"
save "$TMP/t.png" "$UI/title.png"
# A glowing lantern for the main menu and the win screen, drawn from simple shapes. The
# glow (a disc of radius 36 blurred by 12) fades out before the image's edges, so the
# sprite shows no rectangle over the backdrop.
im -size 120x160 xc:none \
  -fill '#ffd46acc' -stroke none -draw "circle 60,90 60,54" -blur 0x12 \
  -fill '#6b4a1f' -draw "rectangle 40,40 80,48" -draw "rectangle 40,132 80,140" -draw "rectangle 56,20 64,40" \
  -fill '#ffe9a8' -draw "roundrectangle 44,48 76,132 8,8" \
  -fill '#ffb84a' -draw "ellipse 60,100 8,16 0,360" "$TMP/lan.png"
save "$TMP/lan.png" "$UI/lantern.png"

# Drifting mist for foggy scenes (sObjCloud): white, alpha from blurred noise that wraps
# at the edges, so the scrolling texture has no seam.
im -size 256x128 xc:grey50 -seed 9 -attenuate 1 +noise Random -virtual-pixel tile -blur 0x14 -auto-level \
  -colorspace gray -level 35%,100% "$TMP/mist_a.png"
im -size 256x128 xc:white "$TMP/mist_a.png" -alpha off -compose CopyOpacity -composite "$TMP/mist.png"
save "$TMP/mist.png" "$UI/mist.png"

# Particle sprites (white or lightly tinted; effects colour them).
im -size 32x32 radial-gradient:white-none "$TMP/s.png"; save "$TMP/s.png" "$PART/spark.png"
im -size 64x64 radial-gradient:'#ffffffc0-#ffffff00' "$TMP/s.png"; save "$TMP/s.png" "$PART/glow.png"
im -size 32x32 xc:none -fill white -draw "polygon 16,1 19,12 31,12 21,19 25,31 16,23 7,31 11,19 1,12 13,12" -blur 0x0.6 "$TMP/s.png"
save "$TMP/s.png" "$PART/star.png"
im -size 64x64 xc:grey85 -seed 3 -attenuate 2 +noise Gaussian \( -size 64x64 radial-gradient:white-black \) -alpha off \
  -compose CopyOpacity -composite -blur 0x2 "$TMP/s.png"
save "$TMP/s.png" "$PART/smoke.png"
im -size 32x48 xc:none -fill '#ffc040' -draw "ellipse 16,30 10,16 0,360" -fill '#fff0a0' -draw "ellipse 16,34 5,9 0,360" \
  -blur 0x2.5 "$TMP/s.png"
save "$TMP/s.png" "$PART/flame.png"
im -size 24x24 xc:none -fill white -draw "ellipse 12,12 10,5 0,360" -blur 0x0.8 "$TMP/s.png"
save "$TMP/s.png" "$PART/petal.png"
im -size 48x48 xc:none -fill none -stroke white -strokewidth 3 -draw "circle 24,24 24,6" -blur 0x1 "$TMP/s.png"
save "$TMP/s.png" "$PART/ring.png"
im -size 12x16 xc:none -fill white -draw "polygon 6,0 11,10 6,15 1,10" -blur 0x0.5 "$TMP/s.png"
save "$TMP/s.png" "$PART/drop.png"
im -size 16x16 xc:none -fill white -draw "polygon 0,0 16,0 16,16" "$TMP/s.png"
save "$TMP/s.png" "$PART/tri.png"
im -size 20x20 xc:none -fill white -draw "rectangle 3,3 16,16" "$TMP/s.png"
save "$TMP/s.png" "$PART/square.png"
rm -rf "$TMP"
