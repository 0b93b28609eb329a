#!/usr/bin/env bash
# A fresh clone of the committed tree, alone in a scratch folder, builds
# and passes its unit tests: nothing is read from beside the repository.
# Usage: check_clone.sh REPO
set -euo pipefail
repo="$1"
jobs="${BX_JOBS:-$(nproc)}"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
git clone --quiet --no-hardlinks "$repo" "$scratch/bnthvxdl"
cd "$scratch/bnthvxdl"
# Qt-free: the unit label needs no window, and the tree stays small.
cmake -S . -B build -DCMAKE_BUILD_TYPE=Debug -DBX_WITH_QT=OFF -DBX_WERROR=ON >/dev/null
cmake --build build -j "$jobs" --target unit_tests >/dev/null
ctest --test-dir build -L unit -j "$jobs" --output-on-failure
