#!/usr/bin/python3
"""Plays noise into a JACK client's inputs and measures its first output against it.

usage: jack_level.py CLIENT SECONDS
Prints the ratio of the output's RMS level to the input's over the second half of the run
(captured again when the JACK server lost cycles; see jack_capture.py).
"""
import sys

import numpy as np

from jack_capture import Capture

client_name, seconds = sys.argv[1], float(sys.argv[2])
capture = Capture("orvex-level", client_name, 1)
rng = np.random.default_rng(7)
played = rng.uniform(-0.3, 0.3, int(capture.rate * seconds)).astype(np.float32)
heard = capture.record(played)[0][0]

half = slice(played.size // 2, played.size)
print(f"{np.sqrt(np.mean(heard[half] ** 2)) / np.sqrt(np.mean(played[half] ** 2)):.4f}")
