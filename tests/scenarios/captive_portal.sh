#!/usr/bin/env bash
# The captive portal end to end on real components. For each flow the built service runs
# with -start-ap in a network namespace whose end of a veth pair is named wlan0, inside a
# private mount and PID namespace: the real ip, pkill and dnsmasq run, and only what needs a
# radio or NetworkManager is the simulated device of tests/fakes/fake-tool. A second
# namespace is the phone: it takes a DHCP lease from the service's dnsmasq, resolves names
# through it and drives Debian's Chromium (tests/browser/portal.mjs). The namespaces have no
# route out of the machine.
#   captive_portal.sh <airlatch binary> <source dir> <results dir> [flow ...]
# Each flow leaves its screenshots, the phone's and the service's logs and the simulated
# device's state in <results dir>/<flow>.
set -uo pipefail
source "$(dirname "$0")/namespaces.sh"
binary=$(realpath "$1")
src=$(realpath "$2")
results=$3
shift 3
flows=("$@")
[[ ${#flows[@]} -eq 0 ]] && flows=(default-hostile lumenboard-lte lumenboard-wifi)

if [[ $(id -u) -ne 0 ]] || ! unshare --net true 2>/dev/null; then
  echo "SKIP: needs root and namespaces"
  exit 77
fi
for need in /usr/bin/chromium "$src/tests/browser/node_modules/playwright-core"; do
  [[ -e "$need" ]] || { echo "FAIL: $need is missing (make test installs it)"; exit 1; }
done

mkdir -p "$results"
results=$(realpath "$results")
# The flows run in a folder outside /tmp, which the device side overlays (a checkout may
# live below /tmp); each flow's folder is copied to the results when it ends.
work=$(mktemp -d /var/tmp/airlatch-portal-scenario.XXXXXX)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0

template_of() { [[ $1 == default-* ]] && echo default || echo lumenboard; }

# The networks in range: ordinary ones and names that try to be markup, options or
# keywords. Every secured one has its own passphrase.
write_world() {
  local dir=$1 i=0 name
  local hostile=('<script>alert(1)</script>' '"><img src=x onerror=alert(1)>'
    "' autofocus onfocus='alert(1)" 'javascript:alert(1)' '-h' 'id' '--ask' 'a:b\c'
    'Café ☕ 📶 WLAN' 'ÄÖÜäöüßÄÖÜäöüß€!')
  printf '%s\t%s\t%s\t%s\n' Home -45 WPA2 home-passphrase "Büro 5G" -61 WPA2 office-passphrase \
    "Cafe Gast" -72 "" "" > "$dir/state/networks"
  for name in "${hostile[@]}"; do
    i=$((i + 1))
    printf '%s\t%s\t%s\t%s\n' "$name" "-$((60 + i))" WPA2 "secret-passphrase-$i" >> "$dir/state/networks"
  done
  # The same world for the phone, as JSON.
  node -e '
    const fs = require("fs");
    const [file, out] = process.argv.slice(1);
    const networks = fs.readFileSync(file, "utf8").trim().split("\n").map((line, n) => {
      const [ssid, signal, security, passphrase] = line.split("\t");
      return { ssid, passphrase, hostile: n >= 3 };
    });
    fs.writeFileSync(out, JSON.stringify({ networks, pin: "90817263" }));
  ' "$dir/state/networks" "$dir/world.json"
}

run_flow() {
  local flow=$1 template dir ap_ns phone_ns inside_pid
  template=$(template_of "$flow")
  dir=$work/$flow
  rm -rf "$dir" "$results/$flow"
  mkdir -p "$dir"/{bin,state,tmp,upper/tmp,upper/etc,work/tmp,work/etc}
  for tool in hostapd nmcli iw iwlist iwgetid wpa_cli systemctl rfkill raspi-config \
    dpkg apt-get flock chronyd sntp timedatectl sleep; do
    ln -s "$src/tests/fakes/fake-tool" "$dir/bin/$tool"
  done
  write_world "$dir"
  cat > "$dir/config.json" <<JSON
{"ap_interface":"wlan0","ap_ssid":"Scenario-Setup","ap_password":"scenario@1234","ap_channel":6,
 "web_port":80,"dhcp_range":"192.168.4.2,192.168.4.20,255.255.255.0,1h",
 "ap_ip_address":"192.168.4.1","template_name":"$template","country_code":"DE"}
JSON
  echo "nameserver 192.168.4.1" > "$dir/resolv.conf"

  ap_ns=airlatch-portal-ap-$$
  phone_ns=airlatch-portal-phone-$$
  make_device_and_phone "$ap_ns" "$phone_ns"

  # The device: its writes to /tmp, /etc, /home, /run and the lease file stay private.
  cat > "$dir/inside.sh" <<INSIDE
set -u
for place in tmp etc; do
  mount -t overlay overlay -o lowerdir=/\$place,upperdir=$dir/upper/\$place,workdir=$dir/work/\$place /\$place
done
for place in /var/lib/misc /run /home /usr/local/lib /var/lib/dpkg; do mount -t tmpfs tmpfs \$place; done
PATH=$dir/bin:/usr/sbin:/usr/bin:/sbin:/bin AIRLATCH_FAKE_STATE=$dir/state \
  $binary -start-ap -config $dir/config.json >> $dir/service.log 2>&1 &
service=\$!
for i in \$(seq 1 6000); do [ -e $dir/phone-done ] && break; sleep 0.1; done
pgrep -a dnsmasq > $dir/dnsmasq-after
ip -4 addr show dev wlan0 > $dir/addr-after
cp -r /etc/orvo-display $dir/orvo-display 2>/dev/null
kill -TERM \$service
wait \$service
INSIDE
  : > "$dir/service.log"
  ip netns exec "$ap_ns" unshare --mount --pid --fork --mount-proc bash "$dir/inside.sh" &
  inside_pid=$!

  local problem=""
  for i in $(seq 1 300); do grep -q 'Webserver gestartet' "$dir/service.log" && break; sleep 0.1; done
  pgrep -f -- "-config $dir/config.json" | head -n1 > "$dir/service.pid"
  cat > "$dir/udhcpc.sh" <<HOOK
#!/bin/sh
case "\$1" in
  bound|renew) echo "\$ip \$dns" > $dir/lease; ip addr add "\$ip/\${mask:-24}" dev "\$interface" ;;
esac
HOOK
  chmod +x "$dir/udhcpc.sh"
  if ! grep -q 'Webserver gestartet' "$dir/service.log"; then
    problem="the service did not start its portal"
  elif ! ip netns exec "$phone_ns" busybox udhcpc -i phone0 -n -q -f -t 20 -T 1 \
      -s "$dir/udhcpc.sh" > "$dir/udhcpc.log" 2>&1; then
    problem="the phone got no DHCP lease"
  elif [[ $(cut -d' ' -f2 "$dir/lease") != 192.168.4.1 ]]; then
    problem="the lease names DNS server $(cut -d' ' -f2 "$dir/lease")"
  elif ! ip netns exec "$phone_ns" unshare --mount bash -c \
      'mount --bind "$1/resolv.conf" /etc/resolv.conf && cd "$1" &&
       HOME="$1" TMPDIR="$1/tmp" exec node "$2/tests/browser/portal.mjs" "$3" "$1"' \
      _ "$dir" "$src" "$flow" > "$dir/node.log" 2>&1; then
    problem="the phone's flow failed: $(grep -m1 '^FAIL' "$dir/phone.log" 2>/dev/null || tail -n3 "$dir/node.log")"
  fi
  touch "$dir/phone-done"
  wait "$inside_pid"
  ip netns del "$ap_ns" 2>/dev/null
  ip netns del "$phone_ns" 2>/dev/null

  [[ -z "$problem" ]] && problem=$(check_flow "$flow" "$dir")
  mkdir -p "$results/$flow"
  cp -a "$dir"/{*.png,*.log,state,world.json,config.json} "$results/$flow/" 2>/dev/null
  [[ -d $dir/orvo-display ]] && cp -a "$dir/orvo-display" "$results/$flow/"
  if [[ -z "$problem" ]]; then
    passed=$((passed + 1))
    echo "ok $flow"
  else
    failed=$((failed + 1))
    echo "FAIL $flow: $problem"
    echo "    --- phone"; sed 's/^/    /' "$dir/phone.log" 2>/dev/null | tail -n 20
    echo "    --- service"; sed 's/^/    /' "$dir/service.log" | tail -n 40
  fi
}

# What the device side must show after a flow; prints the first problem found.
check_flow() {
  local flow=$1 dir=$2 secret
  for secret in scenario@1234 home-passphrase falsches-passwort secret-passphrase 90817263; do
    if grep -qF -- "$secret" "$dir/service.log"; then echo "a secret is in the log: $secret"; return; fi
  done
  if grep -q 'Template-Fehler\|Panic\|panic' "$dir/service.log"; then echo "a handler failed"; return; fi
  case $flow in
    default-hostile)
      check_arguments "$dir" || return
      grep -q 'Monitor-Modus aktiv' "$dir/service.log" || { echo "no monitor mode after joining"; return; }
      [[ ! -e "$dir/orvo-display/orientation" ]] || { echo "a script ran without an orientation"; return; } ;;
    lumenboard-lte)
      [[ $(cat "$dir/orvo-display/orientation" 2>/dev/null) == 2 ]] || { echo "orientation not stored as 2"; return; }
      [[ $(cat "$dir/orvo-display/lte-pin" 2>/dev/null) == 90817263 ]] || { echo "PIN not stored"; return; } ;;
    lumenboard-wifi)
      [[ $(cat "$dir/orvo-display/orientation" 2>/dev/null) == 3 ]] || { echo "orientation not stored as 3"; return; }
      grep -q 'Monitor-Modus aktiv' "$dir/service.log" || { echo "no monitor mode after joining"; return; } ;;
  esac
  if [[ $flow != lumenboard-lte || -n $(grep 'Access Point gestoppt' "$dir/service.log") ]]; then
    [[ ! -s "$dir/dnsmasq-after" ]] || { echo "dnsmasq still runs after the session"; return; }
    ! grep -q 'inet 192.168.4.1' "$dir/addr-after" || { echo "wlan0 keeps the portal's address"; return; }
  fi
}

