#!/usr/bin/env bash
# Runs clang-tidy 14 with .clang-tidy's checks over the C++ files the last
# 30 commits changed (a header counts through the source file of its name),
# or with --all over the whole tree, reading the build from
# build/compile_commands.json. Fails on any finding.
#
#   scripts/check-tidy.sh [--all] [COMMITS]
set -euo pipefail
cd "$(dirname "$0")/.."
tidy=run-clang-tidy-14
command -v "$tidy" >/dev/null || { echo "check-tidy: $tidy is missing (Debian package clang-tidy-14)" >&2; exit 1; }
[ -f build/compile_commands.json ] || cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

all=false
commits=30
for arg in "$@"; do
  case "$arg" in
    --all) all=true ;;
    *) commits=$arg ;;
  esac
done

# The sources the build compiles, as they stand in the compile database.
mapfile -t built < <(python3 -c '
import json, os
for entry in json.load(open("build/compile_commands.json")):
    print(os.path.relpath(entry["file"]))' | grep -E '^(src|tests|bench)/' | sort -u)

if $all; then
  files=("${built[@]}")
else
  depth=$(git rev-list --count HEAD)
  [ "$depth" -gt "$commits" ] || commits=$((depth - 1))
  mapfile -t changed < <(git diff --name-only --diff-filter=AMR "HEAD~$commits" HEAD -- '*.cpp' '*.h' |
    sed 's/\.h$/.cpp/' | sort -u)
  files=()
  for f in "${changed[@]}"; do
    printf '%s\n' "${built[@]}" | grep -qxF "$f" && files+=("$f")
  done
fi
if [ "${#files[@]}" -eq 0 ]; then
  echo "check-tidy: no C++ source to check"
  exit 0
fi
echo "check-tidy: ${#files[@]} files"
# run-clang-tidy takes file name patterns: anchor each one.
patterns=()
for f in "${files[@]}"; do
  patterns+=("$PWD/$(printf '%s' "$f" | sed 's/[.[\*^$()+?{|]/\\&/g')\$")
done
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
"$tidy" -p build -j "$(nproc)" -quiet "${patterns[@]}" >"$log" 2>/dev/null || status=$?
# Only the findings: not the commands nor the counts of suppressed warnings.
sed 's/\x1b\[[0-9;]*m//g' "$log" | grep -vE '^(clang-tidy-14 |[0-9]+ warnings (and [0-9]+ errors? )?generated)' || true
exit "$status"
