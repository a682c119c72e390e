#!/usr/bin/env bash
# Sets up and builds, then runs the tests through CTest; further arguments go to ctest.
#   scripts/test.sh              every test
#   scripts/test.sh --fast       every test but the two long acceptance runs (label acceptance)
#   scripts/test.sh --sanitize   the same in build-asan/, built with AddressSanitizer and
#                                UndefinedBehaviorSanitizer
# CTEST_PARALLEL_LEVEL limits the tests run at once (default: every core).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${CTEST_PARALLEL_LEVEL:-$(nproc)}"

case "${1:-}" in
  --fast)
    shift
    "$here/scripts/setup.sh"
    cd "$here/build"
    exec ctest --output-on-failure -j"$jobs" -LE acceptance "$@"
    ;;
  --sanitize)
    shift
    "$here/scripts/setup.sh" --sanitize
    # Every process of ours that a test starts inherits these. A finding ends the process with
    # status 86, which no test expects. Leaks are reported at exit; those inside third-party
    # libraries are suppressed by library name, which needs whole stacks (fast_unwind_on_malloc=0).
    export ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1:fast_unwind_on_malloc=0:exitcode=86
    export LSAN_OPTIONS="suppressions=$here/tests/sanitizer/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:exitcode=86
    cd "$here/build-asan"
    exec ctest --output-on-failure -j"$jobs" -LE acceptance "$@"
    ;;
esac
"$here/scripts/setup.sh"
cd "$here/build"
exec ctest --output-on-failure -j"$jobs" "$@"
