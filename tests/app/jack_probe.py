#!/usr/bin/python3
"""Plays a click into a JACK client's inputs and records its outputs.

usage: jack_probe.py CLIENT SECONDS CLICK_AT OUT.npy
Connects to the server named by JACK_DEFAULT_SERVER, sends one click (0.5) at CLICK_AT
seconds into every input port of CLIENT, records its first two outputs for SECONDS and
saves them to OUT.npy with the click position and the xruns of the capture (not zero only
when every capture lost cycles; see jack_capture.py).
"""
import sys

import numpy as np

from jack_capture import Capture

client_name, seconds, click_at, out_file = sys.argv[1], float(sys.argv[2]), float(sys.argv[3]), sys.argv[4]

capture = Capture("orvex-probe", client_name, 2)
rate = capture.rate
click = int(rate * click_at)
signal = np.zeros(int(rate * seconds), dtype=np.float32)
signal[click] = 0.5
recorded, xruns, captures = capture.record(signal)

np.save(out_file, {"rate": rate, "click": click, "audio": recorded, "xruns": xruns, "captures": captures},
        allow_pickle=True)
