#!/usr/bin/python3
"""Plays noise into a JACK client's inputs and measures its first output against it.

usage: jack_level.py CLIENT SECONDS
Prints the ratio of the output's RMS level to the input's over the second half of the run.
"""
import sys
import threading

import jack
import numpy as np

client_name, seconds = sys.argv[1], float(sys.argv[2])
client = jack.Client("orvex-level", no_start_server=True)
send = client.outports.register("out")
receive = client.inports.register("in")
total = int(client.samplerate * seconds)
rng = np.random.default_rng(7)
played = (rng.uniform(-0.3, 0.3, total + 8192)).astype(np.float32)
heard = np.zeros(total + 8192, dtype=np.float32)
position = 0
done = threading.Event()


@client.set_process_callback
def process(frames):
    global position
    if position + frames <= played.size:
        send.get_array()[:] = played[position:position + frames]
        heard[position:position + frames] = receive.get_array()
    else:
        send.get_array()[:] = 0.0
    position += frames
    if position >= total:
        done.set()


with client:
    for port in client.get_ports(f"^{client_name}:", is_audio=True, is_input=True):
        client.connect(send, port)
    outputs = client.get_ports(f"^{client_name}:", is_audio=True, is_output=True)
    if not outputs:
        sys.exit(f"no outputs of {client_name}")
    client.connect(outputs[0], receive)
    if not done.wait(seconds + 10):
        sys.exit("JACK stopped running")

half = slice(total // 2, total)
print(f"{np.sqrt(np.mean(heard[half] ** 2)) / np.sqrt(np.mean(played[half] ** 2)):.4f}")
