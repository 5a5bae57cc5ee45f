#!/usr/bin/env python3
"""Writes the application's two alert sounds as 16-bit mono WAV files beside this script.

  Funk.wav  a short, soft two-note pluck: something finished well (imports, copies, drops, long jobs)
  Blow.wav  a breathy puff of air: something went to the trash

Both are synthesised here, so they are ours to ship. The output is the same on every run (the noise
has a fixed seed); run `python3 resources/sounds/make_sounds.py` after changing a parameter.
"""

import math
import os
import random
import struct
import wave

RATE = 44100
PEAK = 0.5  # about -6 dBFS, so the sounds stay polite at full volume


def envelope(t, attack, decay):
    """Rises linearly over `attack` seconds, then falls exponentially with time constant `decay`."""
    if t < attack:
        return t / attack
    return math.exp(-(t - attack) / decay)


def funk():
    samples = []
    duration = 0.32
    for i in range(int(RATE * duration)):
        t = i / RATE
        # Two notes a fifth apart, the second a little later; each a pitch that slips down slightly.
        value = 0.0
        for start, base, gain in ((0.0, 392.0, 1.0), (0.045, 587.3, 0.7)):
            local = t - start
            if local < 0:
                continue
            frequency = base * (1.0 - 0.03 * min(local / 0.08, 1.0))
            phase = 2 * math.pi * frequency * local
            tone = math.sin(phase) + 0.25 * math.sin(2 * phase) + 0.08 * math.sin(3 * phase)
            value += gain * tone * envelope(local, 0.004, 0.07)
        samples.append(value)
    return fade_out(normalise(samples), 0.02)


def blow():
    rng = random.Random(20261213)
    samples = []
    duration = 0.45
    low = band = 0.0
    for i in range(int(RATE * duration)):
        t = i / RATE
        noise = rng.uniform(-1.0, 1.0)
        # A state-variable filter whose centre sweeps down, so the puff sounds like breath leaving.
        centre = 1800.0 - 1100.0 * (t / duration)
        f = 2 * math.sin(math.pi * centre / RATE)
        q = 0.9
        high = noise - low - q * band
        band += f * high
        low += f * band
        samples.append(band * envelope(t, 0.06, 0.11))
    return fade_out(normalise(samples), 0.03)


def normalise(samples):
    loudest = max(abs(s) for s in samples) or 1.0
    return [s / loudest * PEAK for s in samples]


def fade_out(samples, seconds):
    count = int(RATE * seconds)
    for k in range(count):
        samples[-count + k] *= 1.0 - k / count
    return samples


def write(name, samples):
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), name)
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(b"".join(struct.pack("<h", round(s * 32767)) for s in samples))


if __name__ == "__main__":
    write("Funk.wav", funk())
    write("Blow.wav", blow())
