#!/usr/bin/env python3
"""Fails on a `co_return` whose expression names an object that outlives the coroutine.

QCoro's task promise takes the returned expression by forwarding reference and moves from it even
when it is an lvalue, so `co_return m_cached;` empties the cache it returns from. Such a value is
returned through `copied(...)` (core/Copied.h), or moved on purpose with `std::move(...)`.
Flagged: a member (`m_...`, `this->...`) and what is reached through a pointer or an iterator
(`p->x`) or by an index (`x[i]`), with any member of those. A plain name is a local or a parameter,
which the language moves from itself; `*local` and `local.x` are left alone too (they are the
coroutine's own), though a local pointer to shared data would need the copy as well.
"""
import re
import subprocess
import sys

root = sys.argv[1]
files = subprocess.run(["git", "-C", root, "ls-files", "*.cpp", "*.h"], check=True, capture_output=True,
                       text=True).stdout.split()

statement = re.compile(r"\bco_return\b([^;]*);", re.S)
comment = re.compile(r"//[^\n]*|/\*.*?\*/", re.S)
accepted_start = re.compile(r"^(co_await\b|std::move\(|copied\(|std::nullopt\b|Failure\(|nullptr\b|true\b|false\b)")
member_chain = re.compile(r"^\(*\s*(\*\s*)?\(?\s*\*?\s*[A-Za-z_][\w:]*(\s*(->|\.)\s*\w+|\s*\[[^\]]*\]|\))*$")


def suspicious(expr):
    expr = " ".join(expr.split())
    if not expr or accepted_start.match(expr):
        return False
    if not member_chain.match(expr):
        return False  # a call, a literal, a construction or an arithmetic result: a temporary
    root = re.match(r"^[(*\s]*([A-Za-z_]\w*)", expr).group(1)
    return root.startswith("m_") or root == "this" or "->" in expr or "[" in expr


failures = []
for path in files:
    if not path.startswith(("Quillfen/", "platform/", "core/", "tests/", "bench/", "watchdog/")):
        continue
    with open(f"{root}/{path}", encoding="utf-8", errors="replace") as source:
        text = comment.sub(lambda m: " " * len(m.group(0)) if "\n" not in m.group(0) else "\n" * m.group(0).count("\n"),
                           source.read())
    for found in statement.finditer(text):
        if suspicious(found.group(1)):
            line = text.count("\n", 0, found.start()) + 1
            failures.append(f"{path}:{line}: co_return{found.group(1)};")

if failures:
    print("These co_return statements move from an object that outlives the coroutine (QCoro's promise moves")
    print("from lvalues); return copied(...) of it (core/Copied.h), or std::move(...) where moving is meant:")
    print("\n".join(failures))
    sys.exit(1)
print("every co_return hands over a temporary, a local or an explicit copy or move")
