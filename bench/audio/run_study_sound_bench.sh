#!/usr/bin/env bash
# The study's breaks, gaps and false alarms through a PulseAudio daemon of its own (96 kHz mono
# null sink with its shipped options, rewinds on; its monitor recorded).
# Usage: bench/audio/run_study_sound_bench.sh [BUILD_DIR]                 a whole study (about 2 min)
#        bench/audio/run_study_sound_bench.sh [BUILD_DIR] --tone MINUTES   the matching tone held that
#                                            long under stress-ng --cpu 8, checked in the monitor
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$here/../../build"
if (($#)) && [ "$1" != --tone ]; then build="$1"; shift; fi
minutes=""
if (($#)) && [ "$1" = --tone ]; then minutes="${2:?--tone needs the minutes}"; fi
bench="$build/bench/audio/sonivex_study_sound_bench"
# The sound check's recording is looked for in the working directory.
cd "$build/app" || exit 1

if [ -z "$minutes" ]; then
  exec "$here/../../tests/e2e/with_pulse_sink.sh" -- "$bench"
fi
command -v stress-ng >/dev/null || { echo "stress-ng is not installed (Debian package stress-ng)" >&2; exit 1; }
stress-ng --cpu 8 --timeout "$(( ${minutes%.*} * 60 + 120 ))s" --quiet &
stress_pid=$!
trap 'kill "$stress_pid" 2>/dev/null; wait "$stress_pid" 2>/dev/null' EXIT
"$here/../../tests/e2e/with_pulse_sink.sh" -- "$bench" --tone-minutes "$minutes"
