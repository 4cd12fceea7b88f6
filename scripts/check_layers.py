#!/usr/bin/env python3
"""Checks every #include of a header of the tree against the layer table.

Usage: check_layers.py [root]

The table is cmake/layers.txt. A file may include headers of its own layer
and of the layers its layer may use (transitively); tests and benchmarks may
also use the layers the table's "tests:" line names. Headers under a tests/
folder are for tests, benchmarks, fuzz targets and demos only. Prints one line per violation and exits
with 1 when there is any, 2 when the table cannot be read.
"""
import os
import re
import subprocess
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".inc", ".c", ".cc", ".cpp")
INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)')


def read_table(path):
    layers, prefixes, test_extra = {}, [], []
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            if line.startswith("tests:"):
                test_extra = line[len("tests:"):].split()
                continue
            if ":" not in line:
                raise ValueError("%s:%d: no ':' in the line" % (path, number))
            left, right = line.split(":", 1)
            words = left.split()
            if len(words) < 2:
                raise ValueError("%s:%d: a layer needs a name and a folder" % (path, number))
            name, folders = words[0], words[1:]
            layers[name] = right.split()
            for folder in folders:
                prefixes.append((folder.rstrip("/") + "/", name))
    for name, uses in layers.items():
        for used in uses:
            if used not in layers:
                raise ValueError("%s: layer %s uses unknown layer %s" % (path, name, used))
    for used in test_extra:
        if used not in layers:
            raise ValueError("%s: tests use unknown layer %s" % (path, used))
    prefixes.sort(key=lambda p: len(p[0]), reverse=True)
    return layers, prefixes, test_extra


def closure(layers):
    allowed = {}
    for name in layers:
        seen, todo = {name}, list(layers[name])
        while todo:
            used = todo.pop()
            if used not in seen:
                seen.add(used)
                todo.extend(layers[used])
        allowed[name] = seen
    return allowed


def layer_of(path, prefixes):
    for prefix, name in prefixes:
        if path.startswith(prefix):
            return name
    return None


def source_files(root):
    try:
        out = subprocess.run(["git", "-C", root, "ls-files", "-co", "--exclude-standard"],
                             check=True, capture_output=True, text=True).stdout.splitlines()
    except (OSError, subprocess.CalledProcessError):
        out = []
        for folder, dirs, files in os.walk(root):
            dirs[:] = [d for d in dirs if not d.startswith(".") and not d.startswith("build")]
            out += [os.path.relpath(os.path.join(folder, f), root) for f in files]
    return sorted(p for p in out if p.endswith(SOURCE_SUFFIXES) and os.path.isfile(os.path.join(root, p)))


def is_test_path(path):
    return path.startswith("bench/") or any(part in path for part in ("/tests/", "/fuzz/", "/demo/"))


def main(argv):
    root = os.path.abspath(argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    try:
        layers, prefixes, test_extra = read_table(os.path.join(root, "cmake", "layers.txt"))
    except (OSError, ValueError) as error:
        print("check-layers: %s" % error, file=sys.stderr)
        return 2
    allowed = closure(layers)
    violations = []
    for path in source_files(root):
        owner_path = path[len("bench/"):] if path.startswith("bench/") else path
        owner = layer_of(owner_path, prefixes)
        if owner is None:
            continue
        testing = is_test_path(path)
        may = set(allowed[owner])
        if testing:
            for extra in test_extra:
                may |= allowed[extra]
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                spelled = match.group(1) or match.group(2)
                target = spelled
                if match.group(1):
                    local = os.path.normpath(os.path.join(os.path.dirname(path), target))
                    if os.path.exists(os.path.join(root, local)) and not os.path.exists(os.path.join(root, target)):
                        target = local
                elif not os.path.exists(os.path.join(root, target)):
                    continue  # a system or third-party header
                used = layer_of(target, prefixes)
                if used is None:
                    continue
                where = "%s:%d: includes %s" % (path, number, spelled)
                if used not in may:
                    violations.append("%s (layer %s), which layer %s may not use" % (where, used, owner))
                elif "/tests/" in target and not testing:
                    violations.append("%s, a test header, from library code" % where)
    for v in violations:
        print(v)
    if violations:
        print("check-layers: %d include(s) against cmake/layers.txt" % len(violations), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
