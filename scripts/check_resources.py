"""Fails when the code names a compiled-in resource (":/..." image, script or
page) that no resource bundle of the tree holds: every ".qrc" file is listed
by Qt's resource compiler (its resource paths, aliases included, and the files
behind them, which must exist), and every such path in a string of the code
outside tests/ must be among them. A path held by two bundles (the program
links them all, and which one wins is not defined) must be the same file
content in both. Paths built at run time (with "%") and
Qt's own bundles are not checked."""
import os
import re
import subprocess
import sys

QT_OWN = (":/qtwebchannel/", ":/qt-project.org/")
LITERAL = re.compile(r'":(/[^"\\%*]+?\.(?:png|jpg|jpeg|gif|svg|ico|js|html|css|txt))(?:\\)?"')


def find_rcc():
    for candidate in ("/usr/lib/qt6/libexec/rcc", "/usr/lib/qt6/bin/rcc", "rcc"):
        if os.path.isabs(candidate) and os.access(candidate, os.X_OK):
            return candidate
    return "rcc"


def main(root):
    rcc = find_rcc()
    held = {}
    problems = []
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if not d.startswith(".") and d != "build" and not d.startswith("build-")]
        for name in files:
            if not name.endswith(".qrc"):
                continue
            qrc = os.path.join(folder, name)
            listing = subprocess.run([rcc, "--list-mapping", qrc], capture_output=True, text=True)
            if listing.returncode != 0:
                problems.append(f"{os.path.relpath(qrc, root)}: {listing.stderr.strip()}")
                continue
            for line in listing.stdout.splitlines():
                resource, _, path = line.partition("\t")
                path = path if os.path.isabs(path) else os.path.join(folder, path)
                if not os.path.isfile(path):
                    problems.append(f"{os.path.relpath(qrc, root)}: {resource} has no file {path}")
                    continue
                with open(path, "rb") as data:
                    content = data.read()
                if resource in held and held[resource][1] != content:
                    problems.append(f"{os.path.relpath(qrc, root)}: {resource} differs from the same path in "
                                    f"{os.path.relpath(held[resource][0], root)}")
                held[resource] = (qrc, content)
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if not d.startswith(".") and d not in ("build", "tests", "fuzz")
                   and not d.startswith("build-")]
        for name in files:
            if not name.endswith((".cpp", ".h")):
                continue
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8", errors="replace") as source:
                for number, text in enumerate(source, 1):
                    for match in LITERAL.finditer(text):
                        resource = ":" + match.group(1)
                        if resource.startswith(QT_OWN) or resource in held:
                            continue
                        problems.append(f"{os.path.relpath(path, root)}:{number}: {resource} is in no resource bundle")
    for problem in problems:
        print(problem)
    if problems:
        print(f"check-resources: {len(problems)} problem(s)")
        return 1
    print(f"check-resources: {len(held)} resources, every path the code names is held")
    return 0


if __name__ == "__main__":
    sys.exit(main(os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else ".")))
