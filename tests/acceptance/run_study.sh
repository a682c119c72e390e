#!/usr/bin/env bash
# Plays one whole study by keyboard alone, the way a participant would, on an X server of its own.
#
# Usage: run_study.sh --out DIR [options] [--] PROGRAM [PROGRAM-OPTIONS...]
#
#   --out DIR            where the logs and screenshots go (created)
#   --sweep-seconds S[,S2]
#                        how long the first (and the second) hearing-range sweep runs before key 2
#                        stops it (default 2). The seed decides which sweep comes first. A rising
#                        sweep stores about 1 + 4.16 * S Hz, a falling one about 24000 - 366.7 * S Hz
#                        (from about 22 s on, the 16000 Hz row is excluded)
#   --answers N          trials to answer (default 64). Every cell is played once, so a study
#                        with excluded rows ends sooner; the presses after its end only beep
#   --key-seed N         seeds the choice of arrow keys and answers (default 1)
#   --save FILE          after the study: key 7, FILE typed into the save dialog, Return, and the
#                        confirmation dismissed with Return; fails unless FILE then exists
#   --screenshot TOOL    a program that saves a picture of $DISPLAY to the file it is given
#                        (default: ImageMagick's import, if installed; else no screenshots);
#                        "none": no screenshots, so that nothing lengthens a sweep
#   --close HOW          how the program is closed at the end: "signal" (SIGTERM, the default) or
#                        "menu" (File > Exit by keys: Alt+F, then x)
#   --kill-at S          kill -9 the program S seconds after it started (a crash); the run ends
#                        there with status 0 and exit-status "killed", and fails if the study is
#                        over by then
#   --resume-question    the program first asks whether to continue an unfinished session: the
#                        question's box gets Return (its default, "Да") before the main window
#   --skip-sweeps N, --skip-trials M
#                        the study goes on from a stored session that has N sweeps counted and M
#                        trials answered: the harness starts with sweep N + 1 and trial M + 1, the
#                        keys of trial M + 1 being those an uninterrupted run with the same key
#                        seed presses in its trial M + 1
#
# PROGRAM and its options are run as given, e.g.
#   run_study.sh --out /tmp/run -- build/app/sonivex --seed 42 --audio-device null --record /tmp/run/study.wav
#
# The run: Xvfb on a free display (-displayfd), the program, its window "Sonivex" found and given
# the keyboard focus (there is no window manager), then real key events through XTEST (xdotool):
#   1                               stop the sound check
#   2, S seconds, 2, 0.7 s          each of the two sweeps; the first trial is picked at the next
#                                   500 ms tick
#   per trial: 3, 0.5 s (the pip plays), 4, one to three arrow keys with random modifiers 0.25 s
#   apart, 4, then 5 (or 6, one time in eight); the key seed decides the arrows and the answer
# and finally SIGTERM (or File > Exit). A window that opens then (an offer to save on closing) gets
# Escape and is logged as "on closing, window ..."; a program still running 20 s after the close is
# killed, and the run fails.
#
# Files in DIR: keys.log (every key sent, one a line, in xdotool's names: what recording_check
# --keys replays), program.log (the program's output), harness.log (what happened when),
# exit-status (the program's), stage-*.png (screenshots), xvfb.log. Exit status 0 when every step
# went through; the harness judges nothing of the program's behaviour beyond that: recording_check
# does.
set -uo pipefail

out=""
sweep_seconds=2
answers=64
key_seed=1
save=""
close=signal
screenshot_tool=""
kill_at=""
resume_question=0
skip_sweeps=0
skip_trials=0
while (($#)); do
  case "$1" in
    --out) out="$2"; shift 2 ;;
    --sweep-seconds) sweep_seconds="$2"; shift 2 ;;
    --answers) answers="$2"; shift 2 ;;
    --key-seed) key_seed="$2"; shift 2 ;;
    --save) save="$2"; shift 2 ;;
    --screenshot) screenshot_tool="$2"; shift 2 ;;
    --close) close="$2"; shift 2 ;;
    --kill-at) kill_at="$2"; shift 2 ;;
    --resume-question) resume_question=1; shift ;;
    --skip-sweeps) skip_sweeps="$2"; shift 2 ;;
    --skip-trials) skip_trials="$2"; shift 2 ;;
    --) shift; break ;;
    -*) echo "run_study.sh: unknown option $1" >&2; exit 64 ;;
    *) break ;;
  esac
