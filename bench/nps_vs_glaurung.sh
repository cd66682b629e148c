#!/usr/bin/env bash
# Side-by-side search speed: kestrelon against Debian's glaurung (apt-get install glaurung),
# each pinned to one core, `go movetime` on five positions, the two engines alternating, the
# median of three runs per engine and position. Usage: bench/nps_vs_glaurung.sh [ms] [core]
set -euo pipefail
ms=${1:-10000}
core=${2:-2}
ours=${KESTRELON:-./kestrelon}
theirs=${GLAURUNG:-/usr/games/glaurung}
source "$(dirname "$0")/speed_positions.sh"
positions=("${speed_positions[@]}")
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
