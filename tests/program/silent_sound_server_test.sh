#!/usr/bin/env bash
# A sound server that accepts the connection and never answers (a hung daemon, a stale socket
# another program holds) named by PULSE_SERVER: the device list, the calibration and the study's
# start each end with status 1 and say why within a few seconds, where they used to wait forever.
# The server is a listening socket of the test's own; PortAudio's ALSA pulse device talks to it.
#
# Usage: silent_sound_server_test.sh SONIVEX SONIVEX-CALIBRATE
set -uo pipefail
(($# == 2)) || { echo "usage: silent_sound_server_test.sh SONIVEX SONIVEX-CALIBRATE" >&2; exit 64; }
program="$1"
calibrate="$2"
work="$(mktemp -d "${TMPDIR:-/tmp}/sonivex-silent-server.XXXXXX")"
source "$(dirname "$0")/x_server.sh"

# Accepts every connection and keeps it open, reading nothing.
python3 -c '
import socket, sys
server = socket.socket(socket.AF_UNIX)
server.bind(sys.argv[1])
server.listen(64)
held = []
while True:
    held.append(server.accept()[0])
' "$work/silent.sock" &
helper_pids+=($!)
for _ in $(seq 50); do [ -S "$work/silent.sock" ] && break; sleep 0.05; done
[ -S "$work/silent.sock" ] || fail "the silent server did not start"
export PULSE_SERVER="unix:$work/silent.sock"

# Runs a command with a 15 s limit; leaves its status in `status` and its output in $work/out.
run_bounded() {
  local started=$SECONDS
  timeout 15 "$@" >"$work/out" 2>&1
  status=$?
  ((status != 124)) || { cat "$work/out" >&2; fail "'$*' still waited on the silent server after 15 s"; }
  echo "'$*' ended with status $status after $((SECONDS - started)) s: $(tr '\n' ' ' <"$work/out")"
}

run_bounded "$program" --list-audio-devices
((status == 1)) || fail "--list-audio-devices: status $status, not 1"
grep -q "PortAudio does not start: .*sound server" "$work/out" || fail "--list-audio-devices does not say why"

run_bounded "$calibrate" --level 94
((status == 1)) || fail "sonivex-calibrate --level 94: status $status, not 1"
[ ! -e "$XDG_CONFIG_HOME/sonivex/calibration.ini" ] || fail "a calibration was stored without a device"

# The study's start: its device does not open, which the failed start's box says.
start_xvfb "$work"
start_program "$program" --audio-device pulse
box="$(wait_for_window '^Ошибка')" || exit 1
echo "the start's box: \"$(xdotool getwindowname "$box" | head -n 1)\""
kill -TERM "$program_pid"
wait_for_program_end 5
check_no_crash_report
((status == 1)) || { cat "$work/program.log" >&2; fail "the start with a silent server: status $status, not 1"; }
