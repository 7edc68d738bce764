#!/usr/bin/env python3
"""Writes the CTest entries of a GoogleTest program, read from the program's own listing of its tests.

A test that starts the whole program is an entry of its own, with its family's processors and lock
(docs/testing.md): it starts and ends its own X server, program and buses, and the locks let only a
few run at once. The tests of a suite that start displays only, or that start neither, run as one
entry, one process for the whole suite (--gtest_filter=<suite>.*), the display's suite holding its
family's lock while it runs: a sanitized test program spends most of a small test's time being loaded
and ended (its libraries' relocations, the leak check), and GoogleTest runs a suite's tests one after
another in one process as it always does outside CTest (each test still starts its own display). A
suite of one test, or of tests of different families, keeps an entry a test, and a test that needs a
process of its own (a private bus standing in for the session bus, whose connection Qt makes once a
process; what the suite's SEPARATE_TESTS names) is an entry of its own without a lock.

Usage: write-test-list.py <test program> <output file> <settings file>

The settings file holds one "<key>\\t<value>" per line (a list's items separated by ";"): prefix,
source_dir, build_dir, working_directory, environment, environment_modification, timeout,
whole_program_tests and separate_tests (regular expressions on "<suite>.<test>"), program_sources,
display_sources, separate_sources (the tests defined there each run in a process of their own),
program_processors, display_processors, program_slots, display_slots, display_lock.
"""
import importlib.util
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
lister_module = importlib.util.spec_from_file_location("list_test_sources", os.path.join(HERE, "list-test-sources.py"))
lister = importlib.util.module_from_spec(lister_module)
lister_module.loader.exec_module(lister)

# What a suite's process prints when it ran tests and every one of them was skipped
# (tests/support/run/SkippedRunMark.cpp); an entry of one test is skipped by GoogleTest's own mark.
SUITE_SKIPPED = "Every test of this run was skipped"
TEST_SKIPPED = r"\[  SKIPPED \]"


def read_settings(path):
    settings = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            key, _, value = line.rstrip("\n").partition("\t")
            if key:
                settings[key] = value
    return settings


def items(value):
    return [item for item in value.split(";") if item]


def bracket(text):
    """A CMake bracket argument holding the text as it is."""
    level = 1
    while "]" + "=" * level + "]" in text:
        level += 1
    return "[" + "=" * level + "[" + text + "]" + "=" * level + "]"


def entries(tests, settings):
    """(name, filter, family, skip mark) for each CTest entry, in the listing's order."""
    source_dir, build_dir = settings["source_dir"], settings["build_dir"]
    whole_program = re.compile(settings.get("whole_program_tests") or "^$")
    program_sources = set(items(settings.get("program_sources", "")))
    display_sources = set(items(settings.get("display_sources", "")))
    separate = re.compile(settings.get("separate_tests") or "^$")
    separate_sources = set(items(settings.get("separate_sources", "")))
    prefix = settings["prefix"]
    result = []
    for suite in tests.get("testsuites", []):
        suite_name = suite["name"]
        cases = []
        for test in suite.get("testsuite", []):
            case = f"{suite_name}.{test['name']}"
            source = lister.source_name(test.get("file", ""), source_dir, build_dir)
            if whole_program.search(case) or source in program_sources:
                family = "program"
            elif source in display_sources:
                family = "display"
            else:
                family = None
            alone = bool(separate.search(case)) or source in separate_sources
            cases.append((case, family, alone))
        families = {family for _, family, _ in cases}
        if (len(cases) > 1 and len(families) == 1 and families <= {None, "display"}
                and not any(alone for _, _, alone in cases)):
            result.append((prefix + suite_name, suite_name + ".*", cases[0][1], SUITE_SKIPPED))
        else:
            result.extend((prefix + case, case, family, TEST_SKIPPED) for case, family, _ in cases)
    return result


def ctest_file(program, tests, settings):
    environment = items(settings.get("environment", ""))
    family_settings = {
        "program": ("1", "1", settings["program_processors"], "whole_program", int(settings["program_slots"])),
        "display": ("0", "1", settings["display_processors"], settings["display_lock"], int(settings["display_slots"])),
        None: ("0", "0", None, None, 1),
    }
    slots = {"program": 0, "display": 0, None: 0}
    lines = []
    for name, test_filter, family, skipped in entries(tests, settings):
        starts_program, starts_display, processors, lock, slot_count = family_settings[family]
        env = environment + [f"QUILLFEN_TEST_STARTS_PROGRAM={starts_program}",
                             f"QUILLFEN_TEST_STARTS_DISPLAY={starts_display}"]
        lines.append(f"add_test({bracket(name)} {bracket(program)} {bracket('--gtest_filter=' + test_filter)} "
                     "--gtest_also_run_disabled_tests)")
        properties = [
            "WORKING_DIRECTORY", bracket(settings["working_directory"]),
            "SKIP_REGULAR_EXPRESSION", bracket(skipped),
            "ENVIRONMENT", bracket(";".join(env)),
            "TIMEOUT", settings["timeout"],
        ]
        if settings.get("environment_modification"):
            properties += ["ENVIRONMENT_MODIFICATION", bracket(settings["environment_modification"])]
        if lock:
            properties += ["PROCESSORS", processors, "RESOURCE_LOCK", bracket(f"{lock}_{slots[family]}")]
            slots[family] = (slots[family] + 1) % slot_count
        lines.append(f"set_tests_properties({bracket(name)} PROPERTIES {' '.join(properties)})")
    return "".join(line + "\n" for line in lines)


def main():
    program, output, settings_path = sys.argv[1], sys.argv[2], sys.argv[3]
    settings = read_settings(settings_path)
    text = ctest_file(program, lister.read_listing(program), settings)
    with open(output + ".new", "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(output + ".new", output)


if __name__ == "__main__":
    main()
