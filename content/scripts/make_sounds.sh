#!/usr/bin/env bash
# Renders the game's nine sound effects and four music tracks from the MIDI files that
# make_music.py composes, through FluidSynth and a General MIDI SoundFont; normalises their
# loudness and encodes Ogg Vorbis with fixed stream serial numbers.
#   make_sounds.sh SCRIPTS_DIR SOUND_DIR TMP_DIR SOUNDFONT
#
# Music: 44100 Hz stereo, one loop per file (see music/audio.py "loop"), integrated
# loudness -18 LUFS. Effects: 44100 Hz mono, trailing silence dropped, loudest 400 ms
# at -16 LUFS. Both keep their peak at or below -1 dBFS (a quieter result is printed as
# it is). Every file's measured loudness and peak are printed.
# Reproducible: FluidSynth renders float samples without dither or chorus (the renders are
# identical from run to run), sox dithers to 16 bits with its repeatable generator (-R),
# oggenc gets fixed serial numbers.
set -euo pipefail
if [ $# -ne 4 ]; then
  echo "usage: $0 SCRIPTS_DIR SOUND_DIR TMP_DIR SOUNDFONT" >&2
  exit 2
fi
SCRIPTS=$1
OUT=$2
TMP=$3
SF2=$4
RATE=44100
MUSIC_LUFS=-18
EFFECT_LUFS=-16
CEILING_DB=-1
EFFECTS=(click card_flip find miss hint_use hint_full levelup defeat timeup)
TRACKS=(menu music1 music2 music3)

[ -f "$SF2" ] || { echo "make_sounds: the SoundFont $SF2 is missing" >&2; exit 1; }
rm -rf "$OUT" "$TMP"
mkdir -p "$OUT" "$TMP"
AUDIO=(python3 "$SCRIPTS/music/audio.py")
read -r -a KFILTER <<< "$("${AUDIO[@]}" kfilter "$RATE")"

python3 "$SCRIPTS/make_music.py" "$TMP" "$RATE"

# render MIDI WAV: float samples, reverb on, chorus off, one synthesis thread; only the
# SoundFont samples the song uses are loaded; no user or system configuration file is
# read (-f /dev/null), so a machine's own settings cannot change the result.
render() {
  fluidsynth -n -i -q -f /dev/null -R 1 -C 0 -g 0.5 -r "$RATE" -O float -T wav -o synth.lock-memory=0 \
    -o synth.cpu-cores=1 -o synth.polyphony=256 -o synth.dynamic-sample-loading=1 -F "$2" "$SF2" "$1" >"$2.log" 2>&1 ||
    { cat "$2.log" >&2; echo "make_sounds: fluidsynth could not render $1" >&2; return 1; }
}

# finish NAME CHANNELS MODE TARGET SERIAL QUALITY: RAW float -> normalised Ogg Vorbis;
# prints the measured loudness of the 16-bit result.
finish() {
  local name=$1 ch=$2 mode=$3 target=$4 serial=$5 quality=$6 gain
  sox -t f32 -r "$RATE" -c "$ch" "$TMP/$name.f32" -t f32 "$TMP/$name.kw.f32" "${KFILTER[@]}"
  gain=$("${AUDIO[@]}" gain "$TMP/$name.kw.f32" "$TMP/$name.f32" "$ch" "$RATE" "$mode" "$target" "$CEILING_DB")
  sox -R -t f32 -r "$RATE" -c "$ch" "$TMP/$name.f32" -b 16 "$TMP/$name.wav" vol "${gain}dB"
  sox -t wav "$TMP/$name.wav" -t f32 "$TMP/$name.out.f32"
  sox -t f32 -r "$RATE" -c "$ch" "$TMP/$name.out.f32" -t f32 "$TMP/$name.kw.f32" "${KFILTER[@]}"
  oggenc -Q -s "$serial" -q "$quality" -o "$OUT/$name.ogg" "$TMP/$name.wav"
  echo "$name.ogg: $mode $("${AUDIO[@]}" measure "$TMP/$name.kw.f32" "$TMP/$name.out.f32" "$ch" "$RATE" "$mode")," \
    "gain ${gain} dB, $(stat -c %s "$OUT/$name.ogg") bytes"
  rm -f "$TMP/$name".*f32 "$TMP/$name.wav" "$TMP/$name.render.wav"
}

effect() {
  local name=$1 serial=$2
  render "$TMP/fx_$name.mid" "$TMP/$name.render.wav"
  "${AUDIO[@]}" effect "$TMP/$name.render.wav" "$TMP/$name.f32"
  finish "$name" 1 momentary "$EFFECT_LUFS" "$serial" 4
}

track() {
  local name=$1 serial=$2 preroll loop start=$SECONDS
  read -r preroll loop < <(awk -F'\t' -v n="$name" '$1 == n { print $2, $3 }' "$TMP/tracks.tsv")
  [ -n "$loop" ] || { echo "make_sounds: make_music.py wrote no loop for $name" >&2; return 1; }
  render "$TMP/$name.mid" "$TMP/$name.render.wav"
  echo "$name: rendered in $((SECONDS - start)) s; $("${AUDIO[@]}" loop "$TMP/$name.render.wav" "$preroll" "$loop" "$TMP/$name.f32")"
  finish "$name" 2 integrated "$MUSIC_LUFS" "$serial" 3
}

# Two lanes on two cores; each lane logs to its own file, printed in order afterwards.
# Serial numbers: effects 100.., music 109.. (in the order of the lists above).
lane() {
  local lane=$1 i
  for i in "${!EFFECTS[@]}"; do
    if [ $((i % 2)) -eq "$lane" ]; then effect "${EFFECTS[$i]}" $((100 + i)); fi
  done
  for i in "${!TRACKS[@]}"; do
    if [ $((i % 2)) -eq "$lane" ]; then track "${TRACKS[$i]}" $((109 + i)); fi
  done
}
lane 0 >"$TMP/lane0.log" 2>&1 &
pid0=$!
lane 1 >"$TMP/lane1.log" 2>&1 &
pid1=$!
status=0
wait "$pid0" || status=1
wait "$pid1" || status=1
sed 's/^/  /' "$TMP/lane0.log" "$TMP/lane1.log"
if [ "$status" -ne 0 ]; then
  echo "make_sounds: rendering failed (see above)" >&2
  exit 1
fi
for name in "${EFFECTS[@]}" "${TRACKS[@]}"; do
  [ -s "$OUT/$name.ogg" ] || { echo "make_sounds: $name.ogg was not written" >&2; exit 1; }
done
rm -rf "$TMP"
