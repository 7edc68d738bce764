#!/usr/bin/env python3
"""Every source of a unity batch that a change touches compiles on its own.

A unity build compiles a batch of sources as one file, so that each source sees what the sources
before it in the batch included: a source that misses an include still compiles there, and fails in
any build that batches it otherwise or not at all (the default configuration's). Each source chosen is
parsed on its own with its batch's own command (the same flags and precompiled header) and
-fsyntax-only; a failure names the source and the compiler's first error.

The sources chosen are the batched ones that differ from the base of the change (the merge base of
HEAD with $QUILLFEN_UNITY_CHECK_BASE, else with the branch's upstream, `main` or `origin/main`; the
changes not yet committed count too) and those that include a header that differs. On main itself
(HEAD has no commits beyond its base, as in a fresh clone), where that leaves at most what is not
committed, it also parses the sources that the last commit touched along the first parent (for a
merge, its whole branch), at most RECENT_LIMIT of them, and a slice of SLICE_SIZE of all batched
sources that the number of commits picks, so that successive commits go through every one; about a
minute of one processor together, and it says what it chose. $QUILLFEN_UNITY_CHECK_ALL=1 checks every
batched source (several seconds of processor time each). What passed is remembered in the build
folder with the files it read, so that it is parsed again only when its own text, its headers or its
command change.

Usage: check-sources-compile-alone.py <source folder> <build folder> [jobs]
"""
import concurrent.futures
import hashlib
import json
import os
import re
import resource
import shlex
import subprocess
import sys
import time

