#!/usr/bin/env bash
# Installs what is needed, builds the programs the main program uses (not
# the tests and benchmarks: scripts/test.sh builds those), and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# clipsnare runs linkseek at its first start; both load libpktwell.so.
cmake --build build -j"$(nproc)" --target clipsnare linkseek pktwell
exec build/bin/clipsnare "$@"
