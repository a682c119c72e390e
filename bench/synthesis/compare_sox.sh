#!/usr/bin/env bash
# Runs bench-synthesis and, in the same run, times sox making a 96 kHz 16-bit mono sine; prints
# for every block kind our time per sample, the real-time factor and the ratio ours/sox.
# Goal: at least 300 times real time on one core, and per sample no slower than sox.
# Usage: bench/synthesis/compare_sox.sh [BENCH_BINARY [BENCHMARK_OPTIONS...]]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
bench="${1:-$here/build/bench/bench-synthesis}"
(($#)) && shift
command -v sox >/dev/null || { echo "compare_sox.sh: sox is not installed" >&2; exit 1; }
[ -x "$bench" ] || { echo "compare_sox.sh: no benchmark at $bench (build first)" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

sox_seconds=60
# Nanoseconds one sox run takes to synthesise $1 seconds of a 440 Hz sine into a WAV stream.
sox_ns() {
  local start end
  start=$(date +%s%N)
  sox -V1 -D -n -r 96000 -c 1 -b 16 -e signed-integer -t wav /dev/null synth "$1" sine 440
  end=$(date +%s%N)
  echo $((end - start))
}
# The best of five runs: the least disturbed by other work on the machine.
best_of_five() {
  local best="" t
  for _ in 1 2 3 4 5; do
    t=$(sox_ns "$1")
    if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t; fi
  done
  echo "$best"
}

sox_before=$(best_of_five "$sox_seconds")
"$bench" --benchmark_out="$work/bench.csv" --benchmark_out_format=csv "$@"
sox_after=$(best_of_five "$sox_seconds")
sox_startup=$(best_of_five 0.001)
sox_best=$((sox_before < sox_after ? sox_before : sox_after))

awk -F, -v soxns="$sox_best" -v startup="$sox_startup" -v seconds="$sox_seconds" '
  BEGIN {
    persample = (soxns - startup) / (seconds * 96000)
    printf "\nsox synth sine: %.2f ns per sample (best of 10 runs of %d s, %.1f ms start-up taken off)\n\n",
           persample, seconds, startup / 1e6
    printf "%-44s %12s %12s %10s  %s\n", "kind", "ns/sample", "x real time", "ours/sox", "goal"
  }
  /^name,/ { for (i = 1; i <= NF; i++) column[$i] = i; table = 1; next }
  table && NF > 1 {
    name = $column["name"]; gsub(/"/, "", name)
    rate = $column["items_per_second"]
    ns = 1e9 / rate; factor = rate / 96000; ratio = ns / persample
    met = (factor >= 300 && ratio <= 1) ? "met" : "MISSED"
    printf "%-44s %12.2f %12.0f %10.2f  %s\n", name, ns, factor, ratio, met
  }' "$work/bench.csv"
