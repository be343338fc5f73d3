#!/usr/bin/env bash
# The instruction-set check on planted compile commands: the kernels' level
# flags and -msse4.1 pass; -mpopcnt, -march=native and -msse4.2 elsewhere are
# named with their files.
set -u
check=$1 commands=$2
out=$("$check" "$commands"); rc=$?
expected='/s/gui/counts.cpp: -mpopcnt
/s/engine/fast.cpp: -march=native
/s/dsp/levels_not/x_avx2.cpp.in.cpp: -msse4.2'
[ $rc -eq 1 ] || { echo "expected exit 1, got $rc"; exit 1; }
[ "$out" = "$expected" ] || { printf 'expected:\n%s\ngot:\n%s\n' "$expected" "$out"; exit 1; }
