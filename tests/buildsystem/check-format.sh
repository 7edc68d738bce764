#!/usr/bin/env bash
# Fails, naming the files, when a C++ file the repository tracks is not formatted as its .clang-format
# says (`make format` rewrites them). Usage: check-format.sh SOURCE_DIR
set -uo pipefail
cd "$1" || exit 1
report=$(git ls-files -z '*.cpp' '*.h' | xargs -0 -r -n 40 -P "$(nproc)" clang-format --dry-run --Werror 2>&1)
status=$?
if [ "$status" -ne 0 ]; then
    files=$(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' <<<"$report" | sort -u)
    if [ -n "$files" ]; then
        echo "Not formatted (make format rewrites them):"
        echo "$files"
    else
        echo "$report"
    fi
    exit 1
fi
