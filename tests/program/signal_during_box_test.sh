#!/usr/bin/env bash
# A close signal (a logout, a closed terminal, Ctrl+C) while a failure's box is open mid-study
# ends the box and closes the program as any close does; nobody has to press OK first. The boxes:
# "recording failed" (--record on a 64 kB tmpfs that fills up) and "the sound output stopped
# working" (the tests' own PulseAudio daemon killed under the study).
#
# Usage (under tests/e2e/with_pulse_sink.sh): signal_during_box_test.sh SONIVEX
set -uo pipefail
(($# == 1)) || { echo "usage: signal_during_box_test.sh SONIVEX" >&2; exit 64; }
program="$1"
[ -n "${SONIVEX_PULSE_PID:-}" ] || { echo "run me through tests/e2e/with_pulse_sink.sh" >&2; exit 64; }
work="$(mktemp -d "${TMPDIR:-/tmp}/sonivex-signal-box.XXXXXX")"
source "$(dirname "$0")/x_server.sh"
disk="$work/disk"
mkdir -p "$disk"
mounted=0
trap 'stop_everything; ((mounted)) && umount "$disk"; rm -rf "$work"' EXIT

# The box named $1 is open: SIGTERM must end the program within 5 s with status $2.
signal_ends_the_box() {
  local caption="$1" expected="$2"
  wait_for_window "^$caption" >/dev/null || exit 1
  sleep 0.3
  kill -TERM "$program_pid"
  wait_for_program_end 5
  check_no_crash_report
  ((status == expected)) || { cat "$work/program.log" >&2; fail "SIGTERM during \"$caption\": status $status, not $expected"; }
  echo "SIGTERM during \"$caption\": the program closed with status $status"
}

start_xvfb "$work"

mount -t tmpfs -o size=64k tmpfs "$disk" || fail "cannot mount a tmpfs on $disk"
mounted=1
start_program "$program" --audio-device null --record "$disk/study.wav"
signal_ends_the_box "Ошибка записи звука" 1  # a recording that ended early fails the run

start_program "$program" --audio-device pulse
wait_for_window '^Sonivex' >/dev/null || exit 1
sleep 1
kill -KILL "$SONIVEX_PULSE_PID"
signal_ends_the_box "Ошибка на звуковой плате" 0
