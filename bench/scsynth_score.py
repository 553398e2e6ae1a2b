#!/usr/bin/env python3
"""Writes a non-realtime score for scsynth: one synth of three SinOsc (55, 55.3 and 54.8 Hz,
summed and scaled to 0.3) playing for SECONDS, the counterpart of sox's three-sine render.

Usage: scsynth_score.py SECONDS SCORE_FILE
then:  scsynth -N SCORE_FILE _ OUT.wav RATE WAV float -o 1

The synth definition is written in scsynth's binary form (version 2) and sent in the score itself,
so no language client is needed.
"""
import struct
import sys


def pstring(s):
    b = s.encode()
    return struct.pack(">B", len(b)) + b


def osc_string(s):
    b = s.encode() + b"\0"
    return b + b"\0" * (-len(b) % 4)


def osc_message(address, *args):
    tags = ","
    data = b""
    for a in args:
        if isinstance(a, int):
            tags += "i"
            data += struct.pack(">i", a)
        elif isinstance(a, float):
            tags += "f"
            data += struct.pack(">f", a)
        elif isinstance(a, str):
            tags += "s"
            data += osc_string(a)
        else:  # bytes: a blob
            tags += "b"
            data += struct.pack(">i", len(a)) + a + b"\0" * (-len(a) % 4)
    return osc_string(address) + osc_string(tags) + data


def osc_bundle(seconds, *messages):
    whole = int(seconds)
    fraction = int((seconds - whole) * 2**32)
    out = osc_string("#bundle") + struct.pack(">II", whole, fraction)
    for m in messages:
        out += struct.pack(">i", len(m)) + m
    return out


def synth_definition(name):
    constants = [55.0, 55.3, 54.8, 0.0, 0.3]
    const = {v: i for i, v in enumerate(constants)}
    audio = 2

    def ugen(cls, rate, inputs, outputs, special=0):
        b = pstring(cls) + struct.pack(">biih", rate, len(inputs), outputs, special)
        for source, index in inputs:
            b += struct.pack(">ii", source, index)
        return b + bytes([rate]) * outputs

    def c(v):
        return (-1, const[v])

    ugens = [
        ugen("SinOsc", audio, [c(55.0), c(0.0)], 1),
        ugen("SinOsc", audio, [c(55.3), c(0.0)], 1),
        ugen("SinOsc", audio, [c(54.8), c(0.0)], 1),
        ugen("BinaryOpUGen", audio, [(0, 0), (1, 0)], 1, special=0),  # +
        ugen("BinaryOpUGen", audio, [(3, 0), (2, 0)], 1, special=0),  # +
        ugen("BinaryOpUGen", audio, [(4, 0), c(0.3)], 1, special=2),  # *
        ugen("Out", audio, [c(0.0), (5, 0)], 0),
    ]
    body = pstring(name)
    body += struct.pack(">i", len(constants)) + b"".join(struct.pack(">f", v) for v in constants)
    body += struct.pack(">i", 0) + struct.pack(">i", 0)  # no parameters
    body += struct.pack(">i", len(ugens)) + b"".join(ugens)
    body += struct.pack(">h", 0)  # no variants
    return b"SCgf" + struct.pack(">ih", 2, 1) + body


def main():
    seconds = float(sys.argv[1])
    start = osc_message("/s_new", "three_sines", 1000, 0, 0)
    bundles = [
        osc_bundle(0.0, osc_message("/d_recv", synth_definition("three_sines"), start)),
        osc_bundle(seconds, osc_message("/n_free", 1000)),
    ]
    with open(sys.argv[2], "wb") as f:
        for b in bundles:
            f.write(struct.pack(">i", len(b)) + b)


if __name__ == "__main__":
    main()
