#!/usr/bin/env python3
"""Cases of check_naming.py with the tree's own two schemes (.clang-tidy for
the client, interchange/.clang-tidy for the kit) on a small repository: a
member added against its side's scheme fails the check, one that follows it
passes, and a name on a line that did not change is not reported. Run by the
tests (label "structure"). Exits with 1 when a case goes wrong."""
import json
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TREE = os.path.dirname(HERE)
CHECKER = os.path.join(HERE, "check_naming.py")

BASE = {
    "client/Widget.h": "#pragma once\nclass Widget {\n  int m_old = 0;\n  int legacy_ = 0;\n};\n",
    "client/Widget.cpp": '#include "client/Widget.h"\n',
    "interchange/KNode.h": "#pragma once\nclass KNode {\n  int mOld = 0;\n};\n",
    "interchange/KNode.cpp": '#include "interchange/KNode.h"\n',
}

# (what changes, the findings expected: file and name)
CASES = [
    ("schemes followed",
     {"client/Widget.h": "#pragma once\nclass Widget {\n  int m_old = 0;\n  int legacy_ = 0;\n"
                         "  int m_count = 0;\n protected:\n  double m_pScale = 1;\n};\n",
      "interchange/KNode.h": "#pragma once\nclass KNode {\n  int mOld = 0;\n  int mChildCount = 0;\n};\n"},
     []),
    ("each side against its scheme",
     {"client/Widget.h": "#pragma once\nclass Widget {\n  int m_old = 0;\n  int legacy_ = 0;\n"
                         "  int mCount = 0;\n protected:\n  int size_ = 0;\n public:\n  int open = 0;\n};\n",
      "interchange/KNode.h": "#pragma once\nclass KNode {\n  int mOld = 0;\n  int m_childCount = 0;\n};\n"},
     [("client/Widget.h", "mCount"), ("client/Widget.h", "size_"), ("interchange/KNode.h", "m_childCount")]),
    ("a source file's members",
     {"client/Widget.cpp": '#include "client/Widget.h"\nclass Local {\n  int Bad = 0;\n  int m_good = 0;\n};\n'},
     [("client/Widget.cpp", "Bad")]),
]


def git(root, *args):
    subprocess.run(["git", "-C", root, *args], check=True, capture_output=True)


def write(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)


def main():
    failures = 0
    for name, change, expected in CASES:
        with tempfile.TemporaryDirectory() as root:
            shutil.copy(os.path.join(TREE, ".clang-tidy"), root)
            write(root, BASE)
            shutil.copy(os.path.join(TREE, "interchange", ".clang-tidy"), os.path.join(root, "interchange"))
            build = os.path.join(root, "build")
            os.makedirs(build)
            db = [{"directory": build, "file": os.path.join(root, s),
                   "command": f"/usr/bin/c++ -I{root} -std=gnu++20 -O2 -fPIC -c {os.path.join(root, s)}"}
                  for s in ("client/Widget.cpp", "interchange/KNode.cpp")]
            with open(os.path.join(build, "compile_commands.json"), "w", encoding="utf-8") as f:
                json.dump(db, f)
            with open(os.path.join(root, ".gitignore"), "w", encoding="utf-8") as f:
                f.write("build/\n")
            git(root, "init", "-q", "-b", "main")
            git(root, "add", "-A")
            git(root, "-c", "user.name=t", "-c", "user.email=t@t", "commit", "-q", "-m", "base")
            write(root, change)
            proc = subprocess.run([sys.executable, CHECKER, "--root", root, "--build", build, "HEAD"],
                                  capture_output=True, text=True)
            got = sorted((line.split(":")[0], line.split("'")[1])
                         for line in proc.stdout.splitlines() if "invalid case style" in line)
            want_status = 1 if expected else 0
            if got != sorted(expected) or proc.returncode != want_status:
                failures += 1
                print(f"FAIL {name}: status {proc.returncode} (want {want_status}), findings {got}, "
                      f"want {sorted(expected)}\n{proc.stdout}{proc.stderr}")
            else:
                print(f"ok   {name}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
