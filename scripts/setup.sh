#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (only those missing), then
# configures and builds a developer's build, whose warnings are errors: into build/, or with
# --sanitize into build-asan/ with AddressSanitizer and UndefinedBehaviorSanitizer. Run by
# run.sh and test.sh. CMAKE_BUILD_PARALLEL_LEVEL limits the build's jobs (default: every core).
#
# Usage: setup.sh [--sanitize] [TARGET]   (TARGET: build that target alone)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$here/build"
options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DSONIVEX_WERROR=ON)
if [ "${1:-}" = --sanitize ]; then
  build="$here/build-asan"; options+=(-DSONIVEX_SANITIZE=ON); shift
fi
target=()
case "${1:-}" in
  "") ;;
  -*) echo "usage: setup.sh [--sanitize] [TARGET]" >&2; exit 64 ;;
  *) target=(--target "$1") ;;
esac

packages=(
  build-essential cmake pkg-config python3
  qt6-base-dev portaudio19-dev libsndfile1-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  pulseaudio pulseaudio-utils libasound2-plugins
  sox xvfb xdotool x11-utils fonts-dejavu-core locales
  libqt6sql6-sqlite libqt6sql6-psql libpq-dev libxlsxwriter-dev qt6-charts-dev qt6-svg-dev libpulse-dev
  postgresql chromium libreoffice-calc-nogui stress-ng sqlite3 libsqlite3-dev
  libqt6opengl6-dev e2fsprogs mount libboost-dev r-base-core python3-pandas
  dpkg-dev lintian desktop-file-utils appstream help2man man-db clang libclang-rt-14-dev openbox
  clang-format-14 clang-tidy-14
  qt6-translations-l10n qt6-l10n-tools qt6-tools-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  "${as_root[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The tests check number formats under a Russian locale, which a fresh machine lacks.
if ! locale -a 2>/dev/null | grep -qi '^ru_RU\.utf-\?8$'; then
  as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  "${as_root[@]}" localedef -i ru_RU -f UTF-8 ru_RU.UTF-8
fi

cmake -S "$here" -B "$build" "${options[@]}" >/dev/null
cmake --build "$build" -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" "${target[@]}"
