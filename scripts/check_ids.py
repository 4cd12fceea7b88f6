#!/usr/bin/env python3
"""Checks that the ids of the known families are written by name.

Usage: check_ids.py [root]

Each family below has a value range and the table file(s) that name its
ids. An integer literal of a family's range in code outside every table of
a family that holds the value fails the check (the ranges overlap: the
message catalog numbers its texts in the blocks of the kernels that show
them). Comments, string literals and floating-point literals are not code
ids; round millions (1000000, 2000000 ...) are left out too, since as a
count they are far more common than as the base of a block. Tests,
benchmarks, fuzz targets and demos may write the numbers: they pin the
numbering that stored files, bound widgets and the catalog listing rely on.
Prints one line per literal and exits with 1 when there is any.

To add a family: name its table(s) here with the ranges they own, and move
every literal of those ranges into a table.
"""
import os
import re
import subprocess
import sys

# (family, [(first, last), ...], [table files])
FAMILIES = [
    ("notification type", [(1000000, 1000099), (4000000, 4000001), (8000000, 8000000), (15000000, 15000000),
                           (15300000, 15300000), (16000000, 16000000), (21000000, 21000002)],
     ["framework/CdnNotificationTypes.h"]),
    ("catalog message", [(1000000, 1000999), (2000000, 2000999), (4000000, 4000999), (8000000, 8009999),
                         (8100000, 8100999), (15000000, 15299999), (16000000, 16000999)],
     ["catalog/generated/CatalogIds.h", "catalog/generated/CatalogTexts.cpp"]),
    ("main kernel item", [(1000000, 1000014)], ["kernel/main/CdnKernel.h"]),
    ("preference item", [(2000000, 2000219)], ["preferences/CdnPreferenceItemIds.h"]),
    ("progress kernel item", [(3000000, 3000013)], ["kernel/main/CdnProgressKernel.h"]),
    ("shot kernel item", [(4000000, 4000107)], ["kernel/main/CshotItemIds.h"]),
    ("calibration kernel item", [(10000000, 10000007)], ["kernel/calibration/CdnCalibrationKernel.h"]),
    ("import and export kernel item", [(18000000, 18000041)], ["kernel/io/CdnIOKernel.h"]),
    ("animation kernel item", [(24000000, 24000033)], ["kernel/animation/CdnAnimationKernel.h"]),
    ("application kernel item", [(8000000, 8000084)], ["kernel/app/CfckFacetorKernel.h"]),
    ("scene-graph kernel item", [(15000000, 15000644)], ["kernel/scenegraph/CsgKernel.h"]),
    ("locator kernel item", [(21000002, 21000025)], ["kernel/locator/CdnLocatorKernel.h"]),
]

SOURCE_SUFFIXES = (".h", ".hpp", ".inc", ".c", ".cc", ".cpp")
NUMBER = re.compile(r"(?<![\w.'])(?:0[xX][0-9a-fA-F']+|\d[\d']*)(?:\.\d*)?(?:[eE][+-]?\d+)?[\w]*")


def is_test_path(path):
    return path.startswith("bench/") or any(part in "/" + path for part in ("/tests/", "/fuzz/", "/demo/"))


def code_only(text):
    """The text with comments, string and character literals blanked (line
    breaks kept, so that line numbers stay)."""
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            open_paren = text.find("(", i + 2)
            delimiter = text[i + 2:open_paren] if open_paren >= 0 else ""
            end = text.find(")" + delimiter + '"', open_paren + 1) if open_paren >= 0 else -1
            j = n if end < 0 else end + len(delimiter) + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c == '"' or (c == "'" and not (i > 0 and text[i - 1].isalnum())):
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def literals(text):
    """(line, value) of every decimal or hexadecimal integer literal of the
    code in text."""
    code = code_only(text)
    for match in NUMBER.finditer(code):
        token = match.group(0)
        digits = token.replace("'", "")
        if "." in digits or re.search(r"[fF]$", digits) and not digits.lower().startswith("0x"):
            continue
        if not digits.lower().startswith("0x") and re.search(r"[eE]", digits):
            continue
        body = re.match(r"0[xX][0-9a-fA-F]+|\d+", digits).group(0)
        value = int(body, 16) if body.lower().startswith("0x") else int(body)
        yield code.count("\n", 0, match.start()) + 1, value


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


def families_of(value):
    return [f for f in FAMILIES if any(first <= value <= last for first, last in f[1])]


def check(root):
    violations = []
    for path in source_files(root):
        if is_test_path(path):
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            text = f.read()
        for line, value in literals(text):
            if value % 1000000 == 0:
                continue
            owners = families_of(value)
            if not owners or any(path in tables for _, _, tables in owners):
                continue
            names = " or ".join(name for name, _, _ in owners)
            tables = ", ".join(t for _, _, ts in owners for t in ts)
            violations.append("%s:%d: literal %d, a %s id, outside its table (%s)" % (path, line, value, names, tables))
    return violations


def main(argv):
    root = os.path.abspath(argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    violations = check(root)
    for v in violations:
        print(v)
    if violations:
        print("check-ids: %d literal id(s) outside their tables" % len(violations), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
