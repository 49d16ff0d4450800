#!/usr/bin/env bash
# Memory held while saving an HLS stream of large segments, beside ffmpeg
# and, when given, an older clipsnare-cli, in the same run: nginx on
# 127.0.0.1 serves 8 segments of SIZE MiB each (a short clip's segments,
# made by ffmpeg, padded with MPEG-TS null packets), and each save prints
# its wall time, CPU time and peak resident memory. Target: clipsnare-cli's
# peak stays near its 64 MiB bound on what it holds, whatever the segments
# weigh.
#
#   bench/stream_memory.sh [SIZE_MIB] [OLD_CLIPSNARE_CLI]   (default 64 MiB)
set -euo pipefail
cd "$(dirname "$0")/.."
size=${1:-64}
other=${2:-}
cli=build/bin/clipsnare-cli
[ -x "$cli" ] || scripts/build.sh

source bench/common.sh
ensure_packages nginx-light ffmpeg time bc

work=$(mktemp -d)
trap 'nginx -c "$work/nginx.conf" -p "$work" -s stop 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/www/hls"
ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc=size=320x240:rate=25 -t 16 -c:v libx264 \
  -preset ultrafast -g 50 -pix_fmt yuv420p -f hls -hls_time 2 -hls_playlist_type vod \
  -hls_segment_filename "$work/www/hls/s%d.ts" "$work/www/hls/index.m3u8"

# 1 MiB of null packets (PID 0x1FFF), which every reader skips.
{ printf '\x47\x1f\xff\x10'; head -c 184 /dev/zero | tr '\0' '\377'; } >"$work/packet"
cp "$work/packet" "$work/block"
for _ in $(seq 13); do cat "$work/block" "$work/block" >"$work/double"; mv "$work/double" "$work/block"; done
head -c $((5577 * 188)) "$work/block" >"$work/mib"
for segment in "$work"/www/hls/s*.ts; do
  for _ in $(seq "$size"); do cat "$work/mib"; done >>"$segment"
done
segments=$(ls "$work"/www/hls/s*.ts | wc -l)

port=$((20000 + RANDOM % 20000))
start_nginx "$work" "$port" "root $work/www;"
sleep 0.3
url="http://127.0.0.1:$port/hls/index.m3u8"

measure() {
  local name=$1
  shift
  rm -f "$work/out.mp4"
  /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$@" >/dev/null 2>&1 || { echo "  $name failed"; return; }
  read -r wall user system peak <"$work/time"
  printf '  %-26s %6.2f s wall %6.2f s CPU %7.1f MiB peak\n' "$name" "$wall" "$(echo "$user + $system" | bc)" \
    "$(echo "scale=1; $peak / 1024" | bc)"
}
printf '%d segments of %d MiB\n' "$segments" "$size"
measure "clipsnare-cli fetch" "$cli" fetch -q "$url" -o "$work/out.mp4"
[ -n "$other" ] && measure "older clipsnare-cli fetch" "$other" fetch -q "$url" -o "$work/out.mp4"
measure "ffmpeg -c copy" ffmpeg -hide_banner -loglevel error -y -i "$url" -c copy "$work/out.mp4"
