#!/usr/bin/env python3
"""Cases of check_layers.py on a small tree of three layers, the upper two
over the lowest (low <- mid <- top): every include against the direction
fails the check, whatever its spelling; includes downward pass. Run by the
tests (label "structure"). Exits with 1 when a case goes wrong."""
import os
import subprocess
import sys
import tempfile

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_layers.py")

TABLE = """low   low   :
mid   mid   : low
top   top   : mid
"""

# (file, its text, the violation lines expected from it)
CASES = [
    ("low/Low.h", "#pragma once\n", []),
    ("mid/Mid.h", '#include "low/Low.h"\n', []),
    ("top/Top.cpp", '#include "mid/Mid.h"\n#include <low/Low.h>\n#include <QtCore/QString>\n', []),
    ("low/Up.cpp", '#include "mid/Mid.h"\n', ["low/Up.cpp:1: includes mid/Mid.h (layer mid), which layer low may not use"]),
    ("mid/Angled.cpp", "#include <top/Top.h>\n",
     ["mid/Angled.cpp:1: includes top/Top.h (layer top), which layer mid may not use"]),
    ("mid/Relative.cpp", '#include "../top/Top.h"\n',
     ["mid/Relative.cpp:1: includes ../top/Top.h (layer top), which layer mid may not use"]),
    ("top/Top.h", "#pragma once\n", []),
    ("mid/tests/Fixture.h", "#pragma once\n", []),
    ("mid/Library.cpp", '#include "mid/tests/Fixture.h"\n',
     ["mid/Library.cpp:1: includes mid/tests/Fixture.h, a test header, from library code"]),
]


def main():
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, "cmake"))
        with open(os.path.join(root, "cmake", "layers.txt"), "w", encoding="utf-8") as f:
            f.write(TABLE)
        for path, text, _ in CASES:
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                f.write(text)
        run = subprocess.run([sys.executable, CHECKER, root], capture_output=True, text=True)
        expected = sorted(line for _, _, lines in CASES for line in lines)
        got = sorted(run.stdout.splitlines())
        if run.returncode != 1 or got != expected:
            print("check_layers.py exited with %d (expected 1)" % run.returncode)
            print("printed:\n  " + "\n  ".join(got))
            print("expected:\n  " + "\n  ".join(expected))
            return 1
        # The same tree without the wrong includes passes.
        for path, _, lines in CASES:
            if lines:
                os.remove(os.path.join(root, path))
        run = subprocess.run([sys.executable, CHECKER, root], capture_output=True, text=True)
        if run.returncode != 0 or run.stdout:
            print("the tree without wrong includes failed (%d):\n%s" % (run.returncode, run.stdout))
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
