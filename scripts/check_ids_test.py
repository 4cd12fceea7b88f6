#!/usr/bin/env python3
"""Cases of check_ids.py on a small tree laid out like the real one: a
literal of a known family in code outside the family's table fails the
check, named by file and line; the table itself, comments, strings,
floating-point numbers, round millions, numbers of no family and test code
pass. Run by the tests (label "structure"). Exits with 1 when a case goes
wrong."""
import os
import subprocess
import sys
import tempfile

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_ids.py")

SHOT_TABLE = "kernel/main/CshotItemIds.h"

# (file, its text, the literals expected to be reported from it as
# (line, value))
CASES = [
    (SHOT_TABLE, "inline constexpr std::int32_t kShotNameItem = 4000065;\n", []),
    ("preferences/CdnPreferenceItemIds.h", "inline constexpr std::int32_t kPrefGridStepItem = 2000047;\n", []),
    ("kernel/main/Planted.cpp",
     "void F() {\n"
     "  RefreshItems({kShotNameItem, 4000060});\n"
     "  switch (id) {\n"
     "    case 0x3D092F: break;\n"
     "    case 2000047: break;\n"
     "  }\n"
     "}\n",
     [(2, 4000060), (4, 4000047), (5, 2000047)]),
    ("wizard/Planted.cpp", "Bind(m_edit, 1'000'007);\nSubscribe(1000005u);\n", [(1, 1000007), (2, 1000005)]),
    ("kernel/main/Quiet.cpp",
     "// item 4000060 and 2000047 in a comment\n"
     "/* 4000061\n   1000003 */\n"
     'const char* text = "4000060";\n'
     "const char16_t* wide = u\"2000047\";\n"
     'const char* raw = R"x(4000060 ")x";\n'
     "const double big = 1000001.0, tiny = 4000060e-3;\n"
     "const int million = 1000000, pixels = 6000000, other = 14000016, count = 999999;\n"
     "const int name4000060 = 0;\n",
     []),
    ("kernel/main/tests/FixtureTest.cpp", "EXPECT_EQ(kShotNameItem, 4000065);\n", []),
    ("bench/kernel/Bench.cpp", "Refresh(4000065);\n", []),
]


def write_tree(root, cases):
    for path, text, _ in cases:
        os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
        with open(os.path.join(root, path), "w", encoding="utf-8") as f:
            f.write(text)


def main():
    with tempfile.TemporaryDirectory() as root:
        write_tree(root, CASES)
        run = subprocess.run([sys.executable, CHECKER, root], capture_output=True, text=True)
        got = sorted(line.split(": literal")[0] + ":" + line.split("literal ")[1].split(",")[0]
                     for line in run.stdout.splitlines())
        expected = sorted("%s:%d:%d" % (path, line, value) for path, _, found in CASES for line, value in found)
        if run.returncode != 1 or got != expected:
            print("check_ids.py exited with %d (expected 1)" % run.returncode)
            print("printed:\n  " + "\n  ".join(run.stdout.splitlines()))
            print("expected:\n  " + "\n  ".join(expected))
            return 1
        # The same tree without the planted literals passes.
        for path, _, found in CASES:
            if found:
                os.remove(os.path.join(root, path))
        run = subprocess.run([sys.executable, CHECKER, root], capture_output=True, text=True)
        if run.returncode != 0 or run.stdout:
            print("the tree without literals failed (%d):\n%s" % (run.returncode, run.stdout))
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
