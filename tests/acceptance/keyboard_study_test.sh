#!/usr/bin/env bash
# One whole study by keyboard alone on the null audio device, recorded, then the check of the
# recording against the seed and the keys that were sent.
#
# Usage: keyboard_study_test.sh SONIVEX RECORDING_CHECK SCREENSHOT_TOOL OUT_DIR
#
# The first sweep (the falling one for seed 42) runs 23 s, so the 16000 Hz row is excluded and
# 56 trials remain; the harness still answers 64 times, and the presses after the end only beep.
# OUT_DIR keeps the recording, the logs and the screenshots for a look afterwards.
set -uo pipefail
if (($# != 4)); then
  echo "usage: keyboard_study_test.sh SONIVEX RECORDING_CHECK SCREENSHOT_TOOL OUT_DIR" >&2
  exit 64
fi
program="$1" checker="$2" screenshot="$3" out="$4"
here="$(cd "$(dirname "$0")" && pwd)"
seed=42

rm -rf "$out"
mkdir -p "$out" && cd "$out" || exit 1
if ! "$here/run_study.sh" --out "$out" --sweep-seconds 23,2 --answers 64 --screenshot "$screenshot" -- \
       "$program" --seed "$seed" --audio-device null --record "$out/study.wav" --store "$out/sessions.sqlite"; then
  echo "--- harness.log"; cat "$out/harness.log"
  echo "--- program.log"; cat "$out/program.log"
  exit 1
fi
cat "$out/harness.log"
"$checker" "$out/study.wav" --seed "$seed" --keys "$out/keys.log" || exit 1

# A checker that passes anything proves nothing: one second silenced in the middle of the trials
# (60 s in; trials play from about 29 s to 125 s, and no gap between sounds lasts a second) must fail.
cp "$out/study.wav" "$out/damaged.wav"
dd if=/dev/zero of="$out/damaged.wav" bs=2 seek=$((22 + 60 * 96000)) count=96000 conv=notrunc status=none
if "$checker" "$out/damaged.wav" --seed "$seed" --keys "$out/keys.log" >"$out/damaged.check"; then
  echo "recording_check passed a recording with a second silenced at 60 s"
  exit 1
fi
echo "recording_check refuses the damaged copy: $(grep -c PROBLEM "$out/damaged.check") problems"
rm -f "$out/damaged.wav"
