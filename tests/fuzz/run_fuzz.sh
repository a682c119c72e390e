#!/bin/bash
# Builds the fuzz targets in a tree of their own with clang and libFuzzer, makes a seed corpus
# from the tests' own protocols and stores (and from tests/fuzz/corpus), and runs
# both targets at once for SECONDS each. A crash, a hang (10 s on one input), a leak or undefined
# behaviour ends with status 1; the input is left in WORK/artifacts and the fuzzer's report shown.
#
#   run_fuzz.sh --seconds N --source DIR --tree DIR --work DIR --make-protocols EXE
#               --make-store EXE --sessions EXE [--keep-corpus] [--seed N]
#
# The test run starts from the seeds each time with a fixed seed, so that it runs the same way
# each time; the benchmark (bench/fuzz/run_fuzz.sh) keeps the corpus it grows between runs.
set -euo pipefail

seconds= source= tree= work= make_protocols= make_store= sessions= keep=0 seed=1
while (($#)); do
  case "$1" in
    --seconds) seconds=$2; shift ;;
    --source) source=$2; shift ;;
    --tree) tree=$2; shift ;;
    --work) work=$2; shift ;;
    --make-protocols) make_protocols=$2; shift ;;
    --make-store) make_store=$2; shift ;;
    --sessions) sessions=$2; shift ;;
    --keep-corpus) keep=1 ;;
    --seed) seed=$2; shift ;;
    *) echo "run_fuzz.sh: unknown argument $1" >&2; exit 2 ;;
  esac
  shift
done
for v in seconds source tree work make_protocols make_store sessions; do
  [ -n "${!v}" ] || { echo "run_fuzz.sh: --${v//_/-} is missing" >&2; exit 2; }
done

mkdir -p "$work"
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
if ! cmake -S "$source" -B "$tree" -DSONIVEX_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >"$work/configure.log" 2>&1; then
  tail -40 "$work/configure.log"; exit 1
fi
if ! cmake --build "$tree" -j"$jobs" --target fuzz_protocol_reader fuzz_store_loader >"$work/build.log" 2>&1; then
  grep -E "error|Error" -A5 "$work/build.log" | head -80; exit 1
fi

# Seeds: protocols as the program writes them, and stores of each kind the program makes (a
# recorded study, an older schema, imported protocols), made small so that mutations reach
# every page.
seeds=$work/seeds
rm -rf "$seeds"
mkdir -p "$seeds/protocol" "$seeds/store"
cp "$source"/tests/results/data/*.xls "$seeds/protocol/"
"$make_protocols" 12 7 "$seeds/protocol" >/dev/null
compact() {
  sqlite3 "$1" "PRAGMA journal_mode = DELETE; PRAGMA page_size = 512; VACUUM;" >/dev/null
  rm -f "$1-wal" "$1-shm"
}
"$make_store" "$seeds/store/recorded.sqlite" 2
sqlite3 "$seeds/store/v1.sqlite" <"$source/tests/store/fixtures/sessions-v1.sql"
XDG_DATA_HOME=$work "$sessions" import --store "$seeds/store/imported.sqlite" \
  "$source/tests/results/data/worked_example.xls" >/dev/null
n=0
while IFS= read -r statement; do
  [[ -z $statement || $statement == --* ]] && continue
  n=$((n + 1))
  cp "$seeds/store/recorded.sqlite" "$seeds/store/values-$n.sqlite"
  sqlite3 "$seeds/store/values-$n.sqlite" "$statement"
done <"$source/tests/fuzz/corpus/store-values.sql"
for store in "$seeds"/store/*.sqlite; do compact "$store"; done
# Inputs the fuzzer once found, kept so that each stays mended.
for kind in protocol store; do
  if compgen -G "$source/tests/fuzz/corpus/$kind/*" >/dev/null; then cp "$source/tests/fuzz/corpus/$kind/"* "$seeds/$kind/"; fi
done

((keep)) || rm -rf "$work/corpus"
mkdir -p "$work/corpus/protocol" "$work/corpus/store" "$work/artifacts"
# The sanitizers' findings end the input as a crash; leaks of Qt's plugins are suppressed as in
# the sanitizer build.
export ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1:detect_stack_use_after_return=1
export LSAN_OPTIONS="suppressions=$source/tests/sanitizer/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TMPDIR=$work
run() {
  local kind=$1 target=$2
  "$tree/tests/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2560 -seed="$seed" \
    -print_final_stats=1 -artifact_prefix="$work/artifacts/$kind-" "$work/corpus/$kind" "$seeds/$kind" \
    >"$work/$kind.log" 2>&1
}
run protocol fuzz_protocol_reader & protocol_pid=$!
run store fuzz_store_loader & store_pid=$!
status=0
for kind in protocol store; do
  pid_var=${kind}_pid
  if wait "${!pid_var}"; then
    echo "$kind: $(grep -E '^stat::number_of_executed_units' "$work/$kind.log" | awk '{print $2}') inputs in ${seconds} s, no finding"
  else
    status=1
    echo "$kind: a finding (the fuzzer's report follows; the input is in $work/artifacts):"
    grep -vE '^(#[0-9]+|INFO:|MERGE)' "$work/$kind.log" | tail -60
  fi
done
exit $status
