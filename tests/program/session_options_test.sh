#!/usr/bin/env bash
# The session store's options and settings as the program checks them: each bad value (and a
# session id the store does not hold, or one that cannot be continued) ends the start with status
# 2 and one line on stderr naming the option or setting, before any window, never repeating a
# password; the user's own store is never touched.
#
# Usage: session_options_test.sh SONIVEX SONIVEX-SESSIONS PROTOCOL.xls
set -uo pipefail
(($# == 3)) || { echo "usage: session_options_test.sh SONIVEX SONIVEX-SESSIONS PROTOCOL.xls" >&2; exit 64; }
program="$1"
sessions="$2"
protocol="$3"
work="$(mktemp -d "${TMPDIR:-/tmp}/sonivex-session-options.XXXXXX")"
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/own_folders.sh"
use_own_folders "$work"
mkdir -p "$XDG_CONFIG_HOME/sonivex"
export QT_QPA_PLATFORM=offscreen
settings="$XDG_CONFIG_HOME/sonivex/researcher.ini"
id=6f1c3e2a-9b7d-4c1e-8a2f-0d5b7e9c4a11
long_code="$(printf 'P%.0s' $(seq 65))"
printf 'SQLite format 3\0%04080d' 0 >"$work/damaged.sqlite"
cp "$work/damaged.sqlite" "$work/damaged.copy"
"$sessions" import --store "$work/imported.sqlite" "$protocol" >/dev/null || { echo "FAILED: cannot import $protocol"; exit 1; }
imported_id="$("$sessions" list --store "$work/imported.sqlite" | awk -F'\t' 'NR == 2 { print $1 }')"
# A session whose only answer is for a cell far outside the grid, as a stranger could store it.
cp "$work/imported.sqlite" "$work/hostile.sqlite"
sqlite3 "$work/hostile.sqlite" "INSERT INTO sessions (id, program_version, started_at_ms, seed, start_draws, participant,
  researcher_name_dative, researcher_address, audio_backend, device_name, host_api, state) VALUES ('$id', '1.0',
  1798000000000, 1, 1, 'P-1', '', '', 'null', '', '', 'open'); INSERT INTO answers (session_id, seq, at_ms, order_index,
  cell, answer, final_note, final_cent) VALUES ('$id', 1, 1798000000001, 0, 100000, 'refused', 60, 100)" ||
  { echo "FAILED: cannot make $work/hostile.sqlite"; exit 1; }

failures=0
# run NAME EXPECTED-STATUS STDERR-PATTERN SETTINGS-TEXT ARGUMENTS...
run() {
  local name="$1" expected="$2" pattern="$3" text="$4"
  shift 4
  printf '%s' "$text" >"$settings"
  timeout 20 "$program" --audio-device null "$@" >"$work/out" 2>"$work/err"
  local status=$? problem=""
  grep -v -e '^QStandardPaths:' -e 'propagateSizeHints' "$work/err" >"$work/err.own"
  ((status == expected)) || problem="status $status, not $expected"
  grep -Eq "$pattern" "$work/err.own" || problem+=" stderr lacks /$pattern/"
  (($(wc -l <"$work/err.own") == 1)) || problem+=" stderr has $(wc -l <"$work/err.own") lines, not one"
  ! grep -q 'pw-secret' "$work/err" || problem+=" stderr repeats the password"
  if [ -n "$problem" ]; then
    echo "FAILED: $name:$problem"
    sed 's/^/    /' "$work/err"
    failures=$((failures + 1))
  else
    echo "ok: $name: status $status, $(cat "$work/err.own")"
  fi
}

run "empty --store" 2 '^sonivex: --store needs the name of a file$' "" --store=
run "empty --participant" 2 '^sonivex: --participant needs a code of 1 to 64 characters without tabs or line breaks; "" is empty$' "" --participant=
run "long --participant" 2 "^sonivex: --participant needs .*; \"$long_code\" is longer than 64 characters$" "" --participant "$long_code"
run "--participant with a tab" 2 '^sonivex: --participant needs .* holds a tab, a line break or another control character$' "" --participant "$(printf 'P\t07')"
# Counted in characters, not bytes or UTF-16 units: 64 emoji pass (the --resume after them fails).
run "--participant of 64 emoji" 2 '^sonivex: --resume needs a session id such as .*, not "abc"$' "" \
  --participant "$(printf '\360\237\230\200%.0s' $(seq 64))" --resume abc
run "--participant turned around" 2 '^sonivex: --participant needs .*; "P\\u202e70" holds a tab, a line break or another control character$' "" \
  --participant "$(printf 'P\342\200\25670')"
run "--participant with a line separator" 2 '^sonivex: --participant needs .*; "P\\u202807" holds a tab' "" --participant "$(printf 'P\342\200\25007')"
run "--seed with a terminal escape" 2 '^sonivex: --seed needs a whole number, not "\\u001b\[2J"$' "" --seed "$(printf '\033[2J')"
run "settings' participant with a line break" 2 "^sonivex: $settings: \\[session\\] participant needs .* holds a tab" $'[session]\nparticipant="P\\n07"\n'
for age in abc 0 -3 8761 nan; do
  run "resume_max_age_hours=$age" 2 "^sonivex: $settings: \\[session\\] resume_max_age_hours needs a number of hours above 0 and at most 8760, not \"$age\"$" \
    $'[session]\nresume_max_age_hours='"$age"$'\n'
done
run "--language not ru or en" 2 '^sonivex: --language must be ru or en, not "de"$' "" --language de
run "settings' language not ru or en" 2 "^sonivex: $settings: \\[study\\] language must be ru or en, not \"fr\"\$" $'[study]\nlanguage=fr\n'
run "--resume not an id" 2 '^sonivex: --resume needs a session id such as .*, not "abc"$' "" --resume abc
run "--resume with --no-resume" 2 '^sonivex: --resume and --no-resume cannot be given together$' "" --resume "$id" --no-resume
run "--resume unknown id" 2 "^sonivex: --resume: the session store $work/s.sqlite holds no session $id\$" "" --store "$work/s.sqlite" --resume "$id"
run "--resume on a damaged store" 2 "^sonivex: --resume: the session store cannot be used: Журнал сеансов «$work/damaged.sqlite» недоступен" "" \
  --store "$work/damaged.sqlite" --resume "{${id^^}}"
run "--resume a session with an answer outside the grid" 2 "^sonivex: --resume: the session $id cannot be continued: damaged in the store: event 1 is an answer for cell 100000, outside the grid\$" "" \
  --store "$work/hostile.sqlite" --resume "$id"
run "--resume an imported protocol" 2 "^sonivex: --resume: the session $imported_id is a protocol file imported into the store: it holds no events of a study to continue\$" "" \
  --store "$work/imported.sqlite" --resume "$imported_id"
run "settings' push_to with a password" 2 "^sonivex: $settings: \\[session\\] push_to: the server URL holds a password" \
  $'[session]\npush_to=postgresql://booth:pw-secret@lab-server/study\n'
run "--push-to with a password" 2 "^sonivex: --push-to: the server URL holds a password" \
  $'[session]\npush_to=postgresql://lab-server/study\n' --push-to 'postgresql://lab-server/study?password=pw-secret'
run "settings' push_to not a server URL" 2 "^sonivex: $settings: \\[session\\] push_to: not a server URL" \
  $'[session]\npush_to=lab-server/study\n'
run "--push-to without a database" 2 "^sonivex: --push-to: the server URL names no database" "" --push-to postgresql://lab-server

cmp -s "$work/damaged.sqlite" "$work/damaged.copy" || { echo "FAILED: the damaged store was changed"; failures=$((failures + 1)); }
if [ -e "$XDG_DATA_HOME/sonivex" ]; then
  echo "FAILED: a bad option still made the default store $XDG_DATA_HOME/sonivex"
  failures=$((failures + 1))
fi
((failures == 0))
