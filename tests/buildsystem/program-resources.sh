#!/bin/bash
# The files the program reads at run time are its build's dependencies and its installation's content:
# a build of the program alone makes each (the target that makes it is among the program's inputs in
# the build graph), and an install of the resources puts the same file into the prefix's bundle.
# Usage: program-resources.sh <build folder> <target>=<file below the bundle>...
set -euo pipefail
build=$1
shift
bundle=share/quillfen/Quillfen_Quillfen.bundle
inputs=$(ninja -C "$build" -t inputs quillfen)
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake -DCMAKE_INSTALL_PREFIX="$prefix" -P "$build/resources/cmake_install.cmake" >/dev/null
status=0
for pair in "$@"; do
  target=${pair%%=*}
  file=$bundle/${pair#*=}
  if ! grep -qxF "resources/$target" <<<"$inputs"; then
    echo "a build of the program does not build $target"
    status=1
  fi
  made=$(ninja -C "$build" -t query "resources/$target")
  if ! grep -qxF "    $file" <<<"$made"; then
    echo "$target does not make $file"
    status=1
  fi
  if ! cmp -s "$build/$file" "$prefix/$file"; then
    echo "the install does not put $file into the prefix as the build made it"
    status=1
  fi
done
exit $status
