#!/usr/bin/env bash
# Without any display the program still checks its options first and answers each with its own
# status; a good command line then gets one line saying that there is no display, and status 1.
#
# Usage: no_display_test.sh SONIVEX
set -uo pipefail
(($# == 1)) || { echo "usage: no_display_test.sh SONIVEX" >&2; exit 64; }
program="$1"
work="$(mktemp -d "${TMPDIR:-/tmp}/sonivex-no-display.XXXXXX")"
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/own_folders.sh"
use_own_folders "$work"

failures=0
# expected status | what stderr must hold (grep -E) | arguments
cases=(
  "2|^sonivex: --seed needs a whole number, not \"abc\"$|--seed abc"
  "2|^sonivex: --resume and --no-resume cannot be given together$|--resume 6f1c3e2a-9b7d-4c1e-8a2f-0d5b7e9c4a11 --no-resume"
  "1|^Sonivex: Unknown option 'no-such-option'\.$|--no-such-option"
  "1|^sonivex: no display to show the window on \(could not connect to display\)$|--audio-device null --seed 5"
  "1|^sonivex: no display to show the window on|--audio-device null some.doc"
  "0|^Usage: .*sonivex|--help"
  "0|^Sonivex 1\.0$|--version"
)
for platform in unset xcb; do
  for entry in "${cases[@]}"; do
    IFS='|' read -r expected pattern arguments <<<"$entry"
    read -ra argv <<<"$arguments"
    if [ "$platform" = unset ]; then
      env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" "${argv[@]}" >"$work/out" 2>"$work/err"
    else
      env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$program" "${argv[@]}" >"$work/out" 2>"$work/err"
    fi
    status=$?
    # Qt's own notes about its runtime folder are no part of the answer.
    grep -v '^QStandardPaths:' "$work/err" >"$work/err.own"
    problem=""
    ((status == expected)) || problem="status $status, not $expected"
    if ((expected == 0)); then
      grep -Eq "$pattern" "$work/out" || problem+=" stdout lacks /$pattern/"
    else
      grep -Eq "$pattern" "$work/err.own" || problem+=" stderr lacks /$pattern/"
      (($(wc -l <"$work/err.own") == 1)) || problem+=" stderr has $(wc -l <"$work/err.own") lines, not one"
    fi
    if [ -n "$problem" ]; then
      echo "FAILED: QT_QPA_PLATFORM $platform, sonivex $arguments:$problem"
      sed 's/^/    /' "$work/err"
      failures=$((failures + 1))
    else
      echo "ok: QT_QPA_PLATFORM $platform, sonivex $arguments: status $status"
    fi
  done
done
((failures == 0))
