#!/usr/bin/env python3
"""Writes placeholder.wav: the sound the character makes in place of words
when the speech output mode is "placeholder".

A soft, wordless two-note murmur (about 0.6 s, 22,050 Hz, mono, 16-bit):
a rising pair of sine tones with a little vibrato, each shaped by a smooth
envelope so the lip level rises and falls with it. Run it again after
changing the numbers; the output is the same on every machine.

Usage: make-placeholder.py [OUTPUT]
"""

import math
import struct
import sys
import wave

RATE = 22050
NOTES = [  # (start s, length s, frequency Hz)
    (0.00, 0.26, 294.0),
    (0.30, 0.30, 370.0),
]
PEAK = 0.35


def sample(t):
    value = 0.0
    for start, length, freq in NOTES:
        if start <= t < start + length:
            x = (t - start) / length
            envelope = math.sin(math.pi * x) ** 1.5
            vibrato = 1.0 + 0.01 * math.sin(2 * math.pi * 5.5 * t)
            phase = 2 * math.pi * freq * vibrato * t
            value += envelope * (math.sin(phase) + 0.25 * math.sin(2 * phase))
    return PEAK * value / 1.25


def main():
    output = sys.argv[1] if len(sys.argv) > 1 else "placeholder.wav"
    end = max(start + length for start, length, _ in NOTES)
    frames = bytearray()
    for i in range(int(end * RATE)):
        value = max(-1.0, min(1.0, sample(i / RATE)))
        frames += struct.pack("<h", int(round(value * 32767)))
    with wave.open(output, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(bytes(frames))


if __name__ == "__main__":
    main()
