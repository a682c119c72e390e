# Sourced by the program's tests: an X server of the test's own (start_xvfb "$work", from
# xvfb.sh), the program's windows, its end, and a check of a WAV file's header. The caller sets
# `work` (a folder of its own) first; everything is stopped by its pid on exit, and `work` removed.

source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
source "$(dirname "${BASH_SOURCE[0]}")/own_folders.sh"

program_pid=""
helper_pids=()

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

stop_everything() {
  if [ -n "$program_pid" ] && kill -0 "$program_pid" 2>/dev/null; then kill -KILL "$program_pid" 2>/dev/null; fi
  for pid in "${helper_pids[@]}"; do kill "$pid" 2>/dev/null; done
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
  wait 2>/dev/null
}
trap 'stop_everything; rm -rf "$work"' EXIT
trap 'exit 130' INT TERM

# Settings and a session store of the test's own: no earlier session is offered.
use_own_folders "$work"
export QT_QPA_PLATFORM=xcb

# Starts the program in the background with its output in $work/program.log.
start_program() {
  "$@" >"$work/program.log" 2>&1 &
  program_pid=$!
}

# The first visible window whose name matches the pattern, within 20 s.
wait_for_window() {
  local window
  window="$(timeout 20 xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -n 1)"
  [ -n "$window" ] || { cat "$work/program.log" >&2; fail "no window named '$1' within 20 s"; }
  echo "$window"
}

# Waits up to $1 seconds for the program to end and leaves its exit status in `status`.
wait_for_program_end() {
  local tenths=$(($1 * 10))
  for ((i = 0; i < tenths; i++)); do
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$program_pid" 2>/dev/null; then
    kill -KILL "$program_pid"
    wait "$program_pid" 2>/dev/null
    program_pid=""
    cat "$work/program.log" >&2
    fail "the program was still running $1 s later"
  fi
  wait "$program_pid"
  status=$?
  program_pid=""
}

# A sanitizer's or the C library's report of a crash in the program's output fails the test.
check_no_crash_report() {
  if grep -E "ERROR: AddressSanitizer|runtime error:|terminate called|Segmentation fault" "$work/program.log" >&2; then
    fail "the program's output reports a crash"
  fi
}

# Little-endian 32-bit number at byte `offset` of a file.
u32_at() { od -An -t u4 -j "$2" -N 4 "$1" | tr -d ' '; }

# A WAV file whose RIFF and data chunk sizes match the file's length, with samples in it.
check_wav_complete() {
  local file="$1" size offset id length
  [ -s "$file" ] || fail "$file is missing or empty"
  size="$(stat -c %s "$file")"
  [ "$(head -c 4 "$file")" = RIFF ] && [ "$(tail -c +9 "$file" | head -c 4)" = WAVE ] || fail "$file is no WAV file"
  (($(u32_at "$file" 4) == size - 8)) || fail "$file: the RIFF size $(u32_at "$file" 4) is not the file's $size - 8"
  offset=12
  while ((offset + 8 <= size)); do
    id="$(tail -c +$((offset + 1)) "$file" | head -c 4)"
    length="$(u32_at "$file" $((offset + 4)))"
    if [ "$id" = data ]; then
      ((offset + 8 + length == size)) || fail "$file: the header claims $length bytes of samples, the file holds $((size - offset - 8))"
      ((length > 0)) || fail "$file holds no samples"
      return 0
    fi
    offset=$((offset + 8 + length + length % 2))
  done
  fail "$file has no data chunk"
}
