#!/usr/bin/env bash
# After the save dialog is cancelled, the participant's keys reach the study again: the main
# window has the keyboard focus back without anyone clicking it, with or without a window manager.
#
# Usage: keys_after_dialog_test.sh SONIVEX [WINDOW-MANAGER]
#
# WINDOW-MANAGER (e.g. openbox) runs on the X server first; without one nobody but the program
# hands the focus back.
set -uo pipefail
(($# == 1 || $# == 2)) || { echo "usage: keys_after_dialog_test.sh SONIVEX [WINDOW-MANAGER]" >&2; exit 64; }
program="$1"
manager="${2:-}"
work="$(mktemp -d "${TMPDIR:-/tmp}/sonivex-keys-after-dialog.XXXXXX")"
source "$(dirname "$0")/x_server.sh"
for tool in sox $manager; do
  command -v "$tool" >/dev/null || fail "'$tool' is not installed (Debian package $tool)"
done

# A loaded machine (or window manager) may take a moment to move the focus: wait up to 5 s.
wait_for_focus() {
  for _ in $(seq 50); do
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ] && return 0
    sleep 0.1
  done
  return 1
}

start_xvfb "$work"
if [ -n "$manager" ]; then
  "$manager" >"$work/manager.log" 2>&1 &
  helper_pids+=($!)
  # An EWMH window manager announces itself on the root window once it manages windows.
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.05
  done
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' || fail "$manager did not start"
fi

start_program "$program" --audio-device null --record "$work/study.wav" --seed 1
window="$(wait_for_window '^Sonivex')" || exit 1
# The participant's first click into the window.
xdotool windowfocus --sync "$window"
sleep 0.5

xdotool key 7
dialog=""
for _ in $(seq 50); do
  dialog="$(xdotool search --onlyvisible --name '.' 2>/dev/null | grep -vx "$window" | head -n 1)"
  [ -n "$dialog" ] && break
  sleep 0.1
done
[ -n "$dialog" ] || fail "key 7 opened no save dialog"
wait_for_focus "$dialog" || fail "the save dialog did not get the keyboard"
xdotool key Escape
wait_for_focus "$window"
focus="$(xdotool getwindowfocus)"
[ "$focus" = "$window" ] || fail "after the cancelled dialog the focus is on window $focus, not on the main window $window"

# The keys go where the focus is: 1 stops the sound check, 2 starts a sweep, which the recording
# then holds.
xdotool key 1
sleep 0.3
xdotool key 2
sleep 1
kill -TERM "$program_pid"
wait_for_program_end 20
check_no_crash_report
peak="$(sox "$work/study.wav" -n stat 2>&1 | awk '/Maximum amplitude/ { print $3 }')"
awk -v peak="$peak" 'BEGIN { exit !(peak > 0.5) }' || fail "keys 1 and 2 did not reach the study: the recording's peak is $peak"
echo "the focus came back to the main window${manager:+ under $manager}; the sweep sounded (peak $peak)"
