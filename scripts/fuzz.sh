#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (instrumented for
# AddressSanitizer and UndefinedBehaviorSanitizer) into build-fuzz/, and runs
# each for SECONDS (default 20) from its seed corpus in fuzz/corpus/. Fails on
# the first finding; libFuzzer leaves the input that found it in build-fuzz/.
#
#   scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
scripts/install-deps.sh
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCLIPSNARE_FUZZ=ON >/dev/null
targets=(frame reply deployment settings hello tls helper_stream)
cmake --build build-fuzz -j"$(nproc)" --target "${targets[@]/%/_fuzz}"
for t in "${targets[@]}"; do
  found=$(mktemp -d)
  seeds=("fuzz/corpus/$t")
  # The deployment fuzzer starts from the shipped file itself, not a copy
  # that could drift from it.
  if [ "$t" = deployment ]; then
    seeds+=("$(mktemp -d)")
    cp src/base/config/deployment.ini "${seeds[1]}/"
  fi
  echo "fuzzing $t for ${seconds}s"
  # The fuzzer's own status decides; its output is only shortened. (Read
  # from a pipe under pipefail, "|| true" would have taken the status too.)
  log=$(mktemp)
  status=0
  build-fuzz/bin/"${t}_fuzz" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="build-fuzz/$t-" "$found" "${seeds[@]}" >"$log" 2>&1 || status=$?
  grep -E 'ERROR|SUMMARY|Test unit written|stat::number_of_executed_units|==[0-9]+==' "$log" || true
  rm -f "$log"
  rm -rf "$found" "${seeds[@]:1}"
  [ "$status" -eq 0 ] || { echo "fuzz target $t found a fault (exit $status)" >&2; exit 1; }
done
