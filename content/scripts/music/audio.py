#!/usr/bin/env python3
"""Audio steps of the sound build between the synthesiser and the encoder.

    audio.py loop RENDER.wav PREROLL LENGTH OUT.f32
        Cuts LENGTH frames of a rendered song from frame PREROLL on (the start of the
        piece, with the ending's reverb already ringing) and cross-fades its last 46 ms
        into the frames just before PREROLL, so that the wrap from the last frame to the
        first continues the waveform. Writes raw float32 (interleaved, native order)
        scaled to a peak of 0.5 and prints the cut.
    audio.py effect RENDER.wav OUT.f32
        Mixes a rendered effect down to mono, ends it where its ring-out falls 45 dB below
        its peak (at most 2 s) with a 150 ms fade, writes raw float32 scaled to a peak of 0.5.
    audio.py gain KWEIGHTED.f32 RAW.f32 CHANNELS RATE MODE TARGET CEILING
        Prints the gain in dB that brings RAW to TARGET LUFS (MODE "integrated" for
        music, "momentary" for effects: the loudest 400 ms window) without its peak
        passing CEILING dBFS. KWEIGHTED is RAW through the K-weighting filters (sox).
    audio.py measure KWEIGHTED.f32 RAW.f32 CHANNELS RATE MODE
        Prints "<loudness> LUFS, peak <peak> dBFS".
    audio.py kfilter RATE
        Prints the sox effect arguments of the K-weighting filters at RATE Hz.

Loudness follows ITU-R BS.1770: K-weighting, mean square per channel summed with weight
1, 400 ms blocks every 100 ms, integrated loudness gated at -70 LUFS and 10 LU below the
ungated mean. sox does the filtering (its C loop is fast); Python only sums squares in
100 ms slices, with C-level helpers (map, operator.mul, math.fsum).
"""
import array
import itertools
import math
import operator
import struct
import sys

XFADE_FRAMES = 2048  # 46 ms at 44100 Hz
EFFECT_MAX_SECONDS = 2.0
EFFECT_FADE_SECONDS = 0.15


