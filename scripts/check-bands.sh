#!/usr/bin/env bash
# Fails when a file under src/base includes a header of src/gui or src/app,
# or a file under src/gui one of src/app: an include goes down or sideways,
# never up. Includes name a folder of a band ("controls/button.h"), so each
# band's folder names are what is looked for.
#
#   scripts/check-bands.sh [ROOT]    (default: this checkout)
set -euo pipefail
root=${1:-"$(dirname "$0")/.."}
cd "$root"

folders_of() {
  [ -d "src/$1" ] || return 0
  find "src/$1" -mindepth 1 -maxdepth 1 -type d -printf '%f\n'
}

status=0
check() { # band, bands above it
  local band=$1
  shift
  local above=()
  for upper in "$@"; do
    mapfile -t -O "${#above[@]}" above < <(folders_of "$upper")
  done
  [ "${#above[@]}" -gt 0 ] && [ -d "src/$band" ] || return 0
  local pattern
  pattern="^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<]($(IFS='|'; echo "${above[*]}"))/"
  local found
  found=$(grep -rnE "$pattern" "src/$band" --include='*.h' --include='*.cpp' --include='*.hpp' --include='*.c' || true)
  if [ -n "$found" ]; then
    echo "src/$band includes from a band above it:" >&2
    echo "$found" >&2
    status=1
  fi
}

check base gui app
check gui app
exit "$status"
