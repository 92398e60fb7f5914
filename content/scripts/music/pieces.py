"""The game's four music tracks and nine sound effects, described for compose.py and the
SoundFont renderer.

Tracks (the game plays track 0 on the menus, the map and the win screen, and tracks 1..3
by location):
  menu    "Lantern Trail": warm F major, 4/4, 75 bpm; flute, clarinet, harp, strings.
  music1  woods: D dorian, 3/4, 94 bpm; oboe, flute, pizzicato strings, celesta.
  music2  shore: G major, 6/8, rolling piano, clarinet, warm pad.
  music3  village: D major, 4/4, 120 bpm; fiddle, recorder, guitar, accordion, percussion.
Each loop is a whole number of 640 ms (28224 samples at 44100 Hz): the synthesiser works in
64-sample blocks and times events in whole milliseconds, so the pre-roll and the loop body
are rendered sample-exactly alike.

Effects are short phrases of the same SoundFont: General MIDI programs (0-based) and
percussion keys (channel 10).
"""
from compose import Piece
from midi import DRUMS, Song


def sec(bars, theme=None, lead="melody", lead_octave=0, **layers):
    """A section: bars separated by '|' (two chords in a bar split it in halves), the
    letter of its theme (sections with one letter share their melody), the role that
    plays the melody, and the layers that play with their velocities (counter: 'third'
    or 'sixth')."""
    section = {"chords": [b.strip() for b in bars.split("|")], "layers": layers, "lead": lead,
               "lead_octave": lead_octave}
    if theme:
        section["theme"] = theme
    return section


# role: (channel, program, volume, pan, reverb send)
MENU = Piece(
    "menu", seed=1801, key_root=5, mode="major", units_per_bar=8, unit_ms=400, meter=(4, 4),
    melody_range=(65, 86), bass_style="half", arp_style="up",
    instruments={
        "melody": (0, 73, 100, 70, 70),    # flute
        "counter": (1, 71, 80, 50, 60),    # clarinet
        "lead2": (2, 68, 96, 72, 70),      # oboe
        "arp": (3, 46, 92, 40, 60),        # harp
        "pad": (4, 49, 72, 64, 90),        # slow strings
        "bass": (5, 32, 96, 64, 30),       # acoustic bass
        "drums": (DRUMS, 0, 60, 64, 40),
    },
    drums={82: ([0, 1, 2, 3, 4, 5, 6, 7], 45), 35: ([0], 60), 37: ([4], 35)},
    sections=[
        sec("I | IV | vi | V", arp=60, pad=46),
        sec("I | V | vi | IV | I | V | IV V | I", "A", arp=58, pad=44, bass=70),
        sec("I | V | vi | IV | I | V | IV V | I", "A", arp=58, pad=46, bass=74, counter="third", drums=80),
        sec("vi | IV | I | V | vi | IV | ii | V", "B", lead="lead2", arp=60, pad=50, bass=74, drums=90),
        sec("I | V | vi | IV | I | V | IV V | I", "A", arp=62, pad=52, bass=78, counter="sixth", drums=100),
        sec("IV | I | ii | vi | IV | I | ii | V", "C", lead="counter", lead_octave=-1, pad=54, bass=66),
        sec("I | IV | ii | V7", arp=56, pad=44),
    ])

