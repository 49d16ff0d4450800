#!/usr/bin/env bash
# Builds the Debian package build/package/clipsnare_VERSION_amd64.deb from the
# install rules (CPack), after installing what the build needs.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
cd build
cpack -G DEB -B package
ls "$PWD"/package/clipsnare_*.deb
