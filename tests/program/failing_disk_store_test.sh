#!/usr/bin/env bash
# A session store on a disk that stops confirming writes for good: the study says so in one box,
# and at the end stderr counts the writes never confirmed and the exit status is 1. The disk is
# ext4 on a loop device whose backing file sits on a 4 MB tmpfs: once the tmpfs is full every
# block written back fails, and with it every fsync, as on a thin-provisioned or dying disk. The
# kernel here offers no error-injecting device (no device-mapper), and a shim in front of fsync
# would not show what SQLite and the kernel do with writes that fail under them. Needs root.
#
# Usage: failing_disk_store_test.sh SONIVEX
set -uo pipefail
(($# == 1)) || { echo "usage: failing_disk_store_test.sh SONIVEX" >&2; exit 64; }
program="$1"
work="$(mktemp -d "${TMPDIR:-/tmp}/sonivex-failing-disk.XXXXXX")"
source "$(dirname "$0")/x_server.sh"
back="$work/back" disk="$work/disk" loop=""
mkdir -p "$back" "$disk"
cleanup_disk() {
  mountpoint -q "$disk" && umount -l "$disk"
  [ -n "$loop" ] && losetup -d "$loop"
  mountpoint -q "$back" && umount -l "$back"
}
trap 'stop_everything; cleanup_disk; rm -rf "$work"' EXIT

mount -t tmpfs -o size=4m tmpfs "$back" || fail "cannot mount a tmpfs on $back"
truncate -s 32M "$back/disk.img" && mkfs.ext4 -q -F -E lazy_itable_init=1,lazy_journal_init=1 "$back/disk.img" \
  || fail "mkfs.ext4 failed"
loop="$(losetup -f --show "$back/disk.img")" || fail "no loop device"
mount -o errors=continue "$loop" "$disk" || fail "cannot mount $loop"

start_xvfb "$work"
start_program "$program" --audio-device null --store "$disk/sessions.sqlite" --seed 1
window="$(wait_for_window '^Sonivex')" || exit 1
xdotool windowfocus --sync "$window"
sleep 1  # the session's start is in the store and synced

dd if=/dev/zero of="$back/filler" bs=64k >/dev/null 2>&1  # ends when the tmpfs is full
# A sweep started and stopped by key: its stop is synced at once, and so never confirmed.
xdotool key 1
sleep 0.3
xdotool key 2
sleep 0.5
xdotool key 2
boxes=0
for _ in $(seq 50); do
  boxes="$(xdotool search --onlyvisible --name '^Sonivex$' 2>/dev/null | grep -vcx "$window")"
  ((boxes > 0)) && break
  sleep 0.1
done
((boxes == 1)) || fail "no box about the store's writes within 5 s of the failure"
sleep 2  # the retries fail too, and say nothing more
boxes="$(xdotool search --onlyvisible --name '^Sonivex$' 2>/dev/null | grep -vcx "$window")"
((boxes == 1)) || fail "$boxes boxes about the store's writes, not one"

# The close, a signal ending the box and then the save offer (its cancel lets the close go on).
kill -TERM "$program_pid"
for _ in 1 2 3; do
  sleep 1
  kill -0 "$program_pid" 2>/dev/null || break
  kill -TERM "$program_pid"
done
wait_for_program_end 10
check_no_crash_report
grep -E "writes to the session store .* were never confirmed by the disk" "$work/program.log" \
  || { cat "$work/program.log" >&2; fail "nothing said at the end of the writes never confirmed"; }
((status == 1)) || { cat "$work/program.log" >&2; fail "exit status $status after writes never confirmed, not 1"; }
echo "a disk that stopped confirming writes: one box, said at the end, exit status 1"
