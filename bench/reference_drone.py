#!/usr/bin/python3
"""A plain whole-array numpy rendering of the drone, for comparison in the benchmark.

It takes the same patch settings as the headless renderer (--set KEY=VALUE, VALUE read as JSON
when it is JSON, else as text) and builds every step as an array over the whole signal, the way a
straightforward numpy program would. Its random draws come from numpy's own generator, so its
samples differ from the engine's; its work and memory are what the comparison is about.
"""
import argparse
import json
import sys

import numpy as np
import soundfile as sf

DEFAULTS = {
    "base_frequency": 55, "duration_minutes": 2, "num_layers": 2, "layer_detune": 3,
    "layer_amp": 2, "drift_amount": 2, "osc_amount": 5, "glitch_chance": 2, "glitch_amount": 2,
    "random_drift": 2, "saturation": 0, "dropouts": 0, "osc_rate_switch": "MED",
    "fm_rate_switch": "MED", "harmonics_switch": "MED", "tape_speed_switch": "NORMAL",
    "sample_rate_switch": "44100", "bit_depth": "36",
}


def switch_rate(label):
    return {"LOW": 0.003, "HIGH": 0.03}.get(label, 0.01)


def tape_speed_factor(label):
    return {"HALF": 0.5, "DOUBLE": 2.0}.get(label, 1.0)


def harmonics_amount(label):
    return {"LOW": 0.15, "HIGH": 0.6}.get(label, 0.35)


def clamp(x, lo, hi):
    m = x if x < hi else hi
    return m if m > lo else lo


def whole(v):
    return int(v.strip()) if isinstance(v, str) else int(v)


def real(v):
    return float(v)


def apply_saturation(x, amount):
    if amount <= 0:
        return x
    return np.tanh(x * (1.0 + amount * 0.35))


def apply_bitcrush_by_depth(x, label):
    try:
        bits = whole(label)
    except ValueError:
        return x
    if bits >= 32:
        return x
    levels = 2.0 ** clamp(bits, 2, 24)
    return np.round(x * levels) / levels


def apply_dropouts(x, sr, amount, rng):
    if amount <= 0:
        return x
    n = len(x)
    count = int(clamp((amount * (n / sr)) / 12.0, 1, 80))
    y = x.copy()
    depth = clamp(0.15 + amount * 0.08, 0.15, 0.95)
    for _ in range(count):
        start = int(rng.integers(0, n))
        length = int((int(rng.integers(50, 400)) + 20 * amount) / 1000.0 * sr)
        end = min(n, start + length)
        if end <= start + 4:
            continue
        size = end - start
        fade = min(200, size)
        env = np.full(size, 1.0 - depth, dtype=np.float32)
        ramp = np.linspace(0.0, 1.0, fade).astype(np.float32)
        env[:fade] *= ramp
        env[-fade:] *= ramp[::-1]
        y[start:end] *= env
    return y


def render(p, path):
    sr = whole(p["sample_rate_switch"])
    tape = tape_speed_factor(p["tape_speed_switch"])
    seconds = (whole(p["duration_minutes"]) * 60.0) / tape
    n = int(sr * seconds)
    t = np.arange(n) * (seconds / n)
    rng = np.random.default_rng()

    drift_hz = real(p["drift_amount"]) * 0.5
    drift = np.arange(n) * (drift_hz / (n - 1)) if n > 1 else np.zeros(n)
    drift[-1] = drift_hz if n > 1 else 0.0
    osc = real(p["osc_amount"]) * 0.25 * np.sin((2 * np.pi * switch_rate(p["osc_rate_switch"])) * t)
    fm = (harmonics_amount(p["harmonics_switch"]) * 1.5
          * np.sin((2 * np.pi * switch_rate(p["fm_rate_switch"])) * t)) * 0.8

    wander = rng.standard_normal(n).astype(np.float32)
    wander = np.cumsum(wander, dtype=np.float32)
    wander -= wander.mean(dtype=np.float32)
    wander /= np.max(np.abs(wander)) + np.float32(1e-12)
    wander *= np.float32(real(p["random_drift"]) * 0.0025)

    pitch = (((drift + osc) + wander) + fm) * tape
    base = whole(p["base_frequency"]) * tape
    signal = np.sin((2 * np.pi * (base + pitch)) * t)
    layers = np.zeros(n)
    detune = real(p["layer_detune"]) * 0.15
    amp = real(p["layer_amp"]) * 0.05
    for _ in range(max(0, whole(p["num_layers"]))):
        det = rng.uniform(-detune, detune)
        phase = rng.uniform(0, 2 * np.pi)
        layers += amp * np.sin((2 * np.pi * ((base + det) + pitch)) * t + phase)
    signal = signal + layers

    chance = real(p["glitch_chance"]) * 0.001
    amount = real(p["glitch_amount"]) * 0.02
    if chance > 0 and amount > 0:
        selected = rng.random(n) < chance
        signal[selected] += rng.uniform(-amount, amount, int(selected.sum()))

    signal = apply_saturation(signal, whole(p["saturation"]))
    signal = apply_bitcrush_by_depth(signal, p["bit_depth"])
    signal = apply_dropouts(signal, sr, whole(p["dropouts"]), rng)
    signal = signal * 0.35481338923357547
    peak = np.max(np.abs(signal)) if n else 1.0
    if peak > 0.999:
        signal = signal * (0.999 / peak)
    label = p["bit_depth"] if isinstance(p["bit_depth"], str) else str(p["bit_depth"])
    subtype = {"36": "FLOAT", "24": "PCM_24"}.get(label, "PCM_16")
    sf.write(path, signal, sr, format="WAV", subtype=subtype)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--set", action="append", default=[], metavar="KEY=VALUE")
    parser.add_argument("output")
    args = parser.parse_args()
    patch = dict(DEFAULTS)
    for item in args.set:
        key, _, text = item.partition("=")
        if key not in patch:
            sys.exit(f"unknown patch key {key!r}")
        try:
            patch[key] = json.loads(text)
        except ValueError:
            patch[key] = text
    render(patch, args.output)


if __name__ == "__main__":
    main()
