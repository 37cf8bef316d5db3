#!/usr/bin/python3
# SPDX-FileCopyrightText: the Mossgarden authors
# SPDX-License-Identifier: MIT
"""Plots impulse responses of a VST 2.4 effect rendered by mossgarden-render.

For each value of one parameter (by default res = 0.2, 0.5, 0.8, 0.95, with
bypass = 1 and wet = 1 held fixed) the renderer writes the impulse response
(--impulse); each becomes one row of the figure: the waveform, its energy
decay curve (Schroeder's backward integral) with the estimated RT60, and a
spectrogram. The RT60 of each row is also printed, one line per setting.

Needs Debian's python3-numpy and python3-matplotlib.
"""

import argparse
import os
import struct
import subprocess
import sys
import tempfile

import numpy as np

REPOSITORY = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def read_wav(path):
    """Returns (samples as float64 of shape [frames, channels], sample rate)
    for a PCM or IEEE-float WAV file."""
    with open(path, "rb") as stream:
        data = stream.read()
    if data[0:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError(f"{path} is not a WAV file")
    position, fmt, samples = 12, None, None
    while position + 8 <= len(data):
        chunk, size = data[position:position + 4], struct.unpack_from("<I", data, position + 4)[0]
        body = data[position + 8:position + 8 + size]
        if chunk == b"fmt ":
            tag, channels, rate, _, _, bits = struct.unpack_from("<HHIIHH", body)
            if tag == 0xFFFE:  # WAVE_FORMAT_EXTENSIBLE: the real tag opens the subformat
                tag = struct.unpack_from("<H", body, 24)[0]
            fmt = (tag, channels, rate, bits)
        elif chunk == b"data":
            samples = body
        position += 8 + size + (size & 1)
    if fmt is None or samples is None:
        raise ValueError(f"{path} has no fmt or data chunk")
    tag, channels, rate, bits = fmt
    if tag == 3 and bits in (32, 64):
        values = np.frombuffer(samples, dtype="<f4" if bits == 32 else "<f8").astype(np.float64)
    elif tag == 1 and bits == 16:
        values = np.frombuffer(samples, dtype="<i2") / 32768.0
    elif tag == 1 and bits == 32:
        values = np.frombuffer(samples, dtype="<i4") / 2147483648.0
    elif tag == 1 and bits == 24:
        raw = np.frombuffer(samples, dtype=np.uint8).reshape(-1, 3).astype(np.int32)
        values = ((raw[:, 0] | (raw[:, 1] << 8) | (raw[:, 2] << 16)) << 8 >> 8) / 8388608.0
    else:
        raise ValueError(f"{path}: unsupported WAV encoding (tag {tag}, {bits} bits)")
    return values.reshape(-1, channels), rate


def energy_decay_db(response):
    """Schroeder's backward integral of the squared response, in dB relative
    to the total energy (0 dB at time 0; -inf once nothing is left)."""
    energy = np.cumsum(np.square(response)[::-1])[::-1]
    with np.errstate(divide="ignore"):
        return 10.0 * np.log10(energy / energy[0])


def estimate_rt60(decay_db, rate):
    """RT60 from a straight-line fit to the decay curve from -5 to -35 dB
    (T30), extrapolated to 60 dB. Returns (seconds, (slope in dB/s,
    intercept in dB)), or None when the curve does not fall that far.

    The curve of a response cut off too early bends down at its end; render
    at least one and a half times the expected RT60."""
    inside = np.nonzero((decay_db <= -5.0) & (decay_db >= -35.0))[0]
    if len(inside) < 2 or not np.any(decay_db < -35.0):
        return None
    slope, intercept = np.polyfit(inside / rate, decay_db[inside], 1)
    if slope >= 0:
        return None
    return -60.0 / slope, (slope, intercept)


def spectrogram_db(response, rate, size=1024, hop=512):
    """Magnitude STFT in dB (frequency x time) with a Hann window."""
    window = np.hanning(size)
    padded = np.concatenate([response, np.zeros(size)])
    frames = 1 + (len(response) - 1) // hop
    columns = np.stack([padded[i * hop:i * hop + size] * window for i in range(frames)], axis=1)
    magnitude = np.abs(np.fft.rfft(columns, axis=0))
    with np.errstate(divide="ignore"):
        level = 20.0 * np.log10(magnitude / (window.sum() / 2))
    times = (np.arange(frames) * hop + size / 2) / rate
    frequencies = np.fft.rfftfreq(size, 1.0 / rate)
    return level, times, frequencies


def render_impulse(renderer, plugin, settings, length, rate, path):
    command = [renderer, "--quiet", "--impulse", "--length", str(length), "--rate", str(rate), "--format", "wavfloat"]
    if plugin:
        command += ["--plugin", plugin]
    for name, value in settings:
        command += ["--set", f"{name}={value}"]
    command.append(path)
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != 0:
        raise SystemExit(f"{' '.join(command)} failed: {result.stderr.strip()}")
    samples, file_rate = read_wav(path)
    # The renderer writes a built-in signal only into a new file.
    os.remove(path)
    return samples[:, 0], file_rate


def settings_text(settings):
    return " ".join(f"{name}={value}" for name, value in settings)


def plot(rows, output, dpi):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    figure, axes = plt.subplots(len(rows), 3, figsize=(13, 2.5 * len(rows)), squeeze=False,
                                gridspec_kw={"width_ratios": [1, 1, 1.25]})
    for row, (settings, response, rate, decay, rt60) in zip(axes, rows):
        times = np.arange(len(response)) / rate
        label = settings_text(settings)

        row[0].plot(times, response, linewidth=0.4, color="#2f6f4f")
        row[0].set_ylabel("amplitude")
        row[0].set_title(f"impulse response, {label}", fontsize=9)

        row[1].plot(times, np.maximum(decay, -120.0), color="#2f4f6f", linewidth=1.0)
        if rt60 is not None:
            seconds, (slope, intercept) = rt60
            fit_times = np.array([0.0, min(times[-1], (-65.0 - intercept) / slope)])
            row[1].plot(fit_times, intercept + slope * fit_times, "--", color="#b04030", linewidth=0.9)
            row[1].text(0.97, 0.9, f"RT60 ≈ {seconds:.2f} s (T30)", transform=row[1].transAxes,
                        ha="right", va="top", fontsize=9)
        row[1].set_ylim(-100, 3)
        row[1].set_ylabel("energy decay (dB)")
        row[1].grid(True, linewidth=0.3)
        row[1].set_title("energy decay curve", fontsize=9)

        level, frame_times, frequencies = spectrogram_db(response, rate)
        peak = np.max(level[np.isfinite(level)])
        image = row[2].imshow(np.maximum(level, peak - 90.0), origin="lower", aspect="auto", cmap="magma",
                              extent=[0.0, frame_times[-1], 0.0, frequencies[-1] / 1000.0], vmin=peak - 90.0,
                              vmax=peak, interpolation="nearest")
        row[2].set_ylabel("kHz")
        row[2].set_title("spectrogram", fontsize=9)
        figure.colorbar(image, ax=row[2], label="dB", pad=0.01)
        for axis in row:
            axis.set_xlim(0.0, times[-1])
            axis.tick_params(labelsize=8)
    for axis in axes[-1]:
        axis.set_xlabel("time (s)")
    figure.tight_layout()
    figure.savefig(output, dpi=dpi)
    plt.close(figure)


def parse_setting(text):
    name, equals, value = text.partition("=")
    if not equals or not name:
        raise argparse.ArgumentTypeError(f"expected NAME=VALUE, got '{text}'")
    return name, value


def parse_vary(text):
    name, equals, values = text.partition("=")
    listed = [value for value in values.split(",") if value]
    if not equals or not name or not listed:
        raise argparse.ArgumentTypeError(f"expected NAME=V1,V2,..., got '{text}'")
    return name, listed


def main(arguments=None):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--renderer", default=os.path.join(REPOSITORY, "build", "tools", "mossgarden-render"),
                        help="the mossgarden-render program (default: build/tools/mossgarden-render)")
    parser.add_argument("--plugin", help="the plug-in library (default: the renderer's own default)")
    parser.add_argument("--vary", type=parse_vary, default=("res", ["0.2", "0.5", "0.8", "0.95"]),
                        metavar="NAME=V1,V2,...", help="one row per value (default: res=0.2,0.5,0.8,0.95)")
    parser.add_argument("--set", type=parse_setting, action="append", metavar="NAME=VALUE",
                        help="held in every row (default: bypass=1 and wet=1)")
    parser.add_argument("--length", type=float, default=6.0, help="seconds of response (default 6)")
    parser.add_argument("--rate", type=int, default=48000, help="sample rate in Hz (default 48000)")
    parser.add_argument("--dpi", type=int, default=80, help="resolution of the PNG (default 80)")
    parser.add_argument("--output", default=os.path.join(REPOSITORY, "build", "impulse-responses.png"),
                        help="the PNG to write (default: build/impulse-responses.png)")
    options = parser.parse_args(arguments)
    # Checked before the renders, which take a while, rather than after them.
    folder = os.path.dirname(os.path.abspath(options.output))
    if not os.path.isdir(folder):
        parser.error(f"--output {options.output}: the folder {folder} does not exist")
    fixed = options.set if options.set is not None else [("bypass", "1"), ("wet", "1")]
    name, values = options.vary

    rows = []
    with tempfile.TemporaryDirectory(prefix="mossgarden-plot-") as folder:
        for value in values:
            settings = fixed + [(name, value)]
            response, rate = render_impulse(options.renderer, options.plugin, settings, options.length,
                                            options.rate, os.path.join(folder, "response.wav"))
            decay = energy_decay_db(response)
            rt60 = estimate_rt60(decay, rate)
            rows.append((settings, response, rate, decay, rt60))
            estimate = f"{rt60[0]:.3f} s" if rt60 is not None else "not measurable (the response is too short)"
            print(f"{settings_text(settings)}: RT60 {estimate}")
    plot(rows, options.output, options.dpi)
    print(f"wrote {options.output}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
