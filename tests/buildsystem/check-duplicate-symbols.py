#!/usr/bin/env python3
"""Fails when one global symbol is defined (strongly) in two of the given binaries.

The test build links the program's libraries as shared objects, where a function defined in two
libraries links and one of the two silently wins at run time; the release build links the same
libraries statically, where the same pair stops the link ("multiple definition"). This check reads
the symbol tables of the program and the libraries it links and names every such pair, so that the
test run catches what only the release link would show.

usage: check-duplicate-symbols.py BINARY [BINARY ...]
"""
import subprocess
import sys
from collections import defaultdict

# Strong definitions: text, data, read-only data, bss, small data. Weak (W, V), unique (u), common (C),
# indirect (i) and local (lower case) symbols may legitimately stand in several binaries.
STRONG = set("TDBRGS")
# Symbols every shared object or program defines for itself.
PER_BINARY = {"_init", "_fini", "_edata", "_end", "__bss_start", "_start", "_IO_stdin_used", "__dso_handle",
              "__data_start", "data_start", "__libc_csu_init", "__libc_csu_fini", "main"}
PER_BINARY_PREFIXES = ("__asan", "__ubsan", "__sanitizer", "__odr_asan", "__lsan")


def strong_symbols(path):
    result = subprocess.run(["nm", "--defined-only", "--no-sort", path], capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"nm could not read {path}: {result.stderr.strip()}")
    symbols = set()
    for line in result.stdout.splitlines():
        parts = line.split()
        if len(parts) < 3 or parts[1] not in STRONG:
            continue
        name = parts[2]
        if name in PER_BINARY or name.startswith(PER_BINARY_PREFIXES):
            continue
        symbols.add(name)
    return symbols


def main(paths):
    if not paths:
        sys.exit(__doc__)
    owners = defaultdict(list)
    for path in dict.fromkeys(paths):
        for name in strong_symbols(path):
            owners[name].append(path)
    clashes = {name: where for name, where in owners.items() if len(where) > 1}
    if not clashes:
        print(f"No global symbol is defined in two of the {len(set(paths))} binaries.")
        return 0
    names = sorted(clashes)
    demangled = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True).stdout.split("\n")
    print("These global symbols are defined in more than one of the program's binaries "
          "(the static release link fails on them):")
    for name, readable in zip(names, demangled):
        print(f"  {readable or name}")
        for path in clashes[name]:
            print(f"      {path}")
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
