#!/usr/bin/env bash
# The search speed with 1, 2, 4 and 8 threads: `go movetime` on the five positions of
# nps_vs_glaurung.sh, the engine pinned to a set of cores (at least 8 for the 8-thread runs),
# the median of three runs per position and thread count, and each count's speed over one
# thread's. Usage: bench/threads_scaling.sh [ms] [cores]
set -euo pipefail
ms=${1:-3000}
cores=${2:-0-7}
ours=${KESTRELON:-./kestrelon}
counts=(1 2 4 8)
source "$(dirname "$0")/speed_positions.sh"
positions=("${speed_positions[@]}")
# The last nps figure of one `go movetime` with `threads` threads.
run() {
  local threads=$1 pos=$2
  { printf 'uci\nsetoption name Threads value %s\nisready\nposition %s\ngo movetime %s\n' "$threads" "$pos" "$ms"
    sleep $(( ms / 1000 + 2 )); printf 'quit\n'; } |
    taskset -c "$cores" "$ours" 2>/dev/null | grep -o 'nps [0-9]*' | tail -1 | cut -d' ' -f2
}
median() { printf '%s\n' "$@" | sort -n | sed -n 2p; }
printf '%-8s' position; for t in "${counts[@]}"; do printf ' %11s' "$t thr"; done; printf '   ratios to 1 thread\n'
declare -A sum
for t in "${counts[@]}"; do sum[$t]=0; done
i=0
for pos in "${positions[@]}"; do
  i=$((i + 1))
  declare -A nps
  for t in "${counts[@]}"; do
    runs=()
    for _ in 1 2 3; do runs+=("$(run "$t" "$pos")"); done
    nps[$t]=$(median "${runs[@]}")
    sum[$t]=$(( ${sum[$t]} + ${nps[$t]} ))
  done
  printf '%-8s' "$i"; for t in "${counts[@]}"; do printf ' %11s' "${nps[$t]}"; done
  for t in "${counts[@]}"; do printf ' %5s' "$(awk -v a="${nps[$t]}" -v b="${nps[1]}" 'BEGIN{printf "%.2f", a/b}')"; done
  printf '\n'
done
printf '%-8s' sum; for t in "${counts[@]}"; do printf ' %11s' "${sum[$t]}"; done
for t in "${counts[@]}"; do printf ' %5s' "$(awk -v a="${sum[$t]}" -v b="${sum[1]}" 'BEGIN{printf "%.2f", a/b}')"; done
printf '\n'
