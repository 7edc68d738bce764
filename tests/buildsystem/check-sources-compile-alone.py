#!/usr/bin/env python3
"""Every source of a unity batch that a change touches compiles on its own.

A unity build compiles a batch of sources as one file, so that each source sees what the sources
before it in the batch included: a source that misses an include still compiles there, and fails in
any build that batches it differently or not at all (the default configuration's). The sources checked
here are the batched ones that differ from the base of the change (the merge base of HEAD with
$QUILLFEN_UNITY_CHECK_BASE, else with the branch's upstream, `main` or `origin/main`; the changes not
yet committed count too) and those that include a header that differs; $QUILLFEN_UNITY_CHECK_ALL=1
checks every batched source (several seconds of processor time each). Each is parsed on its
own with its batch's own command (the same flags and precompiled header) and -fsyntax-only. What
passed is remembered in the build folder with the files it read, so that it is parsed again only when
its own text, its headers or its command change.

Usage: check-sources-compile-alone.py <source folder> <build folder> [jobs]
"""
import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys

source_dir = os.path.abspath(sys.argv[1])
build_dir = os.path.abspath(sys.argv[2])
jobs = int(sys.argv[3]) if len(sys.argv) > 3 else max(1, (os.cpu_count() or 2) // 2)
state_dir = os.path.join(build_dir, "sources-compile-alone")
state_file = os.path.join(state_dir, "passed.json")
UNITY_FILE = re.compile(r"/Unity/unity_[0-9]+_cxx\.cxx$")
INCLUDED = re.compile(r'^#include "([^"]+)"\s*$', re.M)

with open(os.path.join(build_dir, "compile_commands.json"), encoding="utf-8") as f:
    entries = json.load(f)

checks = []  # (source, arguments, working folder)
for entry in entries:
    if not UNITY_FILE.search(entry["file"]):
        continue
    arguments = entry.get("arguments") or shlex.split(entry["command"])
    with open(entry["file"], encoding="utf-8") as f:
        sources = INCLUDED.findall(f.read())
    # The batch's command without its output and input: -fsyntax-only on one source instead.
    base = []
    skip = False
    for argument in arguments:
        if skip:
            skip = False
        elif argument in ("-o", "-c"):
            skip = True
        elif argument != entry["file"]:
            base.append(argument)
    for source in sources:
        checks.append((source, base, entry["directory"]))

if not checks:
    print("No unity batches in this build: every source is compiled on its own already.")
    sys.exit(0)
batched = len(checks)


def git(*arguments):
    result = subprocess.run(["git", "-C", source_dir, *arguments], capture_output=True, text=True)
    return result.stdout if result.returncode == 0 else None


def changed_files():
    """The files (absolute) that differ from the change's base, or None for every file."""
    if os.environ.get("QUILLFEN_UNITY_CHECK_ALL") not in (None, "", "0"):
        return None
    given = os.environ.get("QUILLFEN_UNITY_CHECK_BASE")
    base = None
    for ref in [given] if given else ["@{upstream}", "main", "origin/main"]:
        found = git("merge-base", "HEAD", ref)
        if found:
            base = found.strip()
            break
    if base is None:
        if given:
            sys.exit(f"The base {given!r} is not known to git here.")
        base = "HEAD"
    listed = (git("diff", "--name-only", base) or "") + (git("ls-files", "--others", "--exclude-standard") or "")
    return {os.path.join(source_dir, name) for name in listed.splitlines() if name}


changed = changed_files()
if changed is not None:
    headers = {path for path in changed if path.endswith(".h")}
    header_names = {os.path.relpath(path, source_dir) for path in headers} | {os.path.basename(path) for path in headers}

    def touched(source):
        if source in changed:
            return True
        if not header_names:
            return False
        try:
            with open(source, encoding="utf-8", errors="replace") as f:
                included = re.findall(r'^\s*#\s*include\s*"([^"]+)"', f.read(), re.M)
        except OSError:
            return False
        return any(name in header_names or os.path.basename(name) in header_names for name in included)

    checks = [each for each in checks if touched(each[0])]


def file_stamp(path):
    try:
        status = os.stat(path)
    except OSError:
        return None
    return [status.st_mtime_ns, status.st_size]


def command_key(arguments):
    return hashlib.sha256("\0".join(arguments).encode()).hexdigest()


def still_passes(record, arguments):
    if not record or record.get("command") != command_key(arguments):
        return False
    return all(file_stamp(path) == stamp for path, stamp in record["files"].items())


def read_depfile(path):
    with open(path, encoding="utf-8") as f:
        text = f.read().replace("\\\n", " ")
    _, _, listed = text.partition(":")
    # Spaces inside a name are escaped with a backslash.
    return [name.replace("\\ ", " ") for name in re.findall(r"(?:\\ |[^\s])+", listed)]


def check(index, source, base, directory):
    depfile = os.path.join(state_dir, f"{index}.d")
    command = base + ["-fsyntax-only", "-MD", "-MF", depfile, "-MT", "checked", source]
    result = subprocess.run(command, cwd=directory, capture_output=True, text=True)
    if result.returncode != 0:
        return source, None, result.stderr
    files = {}
    for path in read_depfile(depfile):
        full = os.path.normpath(os.path.join(directory, path))
        files[full] = file_stamp(full)
    os.remove(depfile)
    return source, {"command": command_key(base), "files": files}, ""


os.makedirs(state_dir, exist_ok=True)
try:
    with open(state_file, encoding="utf-8") as f:
        passed = json.load(f)
except (OSError, ValueError):
    passed = {}

pending = [(source, base, directory) for source, base, directory in checks
           if not still_passes(passed.get(source), base)]
failures = []
with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
    futures = [pool.submit(check, index, *each) for index, each in enumerate(pending)]
    for future in concurrent.futures.as_completed(futures):
        source, record, errors = future.result()
        if record is None:
            passed.pop(source, None)
            failures.append((source, errors))
        else:
            passed[source] = record

# What still passes stays remembered for a later change.
with open(state_file + ".new", "w", encoding="utf-8") as f:
    json.dump(passed, f)
os.replace(state_file + ".new", state_file)

print(f"{batched} batched sources, {len(checks)} touched by the change, {len(pending)} parsed now, "
      f"{len(checks) - len(pending)} unchanged since they passed.")
if failures:
    for source, errors in sorted(failures):
        lines = errors.strip().splitlines()
        print(f"\nFAIL: {source} does not compile on its own (only beside its unity neighbours):")
        print("\n".join("  " + line for line in lines[:20]))
        if len(lines) > 20:
            print(f"  ... {len(lines) - 20} more lines")
    sys.exit(1)