WOODS = Piece(
    "music1", seed=2718, key_root=2, mode="dorian", units_per_bar=6, unit_ms=320, meter=(3, 4),
    melody_range=(62, 84), bass_style="bar", arp_style="waltz",
    instruments={
        "melody": (0, 68, 96, 60, 70),     # oboe
        "counter": (1, 73, 80, 76, 70),    # flute
        "lead2": (2, 8, 100, 70, 80),      # celesta
        "arp": (3, 45, 100, 50, 50),       # pizzicato strings
        "pad": (4, 48, 66, 64, 90),        # strings
        "bass": (5, 43, 82, 64, 40),       # contrabass
        "drums": (DRUMS, 0, 50, 80, 80),
    },
    drums={81: ([0], 45)},
    sections=[
        sec("i | IV | III | VII | i | IV | v | v", arp=56, pad=44),
        sec("i | VII | III | IV | i | VII | IV v | i", "A", arp=56, pad=44, bass=56),
        sec("i | VII | III | IV | i | VII | IV v | i", "A", arp=58, pad=48, bass=60, counter="sixth", drums=70),
        sec("III | VII | IV | i | III | VII | IV | V", "B", lead="counter", arp=58, pad=50, bass=60),
        sec("i | VII | III | IV | i | VII | IV v | i", "A", arp=60, pad=52, bass=62, counter="third", drums=80),
        sec("IV | iv | i | VII | III | iv | V | V", "C", lead="lead2", pad=50, bass=56, drums=60),
        sec("i | VII | III | IV | i | VII | IV v | i", "A", arp=60, pad=52, bass=62, counter="sixth"),
        sec("III | VII | IV | i | III | VII | IV | V", "B", lead="lead2", arp=54, pad=48, bass=58),
        sec("i | IV | III | VII | IV | iv | V | V", arp=54, pad=44, bass=52),
    ])

SHORE = Piece(
    "music2", seed=3141, key_root=7, mode="major", units_per_bar=6, unit_ms=250, meter=(6, 8),
    melody_range=(64, 86), bass_style="six", arp_style="flow",
    instruments={
        "melody": (0, 71, 98, 56, 70),     # clarinet
        "counter": (1, 69, 78, 80, 70),    # english horn
        "lead2": (2, 73, 96, 72, 80),      # flute
        "arp": (3, 0, 92, 60, 60),         # piano
        "pad": (4, 89, 70, 64, 90),        # warm pad
        "bass": (5, 32, 92, 64, 30),       # acoustic bass
    },
    sections=[
        sec("I | I | IV | IV | vi | vi | V | V", arp=56, pad=40),
        sec("I | iii | IV | I | vi | ii | V | I", "A", arp=56, pad=40, bass=66),
        sec("I | iii | IV | I | vi | ii | V | I", "A", arp=58, pad=44, bass=70, counter="third"),
        sec("IV | V | iii | vi | ii | V | I | V", "B", lead="lead2", arp=58, pad=46, bass=70),
        sec("IV | V | iii | vi | ii | V | I | V", "B", lead="lead2", arp=60, pad=48, bass=72, counter="sixth"),
        sec("I | iii | IV | I | vi | ii | V | I", "A", arp=60, pad=48, bass=72, counter="sixth"),
        sec("vi | vi | IV | IV | I | I | V | V", arp=52, pad=44, bass=60),
        sec("vi | IV | I | V | vi | IV | ii | V", "C", lead="counter", arp=54, pad=46, bass=64),
        sec("vi | IV | I | V | vi | IV | ii | V", "C", lead="melody", arp=58, pad=48, bass=68, counter="third"),
        sec("I | iii | IV | I | vi | ii | V | I", "A", arp=60, pad=50, bass=72, counter="third"),
        sec("IV | V | iii | vi | ii | V | I | I", "B", lead="lead2", arp=56, pad=46, bass=66),
        sec("I | I | IV | IV | ii | ii | V | V7", arp=52, pad=40, bass=56),
    ])

VILLAGE = Piece(
    "music3", seed=1618, key_root=2, mode="major", units_per_bar=8, unit_ms=250, meter=(4, 4),
    melody_range=(62, 86), bass_style="walk", arp_style="strum",
    instruments={
        "melody": (0, 110, 92, 56, 50),    # fiddle
        "counter": (1, 74, 80, 80, 50),    # recorder
        "lead2": (2, 21, 84, 70, 50),      # accordion
        "arp": (3, 25, 76, 44, 40),        # steel-string guitar
        "pad": (4, 48, 56, 64, 70),        # strings
        "bass": (5, 32, 100, 64, 20),      # acoustic bass
        "drums": (DRUMS, 0, 80, 64, 30),
    },
    drums={36: ([0, 4], 80), 54: ([1, 3, 5, 7], 42), 39: ([2, 6], 50)},
    sections=[
        sec("I | IV | I | V | I | IV | V | V", arp=62, bass=70, drums=80),
        sec("I | IV | V | I | vi | IV | V | I", "A", arp=62, bass=74, drums=90),
        sec("I | IV | V | I | vi | IV | V | I", "A", arp=64, bass=76, drums=100, counter="third"),
        sec("IV | I | V | vi | IV | I | ii | V", "B", lead="lead2", arp=62, pad=40, bass=74, drums=90),
        sec("I | IV | V | I | vi | IV | V | I", "A", arp=66, bass=78, drums=100, counter="sixth"),
        sec("vi | iii | IV | I | ii | vi | IV | V", "C", lead="counter", arp=56, pad=44, bass=66),
        sec("IV | I | V | vi | IV | I | ii | V", "B", lead="lead2", arp=62, pad=40, bass=74, drums=90, counter="third"),
        sec("I | IV | V | I | vi | IV | V | I", "A", arp=66, bass=78, drums=100, counter="third"),
        sec("IV | I | IV | V | IV | I | ii | V7", arp=60, bass=70, drums=80),
    ])

