#!/usr/bin/python3
"""Checks a screenshot of the editor (the editor's area only, as a PNG) against its look.

usage: check_editor_shot.py SHOT.png WIDTH SYNC_ON [SILENT_SHOT.png]
WIDTH is 500 or 1000 (the editor's width; its height is half of it). SYNC_ON is 0 or 1.
With SILENT_SHOT (the same size, taken before any audio), the scope and the analyser must
show more than they showed in silence. Prints what it measured; exits 1 on a mismatch.
"""
import subprocess
import sys

import numpy as np

shot, width, sync_on = sys.argv[1], int(sys.argv[2]), sys.argv[3] == "1"
silent = sys.argv[4] if len(sys.argv) > 4 else None
height = width // 2
failures = []


def load(path):
    raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True, capture_output=True).stdout
    image = np.frombuffer(raw, dtype=np.uint8)
    if image.size != width * height * 3:
        sys.exit(f"FAIL: {path} is not {width} x {height}")
    return image.reshape(height, width, 3).astype(int)


def near(pixel, argb, what, tolerance=4):
    expected = np.array([(argb >> 16) & 255, (argb >> 8) & 255, argb & 255])
    ok = np.all(np.abs(pixel - expected) <= tolerance)
    print(f"{what}: {tuple(pixel)} (expected {tuple(expected)}) {'ok' if ok else 'WRONG'}")
    if not ok:
        failures.append(what)


image = load(shot)
near(image[height - 1, 0], 0xFF79858B, "background, bottom-left corner")
near(image[0, width - 1], 0xFF5F686C, "background, top-right corner")

# Child bounds (x, y, w, h) of the layout at 500 x 250 and 1000 x 500.
if width == 500:
    panels = {"time": (0, 26, 334, 112), "feedback": (0, 138, 334, 112), "effects": (334, 26, 166, 112),
              "mix": (334, 138, 166, 112)}
    sync, direction = (247, 46, 83, 36), (247, 82, 83, 36)
    scope, analyser = (4, 118, 326, 14), (247, 158, 83, 72)
else:
    panels = {"time": (0, 26, 667, 237), "feedback": (0, 263, 667, 237), "effects": (667, 26, 333, 237),
              "mix": (667, 263, 333, 237)}
    sync, direction = (496, 66, 167, 78), (496, 144, 167, 79)
    scope, analyser = (4, 223, 659, 34), (496, 303, 167, 157)

for name, (x, y, w, h) in panels.items():
    near(image[y + 2, x + 8], 0xFF394349, f"{name} panel header bar")


def area(img, rect):
    x, y, w, h = rect
    return img[y:y + h, x:x + w]


def lamp(rect):
    a = area(image, rect)
    red = np.sum((a[..., 0] > 200) & (a[..., 1] < 70) & (a[..., 2] < 70))
    green_yellow = np.sum((a[..., 1] > 200) & (a[..., 0] > 120) & (a[..., 0] < 225) & (a[..., 2] < 110))
    return red, green_yellow


for name, rect, on in (("sync", sync, sync_on), ("direction", direction, False)):
    red, green_yellow = lamp(rect)
    state = "on" if on else "off"
    ok = (green_yellow > 5 and red == 0) if on else (red > 5 and green_yellow == 0)
    print(f"{name} switch lamp, {state}: {red} red and {green_yellow} green-yellow pixels {'ok' if ok else 'WRONG'}")
    if not ok:
        failures.append(f"{name} lamp")

background = np.array([0x4B, 0x54, 0x58])
scope_area = area(image, scope)
lit = np.mean(np.any(np.abs(scope_area - background) > 20, axis=2))
print(f"scope: {lit:.0%} of its pixels differ from the display background")
if silent is not None:
    quiet = load(silent)
    quiet_lit = np.mean(np.any(np.abs(area(quiet, scope) - background) > 20, axis=2))
    changed = np.mean(np.any(np.abs(area(image, analyser) - area(quiet, analyser)) > 24, axis=2))
    print(f"scope in silence: {quiet_lit:.0%}; analyser: {changed:.0%} of its pixels changed with audio")
    if not (lit > 0.25 and lit > 2.5 * quiet_lit):
        failures.append("the scope shows no signal")
    if changed < 0.03:
        failures.append("the analyser shows no signal")

if failures:
    sys.exit("FAIL: " + ", ".join(failures))
