#!/usr/bin/env bash
# Runs the real airlatch binary as an access-point session against a simulated device:
# every system tool (NetworkManager, the radio, hostapd, dnsmasq, ip, pkill, …) is the
# fake of tests/fakes/fake-tool, so nothing on this machine changes. Open the printed
# address in a browser; stop with Ctrl-C.
#   scripts/demo.sh [template]     (default: lumenboard; also TEMPLATE=… or PORT=…)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
template=${1:-${TEMPLATE:-lumenboard}}
port=${PORT:-8080}
binary=$root/build/airlatch

work=$(mktemp -d /var/tmp/airlatch-demo.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/state" "$work/tmp-upper" "$work/tmp-work"
for tool in nmcli iwlist iw iwgetid wpa_cli hostapd dnsmasq ip pkill systemctl rfkill raspi-config; do
  ln -s "$root/tests/fakes/fake-tool" "$work/bin/$tool"
done
printf '%s\t%s\t%s\t%s\n' \
  "Home" "-45" "WPA2" "demo-passphrase" \
  "Büro 5G" "-61" "WPA2" "office-passphrase" \
  "Cafe Gast" "-72" "" "" \
  "Nachbar" "-85" "WPA1 WPA2" "unknown-to-you" > "$work/state/networks"
cat > "$work/config.json" <<JSON
{"ap_interface":"wlan0","ap_ssid":"Orvo-Display-Setup","ap_password":"demo@1234",
 "ap_channel":7,"web_port":$port,"dhcp_range":"192.168.4.2,192.168.4.20,255.255.255.0,24h",
 "ap_ip_address":"192.168.4.1","template_name":"$template","country_code":"DE"}
JSON

cat <<TEXT

  airlatch demo — template "$template"
  Open http://localhost:$port in a browser.
  Networks in range: Home (passphrase: demo-passphrase), Büro 5G (office-passphrase),
  Cafe Gast (open), Nachbar (a passphrase you do not know — try it to see a refusal).
  The service's log follows; the simulated tools' calls are in $work/state/calls.
  Stop with Ctrl-C.

TEXT

run=(env -i "PATH=$work/bin" "AIRLATCH_FAKE_STATE=$work/state" "TMPDIR=/tmp"
     "$binary" -start-ap -config "$work/config.json")
# A private view of /tmp keeps the generated daemon files away from the machine's own (an
# overlay, since this checkout may itself live below /tmp).
if unshare --user --map-root-user --mount /bin/bash -c \
    "mount -t overlay overlay -o lowerdir=/tmp,upperdir=$work/tmp-upper,workdir=$work/tmp-work /tmp" \
    2>/dev/null; then
  unshare --user --map-root-user --mount /bin/bash -c \
    'mount -t overlay overlay -o "lowerdir=/tmp,upperdir=$1,workdir=$2" /tmp && shift 2 && exec "$@"' \
    demo "$work/tmp-upper" "$work/tmp-work" "${run[@]}"
else
  "${run[@]}"
fi