# Every nmcli call that names a network carries the name as one whole argument, behind a
# keyword that makes it data, never where nmcli would read it as an option.
check_arguments() {
  node -e '
   try {
    const fs = require("fs");
    const dir = process.argv[1];
    const world = JSON.parse(fs.readFileSync(dir + "/world.json", "utf8"));
    const calls = fs.readFileSync(dir + "/state/argv", "utf8").trim().split("\n")
      .map((line) => line.split(" ")).filter((words) => words[0] === "nmcli")
      .map((words) => words.slice(1).map((hex) => Buffer.from(hex, "hex").toString("utf8")));
    for (const { ssid } of world.networks.filter((network) => network.hostile)) {
      let named = 0;
      for (const args of calls) {
        args.forEach((arg, i) => {
          const keywords = ["id", "con-name", "ssid"];
          if (arg === ssid && keywords.includes(arg) && !keywords.includes(args[i - 1])) {
            // the keyword itself ("connection up id …"), not the name
          } else if (arg === ssid) {
            named++;
            const before = args[i - 1];
            const asData = keywords.includes(before) ||
              (before === "connect" && !ssid.startsWith("-") && !"help".startsWith(ssid));
            if (!asData) throw new Error(`${JSON.stringify(ssid)} follows ${before}: ${JSON.stringify(args)}`);
          } else if (arg.includes(ssid) && ssid.length > 2) {
            throw new Error(`${JSON.stringify(ssid)} is part of ${JSON.stringify(arg)}`);
          }
        });
      }
      if (!named) throw new Error(`no nmcli call named ${JSON.stringify(ssid)}`);
    }
   } catch (error) { console.log(error.message); }
  ' "$1" 2>&1 | head -n1 | grep . && return 1
  return 0
}

for flow in "${flows[@]}"; do run_flow "$flow"; done
echo "$passed passed, $failed failed (screenshots and logs in $results)"
[[ $failed -eq 0 ]]
