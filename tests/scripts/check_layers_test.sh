#!/usr/bin/env bash
# Runs scripts/check-layers on small trees and checks what it reports.
set -u
checker="$1"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
failures=0

layer() {  # layer DIR "DEPENDS ON TEXT"
  mkdir -p "$root/t/$1"
  printf '# %s\n\nDepends on: %s\n' "$1" "$2" > "$root/t/$1/README.md"
}
source_file() {  # source_file PATH INCLUDE...
  mkdir -p "$(dirname "$root/t/$1")"
  : > "$root/t/$1"
  shift_path=$1; shift
  for inc in "$@"; do echo "#include $inc" >> "$root/t/$shift_path"; done
}
expect() {  # expect WHY EXIT-CODE PATTERN...
  local why=$1 code=$2; shift 2
  out=$(python3 "$checker" "$root/t"); got=$?
  if [ "$got" != "$code" ]; then echo "FAIL ($why): exit $got, expected $code"; echo "$out"; failures=$((failures + 1)); fi
  for pattern in "$@"; do
    if ! grep -qE -- "$pattern" <<< "$out"; then echo "FAIL ($why): no line matches '$pattern'"; echo "$out"; failures=$((failures + 1)); fi
  done
}
reset() { rm -rf "$root/t"; mkdir -p "$root/t/engine" "$root/t/game" "$root/t/tools"; layer tools "nothing"; }

reset
layer engine/low "nothing of ours"
layer engine/high "engine/low"
source_file engine/low/a.h '<vector>'
source_file engine/high/b.cpp '"engine/high/b.h"' '"engine/low/a.h"'
expect "a clean tree passes" 0 "no fault"

source_file engine/low/c.cpp '"engine/high/b.h"'
expect "an undeclared include and the cycle it makes" 1 \
  'engine/low/c.cpp:1: engine/low includes engine/high' 'cycle: .*engine/high -> engine/low -> engine/high|cycle: .*engine/low -> engine/high -> engine/low'

reset
layer engine/low "nothing of ours"
layer engine/high "engine/low"
source_file engine/high/b.cpp '<SDL2/SDL.h>'
expect "platform headers outside engine/platform, and a dependency never used" 1 \
  '<SDL2/SDL.h> may be included only in engine/platform' 'names engine/low, but no file of engine/high includes it'

reset
mkdir -p "$root/t/engine/bare"; echo "// no readme" > "$root/t/engine/bare/x.h"
expect "a top folder without a Depends on line" 1 'engine/bare/README.md: no "Depends on:" line'

exit $((failures > 0))
