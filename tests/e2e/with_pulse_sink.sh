#!/usr/bin/env bash
# Runs a command against a PulseAudio daemon of its own that has one 16-bit, mono null sink with
# the options PulseAudio ships (rewinds on; 96 kHz unless told otherwise), while the sink's monitor
# is recorded to a raw file.
#
# Usage: with_pulse_sink.sh [--record FILE.raw] [--sink NAME] [--rate HZ] [--no-monitor] [--]
#                           COMMAND [ARGS...]
#
#   --record FILE.raw  where the monitor recording goes (raw s16le, mono, 96000 Hz); by default a
#                      file in the daemon's temporary folder, removed at the end
#   --sink NAME        the null sink's name (default: sonivex_sink_<pid>)
#   --rate HZ          the rate the sink runs at (default: 96000); the monitor is still
#                      recorded at 96000 Hz, resampled by the server when the rates differ
#   --no-monitor       do not record the monitor (benchmarks measuring CPU)
#
# The command sees PULSE_SERVER (so PortAudio's ALSA devices "pulse" and "default" play into the
# sink), SONIVEX_PULSE_SINK (the sink's name), SONIVEX_PULSE_RATE (its rate), SONIVEX_PULSE_PID
# (the daemon's pid) and SONIVEX_MONITOR_RAW (the recording, written while the command runs).
# When the command ends, the recorder and the daemon are stopped by their pids and the script
# exits with the command's status. If the daemon cannot start, it says why and exits with
# status 90. Works as root: HOME and XDG_RUNTIME_DIR point into the temporary folder.
set -uo pipefail

record=""
sink="sonivex_sink_$$"
rate=96000
monitor=1
while (($#)); do
  case "$1" in
    --record) record="$2"; shift 2 ;;
    --sink) sink="$2"; shift 2 ;;
    --rate) rate="$2"; shift 2 ;;
    --no-monitor) monitor=0; shift ;;
    --) shift; break ;;
    -*) echo "with_pulse_sink.sh: unknown option $1" >&2; exit 64 ;;
    *) break ;;
  esac
done
if (($# == 0)); then
  echo "usage: with_pulse_sink.sh [--record FILE.raw] [--sink NAME] [--rate HZ] [--no-monitor] [--] COMMAND [ARGS...]" >&2
  exit 64
fi
if ! [[ "$rate" =~ ^[1-9][0-9]*$ ]]; then
  echo "with_pulse_sink.sh: --rate needs a rate in Hz, not '$rate'" >&2
  exit 64
fi

for tool in pulseaudio pactl parec; do
  if ! command -v "$tool" >/dev/null; then
    echo "with_pulse_sink.sh: '$tool' is not installed (Debian packages pulseaudio, pulseaudio-utils)" >&2
    exit 90
  fi
done

work="$(mktemp -d "${TMPDIR:-/tmp}/sonivex-pulse.XXXXXX")"
daemon_pid=""
parec_pid=""

cleanup() {
  if [ -n "$parec_pid" ]; then
    kill "$parec_pid" 2>/dev/null
    wait "$parec_pid" 2>/dev/null
  fi
  if [ -n "$daemon_pid" ]; then
    kill "$daemon_pid" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$daemon_pid" 2>/dev/null || break; sleep 0.05; done
    kill -9 "$daemon_pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mkdir -p "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime"
socket="$work/native"
# The sink as PulseAudio ships it, rewinds on: a lab's server never sets norewinds.
cat >"$work/daemon.pa" <<PA
load-module module-native-protocol-unix socket=$socket auth-anonymous=1
load-module module-null-sink sink_name=$sink rate=$rate format=s16le channels=1
set-default-sink $sink
PA

if ! pulseaudio --daemonize=yes -n -F "$work/daemon.pa" --exit-idle-time=-1 \
       --use-pid-file=yes --log-target="file:$work/daemon.log" 2>"$work/start.err"; then
  echo "with_pulse_sink.sh: the PulseAudio daemon did not start:" >&2
  cat "$work/start.err" "$work/daemon.log" >&2 2>/dev/null
  exit 90
fi
export PULSE_SERVER="unix:$socket"

ready=0
for _ in $(seq 100); do
  if pactl info >/dev/null 2>&1; then ready=1; break; fi
  sleep 0.05
done
daemon_pid="$(cat "$XDG_RUNTIME_DIR/pulse/pid" 2>/dev/null)"
if ((!ready)) || [ -z "$daemon_pid" ]; then
  echo "with_pulse_sink.sh: the PulseAudio daemon does not answer on $socket:" >&2
  cat "$work/daemon.log" >&2 2>/dev/null
  exit 90
fi

export SONIVEX_PULSE_SINK="$sink" SONIVEX_PULSE_RATE="$rate" SONIVEX_PULSE_PID="$daemon_pid"
if ((monitor)); then
  [ -n "$record" ] || record="$work/monitor.raw"
  : >"$record"
  parec --rate=96000 --format=s16le --channels=1 -d "$sink.monitor" --raw --latency-msec=50 \
        "$record" 2>"$work/parec.err" &
  parec_pid=$!
  # The recorder is ready once the monitor's samples reach the file. An idle sink with rewinds
  # runs its whole buffer ahead (2 s), and the monitor passes nothing on until that has played:
  # a command started sooner would find the start of its sound missing from the recording.
  for _ in $(seq 100); do
    [ -s "$record" ] && break
    if ! kill -0 "$parec_pid" 2>/dev/null; then
      echo "with_pulse_sink.sh: parec ended at once:" >&2; cat "$work/parec.err" >&2
      exit 90
    fi
    sleep 0.05
  done
  if ! [ -s "$record" ]; then
    echo "with_pulse_sink.sh: the monitor recording did not start within 5 s:" >&2
    cat "$work/parec.err" "$work/daemon.log" >&2 2>/dev/null
    exit 90
  fi
  export SONIVEX_MONITOR_RAW="$record"
fi

"$@"
status=$?
exit "$status"
