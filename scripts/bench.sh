#!/usr/bin/env bash
# Measures the portal against nginx and the service's own costs; prints one table and
# writes it to build/bench/results.md. A benchmark, not a test: it fails only when it
# cannot measure.
#   scripts/bench.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/build/bench
mkdir -p "$out"
export DEBIAN_FRONTEND=noninteractive
need=()
for pkg in wrk nginx-light binutils-aarch64-linux-gnu; do
  dpkg-query -W -f='${Status}\n' "$pkg" 2>/dev/null | grep -qx 'install ok installed' || need+=("$pkg")
done
if [[ ${#need[@]} -gt 0 ]]; then apt-get update -qq && apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null; fi

# The packages hold the stripped binaries; build them when they are not there yet.
version=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)
for arch in amd64 arm64; do
  [[ -f $root/build-deb/$arch/airlatch_${version}_$arch.deb ]] || "$root/scripts/build-deb.sh" "$arch" >/dev/null
  rm -rf "$out/$arch" && dpkg-deb -x "$root/build-deb/$arch/airlatch_${version}_$arch.deb" "$out/$arch"
done
# Freshly written pages of the binary would count as the process's private memory.
sync
binary=$out/amd64/usr/sbin/airlatch

work=$(mktemp -d /var/tmp/airlatch-bench.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  [[ -f $work/nginx.pid ]] && kill "$(cat "$work/nginx.pid")" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The simulated device: every tool is the fake, answering at once; 30 networks in range.
mkdir -p "$work/bin" "$work/state" "$work/tmp"
for tool in nmcli iwlist iw iwgetid wpa_cli hostapd dnsmasq ip pkill systemctl rfkill raspi-config; do
  ln -s "$root/tests/fakes/fake-tool" "$work/bin/$tool"
done
for i in $(seq 1 30); do printf 'Netz %02d\t-%d\tWPA2\tpass-%02d\n' "$i" $((40 + i)) "$i"; done > "$work/state/networks"
port=18480
cat > "$work/config.json" <<JSON
{"ap_interface":"wlan0","ap_ssid":"Bench","ap_password":"bench@1234","ap_channel":7,"web_port":$port,
 "dns_port":53,"dhcp_range":"192.168.4.2,192.168.4.20,255.255.255.0,24h","ap_ip_address":"192.168.4.1",
 "timeout_secs":0,"auto_start_ap":true,"template_name":"lumenboard","country_code":"DE"}
JSON
start_service() {  # start_service LOG ARGS...: the binary with the fakes alone on PATH
  local log=$1
  shift
  env -i PATH="$work/bin" AIRLATCH_FAKE_STATE="$work/state" TMPDIR="$work/tmp" \
    /usr/bin/unshare --mount --map-root-user /bin/sh -c '/bin/mount -t tmpfs tmpfs /tmp && exec "$@"' \
    _ "$binary" "$@" > "$log" 2>&1 &
  pids+=($!)
}
service_pid() { pgrep -f -n -- "^$binary .*-config $work/config.json"; }
cpu_ms() {  # user+system CPU time of a process in milliseconds
  awk -v hz="$(getconf CLK_TCK)" '{ print int(($14 + $15) * 1000 / hz) }' "/proc/$1/stat"
}
kib() { awk -v key="$2:" '$1 == key { print $2 }' "/proc/$1/status"; }
# The memory only this process holds: its heap, stacks and the pages the loader relocated.
private_kib() { awk '$1 == "Private_Dirty:" { print $2 }' "/proc/$1/smaps_rollup"; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f MiB (%d KiB)", k / 1024, k }'; }
libs_of() {
  local readelf=readelf
  [[ $1 == arm64 ]] && readelf=aarch64-linux-gnu-readelf
  "$readelf" -d "$out/$1/usr/sbin/airlatch" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | paste -sd ' '
}

# 0. The floor: programs that do nothing but load shared libraries, first the service's
# own, then only the C and C++ runtimes with libcrypto.
printf '#include <unistd.h>\nint main(void) { pause(); return 0; }\n' > "$work/floor.c"
floor_rss() {  # floor_rss LIBRARY... → "VmRSS Private_Dirty" in KiB
  local flags=() pid
  for lib in "$@"; do flags+=("-l:$lib"); done
  cc -O2 -o "$work/floor" "$work/floor.c" -Wl,-z,now -Wl,--no-as-needed "${flags[@]}"
  "$work/floor" &
  pid=$!
  sleep 1
  echo "$(kib "$pid" VmRSS) $(private_kib "$pid")"
  kill "$pid"
}
read -r floor_kib floor_private_kib < <(floor_rss $(libs_of amd64))
read -r runtimes_kib _ < <(floor_rss libc.so.6 libstdc++.so.6 libcrypto.so.3)

# 1. Idle in monitor mode: the link is up, so the service only watches it.
printf 'Netz 01' > "$work/state/connected"
start_service "$work/monitor.log" -config "$work/config.json"
sleep 3
monitor_pid=$(service_pid)
idle_kib=$(kib "$monitor_pid" VmRSS)
idle_private_kib=$(private_kib "$monitor_pid")
kill "$monitor_pid"
rm -f "$work/state/connected"
sleep 1

# 2. The access point with its portal: CPU time until the first page is served.
start_service "$work/ap.log" -start-ap -config "$work/config.json"
for ((try = 0; try < 600; try++)); do
  curl -fs -o /dev/null "http://127.0.0.1:$port/" && break
  sleep 0.05
done
((try < 600)) || { echo "the portal did not answer; its log:" >&2; cat "$work/ap.log" >&2; exit 1; }
service=$(service_pid)
first_page_cpu=$(cpu_ms "$service")

# nginx serves the very bytes of the portal's answers as static files.
mkdir -p "$work/www/api"
curl -fs "http://127.0.0.1:$port/" > "$work/www/index.html"
curl -fs "http://127.0.0.1:$port/api/networks" > "$work/www/api/networks"
cat > "$work/nginx.conf" <<NGINX
worker_processes auto;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $work/tmp; proxy_temp_path $work/tmp; fastcgi_temp_path $work/tmp;
  uwsgi_temp_path $work/tmp; scgi_temp_path $work/tmp;
  server {
    listen 127.0.0.1:$((port + 1));
    root $work/www;
    location = / { default_type "text/html; charset=utf-8"; try_files /index.html =404; }
    location = /api/networks { default_type application/json; }
    location = /generate_204 { return 302 /; }
  }
}
NGINX
nginx -c "$work/nginx.conf"

run_wrk() {  # run_wrk URL → "requests/s p50_ms p99_ms", after a warm-up of 3 s
  wrk -t2 -c50 -d3s "$1" > /dev/null 2>&1
  wrk -t2 -c50 -d10s --latency "$1" > "$work/wrk.out" 2>&1
  awk '
    function ms(v) { if (v ~ /us$/) return v / 1000; if (v ~ /ms$/) return v + 0; if (v ~ /s$/) return v * 1000; return v }
    /Requests\/sec:/ { rps = $2 }
    $1 == "50%" { p50 = ms($2) }
    $1 == "99%" { p99 = ms($2) }
    END { printf "%.0f %.2f %.2f\n", rps, p50, p99 }' "$work/wrk.out"
}

# The setup page runs iwgetid for every view. The harness's fake is a shell script, far
# slower than the real tool; a compiled stand-in that answers at once shows what the page
# itself costs.
mkdir -p "$work/instant"
printf '#include <stdio.h>\nint main(void) { return puts("") < 0; }\n' > "$work/instant/iwgetid.c"
cc -O2 -o "$work/instant/iwgetid" "$work/instant/iwgetid.c"
instant_iwgetid() { ln -sfn "$work/instant/iwgetid" "$work/bin/iwgetid"; }

rows=()
for case in "captive redirect|/generate_204" "setup page / (fake iwgetid, a shell script)|/" \
  "setup page / (iwgetid answering at once)|/|instant" "/api/networks|/api/networks"; do
  IFS='|' read -r name path variant <<< "$case"
  [[ $variant == instant ]] && instant_iwgetid
  read -r ours_rps ours_p50 ours_p99 < <(run_wrk "http://127.0.0.1:$port$path")
  read -r ng_rps ng_p50 ng_p99 < <(run_wrk "http://127.0.0.1:$((port + 1))$path")
  ratio=$(awk -v a="$ours_rps" -v b="$ng_rps" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
  p99ratio=$(awk -v a="$ours_p99" -v b="$ng_p99" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
  rows+=("| $name | $ours_rps | $ours_p50 | $ours_p99 | $ng_rps | $ng_p50 | $ng_p99 | ${ratio}× | ${p99ratio}× |")
done
peak_kib=$(kib "$service" VmHWM)
loaded_private_kib=$(private_kib "$service")

size_of() { stat -c %s "$out/$1/usr/sbin/airlatch"; }

{
  echo "# airlatch benchmark ($(date -u +%Y-%m-%d), $(nproc) cores, wrk -t2 -c50 -d10s after 3 s of warm-up, on loopback)"
  echo
  echo "| answer | airlatch req/s | p50 ms | p99 ms | nginx req/s | p50 ms | p99 ms | req/s vs nginx | p99 vs nginx |"
  echo "|---|---|---|---|---|---|---|---|---|"
  printf '%s\n' "${rows[@]}"
  echo
  echo "| measure | value | goal |"
  echo "|---|---|---|"
  echo "| resident memory, idle in monitor mode | $(mib "$idle_kib") | ≤ 4 MiB |"
  echo "| resident memory, peak under the load above | $(mib "$peak_kib") | ≤ 12 MiB |"
  echo "| resident memory of a program that only loads the same libraries | $(mib "$floor_kib") | |"
  echo "| resident memory of a program that only loads libc, libstdc++ and libcrypto | $(mib "$runtimes_kib") | |"
  echo "| private memory (Private_Dirty), idle / after the load / that program | $(mib "$idle_private_kib") / $(mib "$loaded_private_kib") / $(mib "$floor_private_kib") | |"
  echo "| stripped binary, amd64 | $(size_of amd64) bytes | |"
  echo "| stripped binary, arm64 | $(size_of arm64) bytes | ≤ 2 MiB (2097152) |"
  echo "| shared libraries, amd64 | $(libs_of amd64) | |"
  echo "| shared libraries, arm64 | $(libs_of arm64) | |"
  echo "| CPU time from start to the first page (instant fake tools) | $first_page_cpu ms | |"
} | tee "$out/results.md"
