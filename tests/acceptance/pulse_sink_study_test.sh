#!/usr/bin/env bash
# One whole study by keyboard alone through the real sound output: PortAudio into a PulseAudio
# null sink of the test's own, whose monitor is recorded. The protocol is saved through the dialog
# (key 7), the program closed with File > Exit, and then the recording and the saved protocol are
# checked against the seed and the keys that were sent, and the companions beside the protocol
# against the sound card they name.
#
# Usage: pulse_sink_study_test.sh SONIVEX RECORDING_CHECK SCREENSHOT_TOOL OUT_DIR
#
# Seed 17 plays the rising sweep first. It runs 31 s (a lower limit of about 130 Hz: the 125 Hz
# row goes), the falling one 23 s (about 15500 Hz: the 16000 Hz row goes), so 48 trials remain.
# The program runs under a Russian locale, where a bare printf would write decimal commas.
# OUT_DIR keeps the recording, the protocol, the logs and the screenshots for a look afterwards.
set -uo pipefail
if (($# != 4)); then
  echo "usage: pulse_sink_study_test.sh SONIVEX RECORDING_CHECK SCREENSHOT_TOOL OUT_DIR" >&2
  exit 64
fi
program="$1" checker="$2" screenshot="$3" out="$4"
here="$(cd "$(dirname "$0")" && pwd)"
seed=17
locale_name=ru_RU.UTF-8

# Nothing here is optional: a missing tool fails the test, it never skips it.
missing=()
for tool in Xvfb xdotool xdpyinfo pulseaudio pactl parec; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if ((${#missing[@]})); then
  echo "FAILED: not installed: ${missing[*]} (Debian packages xvfb xdotool x11-utils pulseaudio pulseaudio-utils; scripts/setup.sh installs them)" >&2
  exit 1
fi
if ! locale -a 2>/dev/null | grep -qix 'ru_RU\.utf-\?8'; then
  echo "FAILED: the locale $locale_name is missing (scripts/setup.sh makes it)" >&2
  exit 1
fi

rm -rf "$out"
mkdir -p "$out" && cd "$out" || exit 1
protocol="$out/protocol.xls"
first_day="$(date +%Y.%m.%d)"
if ! "$here/../e2e/with_pulse_sink.sh" --record "$out/monitor.raw" -- \
       "$here/run_study.sh" --out "$out" --sweep-seconds 31,23 --answers 48 --key-seed 5 \
         --save "$protocol" --close menu --screenshot "$screenshot" -- \
         env LC_ALL="$locale_name" "$program" --seed "$seed" --audio-device pulse --store "$out/sessions.sqlite"; then
  echo "--- harness.log"; cat "$out/harness.log" 2>/dev/null
  echo "--- program.log"; cat "$out/program.log" 2>/dev/null
  echo "FAILED: the run did not go through"
  exit 1
fi
last_day="$(date +%Y.%m.%d)"
cat "$out/harness.log"
echo "--- program.log"; cat "$out/program.log"

failed=0
status="$(cat "$out/exit-status" 2>/dev/null)"
if [ "$status" != 0 ]; then
  echo "FAILED: File > Exit ended the program with status '${status}', not 0"
  failed=1
fi
# Saved just before: closing must not offer to save again.
if grep -q 'on closing, window' "$out/harness.log"; then
  echo "FAILED: the close offered a save although the protocol had just been saved"
  failed=1
fi

"$checker" "$out/monitor.raw" --other-streams --seed "$seed" --keys "$out/keys.log" \
  --protocol "$protocol" --date "$first_day" --date "$last_day" || failed=1

# The companions beside the protocol; the session's facts name the sound card's device.
for companion in trials.csv session.json xlsx; do
  [ -s "$out/protocol.$companion" ] || { echo "FAILED: no protocol.$companion beside the protocol"; failed=1; }
done
for fact in '"audio_backend": "portaudio"' '"device_name": "pulse"' '"host_api": "ALSA"' '"seed": 17'; do
  grep -qF "$fact" "$out/protocol.session.json" || { echo "FAILED: protocol.session.json lacks $fact"; failed=1; }
done
grep -q '"reported_latency_ms": [0-9]' "$out/protocol.session.json" ||
  { echo "FAILED: protocol.session.json lacks the reported latency"; failed=1; }
((failed)) && exit 1

# A checker that passes anything proves nothing: copies of the protocol in UTF-8, with CR LF line
# ends, and with one matched value 1 Hz off must each fail.
iconv -f WINDOWS-1251 -t UTF-8 "$protocol" >"$out/damaged-utf8.xls"
sed 's/$/\r/' "$protocol" >"$out/damaged-crlf.xls"
LC_ALL=C awk 'BEGIN { FS = OFS = "\t" }
  NR >= 12 && NR <= 19 && !done { for (i = 2; i <= 9; i++) if (!done && $i + 0 > 0) { $i = sprintf("%.2f", $i + 1); done = 1 } }
  { print }' "$protocol" >"$out/damaged-value.xls"
for damage in utf8 crlf value; do
  copy="$out/damaged-$damage.xls"
  if cmp -s "$protocol" "$copy"; then
    echo "FAILED: the $damage copy of the protocol came out unchanged"
    exit 1
  fi
  if "$checker" "$out/monitor.raw" --other-streams --seed "$seed" --keys "$out/keys.log" \
       --protocol "$copy" --date "$first_day" --date "$last_day" >"$out/damaged-$damage.check"; then
    echo "FAILED: recording_check passed the $damage copy of the protocol"
    exit 1
  fi
  echo "recording_check refuses the $damage copy: $(grep -c PROBLEM "$out/damaged-$damage.check") problems"
  rm -f "$copy"
done
