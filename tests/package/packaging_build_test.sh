#!/usr/bin/env bash
# A packaging build leaves the tests out: a Release configure with -DSONIVEX_TESTS=OFF (and one
# with -DBUILD_TESTING=OFF) succeeds on a machine without GoogleTest and Google Benchmark, whose
# headers and CMake packages are hidden here in a mount namespace of the test's own (root, as
# the tests that mount run), and makes no test or benchmark target.
#
# Usage: packaging_build_test.sh SOURCE_DIR
set -uo pipefail
(($# == 1)) || { echo "usage: packaging_build_test.sh SOURCE_DIR" >&2; exit 64; }
source_dir="$1"
work="$(mktemp -d "${TMPDIR:-/tmp}/sonivex-packaging.XXXXXX")"
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

hidden=()
for path in /usr/include/gtest /usr/include/gmock /usr/include/benchmark \
            /usr/lib/*/cmake/GTest /usr/lib/*/cmake/benchmark; do
  [ -d "$path" ] && hidden+=("$path")
done

for option in -DSONIVEX_TESTS=OFF -DBUILD_TESTING=OFF; do
  build="$work/build${option%%=*}"
  unshare -m bash -c 'for d in "${@:3}"; do mount -t tmpfs none "$d" || exit 70; done
                      exec cmake -S "$1" -B "$2" -DCMAKE_BUILD_TYPE=Release '"$option" \
    _ "$source_dir" "$build" "${hidden[@]}" >"$work/configure.log" 2>&1 ||
    { cat "$work/configure.log" >&2; fail "a Release configure with $option needs what it should not"; }
  targets="$(cmake --build "$build" --target help)" || fail "no target list for $option"
  if grep -E '(_test|_bench|sonivex_testing)' <<<"$targets" >&2; then fail "$option still makes these"; fi
  grep -q 'sonivex-sessions' <<<"$targets" || fail "$option leaves out the programs too"
  echo "$option: configured without GoogleTest or Google Benchmark, no test target"
done
