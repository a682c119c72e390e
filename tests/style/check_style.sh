#!/usr/bin/env bash
# Fails when a source of ours is not in the house style (.clang-format) or has a finding of the
# checks in .clang-tidy. Names each file and what is wrong.
#   check_style.sh format ROOT            every .h and .cpp below the code's and tests' folders
#   check_style.sh tidy ROOT BUILD_DIR    every .cpp of the libraries and programs, with the
#                                         compile commands of BUILD_DIR
set -euo pipefail
what="$1" root="$2"
code=(record audio protocol platform study store session results app testing)
cd "$root"
existing=()
for d in "${code[@]}" tests bench res; do [ -d "$d" ] && existing+=("$d"); done

case "$what" in
  format)
    mapfile -t files < <(find "${existing[@]}" -name '*.cpp' -o -name '*.h' | sort)
    clang-format-14 --dry-run --Werror "${files[@]}"
    echo "style: ${#files[@]} files in the house style"
    ;;
  tidy)
    build="$3"
    folders=()
    for d in "${code[@]}"; do [ -d "$d" ] && folders+=("$d"); done
    pattern="^$root/($(IFS='|'; echo "${folders[*]}"))/.*\\.cpp\$"
    jobs="${CTEST_PARALLEL_LEVEL:-$(nproc)}"
    # run-clang-tidy exits 0 even with findings on some versions: its output decides.
    out="$(mktemp)"
    trap 'rm -f "$out"' EXIT
    run-clang-tidy-14 -p "$build" -j "$jobs" -quiet "$pattern" >"$out" 2>&1 || true
    if grep -E 'warning:|error:' "$out" | grep -v '^[0-9]* warnings* generated' >/dev/null; then
      grep -E -A3 'warning:|error:' "$out"
      exit 1
    fi
    echo "tidy: no findings"
    ;;
  *) echo "usage: check_style.sh format ROOT | tidy ROOT BUILD_DIR" >&2; exit 64 ;;
esac
