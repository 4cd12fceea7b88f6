#!/usr/bin/env python3
"""Checks member names on changed lines with clang-tidy's
readability-identifier-naming (see scripts/check-naming.sh).

The build's compilation database lists unity batches; each source of a batch
gets the batch's command here, and a header the command of a source beside
it, so every changed C++ file can be parsed alone. Only the changed lines
are reported. Exits with 1 on a finding or a file that cannot be parsed, 2
on bad use."""
import argparse
import concurrent.futures
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

SOURCE = re.compile(r".*\.(cpp|cc|cxx)$")
HEADER = re.compile(r".*\.(h|hpp)$")
UNITY_INCLUDE = re.compile(r'^#include "(.+)"\s*$')
DIAGNOSTIC = re.compile(r"^(.+?):(\d+):(\d+): (warning|error): (.*)$")


def fail_use(message):
    print(f"check-naming: {message}", file=sys.stderr)
    sys.exit(2)


def git(root, *args):
    return subprocess.run(["git", "-C", root, *args], check=True, capture_output=True, text=True).stdout


def default_base(root):
    branch = git(root, "rev-parse", "--abbrev-ref", "HEAD").strip()
    if branch != "main":
        try:
            return git(root, "merge-base", "HEAD", "main").strip()
        except subprocess.CalledProcessError:
            pass
    return "HEAD~1"


def changed_lines(root, base):
    """{absolute path: [[first, last], ...]} of lines added since base (work tree included)."""
    diff = git(root, "diff", "-U0", "--no-color", "--diff-filter=AMR", base, "--",
               "*.cpp", "*.cc", "*.cxx", "*.h", "*.hpp")
    result, current = {}, None
    for line in diff.splitlines():
        if line.startswith("+++ "):
            name = line[4:]
            current = None if name == "/dev/null" else os.path.join(root, name[2:])
            if current:
                result.setdefault(current, [])
        elif line.startswith("@@") and current:
            m = re.match(r"@@ -\S+ \+(\d+)(?:,(\d+))? @@", line)
            first, count = int(m.group(1)), int(m.group(2) or "1")
            if count:
                result[current].append([first, first + count - 1])
    return {path: lines for path, lines in result.items() if lines}


def clang_flags(arguments):
    """The flags clang needs to parse a file the build compiles: defines,
    include paths and the language standard (gcc-only options dropped)."""
    kept, i = [], 0
    while i < len(arguments):
        a = arguments[i]
        if a in ("-I", "-isystem", "-D", "-iquote") and i + 1 < len(arguments):
            kept += [a, arguments[i + 1]]
            i += 2
            continue
        if a.startswith(("-I", "-D", "-std=", "-isystem", "-iquote")):
            kept.append(a)
        i += 1
    return kept


def commands_by_source(build):
    path = os.path.join(build, "compile_commands.json")
    if not os.path.isfile(path):
        fail_use(f"{path} not found: configure the build first (scripts/build.sh)")
    with open(path, encoding="utf-8") as f:
        entries = json.load(f)
    by_source = {}
    for e in entries:
        args = e.get("arguments") or shlex.split(e["command"])
        flags = clang_flags(args)
        sources = [e["file"]]
        if "/Unity/" in e["file"] and os.path.isfile(e["file"]):
            with open(e["file"], encoding="utf-8") as f:
                sources = [m.group(1) for m in map(UNITY_INCLUDE.match, f) if m]
        for s in sources:
            by_source.setdefault(os.path.realpath(s), (e["directory"], flags))
    return by_source


def command_for(path, by_source):
    real = os.path.realpath(path)
    if real in by_source:
        return by_source[real], []
    # A header, or a source of another configuration: the flags of a source in
    # the nearest folder that has one.
    folder = os.path.dirname(real)
    while folder != os.path.dirname(folder):
        for source, command in by_source.items():
            if os.path.dirname(source) == folder:
                return command, (["-xc++"] if HEADER.match(path) else [])
        folder = os.path.dirname(folder)
    return None, []


def run_tidy(tidy, path, lines, command, extra):
    directory, flags = command
    line_filter = json.dumps([{"name": path, "lines": lines}])
    args = [tidy, "--quiet", f"--line-filter={line_filter}", path, "--", *extra, *flags,
            "-Wno-everything"]
    proc = subprocess.run(args, cwd=directory, capture_output=True, text=True)
    findings, errors = [], []
    for line in (proc.stdout + proc.stderr).splitlines():
        m = DIAGNOSTIC.match(line)
        if not m:
            continue
        if "readability-identifier-naming" in m.group(5):
            findings.append(f"{m.group(1)}:{m.group(2)}: {m.group(5)}")
        elif m.group(4) == "error" and "clang-diagnostic-error" in m.group(5):
            errors.append(f"{m.group(1)}:{m.group(2)}: {m.group(5)}")
    return findings, errors


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("-j", "--jobs", type=int, default=min(4, os.cpu_count() or 2))
    parser.add_argument("base", nargs="?")
    opts = parser.parse_args()
    tidy = shutil.which("clang-tidy-14") or shutil.which("clang-tidy")
    if not tidy:
        fail_use("clang-tidy not found (Debian package clang-tidy-14)")
    root = os.path.realpath(opts.root)
    base = opts.base or default_base(root)
    changes = changed_lines(root, base)
    build = os.path.realpath(opts.build)
    changes = {p: l for p, l in changes.items() if not os.path.realpath(p).startswith(build + os.sep)}
    if not changes:
        print(f"check-naming: no C++ lines changed since {base}")
        return 0
    by_source = commands_by_source(opts.build)
    findings, problems = [], []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, opts.jobs)) as pool:
        jobs = {}
        for path, lines in sorted(changes.items()):
            command, extra = command_for(path, by_source)
            if command is None:
                problems.append(f"{os.path.relpath(path, root)}: no compile command for it or a file beside it")
                continue
            jobs[pool.submit(run_tidy, tidy, path, lines, command, extra)] = path
        for job in concurrent.futures.as_completed(jobs):
            f, e = job.result()
            findings += f
            if e:
                problems.append(f"{os.path.relpath(jobs[job], root)} could not be parsed: {e[0]}")
    for line in sorted(set(findings)):
        print(os.path.relpath(line, root) if line.startswith(root) else line)
    for line in sorted(problems):
        print(f"check-naming: {line}", file=sys.stderr)
    checked = len(changes) - len([p for p in problems if "no compile command" in p])
    print(f"check-naming: {len(set(findings))} member name(s) against the scheme in {checked} changed file(s) since {base}")
    return 1 if findings or problems else 0


if __name__ == "__main__":
    sys.exit(main())
