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

# One case: the tone starts; after FREEZE_AT seconds (none: never) the server is stopped; at
# ENTER_AT seconds Enter ends the tone. EXPECT: "plays" (the question comes, nothing said about
# the output) or "stopped" (the output reported stopped, nothing stored).
run_case() {
  local name="$1" freeze_at="$2" enter_at="$3" expect="$4"
  local fifo="$work/$name.in" out="$work/$name.out" err="$work/$name.err"
  mkfifo "$fifo"
  "$calibrate" --audio-device pulse <"$fifo" >"$out" 2>"$err" &
  player_pid=$!
  exec 3>"$fifo"
  for _ in $(seq 100); do grep -q "press Enter" "$out" && break; sleep 0.05; done
  if [ "$freeze_at" != none ]; then sleep "$freeze_at"; kill -STOP "$daemon"; fi
  sleep "$enter_at"
  echo >&3 2>/dev/null
  exec 3>&-
  for _ in $(seq 100); do kill -0 "$player_pid" 2>/dev/null || break; sleep 0.05; done
  kill -CONT "$daemon"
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
        echo "FAILED $name: the frozen server was not reported:"; echo "$said"; failed=1
      fi ;;
  esac
  echo "--- $name"; echo "$said"
}

#        name                   freeze at  Enter after  expect
run_case plays-on-a-default-sink none      5            plays
run_case server-frozen-mid-tone  3         1.5          stopped
run_case server-frozen-at-start  0         5            stopped
exit "$failed"
