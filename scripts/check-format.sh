#!/usr/bin/env bash
# Fails when a C or C++ file of the tree differs from what clang-format 14
# (Debian 12's, in the install list) makes of it under .clang-format.
# With --fix, formats them in place instead.
#
#   scripts/check-format.sh [--fix]
set -euo pipefail
cd "$(dirname "$0")/.."
format=clang-format-14
command -v "$format" >/dev/null || { echo "check-format: $format is missing (Debian package clang-format-14)" >&2; exit 1; }
mapfile -t files < <(git ls-files '*.c' '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
  "$format" -i "${files[@]}"
  exit 0
fi
drifted=()
for f in "${files[@]}"; do
  "$format" --dry-run --Werror "$f" >/dev/null 2>&1 || drifted+=("$f")
done
if [ "${#drifted[@]}" -gt 0 ]; then
  echo "check-format: these files differ from .clang-format (scripts/check-format.sh --fix formats them):" >&2
  printf '  %s\n' "${drifted[@]}" >&2
  exit 1
fi
