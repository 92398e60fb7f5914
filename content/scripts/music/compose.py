"""Composes a looping piece from a short description: key, meter, tempo, sections with
their chord progressions, and the instruments of each layer.

Layers: a melody built from seeded motifs (phrases of four bars, an antecedent that ends
open and a consequent that ends on the tonic, sections with the same letter share their
theme), a counter-voice (the melody a diatonic third or sixth below, or held chord tones),
broken-chord accompaniment, a sustained pad with smooth voice leading, a bass line and an
optional percussion pattern. Every choice comes from random.Random(seed), so the same
description writes the same MIDI bytes.

The loop: the piece is written once in full after a pre-roll that repeats its last bars,
so that the rendered audio from the end of the pre-roll on is exactly what a player hears
when the piece wraps around (reverb tails and held notes of the ending ring into the
start). The renderer cuts one loop length from there.
"""
import random

from midi import CC_CHORUS, CC_EXPRESSION, CC_PAN, CC_REVERB, CC_VOLUME, DRUMS, Song

SCALES = {
    "major": [0, 2, 4, 5, 7, 9, 11],
    "minor": [0, 2, 3, 5, 7, 8, 10],
    "dorian": [0, 2, 3, 5, 7, 9, 10],
    "mixolydian": [0, 2, 4, 5, 7, 9, 10],
}
ROMAN = {"i": 1, "ii": 2, "iii": 3, "iv": 4, "v": 5, "vi": 6, "vii": 7}

# Bar rhythms in units (eighth notes); a negative length is a rest. The cadence bars hold
# the phrase's last note.
RHYTHMS = {
    8: ([2, 2, 2, 2], [3, 1, 2, 2], [2, 2, 4], [4, 2, 2], [1, 1, 2, 2, 2], [2, 1, 1, 2, 2],
        [3, 3, 2], [-2, 2, 2, 2], [2, 2, 1, 1, 2], [-1, 1, 2, 2, 2], [6, 2]),
    6: ([2, 2, 2], [3, 1, 2], [4, 2], [2, 1, 1, 2], [-2, 2, 2], [3, 3], [2, 1, 2, 1], [1, 1, 1, 3],
        [3, 2, 1]),
}
CADENCE = {8: ([2, 2, 4], [8], [4, 4], [2, 6], [3, 5]), 6: ([6], [4, 2], [2, 4], [3, 3])}


def parse_chord(symbol, key_root, scale):
    """'I', 'vi', 'V7', 'iio', 'IVmaj7', 'bVII' -> (root pitch class, [pitch classes])."""
    s = symbol
    flat = s.startswith("b")
    if flat:
        s = s[1:]
    ext = ""
    for suffix in ("maj7", "7", "o", "sus4", "add9"):
        if s.endswith(suffix):
            ext, s = suffix, s[: -len(suffix)]
            break
    degree = ROMAN.get(s.lower())
    if degree is None:
        raise ValueError(f"unknown chord symbol {symbol!r}")
    major = s.isupper()
    root = (key_root + scale[degree - 1] - (1 if flat else 0)) % 12
    if ext == "o":
        tones = [0, 3, 6]
    elif ext == "sus4":
        tones = [0, 5, 7]
    else:
        tones = [0, 4, 7] if major else [0, 3, 7]
    if ext == "7":
        tones.append(10)
    elif ext == "maj7":
        tones.append(11)
    elif ext == "add9":
        tones.append(14)
    return root, sorted({(root + t) % 12 for t in tones})


class Piece:
    """A piece to compose. units_per_bar: eighths per bar (8 for 4/4, 6 for 3/4 and 6/8).
    unit_ms: one eighth in milliseconds; chosen so that the loop is a whole number of
    milliseconds and of 64-sample synthesiser blocks (see loop_samples)."""

    def __init__(self, name, seed, key_root, mode, units_per_bar, unit_ms, meter, sections,
                 instruments, drums=None, bass_style="half", arp_style="up", melody_range=(67, 86)):
        self.name = name
        self.seed = seed
        self.key_root = key_root
        self.scale = SCALES[mode]
        self.units_per_bar = units_per_bar
        self.unit_ms = unit_ms
        self.meter = meter
        self.sections = sections
        self.instruments = instruments
        self.drums = drums or {}
        self.bass_style = bass_style
        self.arp_style = arp_style
        self.melody_range = melody_range
        self.bars = sum(len(s["chords"]) for s in sections)

    # Timing: 2 ms per tick, so ticks and milliseconds convert exactly.
    MS_PER_TICK = 2

    def unit_ticks(self):
        return self.unit_ms // self.MS_PER_TICK

    def bar_ticks(self):
        return self.unit_ticks() * self.units_per_bar

    def loop_ms(self):
        return self.bars * self.units_per_bar * self.unit_ms

    def loop_samples(self, rate):
        n = self.loop_ms() * rate
        if n % 1000:
            raise ValueError(f"{self.name}: the loop is not a whole number of samples")
        return n // 1000