done
if [ -z "$out" ] || (($# == 0)) || [[ "$close" != signal && "$close" != menu ]]; then
  echo "usage: run_study.sh --out DIR [--sweep-seconds S] [--answers N] [--key-seed N] [--save FILE] [--screenshot TOOL|none] [--close signal|menu] [--kill-at S] [--resume-question] [--skip-sweeps N] [--skip-trials M] [--] PROGRAM [ARGS...]" >&2
  exit 64
fi

# Fails (status 90) unless Xvfb, xdotool and xdpyinfo are installed; gives start_xvfb.
source "$(dirname "$0")/../program/xvfb.sh"
if [ -z "$screenshot_tool" ] && command -v import >/dev/null; then screenshot_tool=import; fi
[ "$screenshot_tool" = none ] && screenshot_tool=""

mkdir -p "$out" || exit 1
# A real X window, whatever the caller's shell prefers.
export QT_QPA_PLATFORM=xcb
# Settings and a default session store of the run's own: the user's push_to, calibrations and
# store play no part, and no earlier session of the user's is offered.
export XDG_CONFIG_HOME="$out/config" XDG_DATA_HOME="$out/data"
# Qt wants a private runtime folder; as root there is none unless a session made one.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR="$out/runtime"
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
fi
keys_log="$out/keys.log"
harness_log="$out/harness.log"
: >"$keys_log"
: >"$harness_log"
RANDOM=$key_seed
started=$EPOCHREALTIME

log() {
  printf '%s  %s\n' "$(awk -v now="$EPOCHREALTIME" -v t0="$started" 'BEGIN { printf "%7.2f s", now - t0 }')" "$*" >>"$harness_log"
}

fail() {
  log "FAILED: $*"
  echo "run_study.sh: $*" >&2
  exit 1
}

app_pid=""
killer_pid=""
cleanup() {
  if [ -n "$killer_pid" ]; then kill "$killer_pid" 2>/dev/null; wait "$killer_pid" 2>/dev/null; fi
  if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then kill -KILL "$app_pid" 2>/dev/null; fi
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# --- the X server: the first free display, written to fd 3 once it takes clients ---
start_xvfb "$out"
log "Xvfb on $DISPLAY (pid $xvfb_pid)"

# --- the program ---
"$@" >"$out/program.log" 2>&1 &
app_pid=$!
log "started (pid $app_pid): $*"
rm -f "$out/killed"
if [ -n "$kill_at" ]; then
  ( sleep "$kill_at"; echo "$kill_at" >"$out/killed"; kill -KILL "$app_pid" 2>/dev/null ) &
  killer_pid=$!
  log "kill -9 planned at $kill_at s"
fi
if ((resume_question)); then
  # The question's box bears the bare application title; the main window comes after it.
  question="$(timeout 20 xdotool search --sync --onlyvisible --name '^Sonivex$' 2>/dev/null | head -n 1)"
  [ -n "$question" ] || { cat "$out/program.log" >&2; fail "no question about the unfinished session within 20 s"; }
  sleep 0.3
  xdotool windowfocus --sync "$question" || fail "cannot focus the question $question"
  xdotool key Return || fail "xdotool could not answer the question"
  echo "Return" >>"$keys_log"
  log "question $question answered with Return (yes)"
fi
window="$(timeout 20 xdotool search --sync --onlyvisible --name '^Sonivex - ' 2>/dev/null | head -n 1)"
[ -n "$window" ] || { cat "$out/program.log" >&2; fail "no window named 'Sonivex - ...' within 20 s"; }
log "window $window: $(xdotool getwindowname "$window") $(xdotool getwindowgeometry "$window" | tr -s ' \n' ' ')"
xdotool windowfocus --sync "$window" || fail "cannot focus window $window"

alive() { kill -0 "$app_pid" 2>/dev/null; }

# The program is gone: as planned (--kill-at), which ends the run well, or not.
ended() {
  if [ -s "$out/killed" ]; then
    wait "$app_pid" 2>/dev/null
    app_pid=""
    echo killed >"$out/exit-status"
    log "killed with kill -9 at $(cat "$out/killed") s after the start, as planned, before key '$1'"
    exit 0
  fi
  fail "the program ended before key '$1' (see $out/program.log)"
}

shot() {
  [ -n "$screenshot_tool" ] || return 0
  local file="$out/stage-$1.png"
  if [ "$screenshot_tool" = import ]; then
    import -window root "$file" 2>>"$harness_log"
  else
    "$screenshot_tool" "$file" 2>>"$harness_log"
  fi
  log "screenshot $file"
}

# A real key event (XTEST) to the window that has the focus, which must be ours.
press() {
  alive || ended "$1"
  [ "$(xdotool getwindowfocus 2>/dev/null)" = "$window" ] || xdotool windowfocus --sync "$window"
  xdotool key "$1" || fail "xdotool could not send '$1'"
  echo "$1" >>"$keys_log"
}

pause() { sleep "$1"; }

# Visible windows besides ours (a message box, a dialog).
other_windows() {
  xdotool search --onlyvisible --name '.' 2>/dev/null | grep -vx "$window"
}

# In this shell, not a subshell: a subshell's RANDOM does not follow the key seed.
random_arrow() {
  local modifiers=("" "shift+" "ctrl+" "alt+") sides=(Right Left)
  arrow="${modifiers[RANDOM % 4]}${sides[RANDOM % 2]}"
}

# The next trial's arrow keys and answer, from the key seed.
plan_trial() {
  trial_arrows=()
  local count=$((1 + RANDOM % 3)) i
  for ((i = 0; i < count; i++)); do
    random_arrow
    trial_arrows+=("$arrow")
  done
  if ((RANDOM % 8 == 0)); then trial_answer=6; else trial_answer=5; fi
}

# --- the study ---
pause 0.6
shot 0-start
press 1
pause 0.6
shot 1-sound-check-off
log "sound check off"

for ((sweep = skip_sweeps + 1; sweep <= 2; sweep++)); do
  seconds="${sweep_seconds%%,*}"
  ((sweep == 2)) && [[ "$sweep_seconds" == *,* ]] && seconds="${sweep_seconds#*,}"
  press 2
  log "sweep $sweep started, for $seconds s"
  half="$(awk -v s="$seconds" 'BEGIN { print s / 2 }')"
  pause "$half"
  ((sweep == 1)) && shot 2-first-sweep
  pause "$half"
  press 2
  log "sweep $sweep stopped"
  pause 0.7
done
shot 3-first-trial

for ((trial = 1; trial <= skip_trials; trial++)); do plan_trial; done
((skip_sweeps || skip_trials)) && log "going on from $skip_sweeps sweeps and $skip_trials trials done"
for ((trial = skip_trials + 1; trial <= answers; trial++)); do
  plan_trial
  press 3
  pause 0.5
  press 4
  pause 0.25
  ((trial == 1)) && shot 4-matching-tone
  for arrow in "${trial_arrows[@]}"; do
    press "$arrow"
    pause 0.25
  done
  press 4
  pause 0.15
  press "$trial_answer"
  pause 0.2
  ((trial % 16 == 0)) && log "trial $trial answered"
done
if [ -n "$kill_at" ]; then
  alive || ended "after the last trial"
  fail "the study was over before the kill planned at $kill_at s"
fi
pause 0.6
shot 5-finished
others="$(other_windows)"
[ -z "$others" ] || log "other windows open at the end: $(for w in $others; do xdotool getwindowname "$w"; done | tr '\n' ';')"

# --- saving through the dialog ---
if [ -n "$save" ]; then
  echo "# save" >>"$keys_log"
  press 7
  dialog=""
  for _ in $(seq 50); do
    dialog="$(other_windows | head -n 1)"
    [ -n "$dialog" ] && break
    sleep 0.1
  done
  [ -n "$dialog" ] || fail "key 7 opened no save dialog"
  log "save dialog $dialog: $(xdotool getwindowname "$dialog")"
  xdotool windowfocus --sync "$dialog"
  pause 0.3
  shot 6-save-dialog
  xdotool type --delay 5 "$save"
  xdotool key Return
  confirmation=""
  for _ in $(seq 50); do
    confirmation="$(other_windows | grep -vx "$dialog" | head -n 1)"
    [ -n "$confirmation" ] && break
    sleep 0.1
  done
  [ -n "$confirmation" ] || fail "no confirmation after saving to $save"
  log "confirmation $confirmation: $(xdotool getwindowname "$confirmation")"
  shot 7-saved
  xdotool windowfocus --sync "$confirmation"
  xdotool key Return
  pause 0.3
  [ -s "$save" ] || fail "the save dialog wrote no file $save"
  log "saved $save"
fi

# --- closing ---
# A close may first offer to save unsaved answers: Escape cancels that offer, and the close goes on.
if [ "$close" = menu ]; then
  echo "# close" >>"$keys_log"
  press alt+f
  pause 0.4
  shot 8-file-menu
  press x
  log "File > Exit chosen"
  # Let the menu itself go from the screen before looking for an offer.
  pause 0.4
else
  kill -TERM "$app_pid"
  log "SIGTERM sent"
fi
escaped=0
for _ in $(seq 200); do
  alive || break
  offer="$(other_windows | head -n 1)"
  if [ -n "$offer" ] && ((!escaped)); then
    sleep 0.3
    log "on closing, window $offer: $(xdotool getwindowname "$offer" 2>/dev/null); Escape"
    shot 8-closing
    xdotool windowfocus --sync "$offer" 2>/dev/null
    xdotool key Escape
    escaped=1
  fi
  sleep 0.1
done
if alive; then
  shot 8-closing
  kill -KILL "$app_pid"
  wait "$app_pid" 2>/dev/null
  app_pid=""
  fail "the program did not end within 20 s of the close"
fi
wait "$app_pid"
status=$?
app_pid=""
echo "$status" >"$out/exit-status"
log "program ended with status $status"
# 143: ended by the signal itself, before the program had a handler for it.
case "$status" in
  0|143) ;;
  *) fail "the program ended with status $status (see $out/program.log)" ;;
esac
log "done"
exit 0
