#!/usr/bin/env bash
# Installs the Debian packages listed in scripts/debian-packages.txt that are
# missing; installs nothing that is already there.
set -euo pipefail
cd "$(dirname "$0")"

mapfile -t packages < <(sed 's/#.*//' debian-packages.txt | tr -s ' \t' '\n' | grep -v '^$')

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# npm: Debian's Node.js needs its own package for it, while Node.js builds
# from elsewhere bring it along and conflict with that package.
if ! command -v npm >/dev/null; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends npm
fi

# The stream players the browser checks load (hls.js, dash.js), pinned in
# tests/web: fetched here, so that no test waits for the registry within its
# time limit. A stamp of the lock file says what is installed.
web=../tests/web
if ! cmp -s "$web/package-lock.json" "$web/node_modules/.clipsnare-lock" 2>/dev/null; then
  if ! npm ci --prefix "$web" --no-audit --no-fund --loglevel=error; then
    echo "install-deps: npm could not install the test players of tests/web (hls.js, dash.js)" >&2
    exit 1
  fi
  cp "$web/package-lock.json" "$web/node_modules/.clipsnare-lock"
fi
