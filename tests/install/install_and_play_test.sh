#!/usr/bin/env bash
# The installed game as a player meets it: installs BUILD_DIR with DESTDIR into a
# temporary prefix, makes the installed tree read-only, starts the installed kivo with no
# switches on a private X server without a window manager (full screen), clicks through
# the loading screen, creates a player in the real name dialog by typing, closes the game
# with Alt+F4, and checks that profile.dat (holding the player) is in the temporary
# XDG_DATA_HOME and that nothing under the prefix, the working directory or HOME changed.
#   install_and_play_test.sh BUILD_DIR
# On the way it checks that the window's class is the desktop entry's StartupWMClass and
# that the window carries an icon.
# Exit 77 (skipped) when Xvfb, xdotool, xprop or ImageMagick's import is missing.
set -euo pipefail
build=$(cd "$1" && pwd)
for tool in Xvfb xdotool xprop; do
  command -v "$tool" >/dev/null || { echo "needs $tool (scripts/setup-deps)"; exit 77; }
done
[ -x /usr/bin/import ] || { echo "needs ImageMagick's import (scripts/setup-deps)"; exit 77; }

work=$(mktemp -d)
xvfb_pid=
kivo_pid=
cleanup() {
  [ -n "$kivo_pid" ] && kill -KILL "$kivo_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  chmod -R u+w "$work" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  echo "--- game output"; cat "$work/kivo.log" 2>/dev/null || true
  exit 1
}

prefix_path=/opt/kivo-install-test
DESTDIR="$work/dest" cmake --install "$build" --prefix "$prefix_path" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; fail "cmake --install"; }
prefix=$work/dest$prefix_path
[ -x "$prefix/bin/kivo" ] || fail "no $prefix/bin/kivo"
[ -f "$prefix/share/kivo/lantern-trail/data/data.dtm" ] || fail "no installed game data"
chmod -R a-w "$prefix"
# Root ignores permissions: a listing with sizes, times and modes shows any write.
snapshot() { (cd "$prefix" && find . -printf '%p %s %T@ %m\n' | LC_ALL=C sort); }
snapshot >"$work/before.txt"

mkdir -p "$work/home" "$work/cwd" "$work/xdg-data" "$work/xdg-config" "$work/xdg-cache" \
  "$work/xdg-state" "$work/run"
chmod 700 "$work/run"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" \
  >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$work/display")"

(cd "$work/cwd" && exec env -i PATH=/usr/bin:/bin DISPLAY="$DISPLAY" HOME="$work/home" \
  XDG_DATA_HOME="$work/xdg-data" XDG_CONFIG_HOME="$work/xdg-config" \
  XDG_CACHE_HOME="$work/xdg-cache" XDG_STATE_HOME="$work/xdg-state" \
  XDG_RUNTIME_DIR="$work/run" ALSOFT_DRIVERS=null "$prefix/bin/kivo") >"$work/kivo.log" 2>&1 &
kivo_pid=$!

# The 800 x 600 picture fills the 1024 x 768 screen: screen px = picture px x 1.28.
at() { echo "$(( $1 * 128 / 100 )) $(( $2 * 128 / 100 ))"; }
# "R G B" of the screen pixel at picture px (x, y).
pixel() {
  set -- $(at "$1" "$2")
  /usr/bin/import -window root -crop "1x1+$1+$2" -depth 8 txt:- 2>/dev/null |
    sed -n 's/.*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p' | head -n1
}
is_button_green() { read -r r g b <<<"$(pixel "$@")"; [ -n "$g" ] && [ "$g" -gt $((r + 40)) ] && [ "$g" -gt $((b + 15)) ]; }
is_parchment() { read -r r g b <<<"$(pixel "$@")"; [ -n "$b" ] && [ "$r" -gt 200 ] && [ "$g" -gt 185 ] && [ "$b" -gt 140 ]; }
is_not_parchment() { ! is_parchment "$@"; }
wait_for() {  # seconds, then a test command
  local limit=$1; shift
  for _ in $(seq $((limit * 4))); do
    kill -0 "$kivo_pid" 2>/dev/null || fail "the game ended early"
    "$@" && return 0
    sleep 0.25
  done
  return 1
}

# The loading screen's "Continue" (picture 300..500 x 510..554) appears when loading ends.
wait_for 120 is_button_green 340 532 || fail "the loading screen never offered Continue"
xdotool mousemove $(at 400 532) click 1
wm_class=$(sed -n 's/^StartupWMClass=//p' "$prefix/share/applications/"*.desktop)
window=$(xdotool search --onlyvisible --class "^$wm_class\$" | head -n1)
[ -n "$window" ] || fail "no window of class $wm_class: $(xprop -root _NET_CLIENT_LIST 2>&1)"
# Read whole before matching: `grep -q` stops at the first match, and under pipefail the
# SIGPIPE that then ends xprop (the icon property is long) would fail the check.
icons=$(xprop -id "$window" _NET_WM_ICON 2>&1 || true)
grep -q 'Icon (64 x 64)' <<<"$icons" ||
  fail "the window has no 64 px icon: $(head -c 300 <<<"$icons")"
# The name dialog (parchment over 150..650 x 130..470) opens by itself for a first player.
wait_for 60 is_parchment 200 400 || fail "the name dialog never opened"
xdotool type --delay 60 Ann
xdotool key Return
wait_for 30 is_not_parchment 200 400 || fail "the name dialog did not close"
xdotool key alt+F4
for _ in $(seq 120); do kill -0 "$kivo_pid" 2>/dev/null || break; sleep 0.25; done
kill -0 "$kivo_pid" 2>/dev/null && fail "Alt+F4 did not end the game"
wait "$kivo_pid" || fail "the game ended with code $?"
kivo_pid=

profile="$work/xdg-data/Kivo/Lantern Trail/profile.dat"
[ -f "$profile" ] || fail "no profile.dat in the player's folder: $(find "$work/xdg-data")"
grep -aq Ann "$profile" || fail "profile.dat does not hold the new player"
snapshot >"$work/after.txt"
diff "$work/before.txt" "$work/after.txt" || fail "the game wrote under the prefix"
[ -z "$(ls -A "$work/cwd")" ] || fail "the game wrote into its working directory: $(ls -A "$work/cwd")"
[ -z "$(ls -A "$work/home")" ] || fail "the game wrote into HOME: $(find "$work/home")"
# The helpers kivo starts beside itself are installed with it.
for helper in kivo-crash-reporter kivo-message-box; do
  [ -x "$prefix/bin/$helper" ] || fail "no $prefix/bin/$helper"
done
if grep -q 'crash reports are off' "$work/kivo.log"; then fail "the installed game runs without its crash reporter"; fi
if grep -q 'ReleaseThreadCtx' "$work/kivo.log"; then fail "OpenAL reported a thread context left behind"; fi
echo "installed game: player created, saved to $profile, prefix untouched"