PIECES = [MENU, WOODS, SHORE, VILLAGE]


# ---------------------------------------------------------------------------- effects
# Effects: 480 ticks per quarter at 120 bpm, so one tick is 1/960 s.
def _fx(parts):
    """parts: (channel, program, [(ms, ms length, pitch, velocity), ...]); program None for
    percussion. Returns the Song."""
    song = Song(division=480, tempo_us=500000)
    for channel, program, notes in parts:
        if program is not None:
            song.program(channel, program)
        song.control(channel, 7, 110)
        song.control(channel, 91, 30)
        song.control(channel, 93, 0)
        for ms, length, pitch, vel in notes:
            song.note(channel, ms * 960 // 1000, max(1, length * 960 // 1000), pitch, vel)
    return song


EFFECTS = {
    # a dry wooden tick
    "click": _fx([(DRUMS, None, [(0, 60, 76, 100)])]),
    # a quick rattle and a light tap: a card turned over
    "card_flip": _fx([(DRUMS, None, [(0, 80, 69, 110), (45, 40, 75, 45)])]),
    # glockenspiel arpeggio up to a celesta octave: found!
    "find": _fx([(0, 9, [(0, 160, 84, 96), (60, 160, 88, 100), (120, 300, 91, 104)]),
                 (1, 8, [(120, 400, 96, 90)])]),
    # a low plucked fall and a hollow knock
    "miss": _fx([(0, 45, [(0, 150, 45, 110), (90, 260, 44, 100)]), (DRUMS, None, [(0, 80, 77, 80)])]),
    # a harp glissando upward with a triangle: magic spent
    "hint_use": _fx([(0, 46, [(i * 45, 500 - i * 30, p, 70 + 4 * i)
                               for i, p in enumerate((60, 62, 64, 67, 69, 72, 74, 76, 79))]),
                     (DRUMS, None, [(300, 400, 81, 70)])]),
    # a music-box chord rising: the hint is ready again
    "hint_full": _fx([(0, 10, [(0, 500, 79, 90), (70, 500, 84, 92), (140, 600, 88, 96), (210, 700, 91, 100)]),
                      (1, 11, [(0, 800, 72, 60), (0, 800, 76, 60)])]),
    # a brass fanfare over a held major chord
    "levelup": _fx([(0, 56, [(0, 110, 67, 100), (120, 110, 72, 105), (240, 110, 76, 110), (360, 700, 79, 118)]),
                    (1, 60, [(360, 700, 60, 90), (360, 700, 64, 90), (360, 700, 67, 90)]),
                    (2, 48, [(360, 800, 48, 90), (360, 800, 55, 80)]),
                    (DRUMS, None, [(360, 600, 49, 70)])]),
    # a muted trumpet sliding down: the level is lost
    "defeat": _fx([(0, 59, [(0, 280, 67, 100), (300, 280, 66, 98), (600, 280, 65, 96), (900, 800, 64, 100)]),
                   (1, 58, [(900, 800, 40, 80)])]),
    # the clock runs out: tick-tock, then a bell
    "timeup": _fx([(DRUMS, None, [(0, 60, 76, 100), (180, 60, 77, 95), (360, 60, 76, 100), (540, 60, 77, 95)]),
                   (0, 14, [(720, 900, 79, 110), (720, 900, 72, 90)])]),
}
