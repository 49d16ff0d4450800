#!/usr/bin/env bash
# Drops at ten-gigabit rates: replays the browsing capture of scan_bench
# (300,000 frames) at the replayer's top speed through a veth pair into
# `clipsnare-cli scan -i`, and into tcpdump in the same run, ROUNDS times
# (default 3); prints the kernel's drop counter of each. Needs root; the
# veth pair and its network namespace are removed at the end.
#
#   bench/capture_drops.sh [ROUNDS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=${CLIPSNARE_BIN:-$here/../build/bin}
rounds=${1:-3}
source "$here/common.sh"
ensure_packages tcpreplay tcpdump iproute2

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

for round in $(seq "$rounds"); do
  "$bin/clipsnare-cli" scan -i cs-drops0 --stats >/dev/null 2>"$work/scan.err" &
  scan=$!
  sleep 1
  rate=$(replay)
  sleep 1
  kill -INT $scan; wait $scan || true
  scanDrops=$(grep -Eo 'dropped [0-9]+' "$work/scan.err" | grep -Eo '[0-9]+')
  scanSeen=$(grep -Eo 'received [0-9]+' "$work/scan.err" | grep -Eo '[0-9]+')

  tcpdump -i cs-drops0 -w /dev/null 2>"$work/tcpdump.err" &
  dump=$!
  sleep 1
  dumpRate=$(replay)
  sleep 1
  kill -INT $dump; wait $dump || true
  dumpDrops=$(grep -Eo '[0-9]+ packets dropped by kernel' "$work/tcpdump.err" | grep -Eo '^[0-9]+')
  dumpSeen=$(grep -Eo '[0-9]+ packets received by filter' "$work/tcpdump.err" | grep -Eo '^[0-9]+')
  echo "round $round: clipsnare-cli scan received $scanSeen, dropped $scanDrops (replayed at $rate);" \
       "tcpdump received $dumpSeen, dropped $dumpDrops (replayed at $dumpRate)"
done
