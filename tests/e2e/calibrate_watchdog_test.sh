#!/usr/bin/env bash
# sonivex-calibrate's tone on the sound server, told apart from a server that has stopped: it
# plays on for as long as the server plays, and says the output stopped once the server is
# frozen (SIGSTOP), whether before the sink has taken anything of ours or after.
# Usage (under with_pulse_sink.sh --no-monitor, so that the sink idles with its whole buffer run
# ahead, as a lab's does when nothing plays): calibrate_watchdog_test.sh SONIVEX_CALIBRATE
set -uo pipefail
calibrate="$1"
daemon="${SONIVEX_PULSE_PID:?run under with_pulse_sink.sh}"
work="$(mktemp -d "${TMPDIR:-/tmp}/sonivex-watchdog.XXXXXX")"
player_pid=""
cleanup() {
  kill -CONT "$daemon" 2>/dev/null
  [ -n "$player_pid" ] && kill "$player_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap '' PIPE  # Enter to a program that has already ended is not our end
failed=0

# One case: the tone starts; after FREEZE_AT seconds (none: never) the server is stopped. EXPECT:
# "plays" (Enter after WITHIN seconds brings the question, and nothing is said of the output) or
# "stopped" (within WITHIN seconds of the freeze the output is reported stopped).
run_case() {
  local name="$1" freeze_at="$2" within="$3" expect="$4"
  local fifo="$work/$name.in" out="$work/$name.out" err="$work/$name.err"
  mkfifo "$fifo"
  "$calibrate" --audio-device pulse <"$fifo" >"$out" 2>"$err" &
  player_pid=$!
  exec 3>"$fifo"
  for _ in $(seq 100); do grep -q "press Enter" "$out" && break; sleep 0.05; done
  if [ "$freeze_at" = none ]; then
    sleep "$within"
  else
    sleep "$freeze_at"
    kill -STOP "$daemon"
    for _ in $(seq "$((${within%.*} * 20))"); do grep -q "stopped working" "$err" && break; sleep 0.05; done
    kill -CONT "$daemon"
  fi
  echo >&3 2>/dev/null
  exec 3>&-
  for _ in $(seq 100); do kill -0 "$player_pid" 2>/dev/null || break; sleep 0.05; done
  wait "$player_pid"
  player_pid=""
  local said
  said="$(cat "$out" "$err")"
  case "$expect" in
    plays)
      if grep -q "stopped working" <<<"$said" || ! grep -q "dB SPL (an empty line stores nothing)" <<<"$said"; then
        echo "FAILED $name: the tone did not play until Enter:"; echo "$said"; failed=1
      fi ;;
    stopped)
      if ! grep -q "the sound output stopped working: its stream no longer runs" <<<"$said"; then
        echo "FAILED $name: the frozen server was not reported within ${within} s:"; echo "$said"; failed=1
      fi ;;
  esac
  echo "--- $name"; echo "$said"
}

#        name                    freeze at  within  expect
run_case plays-on-a-default-sink none       4       plays
run_case server-frozen-mid-tone  3          2       stopped
run_case server-frozen-at-start  0          6       stopped
exit "$failed"
