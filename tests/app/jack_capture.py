"""Plays a signal into a JACK client and records its outputs, counting the server's xruns.

A JACK dummy server on a busy machine drops cycles ("XRun", "client ... was not finished"):
what was recorded then comes out late by whole periods. A capture during which the server
reported an xrun is not a measurement; it is made again (at most three captures in all), once
the client has fallen quiet, so that what it still plays from the last one is not heard.
Shared by jack_probe.py and jack_level.py; what they print about the captures goes to the
error output.
"""
import sys
import threading
import time

import jack
import numpy as np

CAPTURES = 3
QUIET_LEVEL = 1e-3  # -60 dBFS
QUIET_SECONDS = 2.5  # longer than the longest delay (2300 ms): no echo is still on its way
QUIET_TIMEOUT = 30.0


class Capture:
    def __init__(self, probe_name, target, outputs):
        self.client = jack.Client(probe_name, no_start_server=True)
        self.target = target
        self.send = self.client.outports.register("out")
        self.receive = [self.client.inports.register(f"in_{k}") for k in range(1, outputs + 1)]
        self.rate = self.client.samplerate
        self.mode = "idle"  # or "capture", "listen"
        self.counting = False
        self.xruns = 0
        self.done = threading.Event()
        self.client.set_process_callback(self._process)
        self.client.set_xrun_callback(self._xrun)

    def _xrun(self, _delayed_usecs):
        if self.counting:
            self.xruns += 1

    def _process(self, frames):
        out = self.send.get_array()
        out[:] = 0.0
        if self.mode == "capture":
            n = max(0, min(frames, self.total - self.position))
            out[:n] = self.signal[self.position:self.position + n]
            for k, port in enumerate(self.receive):
                self.recorded[k, self.position:self.position + n] = port.get_array()[:n]
            self.position += frames
            if self.position >= self.total:
                self.mode = "idle"
                self.done.set()
        elif self.mode == "listen":
            loud = any(np.max(np.abs(port.get_array())) > QUIET_LEVEL for port in self.receive)
            self.quiet_frames = 0 if loud else self.quiet_frames + frames
            if self.quiet_frames >= QUIET_SECONDS * self.rate:
                self.mode = "idle"
                self.done.set()

    def _connect(self):
        inputs = self.client.get_ports(f"^{self.target}:", is_audio=True, is_input=True)
        outputs = self.client.get_ports(f"^{self.target}:", is_audio=True, is_output=True)
        if not inputs or len(outputs) < len(self.receive):
            sys.exit(f"no audio ports of {self.target}")
        for port in inputs:
            self.client.connect(self.send, port)
        for port, mine in zip(outputs, self.receive):
            self.client.connect(port, mine)

    def _run(self, mode, timeout):
        self.done.clear()
        self.mode = mode
        return self.done.wait(timeout)

    def _capture_once(self, signal):
        self.signal = signal
        self.total = signal.size
        self.recorded = np.zeros((len(self.receive), self.total), dtype=np.float32)
        self.position = 0
        self.xruns = 0
        self.counting = True
        if not self._run("capture", self.total / self.rate + 10):
            sys.exit("JACK stopped running")
        time.sleep(0.2)  # xruns are reported on another thread, a little later
        self.counting = False

    def record(self, signal):
        """Plays the signal (float32) into every input of the target and records as many of
        its outputs as there are inputs here. Returns (recorded, xruns of the capture kept,
        captures made)."""
        with self.client:
            self._connect()
            for attempt in range(1, CAPTURES + 1):
                if attempt > 1:
                    self.quiet_frames = 0
                    self._run("listen", QUIET_TIMEOUT)
                self._capture_once(signal)
                if self.xruns == 0:
                    break
                print(f"capture {attempt} of {CAPTURES}: the JACK server lost cycles ({self.xruns} xruns)"
                      + ("; capturing again" if attempt < CAPTURES else "; no capture without xruns"),
                      file=sys.stderr)
        return self.recorded, self.xruns, attempt
