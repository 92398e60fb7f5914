#!/usr/bin/env python3
"""Composes the default game's music and sound effects as Standard MIDI Files.

    make_music.py OUT_DIR RATE

writes OUT_DIR/<track>.mid for the four music tracks (menu, music1 .. music3) and
OUT_DIR/fx_<name>.mid for the nine effects, plus OUT_DIR/tracks.tsv: one line per track
"name<TAB>pre-roll samples<TAB>loop samples<TAB>bars<TAB>description" at RATE Hz, telling
the renderer where the loop starts in the rendered audio and how long it is. The pieces
are described in music/pieces.py and composed by music/compose.py; the same scripts write
the same bytes. Only the Python standard library is used.
"""
import os
import sys

# No __pycache__ in the source tree: its files would count as changed content inputs.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "music"))

from pieces import EFFECTS, PIECES  # noqa: E402
from compose import compose  # noqa: E402


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make_music.py OUT_DIR RATE")
    out, rate = sys.argv[1], int(sys.argv[2])
    os.makedirs(out, exist_ok=True)
    rows = []
    for piece in PIECES:
        song, preroll_ticks, loop_ticks = compose(piece)
        ms_per_tick = piece.MS_PER_TICK
        pre_ms, loop_ms = preroll_ticks * ms_per_tick, loop_ticks * ms_per_tick
        if (pre_ms * rate) % 1000 or (loop_ms * rate) % 1000:
            sys.exit(f"make_music: {piece.name}: pre-roll or loop is not a whole number of samples at {rate} Hz")
        # Some silence after the last note so that the render covers the loop completely.
        song.write(os.path.join(out, piece.name + ".mid"), end_tick=preroll_ticks + loop_ticks + 1000)
        rows.append(f"{piece.name}\t{pre_ms * rate // 1000}\t{loop_ms * rate // 1000}\t{piece.bars}\t"
                    f"{len(song.notes())} notes")
    for name, song in sorted(EFFECTS.items()):
        song.write(os.path.join(out, "fx_" + name + ".mid"))
    with open(os.path.join(out, "tracks.tsv"), "w", encoding="utf-8") as f:
        f.write("\n".join(rows) + "\n")


if __name__ == "__main__":
    main()
