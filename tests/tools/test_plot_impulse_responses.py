# SPDX-FileCopyrightText: the Mossgarden authors
# SPDX-License-Identifier: MIT
"""The impulse-response plotting script: its RT60 estimate on decays of
known length, its WAV reader on the renderer's files, and a whole run.

MOSSGARDEN_RENDER and MOSSGARDEN_PLUGIN name the renderer and the plug-in.
"""

import contextlib
import importlib.util
import io
import os
import subprocess
import tempfile
import unittest

import numpy as np

SCRIPT = os.path.join(os.path.dirname(__file__), "..", "..", "tools", "plot", "plot_impulse_responses.py")
located = importlib.util.spec_from_file_location("plot_impulse_responses", SCRIPT)
plot = importlib.util.module_from_spec(located)
located.loader.exec_module(plot)

RENDERER = os.environ["MOSSGARDEN_RENDER"]
PLUGIN = os.environ["MOSSGARDEN_PLUGIN"]


class Rt60Estimate(unittest.TestCase):
    def test_measures_exponentially_decaying_noise_of_known_rt60(self):
        rate = 48000
        noise = np.random.default_rng(1).standard_normal(rate * 8)
        for rt60 in (0.3, 1.0, 2.5):
            with self.subTest(rt60=rt60):
                # The level falls by 60 dB every rt60 seconds.
                envelope = 10.0 ** (-3.0 * np.arange(len(noise)) / rate / rt60)
                seconds, _ = plot.estimate_rt60(plot.energy_decay_db(noise * envelope), rate)
                self.assertAlmostEqual(seconds, rt60, delta=0.02 * rt60)

    def test_gives_up_when_the_decay_never_reaches_minus_35_db(self):
        rate = 48000
        self.assertIsNone(plot.estimate_rt60(np.linspace(0.0, -30.0, rate), rate))


def render_impulse(folder, encoding, settings):
    """The renderer's impulse response in this --format, through the script's reader."""
    path = os.path.join(folder, encoding + ".wav")
    command = [RENDERER, "--quiet", "--impulse", "--length", "0.5", "--format", encoding, "--plugin", PLUGIN]
    for name, value in settings:
        command += ["--set", f"{name}={value}"]
    subprocess.run(command + [path], check=True)
    samples, rate = plot.read_wav(path)
    os.remove(path)  # the renderer writes a built-in signal only into a new file
    return samples[:, 0], rate


class WavReader(unittest.TestCase):
    def test_reads_the_dry_impulse_exactly(self):
        with tempfile.TemporaryDirectory() as folder:
            response, rate = render_impulse(folder, "wavfloat", [("bypass", "0")])
        self.assertEqual(rate, 48000)
        expected = np.zeros(24000)
        expected[0] = 1.0
        np.testing.assert_array_equal(response, expected)

    def test_integer_encodings_agree_with_float_to_their_resolution(self):
        # A reverb tail swings both ways, so sign extension is exercised.
        settings = [("bypass", "1"), ("wet", "1"), ("res", "0.8")]
        with tempfile.TemporaryDirectory() as folder:
            exact, _ = render_impulse(folder, "wavfloat", settings)
            self.assertLess(exact.min(), -0.1)
            for encoding, bits in (("wav16", 16), ("wav24", 24), ("wav32", 32)):
                with self.subTest(encoding=encoding):
                    quantized, _ = render_impulse(folder, encoding, settings)
                    self.assertEqual(len(quantized), len(exact))
                    self.assertLessEqual(np.max(np.abs(quantized - exact)), 2.0 ** (1 - bits))


class CommandLine(unittest.TestCase):
    def refusal(self, arguments):
        """What the script says on standard error when it refuses these arguments."""
        errors = io.StringIO()
        with contextlib.redirect_stderr(errors), contextlib.redirect_stdout(io.StringIO()):
            with self.assertRaises(SystemExit) as stop:
                plot.main(["--renderer", RENDERER, "--plugin", PLUGIN] + arguments)
        self.assertEqual(stop.exception.code, 2)
        return errors.getvalue()

    def test_a_missing_output_folder_is_refused_before_rendering(self):
        with tempfile.TemporaryDirectory() as folder:
            missing = os.path.join(folder, "missing")
            printed = self.refusal(["--output", os.path.join(missing, "plot.png")])
            self.assertIn(f"the folder {missing} does not exist", printed)

    def test_vary_names_the_form_it_expects(self):
        for text in ("res", "res=", "=0.5"):
            with self.subTest(text=text):
                self.assertIn(f"expected NAME=V1,V2,..., got '{text}'", self.refusal(["--vary", text]))


class WholeRun(unittest.TestCase):
    def test_draws_one_row_per_setting_and_rt60_grows_with_res(self):
        with tempfile.TemporaryDirectory() as folder:
            output = os.path.join(folder, "responses.png")
            printed = io.StringIO()
            with contextlib.redirect_stdout(printed):
                plot.main(["--renderer", RENDERER, "--plugin", PLUGIN, "--vary", "res=0.2,0.5,0.8,0.95",
                           "--output", output])
            with open(output, "rb") as stream:
                image = stream.read()
        self.assertEqual(image[:8], b"\x89PNG\r\n\x1a\n")
        self.assertLess(len(image), 300 * 1024)

        lines = [line for line in printed.getvalue().splitlines() if "RT60" in line]
        self.assertEqual([line.split(":")[0] for line in lines],
                         [f"bypass=1 wet=1 res={value}" for value in ("0.2", "0.5", "0.8", "0.95")])
        rt60s = [float(line.split("RT60 ")[1].split(" s")[0]) for line in lines]
        self.assertEqual(rt60s, sorted(rt60s))
        self.assertEqual(len(set(rt60s)), 4)


if __name__ == "__main__":
    unittest.main()
