#!/usr/bin/env python3
"""tests/support/write-test-list.py gives each test that starts the whole program, or needs a process of
its own, an entry of its own (with its family's lock), and every other suite of more than one test of
one family one entry that runs the suite in one process (a display's suite with its lock); CTest reads
what it wrote as it is.

Usage: write-test-list.py <source folder>
"""
import json
import os
import shutil
import stat
import subprocess
import sys
import tempfile

writer = os.path.join(os.path.abspath(sys.argv[1]), "tests", "support", "write-test-list.py")

# suite -> [(test, file as the program names it)]
listing = {
    "Plain": [("One", "tests/Quillfen/Cards/PlainTest.cpp"), ("Two", "tests/Quillfen/Cards/PlainTest.cpp")],
    "Lone": [("Only", "tests/Quillfen/Cards/PlainTest.cpp")],
    "Screens": [("Shows", "tests/Quillfen/Cards/ScreensTest.cpp"), ("Hides", "tests/Quillfen/Cards/ScreensTest.cpp")],
    "Window": [("Opens", "tests/Quillfen/Cards/ScreensTest.cpp")],
    "Shared": [("Draws", "tests/Quillfen/Cards/ScreensTest.cpp"), ("Counts", "tests/Quillfen/Cards/PlainTest.cpp")],
    "Mixed": [("Quiet", "tests/Quillfen/Cards/PlainTest.cpp"), ("JourneyHome", "tests/Quillfen/Cards/PlainTest.cpp")],
    "Composed": [("Reads", "tests/Quillfen/Cards/ComposedTest.cpp"), ("Writes", "tests/Quillfen/Cards/ComposedTest.cpp")],
    "Bus": [("Asks", "tests/Quillfen/Cards/BusTest.cpp"), ("Hears", "tests/Quillfen/Cards/BusTest.cpp")],
    "BusScreens": [("Show", "tests/Quillfen/Cards/BusScreensTest.cpp"), ("Ring", "tests/Quillfen/Cards/BusScreensTest.cpp")],
    "Kept": [("First", "tests/Quillfen/Cards/PlainTest.cpp"), ("Second", "tests/Quillfen/Cards/PlainTest.cpp")],
    "Values/Param": [("Holds/0", "tests/Quillfen/Cards/PlainTest.cpp"), ("Holds/1", "tests/Quillfen/Cards/PlainTest.cpp")],
}

with tempfile.TemporaryDirectory(prefix="quillfen-test-list-check-") as scratch:
    build_dir = os.path.join(scratch, "build")
    os.makedirs(os.path.join(build_dir, "tests"))
    program = os.path.join(build_dir, "tests", "cards_tests")
    tests = {"testsuites": [{"name": suite, "testsuite": [{"name": name, "file": file} for name, file in cases]}
                            for suite, cases in listing.items()]}
    # A stand-in for a GoogleTest program: it writes the listing where --gtest_output asks.
    with open(program, "w", encoding="utf-8") as f:
        f.write("#!/usr/bin/env python3\nimport sys\n"
                "path = [a for a in sys.argv if a.startswith('--gtest_output=json:')][0].split(':', 1)[1]\n"
                f"open(path, 'w').write({json.dumps(json.dumps(tests))})\n")
    os.chmod(program, os.stat(program).st_mode | stat.S_IXUSR)
    settings = {
        "prefix": "cards_tests.", "source_dir": scratch, "build_dir": build_dir, "working_directory": build_dir,
        "environment": "QT_QPA_PLATFORM=offscreen;EXTRA=1", "environment_modification": "A=set:b", "timeout": "300",
        "whole_program_tests": "Journey", "program_sources": "tests/Quillfen/Cards/ComposedTest.cpp",
        "display_sources": "tests/Quillfen/Cards/ScreensTest.cpp;tests/Quillfen/Cards/BusScreensTest.cpp", "separate_tests": r"^Kept\.",
        "separate_sources": "tests/Quillfen/Cards/BusTest.cpp;tests/Quillfen/Cards/BusScreensTest.cpp", "program_processors": "1", "display_processors": "1",
        "program_slots": "1", "display_slots": "2", "display_lock": "display",
    }
    settings_file = os.path.join(build_dir, "settings.txt")
    with open(settings_file, "w", encoding="utf-8") as f:
        f.write("".join(f"{key}\t{value}\n" for key, value in settings.items()))
    written = os.path.join(build_dir, "cards_tests-tests.cmake")
    subprocess.run([sys.executable, writer, program, written, settings_file], check=True)
    with open(os.path.join(build_dir, "CTestTestfile.cmake"), "w", encoding="utf-8") as f:
        f.write(f'include("{written}")\n')
    shown = subprocess.run([shutil.which("ctest") or "ctest", "--show-only=json-v1"], cwd=build_dir, check=True,
                           capture_output=True, text=True).stdout
    read = {}
    for test in json.loads(shown)["tests"]:
        properties = {p["name"]: p["value"] for p in test.get("properties", [])}
        read[test["name"]] = (test["command"][1], properties.get("RESOURCE_LOCK", [None])[0],
                              [v for v in properties["ENVIRONMENT"] if v.startswith("QUILLFEN_TEST_STARTS")],
                              properties["SKIP_REGULAR_EXPRESSION"][0])

