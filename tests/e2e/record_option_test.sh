#!/usr/bin/env bash
# --record as the program itself handles it, on an X server of its own:
#   - an existing file is refused at start (exit status 2) and stays as it was;
#   - a disk that fills up mid-study is said at once (a line on stderr and a box in the window),
#     the program ends with a non-zero status, and the file's header claims exactly its samples.
# The disk is a 64 kB tmpfs mounted by this script (it runs as root), unmounted at the end.
#
# Usage: record_option_test.sh PROGRAM
set -uo pipefail

program="${1:?usage: record_option_test.sh PROGRAM}"
work="$(mktemp -d "${TMPDIR:-/tmp}/sonivex-record.XXXXXX")"
source "$(dirname "$0")/../program/x_server.sh"
disk="$work/disk"
mkdir -p "$disk"
mounted=0
trap 'stop_everything; ((mounted)) && umount "$disk"; rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; [ -f "$work/program.log" ] && sed 's/^/  program: /' "$work/program.log" >&2; exit 1; }

start_xvfb "$work"

# --- an existing file ---
printf 'earlier' >"$work/existing.wav"
"$program" --audio-device null --record "$work/existing.wav" >"$work/program.log" 2>&1
status=$?
((status == 2)) || fail "an existing recording file: exit status $status, not 2"
grep -q "existing.wav\" exists already" "$work/program.log" || fail "no word that the file exists"
[ "$(cat "$work/existing.wav")" = earlier ] || fail "the existing file was changed"
echo "an existing file: refused with status 2, left as it was"

# --- a disk that fills up ---
mount -t tmpfs -o size=64k tmpfs "$disk" || fail "cannot mount a tmpfs on $disk"
mounted=1
recording="$disk/study.wav"
start_program "$program" --audio-device null --record "$recording"
said=0
for _ in $(seq 200); do
  grep -q -- "--record: writing failed" "$work/program.log" && { said=1; break; }
  kill -0 "$program_pid" 2>/dev/null || break
  sleep 0.05
done
((said)) || fail "nothing on stderr 10 s after the start"
grep -q "No space left on device" "$work/program.log" || fail "stderr does not name the reason"
box="$(wait_for_window 'Ошибка записи звука')" || exit 1
xdotool windowfocus --sync "$box" key Return || fail "cannot dismiss the box"
sleep 0.5
kill -TERM "$program_pid"
wait_for_program_end 10
((status != 0)) || fail "exit status 0 after a recording that ended early"

size="$(stat -c %s "$recording")"
[ "$(dd if="$recording" bs=1 skip=36 count=4 2>/dev/null)" = data ] || fail "no data chunk at byte 36"
claimed="$(od -An -tu4 -j40 -N4 "$recording" | tr -d ' ')"
((claimed == size - 44)) || fail "the header claims $claimed bytes of samples, the file holds $((size - 44))"
echo "a full disk: said on stderr and in a box, exit status $status, header and file agree ($claimed bytes)"
