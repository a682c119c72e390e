#!/usr/bin/env bash
# Import, pool and report of COUNT made-up participants (10000 by default), each on one core:
# time and peak memory; then the report opened in a headless Chromium. Goals: import, pool and
# report under 30 s and 500 MB each; the page open in the browser under 3 s.
# Usage: bench/results/run_results_bench.sh [BUILD_DIR] [COUNT]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(cd "${1:-$here/../../build}" && pwd)"
count="${2:-10000}"
work="$(mktemp -d /tmp/sonivex-results-bench-XXXXXX)"
trap 'rm -rf "$work"' EXIT
core="$(( $(nproc) - 1 ))"

mkdir "$work/protocols"
start=$(date +%s.%N)
"$build/tests/results/results_make_protocols" "$count" 2011 "$work/protocols"
printf 'generated %d protocols in %.1f s\n' "$count" "$(echo "$(date +%s.%N) - $start" | bc)"
files=("$work/protocols"/*.xls)

# One line per step: wall time and peak resident memory from GNU time, on one core.
measure() {
  local name="$1"; shift
  /usr/bin/time -f '%e %M' -o "$work/time.txt" taskset -c "$core" "$@" >"$work/out.txt" 2>"$work/err.txt"
  read -r seconds kilobytes <"$work/time.txt"
  printf '%-7s %6.2f s  %7.1f MB   (goal: 30 s, 500 MB)\n' "$name" "$seconds" "$(echo "$kilobytes / 1024" | bc -l)"
  # Participants saved before the range test on the same day wrote equal files, taken once.
  local same; same=$(grep -c 'the same protocol as' "$work/err.txt" || true)
  [ "$same" -eq 0 ] || printf '        %d files equal to an earlier one, taken once\n' "$same"
}
measure import "$build/bench/bench-results-import" "${files[@]}"
sed 's/^/        /' "$work/out.txt"
measure pool "$build/results/sonivex-sessions" pool "${files[@]}" -o "$work/pooled.csv"
measure report "$build/results/sonivex-sessions" report "${files[@]}" -o "$work/report.html"
printf 'pooled.csv %.1f MB, report.html %.1f MB\n' "$(echo "$(stat -c %s "$work/pooled.csv") / 1000000" | bc -l)" \
  "$(echo "$(stat -c %s "$work/report.html") / 1000000" | bc -l)"
python3 "$here/open_report_timing.py" "$work/report.html" 3
echo "(goal: the page open in under 3 s)"