source_dir = os.path.abspath(sys.argv[1])
build_dir = os.path.abspath(sys.argv[2])
jobs = int(sys.argv[3]) if len(sys.argv) > 3 else max(1, (os.cpu_count() or 2) // 2)
state_dir = os.path.join(build_dir, "sources-compile-alone")
state_file = os.path.join(state_dir, "passed.json")
UNITY_FILE = re.compile(r"/Unity/unity_[0-9]+_cxx\.cxx$")
INCLUDED = re.compile(r'^#include "([^"]+)"\s*$', re.M)
FIRST_ERROR = re.compile(r": (fatal )?error: ")
# On main, besides what is not committed yet: at most this many of the sources that the last commit
# touched, and a slice of this many of all batched sources (about a minute of one processor together).
RECENT_LIMIT = int(os.environ.get("QUILLFEN_UNITY_CHECK_RECENT_LIMIT") or 4)
SLICE_SIZE = int(os.environ.get("QUILLFEN_UNITY_CHECK_SLICE") or 2)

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


def relative(path):
    return os.path.relpath(path, source_dir)


def listed_files(text):
    return {os.path.join(source_dir, name) for name in (text or "").splitlines() if name}


def change_base():
    """The commit the change is measured from: the merge base with the given base, else with the
    branch's upstream, `main` or `origin/main`; HEAD itself when none is known."""
    given = os.environ.get("QUILLFEN_UNITY_CHECK_BASE")
    for ref in [given] if given else ["@{upstream}", "main", "origin/main"]:
        found = git("merge-base", "HEAD", ref)
        if found:
            return found.strip()
    if given:
        sys.exit(f"The base {given!r} is not known to git here.")
    return (git("rev-parse", "HEAD") or "").strip()


def touched_by(files, candidates):
    """The candidates among `files`, and those (not among them) that include a header among them."""
    headers = {path for path in files if path.endswith(".h")}
    header_names = {relative(path) for path in headers} | {os.path.basename(path) for path in headers}

    def includes_one(source):
        if not header_names:
            return False
        try:
            with open(source, encoding="utf-8", errors="replace") as f:
                included = re.findall(r'^\s*#\s*include\s*"([^"]+)"', f.read(), re.M)
        except OSError:
            return False
        return any(name in header_names or os.path.basename(name) in header_names for name in included)

    return ([source for source in candidates if source in files],
            [source for source in candidates if source not in files and includes_one(source)])


def spread(sources, seed):
    """The sources in an order that the seed (a commit) fixes and that differs from commit to commit."""
    return sorted(sources, key=lambda path: hashlib.sha256(f"{seed}\0{relative(path)}".encode()).digest())


def selection(batched_sources):
    """The sources to parse, in order, and lines that say why each group was chosen."""
    if os.environ.get("QUILLFEN_UNITY_CHECK_ALL") not in (None, "", "0"):
        return list(batched_sources), ["every batched source (QUILLFEN_UNITY_CHECK_ALL is set)"]
    head = (git("rev-parse", "HEAD") or "").strip()
    if not head:
        said = ["no change known: the source folder is not a git checkout"]
        return rotating_slice(batched_sources, [], said), said
    base = change_base()
    changed = listed_files(git("diff", "--name-only", base)) | listed_files(
        git("ls-files", "--others", "--exclude-standard"))
    own, including = touched_by(changed, batched_sources)
    chosen = own + including
    if base != head:
        return chosen, [f"{len(chosen)} touched by the change against its base {base[:12]}"]
    # HEAD has no commits of its own (main, or a fresh clone of it, as CI builds): what the change
    # touches is at most what is not committed yet. Parse as well the sources that the last commit
    # touched along the first parent (a merge's are its whole branch's), up to a bound, and a slice of
    # all of them that moves on with each commit, so that successive commits go through every one.
    said = [f"{len(chosen)} touched by changes not yet committed"] if chosen else []
    parent = git("rev-parse", "--verify", "--quiet", "HEAD^1")
    if parent is None:
        said.append("none from the last commit: its parent is not in this clone")
    else:
        own, including = touched_by(listed_files(git("diff", "--name-only", parent.strip(), head)),
                                    batched_sources)
        last = [source for source in own + spread(including, head) if source not in chosen]
        taken = last[:RECENT_LIMIT]
        said.append(f"{len(taken)} of the {len(last)} that the last commit {head[:12]} touched"
                    + (f" (at most {RECENT_LIMIT}: its own first, then a sample of those that include "
                       "its headers, chosen by the commit)" if len(last) > len(taken) else "")
                    if last else f"none that the last commit {head[:12]} touched")
        chosen += taken
    return chosen + rotating_slice(batched_sources, chosen, said), said


def rotating_slice(batched_sources, chosen, said):
    """The sources of the slice of all batched ones that the number of commits picks, those not in
    `chosen`; successive commits take successive slices."""
    everyone = sorted(batched_sources)
    slices = max(1, -(-len(everyone) // SLICE_SIZE))
    commits = int((git("rev-list", "--count", "--first-parent", "HEAD") or "0").strip())
    index = commits % slices
    new = [source for source in everyone[index * SLICE_SIZE:(index + 1) * SLICE_SIZE] if source not in chosen]
    said.append(f"{len(new)} more of slice {index + 1} of {slices} of all batched sources, chosen by "
                f"the number of commits ({commits}); the next commit takes the next slice")
    return new


sources_batched = list(dict.fromkeys(source for source, _, _ in checks))
wanted, reasons = selection(sources_batched)
order = {source: position for position, source in enumerate(wanted)}
checks = sorted((each for each in checks if each[0] in order), key=lambda each: order[each[0]])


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
started = time.monotonic()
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

print(f"{batched} batched sources; checked {len(checks)}:")
for reason in reasons:
    print(f"  {reason}")
for source, _, _ in checks:
    print(f"    {relative(source)}")
children = resource.getrusage(resource.RUSAGE_CHILDREN)
print(f"{len(pending)} parsed now in {time.monotonic() - started:.0f} s ({children.ru_utime + children.ru_stime:.0f} s "
      f"of processor time), {len(checks) - len(pending)} unchanged since they passed.")
if failures:
    for source, errors in sorted(failures):
        lines = errors.strip().splitlines()
        first = next((line for line in lines if FIRST_ERROR.search(line)), lines[0] if lines else "")
        print(f"\nFAIL: {relative(source)} does not compile on its own (only beside its unity neighbours).")
        print(f"  First error: {first.strip()}")
        print("\n".join("  " + line for line in lines[:20]))
        if len(lines) > 20:
            print(f"  ... {len(lines) - 20} more lines")
    sys.exit(1)
