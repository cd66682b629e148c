#!/usr/bin/env bash
# Compares the search time of two builds of build/bench/fixed_depth (same nodes, different
# speed) on a shared, noisy machine: the two run at the same moment on two cores, so that both
# meet the same load, in all four ways of placing them (either core, either one started first).
# Prints the mean milliseconds per position and their ratio, B over A. Two copies of one binary
# come out within about half a percent of each other with ten rounds.
# The fifth and sixth arguments pick the cores, the seventh adds plies to every search: the
# table's cache misses grow with the table's fill, and show fully only in searches of several
# seconds (two plies more make the rook endgame a four-second search).
# Usage: bench/fixed_depth_pair.sh A B [rounds] [positions] [core1] [core2] [extra plies]
set -euo pipefail
a=$1
b=$2
rounds=${3:-10}
positions=${4:-"1 4 5"}
c1=${5:-4}
c2=${6:-10}
plies=${7:-0}
ms() { awk '/^position/ {print $8}' "$1"; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for p in $positions; do
  sa=0 sb=0 n=0
  for _ in $(seq "$rounds"); do
    for way in 0 1 2 3; do
      # way 0: A first on c1; 1: B first on c1; 2: A first on c2; 3: B first on c2.
      if [ $((way % 2)) = 0 ]; then first=$a second=$b; else first=$b second=$a; fi
      if [ $way -lt 2 ]; then cf=$c1 cs=$c2; else cf=$c2 cs=$c1; fi
      taskset -c "$cf" "$first" "$p" "$plies" >"$out/first" &
      taskset -c "$cs" "$second" "$p" "$plies" >"$out/second"
      wait
      if [ "$first" = "$a" ]; then ta=$(ms "$out/first") tb=$(ms "$out/second")
      else ta=$(ms "$out/second") tb=$(ms "$out/first"); fi
      sa=$((sa + ta)) sb=$((sb + tb)) n=$((n + 1))
    done
  done
  awk -v p="$p" -v sa=$sa -v sb=$sb -v n=$n \
    'BEGIN {printf "position %s  A %.1f ms  B %.1f ms  B/A %.4f\n", p, sa / n, sb / n, sb / sa}'
done
