#!/usr/bin/python3
"""Reads a .pc2 point cache from its public layout and checks it.

Usage: check_pc2.py FILE POINTS SAMPLES START RATE
Every value of sample s, point p, axis a must equal s * 100 + p * 10 + a.
"""
import sys

import numpy as np

path, points, samples, start, rate = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4]), float(sys.argv[5])
header = np.dtype([("signature", "S12"), ("version", "<i4"), ("points", "<i4"),
                   ("start", "<f4"), ("rate", "<f4"), ("samples", "<i4")])
with open(path, "rb") as f:
    raw = f.read()
h = np.frombuffer(raw[:32], dtype=header)[0]
assert raw[:12] == b"POINTCACHE2\0", raw[:12]
assert h["version"] == 1 and h["points"] == points and h["samples"] == samples, h
assert h["start"] == np.float32(start) and h["rate"] == np.float32(rate), h
data = np.frombuffer(raw[32:], dtype="<f4")
assert data.size == samples * points * 3, data.size
data = data.reshape(samples, points, 3)
expected = (np.arange(samples)[:, None, None] * 100 + np.arange(points)[None, :, None] * 10
            + np.arange(3)[None, None, :]).astype(np.float32)
assert np.array_equal(data, expected), data
print("ok")
