#!/usr/bin/env bash
# The X server goes away in the middle of a study (the desktop session ends, X crashes): the
# program ends by itself with a plain non-zero status, no crash, and a recording that is complete.
#
# Usage: display_loss_test.sh SONIVEX
set -uo pipefail
(($# == 1)) || { echo "usage: display_loss_test.sh SONIVEX" >&2; exit 64; }
program="$1"
work="$(mktemp -d "${TMPDIR:-/tmp}/sonivex-display-loss.XXXXXX")"
source "$(dirname "$0")/x_server.sh"

start_xvfb "$work"
start_program "$program" --audio-device null --record "$work/study.wav" --seed 1
window="$(wait_for_window '^Sonivex')" || exit 1
xdotool windowfocus --sync "$window"
sleep 0.5
xdotool key 1  # the sound check stops
sleep 0.3
xdotool key 2  # a sweep sounds: the recording is not all silence
sleep 1

kill "$xvfb_pid"
wait "$xvfb_pid" 2>/dev/null
xvfb_pid=""
wait_for_program_end 20
cat "$work/program.log"
check_no_crash_report
((status != 0)) || fail "the program ended with status 0 although its display went away"
((status < 128)) || fail "the program ended with status $status: killed by signal $((status - 128))"
check_wav_complete "$work/study.wav"
echo "ended with status $status; $work/study.wav complete ($(stat -c %s "$work/study.wav") bytes)"
