#!/usr/bin/env bash
# The study's window fits the screen it opens on: on a 1600 × 1000 screen at 200 % (Qt's scale
# factor 2, as a 4K screen is usually set up, and smaller), under a window manager, the whole
# window with its frame lies on the screen, so every control is there for the participant.
#
# Usage: window_fits_test.sh SONIVEX WIDTHxHEIGHT SCALE
set -uo pipefail
(($# == 3)) || { echo "usage: window_fits_test.sh SONIVEX WIDTHxHEIGHT SCALE" >&2; exit 64; }
program="$1" screen="$2" scale="$3"
work="$(mktemp -d "${TMPDIR:-/tmp}/sonivex-window-fits.XXXXXX")"
source "$(dirname "$0")/x_server.sh"
command -v openbox >/dev/null || fail "'openbox' is not installed (Debian package openbox)"

start_xvfb "$work" "$screen"
openbox >"$work/manager.log" 2>&1 &
helper_pids+=($!)
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.05
done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' || fail "openbox did not start"

QT_SCALE_FACTOR="$scale" start_program "$program" --audio-device null --seed 1
window="$(wait_for_window '^Sonivex')" || exit 1
sleep 1  # the window manager places and frames it

# The frame's outer edges, as the window manager drew it, in the screen's pixels.
eval "$(xdotool getwindowgeometry --shell "$window")"
frame="$(xprop -id "$window" _NET_FRAME_EXTENTS | sed -n 's/.*= //p')"
IFS=', ' read -r left right top bottom <<<"${frame:-0, 0, 0, 0}"
screen_width="${screen%x*}" screen_height="${screen#*x}"
echo "window ${WIDTH}x${HEIGHT} at ${X},${Y}; frame left $left right $right top $top bottom $bottom; screen $screen"
((X - left >= 0 && Y - top >= 0)) || fail "the window's frame starts off the screen"
((X + WIDTH + right <= screen_width)) || fail "the window is $((X + WIDTH + right - screen_width)) px too wide for the screen"
((Y + HEIGHT + bottom <= screen_height)) || fail "the window is $((Y + HEIGHT + bottom - screen_height)) px too tall for the screen"

# And the participant's keys work: 1 stops the sound check, as on any screen.
xdotool windowfocus --sync "$window"
xdotool key 1
sleep 0.5
kill -0 "$program_pid" 2>/dev/null || { cat "$work/program.log" >&2; fail "the program ended"; }
kill -TERM "$program_pid"
wait_for_program_end 10
check_no_crash_report
echo "PASSED"
