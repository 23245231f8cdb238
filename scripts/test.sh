#!/usr/bin/env bash
# Builds the suite and runs every test: the full build, then the libraries below the forms
# again under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
# The end-to-end runs start several programs on real time: they run alone, after the rest.
(cd build && ctest --output-on-failure -j "$jobs" --timeout 300 -LE e2e && ctest --output-on-failure --timeout 300 -L e2e)

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQZN_SANITIZE=ON -DQZN_GUI=OFF -DQZN_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j "$jobs" --timeout 300 -L core)
