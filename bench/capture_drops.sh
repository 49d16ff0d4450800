#!/usr/bin/env bash
# Drops at ten-gigabit rates: replays the browsing capture of scan_bench
# (300,000 frames) at the replayer's top speed through a veth pair into
# `clipsnare-cli scan -i`, and into tcpdump in the same run, ROUNDS times
# (default 3); prints the kernel's drop counter of each and the CPU a frame
# of the direct and the helper path. Needs root; the veth pair and its
# network namespace are removed at the end.
#
#   bench/capture_drops.sh [ROUNDS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=${CLIPSNARE_BIN:-$here/../build/bin}
rounds=${1:-3}
source "$here/common.sh"
ensure_packages tcpreplay tcpdump iproute2 libcap2-bin procps bc

work=$(mktemp -d)
ns=clipsnare-drops-$$
cleanup() {
  ip netns del "$ns" 2>/dev/null || true
  ip link del cs-drops0 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

capture=/tmp/clipsnare-drops-browse.pcap
[ -f "$capture" ] || "$bin/scan_bench" --frames 300000 --file "$capture" --runs 1 >/dev/null
export XDG_CONFIG_HOME=$work/config

ip netns add "$ns"
ip link add cs-drops0 type veth peer name cs-drops1
ip link set cs-drops1 netns "$ns"
ip link set cs-drops0 up
ip -n "$ns" link set cs-drops1 up
# Nothing but the replayed frames: no IPv6 chatter on the pair.
sysctl -qw net.ipv6.conf.cs-drops0.disable_ipv6=1 || true

replay() { ip netns exec "$ns" tcpreplay -q --topspeed -i cs-drops1 "$capture" 2>&1 | grep -Eo '[0-9.]+ pps' | head -1; }

# The capture helper's path: the programs copied where a user without
# rights reaches them, the helper copy alone given cap_net_raw.
helped=$(mktemp -d /tmp/clipsnare-drops-helper-XXXXXX)
chmod 755 "$helped"
cp "$bin/clipsnare-cli" "$bin/libpktwell.so" "$bin/clipsnare-capture" "$helped/"
setcap cap_net_raw+eip "$helped/clipsnare-capture"
mkdir -m 777 "$helped/home"
trap 'cleanup; rm -rf "$helped"' EXIT

# cpuNs PID...: the CPU time so far of the processes, every thread counted,
# in nanoseconds (the scheduler's own count, finer than clock ticks).
cpuNs() {
  local total=0 pid task
  for pid in "$@"; do
    for task in /proc/"$pid"/task/*/schedstat; do
      total=$((total + $(cut -d' ' -f1 "$task" 2>/dev/null || echo 0)))
    done
  done
  echo "$total"
}

# scan NAME COMMAND...: runs a scan while the capture is replayed; sets seen,
# drops, rate, cpu: the CPU seconds the scan and its capture helper (when it
# has one) spent from the replay's start to its end, so that start-up counts
# in neither path, and readerCpu: the scan's own share.
scan() {
  local name=$1
  shift
  "$@" scan -i cs-drops0 --stats >/dev/null 2>"$work/$name.err" &
  local running=$!
  sleep 1
  local pids scanPid before after
  scanPid=$(pgrep -f "^$(printf '%s' "${@: -1}") scan -i cs-drops0" | head -1)
  pids="$scanPid $(pgrep -P "$scanPid" clipsnare-captu || true)"
  # shellcheck disable=SC2086
  before=$(cpuNs $pids)
  local scanBefore
  scanBefore=$(cpuNs "$scanPid")
  rate=$(replay)
  sleep 0.5
  # shellcheck disable=SC2086
  after=$(cpuNs $pids)
  readerCpu=$(echo "scale=6; ($(cpuNs "$scanPid") - $scanBefore) / 1000000000" | bc)
  pkill -INT -f "clipsnare-cli scan -i cs-drops0" || true
  wait $running || true
  drops=$(grep -Eo 'dropped [0-9]+|[0-9]+ dropped by the kernel' "$work/$name.err" | grep -Eo '[0-9]+' | head -1)
  seen=$(grep -Eo 'received [0-9]+|[0-9]+ frames received' "$work/$name.err" | grep -Eo '[0-9]+' | head -1)
  cpu=$(echo "scale=6; ($after - $before) / 1000000000" | bc)
}
perFrame() { echo "scale=2; $1 * 1000000 / ($2 + 1)" | bc; }

for round in $(seq "$rounds"); do
  scan direct "$bin/clipsnare-cli"
  directSeen=$seen directDrops=$drops directCpu=$cpu directRate=$rate
  scan helper env -i HOME="$helped/home" XDG_CONFIG_HOME="$helped/home" XDG_RUNTIME_DIR="$helped/home" \
    setpriv --reuid=65534 --regid=65534 --clear-groups -- "$helped/clipsnare-cli"
  helperSeen=$seen helperDrops=$drops helperCpu=$cpu helperRate=$rate helperReaderCpu=$readerCpu

  tcpdump -i cs-drops0 -w /dev/null 2>"$work/tcpdump.err" &
  dump=$!
  sleep 1
  dumpRate=$(replay)
  sleep 1
  kill -INT $dump; wait $dump || true
  dumpDrops=$(grep -Eo '[0-9]+ packets dropped by kernel' "$work/tcpdump.err" | grep -Eo '^[0-9]+')
  dumpSeen=$(grep -Eo '[0-9]+ packets received by filter' "$work/tcpdump.err" | grep -Eo '^[0-9]+')
  echo "round $round:"
  echo "  clipsnare-cli scan, direct:        received $directSeen, dropped $directDrops, $(perFrame "$directCpu" "$directSeen") us CPU a frame (replayed at $directRate)"
  echo "  clipsnare-cli scan, through helper: received $helperSeen, dropped $helperDrops, $(perFrame "$helperCpu" "$helperSeen") us CPU a frame, the scan's own $(perFrame "$helperReaderCpu" "$helperSeen") (replayed at $helperRate)"
  echo "  tcpdump -w /dev/null:              received $dumpSeen, dropped $dumpDrops (replayed at $dumpRate)"
done
