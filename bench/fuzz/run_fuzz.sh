#!/bin/bash
# The long fuzzing run: both targets of tests/fuzz for MINUTES each (at once), from a random
# seed, on the corpus this script grew in its earlier runs (build/bench-fuzz/corpus). Needs the
# main build (scripts/setup.sh) for the tools that make the seeds; builds the fuzz tree itself.
#
#   bench/fuzz/run_fuzz.sh MINUTES
#
# Prints, for each target, the inputs run and whether one crashed, hung or leaked; a finding's
# input is left in build/bench-fuzz/artifacts (replay it: build/fuzz-tree/tests/fuzz/TARGET FILE).
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
minutes=${1:?usage: bench/fuzz/run_fuzz.sh MINUTES}
build=$here/build
exec bash "$here/tests/fuzz/run_fuzz.sh" --seconds $((minutes * 60)) --seed 0 --keep-corpus \
  --source "$here" --tree "$build/fuzz-tree" --work "$build/bench-fuzz" \
  --make-protocols "$build/tests/results/results_make_protocols" \
  --make-store "$build/tests/results/results_make_store" --sessions "$build/results/sonivex-sessions"
