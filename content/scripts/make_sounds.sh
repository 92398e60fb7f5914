#!/usr/bin/env bash
# Synthesises the nine sound effects (sox) and the four music tracks (make_music.py),
# normalises them and encodes Ogg Vorbis with fixed stream serial numbers.
#   make_sounds.sh SCRIPTS_DIR SOUND_DIR TMP_DIR
set -euo pipefail
SCRIPTS=$1
OUT=$2
TMP=$3
rm -rf "$OUT" "$TMP"
mkdir -p "$OUT" "$TMP"
# -R: repeatable noise and dither. 22050 Hz mono for effects.
S=(sox -R -q)
fx() { "${S[@]}" -n -r 22050 -c 1 -b 16 "$TMP/$1.raw.wav" "${@:2}"; }

fx click synth 0.05 sine 1400 fade q 0.002 0.05 0.04 vol 0.8
fx card_flip synth 0.12 pinknoise highpass 1500 fade q 0.005 0.12 0.09
fx find synth 0.09 sine 880 : synth 0.09 sine 1175 : synth 0.25 sine 1760 fade q 0.005 0.25 0.2
fx miss synth 0.25 square 110 vol 0.4 lowpass 600 fade q 0.005 0.25 0.2 vol 0.6
fx hint_use synth 0.5 sine 500:1500 tremolo 12 60 fade q 0.01 0.5 0.3
fx hint_full synth 0.6 sine 1046 sine 1318 sine 1568 remix - tremolo 8 40 fade q 0.01 0.6 0.45
fx levelup synth 0.14 pluck 523 : synth 0.14 pluck 659 : synth 0.14 pluck 784 : synth 0.6 pluck 1046 fade 0 0.6 0.4
fx defeat synth 0.3 triangle 392 : synth 0.3 triangle 330 : synth 0.8 triangle 262 fade 0 0.8 0.6
fx timeup synth 0.15 square 988 : synth 0.1 sine 0 : synth 0.15 square 988 : synth 0.1 sine 0 : synth 0.3 square 784 vol 0.5

serial=100
for name in click card_flip find miss hint_use hint_full levelup defeat timeup; do
  "${S[@]}" "$TMP/$name.raw.wav" "$TMP/$name.wav" gain -n -3
  oggenc -Q -s "$serial" -q 4 -o "$OUT/$name.ogg" "$TMP/$name.wav"
  serial=$((serial + 1))
done

python3 "$SCRIPTS/make_music.py" "$TMP"
for name in menu music1 music2 music3; do
  "${S[@]}" "$TMP/$name.raw.wav" "$TMP/$name.wav" gain -n -6
  oggenc -Q -s "$serial" -q 3 -o "$OUT/$name.ogg" "$TMP/$name.wav"
  serial=$((serial + 1))
done
rm -rf "$TMP"