plain = ["QUILLFEN_TEST_STARTS_PROGRAM=0", "QUILLFEN_TEST_STARTS_DISPLAY=0"]
display = ["QUILLFEN_TEST_STARTS_PROGRAM=0", "QUILLFEN_TEST_STARTS_DISPLAY=1"]
whole = ["QUILLFEN_TEST_STARTS_PROGRAM=1", "QUILLFEN_TEST_STARTS_DISPLAY=1"]
suite_skip, test_skip = "Every test of this run was skipped", r"\[  SKIPPED \]"
expected = {
    "cards_tests.Plain": ("--gtest_filter=Plain.*", None, plain, suite_skip),
    "cards_tests.Lone.Only": ("--gtest_filter=Lone.Only", None, plain, test_skip),
    "cards_tests.Screens": ("--gtest_filter=Screens.*", "display_0", display, suite_skip),
    "cards_tests.Window.Opens": ("--gtest_filter=Window.Opens", "display_1", display, test_skip),
    "cards_tests.Shared.Draws": ("--gtest_filter=Shared.Draws", "display_0", display, test_skip),
    "cards_tests.Shared.Counts": ("--gtest_filter=Shared.Counts", None, plain, test_skip),
    "cards_tests.Mixed.Quiet": ("--gtest_filter=Mixed.Quiet", None, plain, test_skip),
    "cards_tests.Mixed.JourneyHome": ("--gtest_filter=Mixed.JourneyHome", "whole_program_0", whole, test_skip),
    "cards_tests.Composed.Reads": ("--gtest_filter=Composed.Reads", "whole_program_0", whole, test_skip),
    "cards_tests.Composed.Writes": ("--gtest_filter=Composed.Writes", "whole_program_0", whole, test_skip),
    "cards_tests.Bus.Asks": ("--gtest_filter=Bus.Asks", None, plain, test_skip),
    "cards_tests.Bus.Hears": ("--gtest_filter=Bus.Hears", None, plain, test_skip),
    "cards_tests.BusScreens.Show": ("--gtest_filter=BusScreens.Show", "display_1", display, test_skip),
    "cards_tests.BusScreens.Ring": ("--gtest_filter=BusScreens.Ring", "display_0", display, test_skip),
    "cards_tests.Kept.First": ("--gtest_filter=Kept.First", None, plain, test_skip),
    "cards_tests.Kept.Second": ("--gtest_filter=Kept.Second", None, plain, test_skip),
    "cards_tests.Values/Param": ("--gtest_filter=Values/Param.*", None, plain, suite_skip),
}
if read != expected:
    for name in sorted(set(read) | set(expected)):
        if read.get(name) != expected.get(name):
            print(f"{name}: read {read.get(name)}, expected {expected.get(name)}")
    sys.exit(1)
print("Each test of the whole program or of its own process has its entry, each other suite of one family one.")
