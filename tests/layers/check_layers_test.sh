#!/usr/bin/env bash
# The layer check on a small tree: the planted upward include in low/ is named
# with its file and line, the downward one in high/ passes, and a folder the
# table does not list fails.
set -u
check=$1 fixture=$2
out=$("$check" "$fixture" "$fixture/layers.txt"); rc=$?
expected='low/upward.h:3: includes "high/sub/top.h" of layer high, above its own layer low'
[ $rc -eq 1 ] || { echo "expected exit 1, got $rc"; exit 1; }
[ "$out" = "$expected" ] || { printf 'expected:\n%s\ngot:\n%s\n' "$expected" "$out"; exit 1; }

tree=$(mktemp -d); trap 'rm -rf "$tree"' EXIT
cp -r "$fixture/." "$tree"
rm "$tree/low/upward.h"
"$check" "$tree" "$tree/layers.txt" || { echo "a tree without upward includes failed"; exit 1; }
mkdir "$tree/other"; printf '#pragma once\n' > "$tree/other/x.h"
out=$("$check" "$tree" "$tree/layers.txt"); rc=$?
[ $rc -eq 1 ] && [ "$out" = "other/x.h: folder not in the layer table" ] ||
  { echo "an unlisted folder gave exit $rc: $out"; exit 1; }
