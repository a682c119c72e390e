#!/usr/bin/env bash
# A close signal (a logout, a closed terminal, Ctrl+C) while the box of a failed start is open
# ends the program at once with the failed start's status; nobody has to dismiss the box.
#
# Usage: startup_signal_test.sh SONIVEX
set -uo pipefail
(($# == 1)) || { echo "usage: startup_signal_test.sh SONIVEX" >&2; exit 64; }
program="$1"
work="$(mktemp -d "${TMPDIR:-/tmp}/sonivex-startup-signal.XXXXXX")"
source "$(dirname "$0")/x_server.sh"

start_xvfb "$work"
for signal in TERM HUP INT; do
  # No such output device: the open fails and its box waits for OK.
  start_program "$program" --audio-device no-such-device
  box="$(wait_for_window '^Ошибка')" || exit 1
  caption="$(xdotool getwindowname "$box" | head -n 1)"
  sleep 0.3
  kill -"$signal" "$program_pid"
  wait_for_program_end 5
  check_no_crash_report
  ((status == 1)) || { cat "$work/program.log" >&2; fail "SIG$signal during the start-up box: status $status, not 1"; }
  echo "SIG$signal during the start-up box (\"$caption\"): status 1"
done
