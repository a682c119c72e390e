#!/usr/bin/env bash
# --list-audio-devices says that PortAudio's "pulse" device plays through the sound server, at
# the rate of the server's sink, and names the sink; the first columns stay as they were.
# Usage (under with_pulse_sink.sh): list_devices_through_pulse.sh SONIVEX
set -uo pipefail
listing="$("$1" --list-audio-devices)" || { echo "--list-audio-devices failed" >&2; exit 1; }
echo "$listing"
expected_header=$'index\tname\thost API\tdefault rate\tdefault\treaches\truns at\tsink'
if [ "$(head -n1 <<<"$listing")" != "$expected_header" ]; then
  echo "unexpected header" >&2; exit 1
fi
line="$(awk -F'\t' '$2 == "pulse"' <<<"$listing")"
if [ -z "$line" ]; then echo "no line for the pulse device" >&2; exit 1; fi
field() { cut -f"$1" <<<"$line"; }  # read would merge the empty column with its neighbours
index="$(field 1)" api="$(field 3)" rate="$(field 4)"
reaches="$(field 6)" runs_at="$(field 7)" sink="$(field 8)"
status=0
check() {
  if [ "$2" != "$3" ]; then echo "$1: '$2', expected '$3'" >&2; status=1; fi
}
check "host API" "$api" "ALSA"
check "reaches" "$reaches" "sound server"
check "runs at" "$runs_at" "$SONIVEX_PULSE_RATE Hz"
check "sink" "$sink" "$SONIVEX_PULSE_SINK"
[[ "$index" =~ ^[0-9]+$ && "$rate" =~ ^[0-9]+\ Hz$ ]] || { echo "index/rate columns: '$index' '$rate'" >&2; status=1; }
exit "$status"