def read_float_wav(path):
    """(channels, rate, array('f') of interleaved samples) of a float32 WAV file."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        sys.exit(f"audio: {path} is not a WAV file")
    pos, channels, rate, fmt = 12, 0, 0, None
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if tag == b"fmt ":
            fmt, channels, rate = struct.unpack("<HHI", body[:8])
            bits = struct.unpack("<H", body[14:16])[0]
            if fmt == 0xFFFE:  # extensible: the sub-format's first two bytes are the tag
                fmt = struct.unpack("<H", body[24:26])[0]
            if fmt != 3 or bits != 32:
                sys.exit(f"audio: {path} is not 32-bit float")
        elif tag == b"data":
            if fmt is None:
                sys.exit(f"audio: {path} has its data before its format")
            samples = array.array("f")
            samples.frombytes(body[: len(body) // 4 * 4])
            if sys.byteorder != "little":
                samples.byteswap()
            return channels, rate, samples
        pos += 8 + size + (size & 1)
    sys.exit(f"audio: {path} has no data")


def read_raw(path):
    samples = array.array("f")
    with open(path, "rb") as f:
        samples.frombytes(f.read())
    return samples


def write_raw(path, samples):
    with open(path, "wb") as f:
        samples.tofile(f)


def peak(samples):
    return max(max(samples, default=0.0), -min(samples, default=0.0))


def scaled(samples, factor):
    return array.array("f", map(operator.mul, samples, itertools.repeat(factor, len(samples))))


def cmd_loop(render, preroll, length, out):
    channels, rate, s = read_float_wav(render)
    frames = len(s) // channels
    if preroll < XFADE_FRAMES or preroll + length > frames:
        sys.exit(f"audio: {render} has {frames} frames, too few for a loop of {length} from {preroll}")
    body = s[preroll * channels:(preroll + length) * channels]
    # How well the render repeats: the loop's last frame against the frame before its
    # start (they would be equal if nothing but the notes carried state over the wrap).
    seam = max(abs(body[-channels + c] - s[(preroll - 1) * channels + c]) for c in range(channels))
    # The wrap plays body[-1] then body[0]; in the render body[0] follows s[preroll - 1].
    # Fade the loop's end into the frames before the start so that the wrap continues.
    n = XFADE_FRAMES
    tail0 = (length - n) * channels
    lead0 = (preroll - n) * channels
    for i in range(n):
        w = (i + 1) / n
        for c in range(channels):
            k = i * channels + c
            body[tail0 + k] = body[tail0 + k] * (1 - w) + s[lead0 + k] * w
    p = peak(body)
    if p <= 0:
        sys.exit(f"audio: {render} is silent")
    write_raw(out, scaled(body, 0.5 / p))
    print(f"{length} frames ({length / rate:.2f} s) from frame {preroll}, seam difference before the "
          f"cross-fade {seam / p:.1e} of the peak")


def cmd_effect(render, out):
    channels, rate, s = read_float_wav(render)
    mono = array.array("f", (sum(s[i:i + channels]) / channels for i in range(0, len(s), channels)))
    p = peak(mono)
    if p <= 0:
        sys.exit(f"audio: {render} is silent")
    # Ring-outs (bells, harp, reverb) stop at -45 dB below the peak or after
    # EFFECT_MAX_SECONDS, whichever is first, with a fade so that nothing is cut off.
    threshold = p * 10 ** (-45 / 20)
    end = min(len(mono), int(EFFECT_MAX_SECONDS * rate))
    while end > 0 and abs(mono[end - 1]) < threshold:
        end -= 1
    fade = min(end, int(EFFECT_FADE_SECONDS * rate))
    mono = mono[:end]
    for i in range(fade):
        mono[end - fade + i] *= (fade - i) / fade
    write_raw(out, scaled(mono, 0.5 / p))


def block_powers(kweighted, channels, rate):
    """Per 100 ms slice: the mean square summed over channels (weights 1)."""
    step = rate // 10
    frames = len(kweighted) // channels
    powers = []
    for start in range(0, frames - step + 1, step):
        total = 0.0
        for c in range(channels):
            part = kweighted[start * channels + c:(start + step) * channels:channels]
            total += math.fsum(map(operator.mul, part, part)) / step
        powers.append(total)
    return powers


def lufs(power):
    """Loudness of a K-weighted mean square taken KFILTER_HEADROOM down."""
    if power <= 0:
        return -math.inf
    return -0.691 + 10 * math.log10(power) - 20 * math.log10(KFILTER_HEADROOM)


def loudness(kweighted, channels, rate, mode):
    powers = block_powers(kweighted, channels, rate)
    if len(powers) < 4:  # shorter than one 400 ms block: the whole sound is the window
        total = 0.0
        frames = len(kweighted) // channels
        for c in range(channels):
            part = kweighted[c::channels]
            total += math.fsum(map(operator.mul, part, part)) / max(1, frames)
        return lufs(total)
    blocks = [sum(powers[i:i + 4]) / 4 for i in range(len(powers) - 3)]
    if mode == "momentary":
        return lufs(max(blocks))
    gated = [b for b in blocks if lufs(b) > -70]
    if not gated:
        return -math.inf
    relative = lufs(sum(gated) / len(gated)) - 10
    gated = [b for b in gated if lufs(b) > relative]
    return lufs(sum(gated) / len(gated))


# sox filters in 32-bit integers: the K-weighting runs 12 dB down so that its high-shelf
# boost never clips; loudness() adds the 12 dB back.
KFILTER_HEADROOM = 0.25


def k_filter_args(rate):
    """sox effect arguments of the two K-weighting stages at `rate` Hz (after a 12 dB cut)."""
    f0, gain_db, q = 1681.974450955533, 3.999843853973347, 0.7071752369554196
    k = math.tan(math.pi * f0 / rate)
    vh = 10 ** (gain_db / 20)
    vb = vh ** 0.4996667741545416
    a0 = 1 + k / q + k * k
    shelf = [(vh + vb * k / q + k * k) / a0, 2 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
             1.0, 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0]
    f0, q = 38.13547087602444, 0.5003270373238773
    k = math.tan(math.pi * f0 / rate)
    a0 = 1 + k / q + k * k
    highpass = [1.0, -2.0, 1.0, 1.0, 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0]
    return ["vol", str(KFILTER_HEADROOM), "biquad"] + [f"{v:.12g}" for v in shelf] + ["biquad"] + [f"{v:.12g}" for v in highpass]


def main(argv):
    if len(argv) >= 2 and argv[1] == "loop" and len(argv) == 6:
        cmd_loop(argv[2], int(argv[3]), int(argv[4]), argv[5])
    elif len(argv) >= 2 and argv[1] == "effect" and len(argv) == 4:
        cmd_effect(argv[2], argv[3])
    elif len(argv) >= 2 and argv[1] in ("gain", "measure") and len(argv) in (7, 9):
        kw, raw = read_raw(argv[2]), read_raw(argv[3])
        channels, rate, mode = int(argv[4]), int(argv[5]), argv[6]
        level = loudness(kw, channels, rate, mode)
        p = peak(raw)
        peak_db = 20 * math.log10(p) if p > 0 else -math.inf
        if argv[1] == "measure":
            print(f"{level:.1f} LUFS, peak {peak_db:.1f} dBFS")
        else:
            target, ceiling = float(argv[7]), float(argv[8])
            if not math.isfinite(level):
                sys.exit(f"audio: {raw} is silent")
            print(f"{min(target - level, ceiling - peak_db):.3f}")
    elif len(argv) == 3 and argv[1] == "kfilter":
        print(" ".join(k_filter_args(int(argv[2]))))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
