#!/usr/bin/env bash
# Runs the streaming benchmark against a PulseAudio daemon of its own with a 96 kHz mono null sink.
# Usage: bench/audio/run_audio_bench.sh [BUILD_DIR] [-- extra options for the benchmark]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${1:-$here/../../build}"
shift || true
[ "${1:-}" = "--" ] && shift
exec "$here/../../tests/e2e/with_pulse_sink.sh" --no-monitor -- \
  "$build/bench/audio/sonivex_audio_bench" --audio-device pulse "$@"
