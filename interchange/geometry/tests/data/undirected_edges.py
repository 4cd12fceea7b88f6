#!/usr/bin/env python3
"""Reference edge set of a polygon mesh.

Input: one polygon per line, control-point indices separated by blanks.
Output: one line per distinct undirected side, "corner start end", in order
of first appearance (polygon order, then corner order), where corner is the
index of the polygon-vertex entry where the side first appears.
"""
import sys


def main():
    seen = set()
    corner = 0
    out = []
    with open(sys.argv[1]) as source:
        for line in source:
            polygon = [int(v) for v in line.split()]
            for k, start in enumerate(polygon):
                end = polygon[(k + 1) % len(polygon)]
                key = (min(start, end), max(start, end))
                if key not in seen:
                    seen.add(key)
                    out.append("%d %d %d" % (corner + k, start, end))
            corner += len(polygon)
    with open(sys.argv[2], "w") as target:
        target.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
