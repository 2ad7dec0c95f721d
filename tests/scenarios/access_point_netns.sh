#!/usr/bin/env bash
# The access point on real components: the real ip, pkill and dnsmasq run in a network
# namespace whose end of a veth pair is named wlan0, inside a private mount and PID
# namespace; hostapd, nmcli, systemctl, rfkill and the scanners are recorders. A second
# namespace plays the phone: it takes a DHCP lease and resolves the captive-portal names.
#   access_point_netns.sh <ap_driver>
set -euo pipefail
source "$(dirname "$0")/namespaces.sh"
driver=$(realpath "$1")
if [[ $(id -u) -ne 0 ]] || ! unshare --net true 2>/dev/null; then
  echo "SKIP: needs root and namespaces"
  exit 77
fi

work=$(mktemp -d /var/tmp/airlatch-ap-scenario.XXXXXX)
ap_ns=airlatch-ap-$$
phone_ns=airlatch-phone-$$
inside_pid=
cleanup() {
  [[ -n "$inside_pid" ]] && kill "$inside_pid" 2>/dev/null
  ip netns del "$ap_ns" 2>/dev/null || true
  ip netns del "$phone_ns" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  echo "--- service log"; cat "$work/service.log" 2>/dev/null || true
  echo "--- tool calls"; cat "$work/calls" 2>/dev/null || true
  exit 1
}

make_device_and_phone "$ap_ns" "$phone_ns"

mkdir -p "$work/bin" "$work/tmp-upper" "$work/tmp-work"
for tool in hostapd nmcli systemctl rfkill iw raspi-config; do
  printf '#!/bin/sh\necho "%s $*" >> %s/calls\n' "$tool" "$work" > "$work/bin/$tool"
done
cat > "$work/bin/iwlist" <<SCAN
#!/bin/sh
echo "iwlist \$*" >> $work/calls
printf 'wlan0     Scan completed :\n          Cell 01 - Address: 2C:18:75:42:ED:CE\n                    Quality=44/70  Signal level=-66 dBm\n                    ESSID:"Home"\n                    IE: IEEE 802.11i/WPA2 Version 1\n'
SCAN
chmod +x "$work/bin/"*
cat > "$work/config.json" <<'JSON'
{"ap_interface":"wlan0","ap_ssid":"Scenario-AP","ap_password":"scenario@1234","ap_channel":6,
 "web_port":80,"dhcp_range":"192.168.4.2,192.168.4.20,255.255.255.0,1h",
 "ap_ip_address":"192.168.4.1","country_code":"DE"}
JSON

# The service side, in its own mount and PID namespace: pkill sees only its processes and
# /tmp (overlaid, since the build may live below it), the lease file and the pid file are
# private.
cat > "$work/inside.sh" <<INSIDE
set -u
mount -t overlay overlay -o lowerdir=/tmp,upperdir=$work/tmp-upper,workdir=$work/tmp-work /tmp
mount -t tmpfs tmpfs /var/lib/misc
mount -t tmpfs tmpfs /run
export PATH=$work/bin:/usr/sbin:/usr/bin:/sbin:/bin
$driver start $work/config.json >> $work/service.log 2>&1
echo \$? > $work/start.rc
stat -c %a /tmp/hostapd.conf > $work/hostapd.mode
cp /tmp/hostapd.conf /tmp/dnsmasq.conf $work/
ip -4 addr show dev wlan0 > $work/addr-started
pgrep -f 'dnsmasq -C /tmp/dnsmasq.conf' > $work/dnsmasq-started || true
touch $work/ready
for i in \$(seq 1 300); do [ -e $work/phone-done ] && break; sleep 0.1; done
$driver stop $work/config.json >> $work/service.log 2>&1
sleep 0.3
pgrep dnsmasq > $work/dnsmasq-stopped || true
ip -4 addr show dev wlan0 > $work/addr-stopped
touch $work/stopped
INSIDE
ip netns exec "$ap_ns" unshare --mount --pid --fork --mount-proc bash "$work/inside.sh" &
inside_pid=$!

for i in $(seq 1 300); do [[ -e "$work/ready" ]] && break; sleep 0.1; done
[[ -e "$work/ready" ]] || fail "the access point did not come up"
[[ $(cat "$work/start.rc") == 0 ]] || fail "startAccessPoint failed"

cat > "$work/udhcpc.sh" <<HOOK
#!/bin/sh
case "\$1" in
  bound|renew)
    echo "\$ip" > $work/lease
    echo "\$dns" > $work/dns
    ip addr add "\$ip/\${mask:-24}" dev "\$interface" ;;
esac
HOOK
chmod +x "$work/udhcpc.sh"
ip netns exec "$phone_ns" busybox udhcpc -i phone0 -n -q -f -t 10 -T 1 -s "$work/udhcpc.sh" \
  > "$work/udhcpc.log" 2>&1 || fail "no DHCP lease: $(cat "$work/udhcpc.log")"
dns=$(cat "$work/dns")
for name in connectivitycheck.gstatic.com captive.apple.com www.msftconnecttest.com; do
  ip netns exec "$phone_ns" busybox nslookup "$name" "$dns" > "$work/lookup" 2>&1 || true
  grep -q '192.168.4.1' <(sed -n '/^Name:/,$p' "$work/lookup") ||
    fail "$name did not resolve to the access point: $(cat "$work/lookup")"
done
touch "$work/phone-done"
for i in $(seq 1 100); do [[ -e "$work/stopped" ]] && break; sleep 0.1; done
wait "$inside_pid" || true
inside_pid=

lease=$(cat "$work/lease")
[[ "$lease" =~ ^192\.168\.4\.([2-9]|1[0-9]|20)$ ]] || fail "lease $lease outside the range"
[[ "$dns" == "192.168.4.1" ]] || fail "DNS server $dns is not the access point"
grep -q 'inet 192.168.4.1/24' "$work/addr-started" || fail "wlan0 lacks 192.168.4.1/24"
[[ -s "$work/dnsmasq-started" ]] || fail "dnsmasq was not running"
[[ $(cat "$work/hostapd.mode") == 600 ]] || fail "hostapd.conf mode $(cat "$work/hostapd.mode")"
grep -qx 'hostapd -B /tmp/hostapd.conf' "$work/calls" || fail "hostapd was not started"
[[ ! -s "$work/dnsmasq-stopped" ]] || fail "dnsmasq still runs after the stop"
! grep -q 'inet ' "$work/addr-stopped" || fail "wlan0 keeps an address after the stop"
grep -q 'Access Point gestoppt' "$work/service.log" || fail "no stop line"

# The generated files as the real daemons read them.
dnsmasq --test -C "$work/dnsmasq.conf" > "$work/dnsmasq-test" 2>&1 || fail "dnsmasq refuses its file: $(cat "$work/dnsmasq-test")"
echo "1 passed, 0 failed"
