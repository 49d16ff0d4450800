#!/usr/bin/env bash
# Installs what is needed, builds, and runs the whole test suite: every test
# offscreen, then the checks that need a real desktop under Xvfb with a window
# manager and a panel (screenshots land in build/screenshots/). Live-capture
# tests need root (or capture rights, see README).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
cd build
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" -LE desktop
../scripts/with-desktop.sh ctest --output-on-failure -L desktop
CLIPSNARE_DESKTOP_PANEL=0 ../scripts/with-desktop.sh ctest --output-on-failure -L no-panel
