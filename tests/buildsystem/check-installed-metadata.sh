#!/usr/bin/env bash
# Installs the desktop entry, its icon and the AppStream metadata from a build folder into a scratch
# prefix and validates them as software centres and menus read them: the metainfo with the desktop
# entry it launches (appstreamcli validate-tree, offline), the desktop entry alone (desktop-file-validate,
# whose hints fail the check too), and every screenshot the metainfo names is a picture the repository
# ships in resources/screenshots.
set -euo pipefail
source_dir="$1"
build_dir="$2"
prefix="$(mktemp -d "${TMPDIR:-/tmp}/quillfen-installed-metadata.XXXXXX")"
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build_dir" --component desktop-integration --prefix "$prefix" > /dev/null
metainfo="$prefix/share/metainfo/com.quillfen.Halvane.metainfo.xml"
desktop="$prefix/share/applications/com.quillfen.Halvane.desktop"
status=0
for file in "$metainfo" "$desktop" "$prefix/share/icons/hicolor/scalable/apps/com.quillfen.Halvane.svg"; do
  if [ ! -f "$file" ]; then
    echo "Not installed: ${file#"$prefix"/}"
    status=1
  fi
done
[ "$status" -eq 0 ] || exit 1

if ! appstreamcli validate-tree --no-net --explain "$prefix"; then
  echo "appstreamcli finds fault with the installed metadata."
  status=1
fi
if ! grep -q "<release version=\"$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")\"" "$metainfo"; then
  echo "The metainfo's release is not the project's version."
  status=1
fi

findings="$(desktop-file-validate "$desktop" 2>&1)" || status=1
if [ -n "$findings" ]; then
  echo "$findings"
  status=1
fi

screenshots="$(sed -n 's|.*<image[^>]*>[^<]*/\([^/<]*\)</image>.*|\1|p' "$metainfo")"
if [ -z "$screenshots" ]; then
  echo "The metainfo names no screenshot."
  status=1
fi
for name in $screenshots; do
  if [ ! -f "$source_dir/resources/screenshots/$name" ]; then
    echo "The screenshot $name is not in resources/screenshots."
    status=1
  fi
done
exit "$status"
