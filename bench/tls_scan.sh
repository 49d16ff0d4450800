#!/usr/bin/env bash
# Decrypting scan beside tshark, on a TLS capture this script makes itself:
# curl writing its key log (SSLKEYLOGFILE) fetches files and .flv links from
# nginx on 127.0.0.1 over HTTP/1.1 and HTTP/2, TLS 1.2 and 1.3, while dumpcap
# records lo. All three run in a network namespace of the script's own whose
# lo has Ethernet's MTU (1500) and no segmentation offloads, so that the
# capture holds frames as an Ethernet adapter hands them out. Then
# `clipsnare-cli scan -r FILE --keylog KEYS` and
# `tshark -r FILE -o tls.keylog_file:KEYS -Y "http.request or http2.type == 1"`
# read it in the same run; the .flv requests each finds are compared, and the
# times, the throughput and the scan's peak memory printed.
# Targets: at least 20 times tshark's speed, the same requests, at most 64 MiB.
#
#   bench/tls_scan.sh [MIB_PER_FILE] [RUNS]     (root; 48 files of MIB_PER_FILE, default 8)
#
# With KEEP=DIR the capture and the key log are left in DIR.
set -euo pipefail
cd "$(dirname "$0")/.."
mib=${1:-8}
runs=${2:-3}
cli=build/bin/clipsnare-cli
[ -x "$cli" ] || scripts/build.sh

source bench/common.sh
ensure_packages nginx-light curl tshark wireshark-common time iproute2 ethtool

work=$(mktemp -d)
ns=clipsnare-tls-bench-$$
trap 'ip netns exec "$ns" nginx -c "$work/nginx.conf" -s stop 2>/dev/null || true; [ "$dumper" -gt 0 ] && kill "$dumper" 2>/dev/null; ip netns del "$ns" 2>/dev/null; rm -rf "$work"' EXIT
dumper=0
ip netns add "$ns"
ip netns exec "$ns" ip link set lo up mtu 1500
ip netns exec "$ns" ethtool -K lo tso off gso off gro off >/dev/null 2>&1 || true
inns() { ip netns exec "$ns" "$@"; }
mkdir -p "$work/www"
head -c $((mib * 1024 * 1024)) /dev/urandom >"$work/www/big.bin"
for i in $(seq 1 50); do echo "FLV" >"$work/www/clip$i.flv"; done
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" \
  -days 1 -subj /CN=media.example.test 2>/dev/null
port=18443
cat >"$work/nginx.conf" <<CONF
user root;
worker_processes 1;
pid $work/nginx.pid;
error_log $work/error.log;
events { worker_connections 64; }
http {
  access_log off; sendfile on; keepalive_requests 100000;
  client_body_temp_path $work; proxy_temp_path $work; fastcgi_temp_path $work;
  uwsgi_temp_path $work; scgi_temp_path $work;
  server {
    listen 127.0.0.1:$port ssl http2;
    ssl_certificate $work/cert.pem; ssl_certificate_key $work/key.pem;
    ssl_protocols TLSv1.2 TLSv1.3;
    root $work/www;
  }
}
CONF
inns nginx -c "$work/nginx.conf"

capture=$work/tls.pcapng
keys=$work/keys.log
# Not through inns: $! must be dumpcap itself (ip netns exec execs it).
ip netns exec "$ns" dumpcap -q -i lo -B 1024 -s 262144 -f "tcp port $port" -w "$capture" 2>"$work/dumpcap.err" &
dumper=$!
while [ ! -s "$capture" ]; do sleep 0.05; done
sleep 0.5

# Four connections: each asks for the large file between .flv links, so that
# the links stand among hundreds of MB of answers. The rate is held below
# what dumpcap records on lo without dropping.
n=0
for proto in --http1.1 --http2; do
  for tls in "--tlsv1.2 --tls-max 1.2" "--tlsv1.3"; do
    args=()
    for k in 1 2 3 4 5 6 7 8 9 10 11 12; do
      n=$((n + 1))
      args+=(-o /dev/null "https://media.example.test:$port/clip$n.flv" -o /dev/null "https://media.example.test:$port/big.bin")
    done
    # shellcheck disable=SC2086
    SSLKEYLOGFILE=$keys inns curl -sk $proto $tls --limit-rate 100M --resolve "media.example.test:$port:127.0.0.1" "${args[@]}"
  done
done
sleep 1
kill -INT "$dumper"
wait "$dumper" || true
dumper=0
grep -o 'Packets received/dropped.*' "$work/dumpcap.err" || true
bytes=$(stat -c %s "$capture")
echo "capture: $((bytes / 1024 / 1024)) MiB, $(capinfos -c -M "$capture" 2>/dev/null | grep -o '[0-9]*$') frames, key log: $(wc -l <"$keys") lines"
[ -z "${KEEP:-}" ] || cp "$capture" "$keys" "$KEEP"/

best=999999
for _ in $(seq 1 "$runs"); do
  XDG_CONFIG_HOME=$work /usr/bin/time -f '%e %M' -o "$work/time" "$cli" scan -r "$capture" --keylog "$keys" --stats \
    >"$work/scan.out" 2>"$work/scan.err"
  read -r seconds rss <"$work/time"
  if (($(echo "$seconds < $best" | bc))); then best=$seconds; bestRss=$rss; fi
done
/usr/bin/time -f '%e %M' -o "$work/ttime" tshark -r "$capture" -o "tls.keylog_file:$keys" \
  -Y "http.request or http2.type == 1" -T fields -e http.request.full_uri -e http2.header.value \
  >"$work/tshark.out" 2>/dev/null
read -r tsharkSeconds tsharkRss <"$work/ttime"

# The .flv requests each found, as https links.
grep -o 'https://[^	]*\.flv' "$work/scan.out" | sort -u >"$work/scan.links"
python3 - "$work/tshark.out" "$port" >"$work/tshark.links" <<'PY'
import sys
links = set()
for line in open(sys.argv[1], encoding="latin-1"):
    fields = line.rstrip("\n").split("\t")
    if fields[0].endswith(".flv"):
        links.add(fields[0])
    elif len(fields) > 1:
        values = fields[1].split(",")
        # :method, :path, :authority and :scheme come in the browser's order.
        path = next((v for v in values if v.startswith("/")), "")
        authority = next((v for v in values if v.startswith("media.example.test")), "")
        if path.endswith(".flv") and authority:
            links.add("https://" + authority + path)
for link in sorted(links):
    print(link)
PY
mb=$(echo "$bytes / 1048576" | bc -l)
printf '%-22s %8s s  %8.1f MiB/s  peak %6.1f MiB\n' "clipsnare-cli scan" "$best" "$(echo "$mb / $best" | bc -l)" \
  "$(echo "$bestRss / 1024" | bc -l)"
printf '%-22s %8s s  %8.1f MiB/s  peak %6.1f MiB\n' "tshark" "$tsharkSeconds" "$(echo "$mb / $tsharkSeconds" | bc -l)" \
  "$(echo "$tsharkRss / 1024" | bc -l)"
printf 'speed-up %.1fx (target >= 20)\n' "$(echo "$tsharkSeconds / $best" | bc -l)"
grep -h "TLS decrypted" "$work/scan.err" || true
echo "links: scan $(wc -l <"$work/scan.links"), tshark $(wc -l <"$work/tshark.links"), expected $n"
if diff "$work/scan.links" "$work/tshark.links" >/dev/null; then echo "same requests found"; else
  echo "DIFFERENT requests:"; diff "$work/scan.links" "$work/tshark.links" | head; exit 1; fi
