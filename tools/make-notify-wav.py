#!/usr/bin/python3
"""Writes the notifier's chime, assets/notify.wav: two soft bell tones, a rising third,
each with a few overtones and an exponential decay. Standard library only; the output is
the same on every run.

Usage: tools/make-notify-wav.py [OUTPUT]   (default: assets/notify.wav beside this folder)
"""
import math
import os
import struct
import sys
import wave

RATE = 22050
LENGTH = 0.6  # seconds
# (start in seconds, fundamental in Hz, loudness)
NOTES = [(0.00, 880.0, 0.55), (0.14, 1108.73, 0.45)]
# Overtones of a small bell: (frequency ratio, relative loudness, decay per second).
PARTIALS = [(1.0, 1.0, 7.0), (2.0, 0.35, 11.0), (3.0, 0.12, 16.0), (4.2, 0.05, 22.0)]
ATTACK = 0.004  # seconds; a short rise keeps the start from clicking


def sample(t):
    value = 0.0
    for start, base, loudness in NOTES:
        local = t - start
        if local < 0:
            continue
        rise = min(1.0, local / ATTACK)
        for ratio, level, decay in PARTIALS:
            value += (loudness * level * rise * math.exp(-decay * local) *
                      math.sin(2 * math.pi * base * ratio * local))
    # The last 20 ms fade to silence so the file ends without a click.
    tail = LENGTH - t
    if tail < 0.02:
        value *= max(0.0, tail / 0.02)
    return value


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, '..', 'assets',
                                                                'notify.wav')
    count = int(RATE * LENGTH)
    values = [sample(i / RATE) for i in range(count)]
    peak = max(abs(v) for v in values) or 1.0
    scale = 0.7 * 32767 / peak
    frames = b''.join(struct.pack('<h', int(round(v * scale))) for v in values)
    with wave.open(target, 'wb') as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(frames)


if __name__ == '__main__':
    main()
