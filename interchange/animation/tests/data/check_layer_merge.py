"""Checks merged layer samples against numpy's evaluation of the layers' linear keys.

Input file: line 1 the base keys, line 2 the layer keys ("t:v t:v ..."), then one
"t v" line per merged sample. Exit status 0 when every sample equals base + layer
within float32 resolution (1e-6 relative).
"""
import sys

import numpy as np


def keys(line):
    pairs = [p.split(":") for p in line.split()]
    return np.array([float(t) for t, _ in pairs]), np.array([float(v) for _, v in pairs])


def main(path):
    with open(path) as f:
        lines = f.read().splitlines()
    bt, bv = keys(lines[0])
    lt, lv = keys(lines[1])
    samples = np.array([[float(x) for x in line.split()] for line in lines[2:] if line.strip()])
    expected = np.interp(samples[:, 0], bt, bv) + np.interp(samples[:, 0], lt, lv)
    error = np.abs(samples[:, 1] - expected) / np.maximum(1.0, np.abs(expected))
    if error.max() > 1e-6:
        print("largest relative difference", error.max(), "at", samples[error.argmax(), 0])
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
