#!/usr/bin/env bash
# The session store in the folder the save dialog shows: browsing it there, and typing in the
# dialog so that its completer lists the store's files, leaves the program's locks on the store
# in place. Another program that then opens and closes the store (the sqlite3 shell) finds it in
# use, so the -wal file stays while the program runs, and every answer reaches the store.
#
# Usage: store_beside_dialog_test.sh SONIVEX
set -uo pipefail
(($# == 1)) || { echo "usage: store_beside_dialog_test.sh SONIVEX" >&2; exit 64; }
program="$(realpath "$1")"
work="$(mktemp -d "${TMPDIR:-/tmp}/sonivex-store-beside-dialog.XXXXXX")"
source "$(dirname "$0")/x_server.sh"
command -v sqlite3 >/dev/null || fail "'sqlite3' is not installed (Debian package sqlite3)"

# The lab's set-up: the program started from the folder that holds its store.
booth="$work/booth"
store="$booth/sessions.sqlite"
mkdir -p "$booth"
cd "$booth" || fail "no folder $booth"

# The POSIX locks the program holds on the store's file, as /proc/locks lists them.
store_locks() {
  local inode
  inode="$(stat -c %i "$store")"
  grep -E "^[0-9]+: POSIX +ADVISORY +(READ|WRITE) +$program_pid [0-9a-f]+:[0-9a-f]+:$inode " /proc/locks
}

answers_in_store() { sqlite3 -readonly "$store" "SELECT count(*) FROM answers"; }

start_xvfb "$work"
start_program "$program" --audio-device null --seed 1 --no-resume --store "$store"
window="$(wait_for_window '^Sonivex - ')" || exit 1
xdotool windowfocus --sync "$window"
sleep 0.6

press() {
  kill -0 "$program_pid" 2>/dev/null || { cat "$work/program.log" >&2; fail "the program ended before key $1"; }
  [ "$(xdotool getwindowfocus 2>/dev/null)" = "$window" ] || xdotool windowfocus --sync "$window"
  xdotool key "$1"
}

# A trial as a participant answers it: the pip, the tone, one arrow, the tone off, "matched".
answer_trial() {
  press 3; sleep 0.5
  press 4; sleep 0.25
  press Right; sleep 0.25
  press 4; sleep 0.15
  press 5; sleep 0.3
}

press 1; sleep 0.6
for _ in 1 2; do
  press 2; sleep 1.5
  press 2; sleep 0.7
done
answer_trial
answer_trial

[ -e "$store-wal" ] || fail "the store has no -wal file while the program runs"
wal_inode="$(stat -c %i "$store-wal")"
store_locks >/dev/null || fail "the program holds no lock on its store before the dialog"

# From here until the program is closed the -wal file must stay the same file.
( while kill -0 "$program_pid" 2>/dev/null; do
    inode="$(stat -c %i "$store-wal" 2>/dev/null)"
    [ "$inode" = "$wal_inode" ] || { echo "the -wal file was ${inode:+replaced}${inode:-deleted} at $(date +%T.%N)" >>"$work/wal.log"; break; }
    sleep 0.05
  done ) &
watcher_pid=$!
helper_pids+=("$watcher_pid")

press 7
dialog=""
for _ in $(seq 50); do
  dialog="$(xdotool search --onlyvisible --name '.' 2>/dev/null | grep -vx "$window" | head -n 1)"
  [ -n "$dialog" ] && break
  sleep 0.1
done
[ -n "$dialog" ] || fail "key 7 opened no save dialog"
xdotool windowfocus --sync "$dialog"
sleep 1
# The file name box: a start of the store's name, then the folder typed as a path and a letter in
# it, each time long enough for the completer to list what matches.
xdotool key ctrl+a
xdotool type --delay 20 "sess"
sleep 1
xdotool key ctrl+a
xdotool type --delay 20 "$booth/s"
sleep 1
# Escape closes the completer's list if it shows, then the dialog; none may reach the study.
for _ in 1 2 3; do
  xdotool search --onlyvisible --name '.' 2>/dev/null | grep -qx "$dialog" || break
  xdotool key Escape
  sleep 0.3
done
for _ in $(seq 50); do
  [ "$(xdotool getwindowfocus 2>/dev/null)" = "$window" ] && break
  sleep 0.1
done
sleep 0.5
store_locks >/dev/null || fail "the program lost its locks on the store while the save dialog showed its folder"

# Another program opens and closes the store.
before="$(sqlite3 "$store" "SELECT count(*) FROM answers")" || fail "the sqlite3 shell cannot read the store"
[ "$before" = 2 ] || fail "the store holds $before answers after 2"
answer_trial
answer_trial
sleep 0.5
# Read while the program runs: its answers are in the file others read, not in a deleted one.
during="$(answers_in_store)" || fail "the sqlite3 shell cannot read the store"
[ "$during" = 4 ] || fail "while the program runs the store holds $during answers after 4"

kill "$watcher_pid" 2>/dev/null
wait "$watcher_pid" 2>/dev/null
[ ! -s "$work/wal.log" ] || fail "$(cat "$work/wal.log") while the program ran"
kill -TERM "$program_pid"
# The close offers to save the answers: Escape declines.
for _ in $(seq 50); do
  offer="$(xdotool search --onlyvisible --name '.' 2>/dev/null | grep -vx "$window" | head -n 1)"
  [ -n "$offer" ] && { xdotool windowfocus --sync "$offer" 2>/dev/null; xdotool key Escape; break; }
  kill -0 "$program_pid" 2>/dev/null || break
  sleep 0.1
done
wait_for_program_end 20
check_no_crash_report

after="$(answers_in_store)" || fail "the sqlite3 shell cannot read the store after the program's end"
[ "$after" = 4 ] || fail "the store holds $after answers after 4"
check="$(sqlite3 -readonly "$store" "PRAGMA integrity_check" 2>&1)"
[ "$check" = ok ] || fail "the store fails its integrity check: $check"
echo "the program kept its locks through the save dialog; the store holds all 4 answers and is intact"
