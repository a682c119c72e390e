#!/usr/bin/env bash
# The Debian package as a lab gets it: made by CPack from this build, checked by lintian and
# the desktop validators, unpacked with dpkg-deb -x into a folder of its own (a space in its
# name), and run from there: the versions, the device list, and the sound check found in the
# unpacked tree's data folder from a working folder that holds nothing.
#
# Usage: package_test.sh CPACK_CONFIG
set -uo pipefail
(($# == 1)) || { echo "usage: package_test.sh CPACK_CONFIG" >&2; exit 64; }
config="$1"
work="$(mktemp -d "${TMPDIR:-/tmp}/sonivex-package.XXXXXX")"
program_pid=""
trap '[ -n "$program_pid" ] && kill -KILL "$program_pid" 2>/dev/null; rm -rf "$work"' EXIT

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

for tool in cpack dpkg-deb dpkg-shlibdeps lintian desktop-file-validate appstreamcli; do
  command -v "$tool" >/dev/null ||
    fail "'$tool' is not installed (Debian packages cmake, dpkg-dev, lintian, desktop-file-utils, appstream)"
done

cpack --config "$config" -B "$work/out" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log" >&2; fail "cpack made no package"; }
deb="$(ls "$work"/out/sonivex_*.deb 2>/dev/null | head -n 1)"
[ -f "$deb" ] || { cat "$work/cpack.log" >&2; fail "cpack wrote no sonivex_*.deb"; }
depends="$(dpkg-deb -f "$deb" Depends)"
echo "$(basename "$deb"): $(stat -c %s "$deb") bytes"
echo "Depends: $depends"
echo "Recommends: $(dpkg-deb -f "$deb" Recommends)"
# The SQLite driver is a plugin that dpkg-shlibdeps cannot see; the libraries come from it.
for needed in libqt6sql6-sqlite libportaudio2 libsndfile1 libqt6widgets6; do
  grep -qE "(^|, )$needed( |,|$)" <<<"$depends" || fail "Depends lacks $needed"
done

lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1
status=$?
grep -v 'running with root privileges' "$work/lintian.log"
((status == 0)) || fail "lintian reports errors"

root="$work/un packed"
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x could not unpack the package"
bin="$root/usr/bin"
desktop=("$root"/usr/share/applications/*.desktop)
metainfo=("$root"/usr/share/metainfo/*.metainfo.xml)
((${#desktop[@]} == 1)) && [ -f "${desktop[0]}" ] || fail "not one desktop entry in usr/share/applications"
[ -f "${metainfo[0]}" ] || fail "no metainfo in usr/share/metainfo"
desktop-file-validate "${desktop[0]}" || fail "desktop-file-validate refuses $(basename "${desktop[0]}")"
appstreamcli validate --no-net "${metainfo[0]}" || fail "appstreamcli refuses $(basename "${metainfo[0]}")"

# The entry starts the package's program by its full path, and its icon is there in every size,
# each the size that its folder says (a PNG's width and height are big-endian at bytes 16 and 20).
exec_line="$(sed -n 's/^Exec=//p' "${desktop[0]}")"
[ "$exec_line" = /usr/bin/sonivex ] || fail "the desktop entry starts '$exec_line', not /usr/bin/sonivex"
[ -x "$root$exec_line" ] || fail "the desktop entry starts '$exec_line', which the package does not hold"
icon="$(sed -n 's/^Icon=//p' "${desktop[0]}")"
for size in 16 32 48 256; do
  png="$root/usr/share/icons/hicolor/${size}x${size}/apps/$icon.png"
  [ -f "$png" ] || fail "no ${size}x${size} icon $icon.png"
  read -r width height <<<"$(od -An -t u1 -j 16 -N 8 "$png" |
    awk '{print $1*16777216 + $2*65536 + $3*256 + $4, $5*16777216 + $6*65536 + $7*256 + $8}')"
  ((width == size && height == size)) || fail "the ${size}x${size} icon is ${width}x${height}"
done

# The manual pages as man shows them, under a UTF-8 locale: the help's Russian as it is, and the
# study's page with the sections the help does not hold.
page="$root/usr/share/man/man1/sonivex.1.gz"
[ -f "$page" ] || fail "no manual page usr/share/man/man1/sonivex.1.gz"
LC_ALL=C.UTF-8 MANWIDTH=100 man -l "$page" >"$work/man.txt" 2>"$work/man.err" || { cat "$work/man.err" >&2; fail "man cannot show sonivex.1.gz"; }
grep -qF 'по адресу:' "$work/man.txt" || fail "the manual page lacks the help's Russian: $(grep -m1 -F 'followed directly' "$work/man.txt")"
if grep -n '??' "$work/man.txt" >&2; then fail "the manual page shows question marks for characters"; fi
for section in KEYS SETTINGS FILES 'EXIT STATUS'; do
  grep -qx "$section" "$work/man.txt" || fail "the manual page has no section $section"
done
for said in 'Shift+Right, Shift+Left' 'Ctrl+Right, Ctrl+Left' 'Alt+Right, Alt+Left' 'Space, Esc' \
            'resume_max_age_hours' 'sessions.sqlite' 'calibration.ini' 'Воспроизвести'; do
  grep -qF -- "$said" "$work/man.txt" || fail "the manual page does not name '$said'"
done
echo "manual page: $(wc -l <"$work/man.txt") lines, with its keys, settings, files and exit statuses"

# An install under a prefix of its own: the entry starts the program installed there, which no
# PATH holds, and stays valid with a space in that path.
build="$(dirname "$config")"
prefix="$work/opt sonivex"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log" >&2; fail "cmake --install --prefix failed"; }
installed="$prefix/share/applications/$(basename "${desktop[0]}")"
desktop-file-validate "$installed" || fail "desktop-file-validate refuses the entry installed under a prefix"
exec_line="$(sed -n 's/^Exec=//p' "$installed")"
[ "$exec_line" = "\"$prefix/bin/sonivex\"" ] || fail "the entry installed under '$prefix' starts '$exec_line'"
[ -x "$prefix/bin/sonivex" ] || fail "no program at $prefix/bin/sonivex"
echo "desktop entry under a prefix: Exec=$exec_line"

# The programs read settings and write a session store of the test's own, never the user's.
source "$(dirname "$0")/../program/own_folders.sh"
use_own_folders "$work"

check_version() {
  local program="$1" expected="$2" said
  said="$("$bin/$program" --version 2>"$work/err")" || { cat "$work/err" >&2; fail "$program --version failed"; }
  [ "$said" = "$expected" ] || fail "$program --version says '$said', not '$expected'"
  echo "$program --version: $said"
}
check_version sonivex "Sonivex 1.0"
check_version sonivex-render "sonivex-render 1.0"
check_version sonivex-sessions "sonivex-sessions 1.0"
check_version sonivex-calibrate "sonivex-calibrate 1.0"

"$bin/sonivex" --list-audio-devices >"$work/devices" 2>"$work/err" || { cat "$work/err" >&2; fail "--list-audio-devices failed"; }
head -n 1 "$work/devices" | grep -q '^index	name	' || { cat "$work/devices" >&2; fail "--list-audio-devices printed no table"; }
grep -q '^null	' "$work/devices" || fail "--list-audio-devices does not list the null device"
echo "--list-audio-devices: $(($(wc -l <"$work/devices") - 1)) devices"

# The study starts on the null device without a display; a close signal ends it. Status 0
# after the signal means the start-up ran to the end (the sound check started there) before
# the event loop took the signal; a signal that came earlier ends the start instead, and the
# run is tried again with a longer wait.
mkdir -p "$work/elsewhere"
run_study_briefly() {
  local wait
  for wait in 1 2 4 8; do
    (cd "$work/elsewhere" && exec env QT_QPA_PLATFORM=offscreen "$bin/sonivex" --audio-device null) \
      >"$work/study.out" 2>"$work/study.err" &
    program_pid=$!
    sleep "$wait"
    kill -TERM "$program_pid" 2>/dev/null
    wait "$program_pid"
    status=$?
    program_pid=""
    ((status == 0)) && return 0
    ((status == 1 || status == 143)) || { cat "$work/study.err" >&2; fail "the study ended with status $status"; }
  done
  cat "$work/study.err" >&2
  fail "the study never got through its start-up (status $status)"
}
not_played='sonivex: the sound check does not play'

run_study_briefly
if grep -F "$not_played" "$work/study.err" >&2; then fail "the unpacked program does not find its sound check"; fi
echo "sound check: found from $(basename "$work")/un packed/usr/bin"

# The same without the unpacked recording: the program says so, and names the unpacked data
# folder among those it looked in, so the run above did find the recording there.
mv "$root/usr/share/sonivex/Melorin.wav" "$work/Melorin.wav"
run_study_briefly
grep -F "$not_played \"Melorin.wav\"" "$work/study.err" >/dev/null ||
  fail "without the unpacked Melorin.wav the program still found one (an installed copy?): $(cat "$work/study.err")"
grep -F "$root/usr/share/sonivex" "$work/study.err" >/dev/null ||
  fail "the program did not look in the unpacked data folder: $(cat "$work/study.err")"
echo "sound check: missing, and said so"
