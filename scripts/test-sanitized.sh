#!/usr/bin/env bash
# Builds the project with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-asan/ and runs the whole suite there; any report fails its test.
# Leaks are checked in the offscreen tests (tests/lsan.supp names the only
# libraries whose own leaks are let pass); the desktop checks load the X and
# OpenGL drivers, which are unloaded before their allocations could even be
# attributed, so they run with the leak check off and every other check on.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCLIPSNARE_SANITIZE=ON >/dev/null
cmake --build build-asan -j"$(nproc)"
cd build-asan
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$PWD/../tests/lsan.supp \
  QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" -LE desktop
ASAN_OPTIONS=detect_leaks=0 ../scripts/with-desktop.sh ctest --output-on-failure -L desktop
ASAN_OPTIONS=detect_leaks=0 CLIPSNARE_DESKTOP_PANEL=0 ../scripts/with-desktop.sh ctest --output-on-failure -L no-panel
