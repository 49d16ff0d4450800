#!/usr/bin/env bash
# Saving an HLS stream of 200 segments beside ffmpeg: nginx on 127.0.0.1
# serves a stream this script makes with ffmpeg (H.264 and AAC, 2-second
# segments); a delaying proxy of the benchmark's own (bench/delay_proxy.cpp:
# this machine's kernel has no netem) holds the first byte of every reply
# 20 ms, as a distant server would. In the same run, best of RUNS, it times
#   clipsnare-cli fetch URL -o A.mp4
#   ffmpeg -i URL -c copy B.mp4
# through the proxy, and checks with ffprobe that both files hold the same
# streams and last as long. Target: Clipsnare at least 3 times faster.
#
#   bench/stream_fetch.sh [RUNS] [DELAY_MS]     (default 3 runs, 20 ms)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
delay=${2:-20}
cli=build/bin/clipsnare-cli
proxy=build/bin/delay_proxy
[ -x "$cli" ] && [ -x "$proxy" ] || scripts/build.sh

source bench/common.sh
ensure_packages nginx-light ffmpeg bc

work=$(mktemp -d)
proxied=0
trap 'nginx -c "$work/nginx.conf" -p "$work" -s stop 2>/dev/null || true; [ "$proxied" -gt 0 ] && kill "$proxied" 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/www/hls"
echo "making a 200-segment stream with ffmpeg"
ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc=size=640x360:rate=25 -f lavfi -i sine=frequency=440 \
  -t 400 -c:v libx264 -preset ultrafast -g 50 -pix_fmt yuv420p -c:a aac -b:a 64k \
  -f hls -hls_time 2 -hls_playlist_type vod -hls_segment_filename "$work/www/hls/s%d.ts" "$work/www/hls/index.m3u8"
segments=$(grep -c '^s[0-9]*\.ts' "$work/www/hls/index.m3u8")

port=$((20000 + RANDOM % 20000))
start_nginx "$work" "$port" "root $work/www;"
"$proxy" $((port + 1)) "$port" "$delay" &
proxied=$!
sleep 0.3
url="http://127.0.0.1:$((port + 1))/hls/index.m3u8"

seconds() { local start end; start=$(date +%s.%N); "$@" >/dev/null 2>&1; end=$(date +%s.%N); echo "$end - $start" | bc; }
best_ours=999999
best_ffmpeg=999999
for _ in $(seq 1 "$runs"); do
  rm -f "$work/a.mp4" "$work/b.mp4"
  t=$(seconds "$cli" fetch "$url" -o "$work/a.mp4")
  best_ours=$(echo "if ($t < $best_ours) $t else $best_ours" | bc)
  t=$(seconds ffmpeg -hide_banner -loglevel error -y -i "$url" -c copy "$work/b.mp4")
  best_ffmpeg=$(echo "if ($t < $best_ffmpeg) $t else $best_ffmpeg" | bc)
done

probe() { ffprobe -v error -show_entries stream=codec_name,codec_type -of csv=p=0 "$1" | sort | tr '\n' ' '; }
length() { ffprobe -v error -show_entries format=duration -of csv=p=0 "$1"; }
ours_streams=$(probe "$work/a.mp4"); ffmpeg_streams=$(probe "$work/b.mp4")
ours_length=$(length "$work/a.mp4"); ffmpeg_length=$(length "$work/b.mp4")
ratio=$(echo "scale=2; $best_ffmpeg / $best_ours" | bc)
printf '%d segments, each reply held %d ms, best of %d\n' "$segments" "$delay" "$runs"
printf '  clipsnare-cli fetch   %6.2f s   %s %.1f s\n' "$best_ours" "$ours_streams" "$ours_length"
printf '  ffmpeg -c copy        %6.2f s   %s %.1f s\n' "$best_ffmpeg" "$ffmpeg_streams" "$ffmpeg_length"
printf '  Clipsnare is %.1f times as fast (target >= 3)\n' "$ratio"
same_length=$(echo "d = $ours_length - $ffmpeg_length; d < 2 && d > -2" | bc)
if [ "$ours_streams" != "$ffmpeg_streams" ] || [ "$same_length" != 1 ]; then
  echo "the two files differ"
  exit 1
fi
[ "$(echo "$ratio >= 3" | bc)" = 1 ]