def _chord_grid(piece):
    """Per bar: a list of (start unit, chord) pairs; 'I V' splits the bar in halves."""
    grid = []
    for section in piece.sections:
        for bar in section["chords"]:
            parts = bar.split()
            step = piece.units_per_bar // len(parts)
            grid.append([(i * step, parse_chord(p, piece.key_root, piece.scale)) for i, p in enumerate(parts)])
    return grid


def _chord_at(bar_chords, unit):
    current = bar_chords[0][1]
    for start, chord in bar_chords:
        if unit >= start:
            current = chord
    return current


class Melody:
    """Scale-step melody writer: positions are scale indices (7 per octave) from the key's
    root in octave 0; pitches come from them."""

    def __init__(self, piece, rng):
        self.p = piece
        self.rng = rng
        lo, hi = piece.melody_range
        self.lo = self.index_of(lo, up=True)
        self.hi = self.index_of(hi, up=False)

    def pitch(self, index):
        octave, step = divmod(index, 7)
        return self.p.key_root + 12 * octave + self.p.scale[step]

    def index_of(self, pitch, up):
        i = (pitch - self.p.key_root) // 12 * 7
        while self.pitch(i) < pitch:
            i += 1
        if not up and self.pitch(i) > pitch:
            i -= 1
        return i

    def nearest_chord_tone(self, index, chord, direction):
        """The scale index nearest to `index` whose pitch class is in the chord (a chord
        tone outside the scale is taken as its scale neighbour's alteration)."""
        best = None
        for d in (0, direction, -direction, 2 * direction, -2 * direction, 3 * direction, -3 * direction):
            i = index + d
            if self.lo <= i <= self.hi and self.pitch(i) % 12 in chord[1]:
                return i, 0
            # altered chord tone (e.g. the raised seventh of a major V in minor)
            if best is None and self.lo <= i <= self.hi:
                for alt in (1, -1):
                    if (self.pitch(i) + alt) % 12 in chord[1]:
                        best = (i, alt)
                        break
        return best if best else (max(self.lo, min(self.hi, index)), 0)

    def phrase(self, chords, start_index, rhythms, ending):
        """One phrase over len(chords) bars: rhythms per bar (unit lists), ending 'open'
        (on a tone of the dominant) or 'closed' (on the tonic). Returns the notes as
        (unit offset, units, pitch, accent) and the last scale index."""
        notes = []
        index = start_index
        nbars = len(chords)
        total = nbars * self.p.units_per_bar
        for b, rhythm in enumerate(rhythms):
            unit = 0
            for k, length in enumerate(rhythm):
                if length < 0:
                    unit += -length
                    continue
                at = b * self.p.units_per_bar + unit
                chord = _chord_at(chords[b], unit)
                last = ending in ("open", "closed") and b == nbars - 1 and k == len(rhythm) - 1
                # arch: up in the first half of the phrase, down in the second
                direction = 1 if at < total * 0.45 else -1
                if self.rng.random() < 0.3:
                    direction = -direction
                if index >= self.hi - 1:
                    direction = -1
                if index <= self.lo + 1:
                    direction = 1
                strong = unit % (self.p.units_per_bar // 2) == 0 or length >= 3
                alt = 0
                if last:
                    target = (0,) if ending == "closed" else (4, 1, 6)
                    choices = [i for i in range(index - 5, index + 6)
                               if self.lo <= i <= self.hi and i % 7 in target]
                    index = min(choices, key=lambda i: (abs(i - index), i)) if choices else index
                    if ending != "closed" and (self.pitch(index) % 12) not in chord[1]:
                        index, alt = self.nearest_chord_tone(index, chord, direction)
                elif strong:
                    step = self.rng.choice((0, 1, 1, 2, 2, 3)) * direction
                    index, alt = self.nearest_chord_tone(index + step, chord, direction)
                else:
                    index += self.rng.choice((1, 1, 1, 2, -1, 0)) * direction
                    index = max(self.lo, min(self.hi, index))
                    if (self.pitch(index) + 1) % 12 in chord[1] and self.pitch(index) % 12 not in chord[1] \
                            and (self.pitch(index) + 1) % 12 not in [(self.p.key_root + s) % 12 for s in self.p.scale]:
                        alt = 1
                accent = 1.0 if unit == 0 else (0.9 if strong else 0.8)
                notes.append((at, length, self.pitch(index) + alt, accent))
                unit += length
        return notes, index


def _theme(piece, rng, chords, letter):
    """An eight-bar period (antecedent + consequent) over the given bars of chords; longer
    sections repeat it, shorter ones use its start."""
    w = Melody(piece, rng)
    upb = piece.units_per_bar
    motif_a = rng.choice(RHYTHMS[upb])
    motif_b = rng.choice(RHYTHMS[upb])
    cad_open = rng.choice(CADENCE[upb])
    cad_closed = rng.choice(CADENCE[upb])
    start = w.index_of(piece.key_root + 12 * ((piece.melody_range[0] + 6 - piece.key_root) // 12) + 12, up=True)
    start = max(w.lo + 2, min(w.hi - 4, start + rng.choice((0, 2, 4))))
    first = chords[:4]
    second = chords[4:8] if len(chords) >= 8 else chords[:4]
    ante, end_index = w.phrase(first, start, [motif_a, motif_b, motif_a, cad_open][: len(first)], "open")
    # consequent: the antecedent's first two bars again (re-fitted to its own chords), then
    # a new ending that closes on the tonic
    cons_head, idx = w.phrase(second[:2], start, [motif_a, motif_b], "keep")
    head = []
    for (at, length, pitch, accent), (_, _, old, _) in zip(cons_head, ante):
        chord = _chord_at(second[at // upb], at % upb)
        head.append((at + 4 * upb, length, old if old % 12 in chord[1] or length < 3 else pitch, accent))
    tail, _ = w.phrase(second[2:4], idx, [rng.choice(RHYTHMS[upb]), cad_closed][: len(second[2:4])], "closed")
    notes = ante + head + [(at + 6 * upb, n, p, a) for at, n, p, a in tail]
    return notes


def compose(piece, preroll_bars=4):
    """Writes the piece as a Song: preroll_bars of its ending, then the whole piece.
    Returns (song, preroll_ticks, loop_ticks)."""
    rng = random.Random(piece.seed)
    upb = piece.units_per_bar
    ut = piece.unit_ticks()
    bar = piece.bar_ticks()
    song = Song(division=2 * ut, tempo_us=2 * piece.unit_ms * 1000,
                numerator=piece.meter[0], denominator=piece.meter[1])
    grid = _chord_grid(piece)
    events = []  # (channel, unit start, units, pitch, velocity) in loop time

    # Channel set-up: program, volume, pan, reverb; no chorus (its modulation would make
    # the loop seam differ from the start).
    for role, (channel, program, volume, pan, reverb) in sorted(piece.instruments.items(), key=lambda kv: kv[1][0]):
        if channel != DRUMS:
            song.program(channel, program)
        song.control(channel, CC_VOLUME, volume)
        song.control(channel, CC_EXPRESSION, 127)
        song.control(channel, CC_PAN, pan)
        song.control(channel, CC_REVERB, reverb)
        song.control(channel, CC_CHORUS, 0)

    themes = {}
    bar0 = 0
    pad_voicing = [55, 60, 64]
    for section in piece.sections:
        chords = grid[bar0: bar0 + len(section["chords"])]
        layers = section["layers"]
        letter = section.get("theme")
        # melody (and the counter-voice drawn from it)
        if letter:
            if letter not in themes:
                themes[letter] = _theme(piece, random.Random(f"{piece.seed}/{letter}"), chords, letter)
            theme = themes[letter]
            period = 8 * upb
            nunits = len(chords) * upb
            melody = []
            for rep in range(0, nunits, period):
                for at, length, pitch, accent in theme:
                    if rep + at < nunits:
                        melody.append((rep + at, min(length, nunits - rep - at), pitch, accent))
            role = section.get("lead", "melody")
            if role in piece.instruments:
                ch = piece.instruments[role][0]
                shift = section.get("lead_octave", 0) * 12
                for at, length, pitch, accent in melody:
                    vel = 88 * accent + rng.randint(-4, 4)
                    events.append((ch, bar0 * upb + at, length, pitch + shift, vel))
            if "counter" in layers and "counter" in piece.instruments:
                ch = piece.instruments["counter"][0]
                style = layers["counter"]
                w = Melody(piece, rng)
                for at, length, pitch, accent in melody:
                    chord = _chord_at(chords[at // upb], at % upb)
                    if style == "sixth":
                        target = pitch - 9
                    else:
                        target = pitch - 4
                    # nearest chord tone (strong) or scale tone (weak) at or below the target
                    best = target
                    for d in range(0, 5):
                        for cand in (target - d, target + d):
                            pc = cand % 12
                            if (length >= 2 and pc in chord[1]) or (length < 2 and (pc - piece.key_root) % 12 in piece.scale):
                                best = cand
                                break
                        else:
                            continue
                        break
                    if length >= 2 or style == "sixth":
                        events.append((ch, bar0 * upb + at, length, best, 62 * accent + rng.randint(-3, 3)))
        # accompaniment per bar
        for b, bar_chords in enumerate(chords):
            base = (bar0 + b) * upb
            for idx, (start, (root, pcs)) in enumerate(bar_chords):
                end = bar_chords[idx + 1][0] if idx + 1 < len(bar_chords) else upb
                span = end - start
                if "pad" in layers:
                    ch = piece.instruments["pad"][0]
                    pad_voicing = _voice(pcs, pad_voicing, 52, 72)
                    for p in pad_voicing:
                        events.append((ch, base + start, span, p, layers["pad"] + rng.randint(-2, 2)))
                if "arp" in layers:
                    ch = piece.instruments["arp"][0]
                    tones = _arp_tones(root, pcs, 48 if piece.arp_style != "strum" else 52)
                    _arp(events, ch, base + start, span, tones, piece.arp_style, layers["arp"], rng, upb)
                if "bass" in layers:
                    ch = piece.instruments["bass"][0]
                    _bass(events, ch, base + start, span, root, pcs, piece.bass_style, layers["bass"], rng, upb)
            if "drums" in layers and piece.drums:
                for note, (positions, vel) in sorted(piece.drums.items()):
                    for pos in positions:
                        events.append((DRUMS, base + pos, 1, note, layers["drums"] * vel / 100 + rng.randint(-5, 5)))
        bar0 += len(chords)

    loop_units = piece.bars * upb
    pre_units = preroll_bars * upb
    for ch, at, length, pitch, vel in events:
        length = min(length, loop_units - at)  # nothing rings past the loop's end as a note
        t = pre_units + at
        song.note(ch, t * ut, length * ut, pitch, vel)
        if at >= loop_units - pre_units:
            song.note(ch, (at - (loop_units - pre_units)) * ut, length * ut, pitch, vel)
    return song, pre_units * ut, loop_units * ut


def _voice(pcs, previous, lo, hi):
    """The chord's tones (three or four) in lo..hi closest to the previous voicing."""
    centre = sum(previous) / len(previous)
    best = None
    for base in range(lo, hi - 6):
        voicing = []
        for pc in pcs[:4]:
            p = base + (pc - base) % 12
            voicing.append(p)
        voicing.sort()
        if voicing[-1] > hi:
            continue
        cost = abs(sum(voicing) / len(voicing) - centre) + 0.1 * (voicing[-1] - voicing[0])
        if best is None or cost < best[0]:
            best = (cost, voicing)
    return best[1] if best else previous


def _arp_tones(root, pcs, lo):
    r = lo + (root - lo) % 12
    tones = sorted({r + (pc - root) % 12 for pc in pcs})
    return tones + [tones[0] + 12, tones[1] + 12]


def _arp(events, ch, start, span, tones, style, vel, rng, upb):
    if style == "strum":
        # a strummed chord on each beat, the down-beat stronger
        for u in range(0, span, 2):
            accent = 1.0 if u % upb == 0 else 0.8
            for k, p in enumerate(tones[:4]):
                events.append((ch, start + u, 2, p, vel * accent - 3 * k + rng.randint(-3, 3)))
        return
    order = {"up": [0, 1, 2, 3, 4, 3, 2, 1], "wave": [0, 2, 1, 3, 2, 4, 3, 1],
             "waltz": [0, 2, 3, 4, 3, 2], "flow": [0, 1, 2, 3, 2, 1]}[style]
    for u in range(span):
        p = tones[order[u % len(order)] % len(tones)]
        accent = 1.0 if u % upb == 0 else 0.85
        events.append((ch, start + u, 2 if style != "waltz" else 1, p, vel * accent + rng.randint(-3, 3)))


def _bass(events, ch, start, span, root, pcs, style, vel, rng, upb):
    r = 36 + (root - 36) % 12
    fifth = r + 7 if r + 7 <= 50 else r - 5
    if style == "half":
        half = max(1, span // 2)
        events.append((ch, start, half, r, vel))
        if span > half:
            events.append((ch, start + half, span - half, fifth, vel * 0.85))
    elif style == "bar":
        events.append((ch, start, span, r, vel))
    elif style == "six":
        events.append((ch, start, min(span, 3), r, vel))
        if span > 3:
            events.append((ch, start + 3, span - 3, fifth, vel * 0.8))
    elif style == "walk":
        pattern = [(0, 2, r, 1.0), (3, 1, r, 0.7), (4, 2, fifth, 0.9), (6, 2, r + 12 if r + 12 <= 52 else r, 0.75)]
        for u, n, p, a in pattern:
            if u < span:
                events.append((ch, start + u, min(n, span - u), p, vel * a + rng.randint(-3, 3)))
