#!/usr/bin/env python3
"""Writes the four music tracks of the default game as 16-bit stereo WAV (22050 Hz).

    make_music.py OUT_DIR   -> OUT_DIR/menu.raw.wav, music1.raw.wav ... music3.raw.wav

Each track is an original loop: a chord progression played as a soft pad, a bass line and
a melody drawn from the chord tones by a seeded generator, so every run writes the same
bytes. Loops end where they begin (the pad fades are symmetric) so looping is seamless
enough for background music. Only the Python standard library is used.
"""
import array
import math
import random
import struct
import sys
import wave

RATE = 22050

NOTE = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}


def freq(name, octave):
    semis = NOTE[name[0]] + (1 if name.endswith("#") else 0) - (1 if name.endswith("b") else 0)
    return 440.0 * 2 ** ((semis - 9) / 12 + (octave - 4))


def add_tone(buf, start, length, f, amp, pan, kind, attack=0.02, release=0.2):
    """Adds one note to the interleaved stereo float buffer."""
    n = int(length * RATE)
    a = max(1, int(attack * RATE))
    r = max(1, int(release * RATE))
    left = amp * (1 - pan) * 0.5
    right = amp * (1 + pan) * 0.5
    w = 2 * math.pi * f / RATE
    base = int(start * RATE)
    total = len(buf) // 2
    for i in range(n):
        j = base + i
        if j >= total:
            j -= total  # wrap: the loop's tail rings into its start
        env = min(1.0, i / a, (n - i) / r)
        if kind == "pad":
            s = math.sin(w * i) + 0.3 * math.sin(2 * w * i + 0.5) + 0.15 * math.sin(3 * w * i)
        elif kind == "pluck":
            s = (math.sin(w * i) + 0.4 * math.sin(2 * w * i)) * math.exp(-3.0 * i / n)
        else:  # bass
            s = math.sin(w * i) + 0.2 * math.sin(2 * w * i)
        v = s * env
        buf[2 * j] += v * left
        buf[2 * j + 1] += v * right


def track(name, seed, bpm, chords, scale_oct, melody_density):
    rng = random.Random(seed)
    beat = 60.0 / bpm
    bar = 4 * beat
    length = bar * len(chords)
    buf = array.array("d", bytes(8 * 2 * int(length * RATE)))
    for k, chord in enumerate(chords):
        t0 = k * bar
        root = chord[0]
        # pad: the three chord tones, whole bar
        for idx, (nm, octv) in enumerate(chord):
            add_tone(buf, t0, bar + 0.3, freq(nm, octv), 0.10, (-0.4, 0.0, 0.4)[idx % 3], "pad", 0.4, 0.5)
        # bass on beats 1 and 3
        for b in (0, 2):
            add_tone(buf, t0 + b * beat, beat * 1.8, freq(root[0], 2), 0.22, 0.0, "bass", 0.01, 0.2)
        # melody: eighth notes from the chord tones and neighbours
        for e in range(8):
            if rng.random() < melody_density:
                nm, _ = rng.choice(chord)
                octv = scale_oct + (1 if rng.random() < 0.3 else 0)
                add_tone(buf, t0 + e * beat / 2, beat * rng.choice((0.5, 1.0, 1.5)), freq(nm, octv), 0.16,
                         rng.uniform(-0.5, 0.5), "pluck", 0.005, 0.1)
    return buf


def write(path, buf):
    peak = max(1e-9, max(abs(v) for v in buf))
    scale = 30000.0 / peak
    pcm = array.array("h", (int(max(-32767, min(32767, v * scale))) for v in buf))
    if sys.byteorder != "little":
        pcm.byteswap()
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(pcm.tobytes())


def main():
    out = sys.argv[1]
    C = lambda *ns: [(n[:-1], int(n[-1])) for n in ns]  # noqa: E731
    # menu: calm, major
    write(out + "/menu.raw.wav", track("menu", 1, 84, [C("C4", "E4", "G4"), C("A3", "C4", "E4"), C("F3", "A3", "C4"),
                                                      C("G3", "B3", "D4")] * 2, 5, 0.45))
    # location tracks: woods (gentle), shore (flowing), village (lively)
    write(out + "/music1.raw.wav", track("music1", 2, 76, [C("D4", "F4", "A4"), C("Bb3", "D4", "F4"),
                                                          C("F3", "A3", "C4"), C("C4", "E4", "G4")] * 2, 5, 0.5))
    write(out + "/music2.raw.wav", track("music2", 3, 92, [C("G3", "B3", "D4"), C("E3", "G3", "B3"),
                                                          C("C4", "E4", "G4"), C("D4", "F#4", "A4")] * 2, 5, 0.55))
    write(out + "/music3.raw.wav", track("music3", 4, 104, [C("A3", "C4", "E4"), C("F3", "A3", "C4"),
                                                           C("C4", "E4", "G4"), C("G3", "B3", "D4")] * 2, 5, 0.6))


if __name__ == "__main__":
    main()
