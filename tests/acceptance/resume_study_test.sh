#!/usr/bin/env bash
# A study killed with kill -9 at a random moment, started again, continued after the question
# about the unfinished session is answered yes by keyboard, finished and saved: its protocol is
# the one an uninterrupted run with the same seed and the same keys saves (the date line aside),
# its trials file lists every answer once, in the same order and from the same detuned start,
# and the store holds each answer once.
#
# Usage: resume_study_test.sh SONIVEX OUT_DIR
#
# The uninterrupted run plays beside the other two on an X server of its own. Both sweeps run
# 2.05 s, halfway between two of the device's 0.1 s blocks, so that every run stores the same
# limits (nothing is excluded: 64 trials). The moment of the kill comes from RESUME_KILL_SEED
# (default: the clock), which the test prints so that a run can be repeated.
# OUT_DIR keeps the three runs' logs, the store and the protocols for a look afterwards.
set -uo pipefail
if (($# != 2)); then
  echo "usage: resume_study_test.sh SONIVEX OUT_DIR" >&2
  exit 64
fi
program="$1" out="$2"
here="$(cd "$(dirname "$0")" && pwd)"
seed=23
key_seed=7

# Nothing here is optional: a missing tool fails the test, it never skips it.
for tool in Xvfb xdotool xdpyinfo sqlite3; do
  command -v "$tool" >/dev/null || { echo "FAILED: '$tool' is not installed (scripts/setup.sh installs it)"; exit 1; }
done

kill_seed="${RESUME_KILL_SEED:-$(date +%s)}"
RANDOM=$kill_seed
# The range test ends about 7 s after the start and the 64th answer after about 130 s.
kill_at="$((4 + RANDOM % 100)).$((RANDOM % 10))"
echo "the first run is killed with kill -9 at $kill_at s after its start (RESUME_KILL_SEED=$kill_seed)"

rm -rf "$out"
mkdir -p "$out" && cd "$out" || exit 1
store="$out/sessions.sqlite"
run=(--sweep-seconds 2.05,2.05 --answers 64 --key-seed "$key_seed" --screenshot none)
study=(--seed "$seed" --audio-device null)

show() {
  for name in "$@"; do
    echo "--- $name/harness.log"; cat "$out/$name/harness.log" 2>/dev/null
    echo "--- $name/program.log"; cat "$out/$name/program.log" 2>/dev/null
  done
}
whole_pid=""
trap '[ -n "$whole_pid" ] && kill "$whole_pid" 2>/dev/null' EXIT

"$here/run_study.sh" --out "$out/whole" "${run[@]}" --save "$out/whole/protocol.xls" -- \
  "$program" "${study[@]}" --store "$out/whole/sessions.sqlite" >"$out/whole.out" 2>&1 &
whole_pid=$!

if ! "$here/run_study.sh" --out "$out/killed" "${run[@]}" --kill-at "$kill_at" -- \
       "$program" "${study[@]}" --store "$store"; then
  show killed
  echo "FAILED: the run to be killed did not go through"
  exit 1
fi
if [ "$(cat "$out/killed/exit-status")" != killed ]; then
  show killed
  echo "FAILED: the first run was not killed"
  exit 1
fi

# What the store kept of the killed run decides where the harness goes on.
sweeps_done="$(sqlite3 "$store" "SELECT COUNT(*) FROM sweeps WHERE event = 'stop' AND stopped_by = 'key'")"
answers_done="$(sqlite3 "$store" "SELECT COUNT(*) FROM answers")"
echo "the store kept $sweeps_done counted sweeps and $answers_done answers"
question=()
# A session with no counted sweep and no answer is not offered: the next start is a new one.
((sweeps_done + answers_done > 0)) && question=(--resume-question)
if ! "$here/run_study.sh" --out "$out/resumed" "${run[@]}" "${question[@]}" --skip-sweeps "$sweeps_done" \
       --skip-trials "$answers_done" --save "$out/resumed/protocol.xls" -- "$program" "${study[@]}" --store "$store"; then
  show killed resumed
  echo "FAILED: the continued run did not go through"
  exit 1
fi
if ! wait "$whole_pid"; then
  whole_pid=""
  show whole
  echo "FAILED: the uninterrupted run did not go through"
  exit 1
fi
whole_pid=""
for name in whole killed resumed; do
  echo "--- $name/harness.log"
  cat "$out/$name/harness.log"
done

failed=0
problem() {
  echo "FAILED: $*"
  failed=1
}
for name in whole resumed; do
  case "$(cat "$out/$name/exit-status")" in 0|143) ;; *) problem "the $name run ended with status $(cat "$out/$name/exit-status")" ;; esac
done

# The protocols, the date line aside.
if ! diff <(sed 2d "$out/whole/protocol.xls") <(sed 2d "$out/resumed/protocol.xls") >"$out/protocol.diff"; then
  problem "the continued study's protocol differs from the uninterrupted one's:"
  iconv -f WINDOWS-1251 -t UTF-8 "$out/protocol.diff" | head -n 20
fi

# The trials files: one row per cell, each cell once; the trials in the same order, from the same
# start, to the same answer.
whole_csv="$out/whole/protocol.trials.csv" resumed_csv="$out/resumed/protocol.trials.csv"
[ -s "$resumed_csv" ] || problem "no trials file beside the continued study's protocol"
cells="$(tail -n +2 "$resumed_csv" | cut -d, -f1 | sort -n | uniq | wc -l)"
rows="$(tail -n +2 "$resumed_csv" | wc -l)"
((rows == 64 && cells == 64)) || problem "the trials file has $rows rows for $cells cells, not 64 for 64"
answered="$(tail -n +2 "$resumed_csv" | cut -d, -f7 | grep -cE '^(matched|refused)$')"
echo "the continued study's trials file lists $answered answers"
# cell, status, order, start note and cent, final note and cent, matched Hz, semitones
columns=1,7,8,10,11,17,18,19,20
if ! diff <(cut -d, -f"$columns" "$whole_csv") <(cut -d, -f"$columns" "$resumed_csv") >"$out/trials.diff"; then
  problem "the trials differ from the uninterrupted study's (cell,status,order,start,final,Hz,semitones):"
  head -n 20 "$out/trials.diff"
fi

# The store: the one session, finished, continued once (when it had progress), every answer once.
query() { sqlite3 "$store" "$1"; }
[ "$(query "PRAGMA integrity_check")" = ok ] || problem "the store fails its integrity check"
[ "$(query "SELECT COUNT(*) FROM sessions WHERE state = 'finished'")" = 1 ] ||
  problem "the store's sessions: $(query "SELECT id, state FROM sessions" | tr '\n' ' ')"
stored="$(query "SELECT COUNT(*) || ' ' || COUNT(DISTINCT cell) FROM answers a JOIN sessions s ON s.id = a.session_id WHERE s.state = 'finished'")"
[ "$stored" = "$answered $answered" ] || problem "the store holds answers for cells '$stored', not '$answered $answered'"
if ((${#question[@]})); then
  [ "$(query "SELECT COUNT(*) FROM resumes")" = 1 ] || problem "the store does not record the one resume"
fi
((failed)) && { echo "(RESUME_KILL_SEED=$kill_seed to repeat this run)"; exit 1; }
echo "killed at $kill_at s and continued: the same protocol, $answered answers each once"
