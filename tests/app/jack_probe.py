#!/usr/bin/python3
"""Plays a click into a JACK client's inputs and records its outputs.

usage: jack_probe.py CLIENT SECONDS CLICK_AT OUT.npy
Connects to the server named by JACK_DEFAULT_SERVER, sends one click (0.5) at CLICK_AT
seconds into every input port of CLIENT, records its first two outputs for SECONDS and
saves them (with the click position) to OUT.npy.
"""
import sys
import threading

import jack
import numpy as np

client_name, seconds, click_at, out_file = sys.argv[1], float(sys.argv[2]), float(sys.argv[3]), sys.argv[4]

client = jack.Client("orvex-probe", no_start_server=True)
send = client.outports.register("out")
receive = [client.inports.register(f"in_{k}") for k in (1, 2)]
rate = client.samplerate
total = int(rate * seconds)
click = int(rate * click_at)
recorded = np.zeros((2, total), dtype=np.float32)
position = 0
done = threading.Event()


@client.set_process_callback
def process(frames):
    global position
    out = send.get_array()
    out[:] = 0.0
    if position <= click < position + frames:
        out[click - position] = 0.5
    n = max(0, min(frames, total - position))
    for k, port in enumerate(receive):
        recorded[k, position:position + n] = port.get_array()[:n]
    position += frames
    if position >= total:
        done.set()


with client:
    inputs = client.get_ports(f"^{client_name}:", is_audio=True, is_input=True)
    outputs = client.get_ports(f"^{client_name}:", is_audio=True, is_output=True)
    if not inputs or not outputs:
        sys.exit(f"no audio ports of {client_name}")
    for port in inputs:
        client.connect(send, port)
    for port, mine in zip(outputs, receive):
        client.connect(port, mine)
    if not done.wait(seconds + 10):
        sys.exit("JACK stopped running")

np.save(out_file, {"rate": rate, "click": click, "audio": recorded}, allow_pickle=True)
