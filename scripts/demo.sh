#!/usr/bin/env bash
# Sets up a fresh machine, builds the suite and runs the demo: the robot answering a buyer
# conversation on the simulated desktop. Options go to qzn-demo (--fast, --script FILE, --db FILE,
# --transcript FILE, --seller ACCOUNT).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target qzn-demo
exec build/bin/qzn-demo "$@"
