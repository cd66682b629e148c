#!/usr/bin/env bash
# Side-by-side search speed: kestrelon against Debian's glaurung (apt-get install glaurung),
# each pinned to one core, `go movetime` on five positions, the two engines alternating, the
# median of three runs per engine and position. Usage: bench/nps_vs_glaurung.sh [ms] [core]
set -euo pipefail
ms=${1:-10000}
core=${2:-2}
ours=${KESTRELON:-./kestrelon}
theirs=${GLAURUNG:-/usr/games/glaurung}
positions=(
  "startpos"
  "fen r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4"
  "fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"
  "fen 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1"
  "fen r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10"
)
# The nps of the last "nps" figure an engine printed for one `go movetime`.
run() {
  local engine=$1 setup=$2 pos=$3
  { printf 'uci\n%s\nisready\nposition %s\ngo movetime %s\n' "$setup" "$pos" "$ms"
    sleep $(( ms / 1000 + 2 )); printf 'quit\n'; } |
    taskset -c "$core" "$engine" 2>/dev/null | grep -o 'nps [0-9]*' | tail -1 | cut -d' ' -f2
}
median() { printf '%s\n' "$@" | sort -n | sed -n 2p; }
printf '%-8s %12s %12s %7s\n' position kestrelon glaurung ratio
i=0
for pos in "${positions[@]}"; do
  i=$((i + 1))
  ks=(); gs=()
  for _ in 1 2 3; do
    ks+=("$(run "$ours" "" "$pos")")
    gs+=("$(run "$theirs" "setoption name Threads value 1" "$pos")")
  done
  k=$(median "${ks[@]}"); g=$(median "${gs[@]}")
  printf '%-8s %12s %12s %7s\n' "$i" "$k" "$g" "$(awk -v a="$k" -v b="$g" 'BEGIN{printf "%.2f", a/b}')"
done
