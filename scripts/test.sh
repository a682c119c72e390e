#!/usr/bin/env bash
# Sets up and builds, then runs the tests through CTest; further arguments go to ctest.
#   scripts/test.sh              every test
#   scripts/test.sh --fast       every test but the long acceptance runs (label acceptance)
#   scripts/test.sh --sanitize   the same in build-asan/, built with AddressSanitizer and
#                                UndefinedBehaviorSanitizer
#   scripts/test.sh [--sanitize] LABEL      the tests of one label (ctest --print-labels: the
#                                           code's folders, e2e, acceptance, style, ...)
#   scripts/test.sh [--sanitize] TARGET     builds that test program alone and runs it by hand;
#                                           further arguments go to it (--gtest_filter=...)
# CTEST_PARALLEL_LEVEL limits the tests run at once (default: every core).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${CTEST_PARALLEL_LEVEL:-$(nproc)}"

build="$here/build"
setup=("$here/scripts/setup.sh")
exclude=()
case "${1:-}" in
  --fast) shift; exclude=(-LE acceptance) ;;
  --sanitize)
    shift
    build="$here/build-asan"
    setup+=(--sanitize)
    exclude=(-LE acceptance)
    # Every process of ours that a test starts inherits these. A finding ends the process with
    # status 86, which no test expects. Leaks are reported at exit; those inside third-party
    # libraries are suppressed by library name, which needs whole stacks (fast_unwind_on_malloc=0).
    export ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1:fast_unwind_on_malloc=0:exitcode=86
    export LSAN_OPTIONS="suppressions=$here/tests/sanitizer/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:exitcode=86
    ;;
esac

# A word of its own: a target of the build (run by hand), or else a label.
is_target() { [ -f "$build/Makefile" ] && cmake --build "$build" --target help 2>/dev/null | grep -x "\.\.\. $1" >/dev/null; }
run_target() {
  local program
  program="$(find "$build" -type f -perm -u+x -name "$1" -print -quit)"
  [ -n "$program" ] || { echo "test.sh: the target $1 builds no program" >&2; exit 64; }
  shift
  exec "$program" "$@"
}
if [ -n "${1:-}" ] && [ "${1:0:1}" != - ]; then
  word="$1"; shift
  if is_target "$word"; then "${setup[@]}" "$word"; run_target "$word" "$@"; fi
  "${setup[@]}"
  if is_target "$word"; then run_target "$word" "$@"; fi
  cd "$build"
  exec ctest --output-on-failure --no-tests=error -j"$jobs" -L "^$word\$" "$@"
fi

"${setup[@]}"
cd "$build"
exec ctest --output-on-failure -j"$jobs" "${exclude[@]}" "$@"
