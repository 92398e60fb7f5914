"""A small Standard MIDI File writer (format 0, one track, all channels).

Times are in ticks of `division` per quarter note; the tempo is fixed for the whole song
(microseconds per quarter note). Notes are kept as (channel, start, length, pitch,
velocity) and turned into note-on/note-off events at write time, so that callers can add
them in any order. Only the Python standard library is used; equal songs give equal bytes.
"""
import struct

DRUMS = 9  # the General MIDI percussion channel (channel 10 counted from 1)

# Controller numbers used by the songs.
CC_VOLUME = 7
CC_PAN = 10
CC_EXPRESSION = 11
CC_REVERB = 91
CC_CHORUS = 93


def _varlen(value):
    """The MIDI variable-length quantity of a non-negative int (7 bits per byte)."""
    if value < 0:
        raise ValueError("negative delta time")
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


class Song:
    """One song: a fixed tempo and meter, channel set-up and notes."""

    def __init__(self, division, tempo_us, numerator=4, denominator=4):
        if not 0 < division < 0x8000:
            raise ValueError("division must be 1..32767 ticks per quarter note")
        self.division = division
        self.tempo_us = tempo_us
        self.numerator = numerator
        self.denominator = denominator
        self._setup = []  # (tick, status bytes)
        self._notes = []  # (channel, start, length, pitch, velocity)

    def program(self, channel, program, tick=0):
        self._setup.append((tick, bytes([0xC0 | channel, program & 0x7F])))

    def control(self, channel, controller, value, tick=0):
        self._setup.append((tick, bytes([0xB0 | channel, controller & 0x7F, max(0, min(127, value))])))

    def note(self, channel, start, length, pitch, velocity):
        if length <= 0 or not 0 <= pitch <= 127:
            return
        self._notes.append((channel, int(start), int(length), int(pitch), max(1, min(127, int(velocity)))))

    def notes(self):
        """The notes as (channel, start, length, pitch, velocity), in insertion order."""
        return list(self._notes)

    def end_tick(self):
        return max([s + n for _, s, n, _, _ in self._notes] + [t for t, _ in self._setup] + [0])

    def _resolved_notes(self):
        """Notes with overlaps of the same pitch on the same channel cut: a note ends where
        the next one of its pitch starts, so that no note-off ends a later note early."""
        by_key = {}
        for n in self._notes:
            by_key.setdefault((n[0], n[3]), []).append(n)
        out = []
        for key in sorted(by_key):
            seq = sorted(by_key[key], key=lambda n: (n[1], -n[2]))
            for i, (ch, start, length, pitch, vel) in enumerate(seq):
                end = start + length
                if i + 1 < len(seq) and seq[i + 1][1] < end:
                    end = seq[i + 1][1]
                if end > start:
                    out.append((ch, start, end - start, pitch, vel))
        return out

    def to_bytes(self, end_tick=None):
        """The song as a format-0 file. end_tick (default: the last event) places the
        end-of-track marker."""
        events = []  # (tick, order, serial, bytes): set-up first, then note-offs, then note-ons
        serial = 0
        for tick, data in self._setup:
            events.append((tick, 0, serial, data))
            serial += 1
        for ch, start, length, pitch, vel in self._resolved_notes():
            events.append((start + length, 1, serial, bytes([0x80 | ch, pitch, 0])))
            events.append((start, 2, serial, bytes([0x90 | ch, pitch, vel])))
            serial += 1
        events.sort()
        last = events[-1][0] if events else 0
        end = max(last, end_tick if end_tick is not None else last)

        body = bytearray()
        body += _varlen(0) + b"\xff\x51\x03" + self.tempo_us.to_bytes(3, "big")
        dd = {1: 0, 2: 1, 4: 2, 8: 3, 16: 4}[self.denominator]
        body += _varlen(0) + b"\xff\x58\x04" + bytes([self.numerator, dd, 24, 8])
        now = 0
        for tick, _order, _serial, data in events:
            body += _varlen(tick - now) + data
            now = tick
        body += _varlen(end - now) + b"\xff\x2f\x00"
        header = b"MThd" + struct.pack(">IHHH", 6, 0, 1, self.division)
        return header + b"MTrk" + struct.pack(">I", len(body)) + bytes(body)

    def write(self, path, end_tick=None):
        with open(path, "wb") as f:
            f.write(self.to_bytes(end_tick))
