#!/usr/bin/env python3
"""tests/support/list-test-sources.py names each test's file relative to the source folder however
the program names it: relative to the source folder (a unity batch's source, its path mapped), relative
to the build folder (a source compiled alone, its path rewritten by ccache), or absolute; so that the
lock families find the tests of a release build with tests, which batches nothing.

Usage: list-test-sources.py <source folder>
"""
import json
import os
import stat
import subprocess
import sys
import tempfile

lister = os.path.join(os.path.abspath(sys.argv[1]), "tests", "support", "list-test-sources.py")

with tempfile.TemporaryDirectory(prefix="quillfen-test-sources-check-") as scratch:
    source_dir = os.path.join(scratch, "source")
    build_dir = os.path.join(source_dir, "build", "release")
    os.makedirs(os.path.join(build_dir, "tests"))
    named = {  # test -> the file as the program names it
        "Batched.Test": "tests/Quillfen/Cards/BatchedTest.cpp",
        "Alone.Test": "../../tests/Quillfen/Cards/AloneTest.cpp",
        "Absolute.Test": os.path.join(source_dir, "tests/Quillfen/Cards/AbsoluteTest.cpp"),
        "Elsewhere.Test": "/usr/include/gtest/gtest-typed-test.h",
    }
    listing = {"testsuites": [{"name": case.split(".")[0], "testsuite": [{"name": "Test", "file": file}]}
                              for case, file in named.items()]}
    # A stand-in for a GoogleTest program: it writes the listing where --gtest_output asks.
    program = os.path.join(build_dir, "tests", "cards_tests")
    with open(program, "w", encoding="utf-8") as f:
        f.write("#!/usr/bin/env python3\nimport sys\n"
                "path = [a for a in sys.argv if a.startswith('--gtest_output=json:')][0].split(':', 1)[1]\n"
                f"open(path, 'w').write({json.dumps(json.dumps(listing))})\n")
    os.chmod(program, os.stat(program).st_mode | stat.S_IXUSR)
    output = os.path.join(build_dir, "cards_tests-test-sources.txt")
    subprocess.run([sys.executable, lister, program, output, source_dir, build_dir], check=True)
    with open(output, encoding="utf-8") as f:
        listed = dict(line.rstrip("\n").split("\t") for line in f)

expected = {
    "Batched.Test": "tests/Quillfen/Cards/BatchedTest.cpp",
    "Alone.Test": "tests/Quillfen/Cards/AloneTest.cpp",
    "Absolute.Test": "tests/Quillfen/Cards/AbsoluteTest.cpp",
    "Elsewhere.Test": "/usr/include/gtest/gtest-typed-test.h",
}
if listed != expected:
    print(f"Listed {listed},\nexpected {expected}")
    sys.exit(1)
print("Each test's file is named relative to the source folder.")
