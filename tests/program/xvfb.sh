# Sourced by every script that runs the program on an X server of its own: the tools that needs,
# and Xvfb on the first free display (found with -displayfd). The caller defines fail and stops
# Xvfb by $xvfb_pid.

# Without these the run cannot happen at all: say so and fail, never skip.
for tool in Xvfb xdotool xdpyinfo; do
  if ! command -v "$tool" >/dev/null; then
    echo "$(basename "$0"): '$tool' is not installed (Debian packages xvfb, xdotool, x11-utils)" >&2
    exit 90
  fi
done

xvfb_pid=""

# Xvfb with its display file and log in folder $1, its screen $2 pixels (default 1280x1024);
# exports DISPLAY once the server answers.
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 "${2:-1280x1024}x24" -nolisten tcp 3>"$1/display" >"$1/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$1/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.05
  done
  local number
  number="$(tr -dc 0-9 <"$1/display")"
  [ -n "$number" ] || { cat "$1/xvfb.log" >&2; fail "Xvfb did not start"; }
  export DISPLAY=":$number"
  xdpyinfo >/dev/null 2>&1 || fail "Xvfb on $DISPLAY does not answer"
}
