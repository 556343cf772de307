#!/usr/bin/env bash
# Installs the build into a temporary prefix, builds a consumer with find_package(zipengine)
# and lets it make an archive that unzip accepts.
set -euo pipefail
build_dir=$1
source_dir=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build_dir" --prefix "$work/prefix" >/dev/null
test -x "$work/prefix/bin/zipengine"
cmake -S "$source_dir/consumer" -B "$work/build" -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/build" >/dev/null
mkdir -p "$work/data"
echo "installed engine" > "$work/data/note.txt"
env -u WINEPREFIX HOME="$work" "$work/build/consumer" "$work/out.zip" "$work/data"
unzip -t "$work/out.zip" | grep -q "No errors detected"
"$work/prefix/bin/zipengine" list "$work/out.zip" | grep -q note.txt
echo "install test passed"
