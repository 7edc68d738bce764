#!/usr/bin/env python3
"""Writes which source file each test of a GoogleTest program is defined in, one line each:
"<suite>.<test>\t<file>", the suite without a typed test's "/<n>" and the test without a parameter's
"/<value>", so that the line matches each of the test's CTest names; the file relative to the source
folder. The program names a file as its compile named it: relative to the source folder when the
compiler was given the file's absolute path (the build maps the source folder away), relative to the
build folder when ccache had rewritten that path (a source compiled on its own, not in a unity batch).

Usage: list-test-sources.py <test program> <output file> <source folder> <build folder>
"""
import json
import os
import subprocess
import sys
import tempfile


def source_name(name, source_dir, build_dir):
    """The file relative to the source folder."""
    if os.path.isabs(name):
        path = name
    elif name.startswith("../") or name.startswith("./"):
        path = os.path.join(build_dir, name)
    else:
        return name
    relative = os.path.relpath(os.path.normpath(path), source_dir)
    return name if relative.startswith("..") else relative


def read_listing(program):
    """The program's own listing of its tests (GoogleTest's JSON)."""
    with tempfile.TemporaryDirectory(prefix="quillfen-test-sources-") as scratch:
        listing = os.path.join(scratch, "tests.json")
        environment = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        subprocess.run([program, "--gtest_list_tests", "--gtest_output=json:" + listing], env=environment,
                       stdout=subprocess.DEVNULL, check=True, timeout=120)
        with open(listing, encoding="utf-8") as f:
            return json.load(f)


def source_lines(tests, source_dir, build_dir):
    """The lines "<suite>.<test>\t<file>" of a listing."""
    lines = set()
    for suite in tests.get("testsuites", []):
        name = suite["name"]
        if "/" in name and name.rsplit("/", 1)[1].isdigit():
            name = name.rsplit("/", 1)[0]
        for test in suite.get("testsuite", []):
            lines.add(f"{name}.{test['name'].split('/', 1)[0]}\t{source_name(test.get('file', ''), source_dir, build_dir)}")
    return lines


if __name__ == "__main__":
    program, output = sys.argv[1], sys.argv[2]
    source_dir, build_dir = os.path.abspath(sys.argv[3]), os.path.abspath(sys.argv[4])
    lines = source_lines(read_listing(program), source_dir, build_dir)
    with open(output + ".new", "w", encoding="utf-8") as f:
        f.write("".join(line + "\n" for line in sorted(lines)))
    os.replace(output + ".new", output)
