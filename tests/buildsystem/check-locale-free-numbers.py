#!/usr/bin/env python3
"""Fails where a source turns a number into text, or text into a number, through the C library's
locale-dependent functions: the printf family with a floating conversion (%f, %e, %g, %a) or a format
that is not a literal, strtod and its kin, atof, std::stod and its kin, and the scanf family with a
floating conversion. Under a locale that writes decimals with a comma (de_DE, fr_FR) they write and
read "30,5", and the program cannot count on LC_NUMERIC staying "C": a library may set the C locale
after start-up. Numbers go through std::to_chars and std::from_chars, QString::number and its parsers,
or core/CLocaleNumbers.h (formatCNumbers, readCDouble), which use the C locale whatever the process's.
QString::asprintf formats with the C locale and is left alone.

Also fails where an application object (QCoreApplication, QGuiApplication, QApplication) is made, in the
program, a test or a benchmark, without LC_NUMERIC set back to "C" right after it: making it applies the
environment's locale to the C library, and the libraries underneath (FFmpeg's filter options among them)
read their numbers through it.
"""
import re
import subprocess
import sys

root = sys.argv[1]
files = subprocess.run(["git", "-C", root, "ls-files", "*.cpp", "*.h"], check=True, capture_output=True,
                       text=True).stdout.split()

# The few sources that may: the helpers themselves, and what prints a measurement to a person's terminal.
allowed = {
    "core/CLocaleNumbers.cpp",
    "bench/startup/StartupToWindow.cpp",
}
# The program's sources and the benchmarks; the tests keep the C locale but where they set one on purpose.
scanned = ("Quillfen/", "platform/", "core/", "watchdog/", "bench/")

comment = re.compile(r"//[^\n]*|/\*.*?\*/", re.S)
literal = re.compile(r'"(?:[^"\\\n]|\\.)*"')
printf_call = re.compile(r"(?<![\w:.>])(?:std::)?(?:printf|fprintf|dprintf|sprintf|snprintf|vprintf|vfprintf|vsprintf"
                         r"|vsnprintf|asprintf|vasprintf)\s*\(")
scanf_call = re.compile(r"(?<![\w:.>])(?:std::)?(?:scanf|fscanf|sscanf|vscanf|vsscanf|vfscanf)\s*\(")
parse_call = re.compile(r"(?<![\w:.>])(?:std::)?(?:strtod|strtof|strtold|atof|stod|stof|stold)\s*\(")
floating_conversion = re.compile(r"%[-+ #0'I]*(?:\d+|\*)?(?:\.(?:\d+|\*)?)?(?:hh|h|ll|l|L|q|j|z|t)?[fFeEgGaA]")


def blank_comments(text):
    return comment.sub(lambda m: "".join("\n" if c == "\n" else " " for c in m.group(0)), text)


def arguments(text, start):
    """The text from an opening parenthesis to its match, string literals kept whole."""
    depth = 0
    i = start
    while i < len(text):
        c = text[i]
        if c == '"':
            m = literal.match(text, i)
            i = m.end() if m else i + 1
            continue
        if c == "'":
            m = re.compile(r"'(?:[^'\\\n]|\\.)*'").match(text, i)
            i = m.end() if m else i + 1
            continue
        if c == "(":
            depth += 1
        elif c == ")":
            depth -= 1
            if depth == 0:
                return text[start + 1:i]
        i += 1
    return text[start + 1:]


def strings_of(args):
    return "".join(m.group(0)[1:-1] for m in literal.finditer(args))


failures = []
for path in files:
    if not path.startswith(scanned) or path in allowed:
        continue
    with open(f"{root}/{path}", encoding="utf-8", errors="replace") as source:
        text = blank_comments(source.read())
    for pattern, kind in ((printf_call, "print"), (scanf_call, "scan"), (parse_call, "parse")):
        for found in pattern.finditer(text):
            args = arguments(text, found.end() - 1)
            formats = strings_of(args)
            if kind == "parse":
                bad = True
            elif kind == "scan":
                bad = bool(floating_conversion.search(formats))
            else:
                bad = not literal.search(args) or bool(floating_conversion.search(formats))
            if bad:
                line = text.count("\n", 0, found.start()) + 1
                call = " ".join((found.group(0) + args + ")").split())
                failures.append(f"{path}:{line}: {call[:140]}")

application = re.compile(r"\b(?:new\s+)?(?:Q(?:Core|Gui)?Application|Application)\b[^;()]*\(\s*argc\s*,\s*argv\s*\)")
numeric_reset = re.compile(r"setlocale\s*\(\s*LC_NUMERIC\s*,\s*\"C\"\s*\)")
unreset = []
for path in files:
    if not path.startswith(scanned + ("tests/",)):
        continue
    with open(f"{root}/{path}", encoding="utf-8", errors="replace") as source:
        text = blank_comments(source.read())
    for found in application.finditer(text):
        following = "\n".join(text[found.end():].split("\n")[:5])
        if not numeric_reset.search(following):
            unreset.append(f"{path}:{text.count(chr(10), 0, found.start()) + 1}: {found.group(0)}")

if unreset:
    print('These make an application without setting LC_NUMERIC back to "C" within the next lines:')
    print("\n".join(unreset))

if failures:
    print("These calls write or read a number through the C library's locale (a decimal comma under de_DE):")
    print("\n".join(failures))
    print("Use std::to_chars/std::from_chars, QString::number, or formatCNumbers/readCDouble (core/CLocaleNumbers.h).")
    sys.exit(1)
if unreset:
    sys.exit(1)
print("no source writes or reads a number through the C library's locale")
