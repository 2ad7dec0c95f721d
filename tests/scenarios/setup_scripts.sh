#!/usr/bin/env bash
# Runs both templates' setup scripts for real with bash, each inside a private mount
# namespace: /etc is an overlay, /home, /var/lib/dpkg and /var/lib/apt/lists are tmpfs, and
# dpkg, apt-get, flock, chronyd, sntp, systemctl, timedatectl and sleep are recorders first
# on PATH. Nothing on the machine changes.
#   setup_scripts.sh <source dir>
set -uo pipefail
src=$(realpath "$1")
if [[ $(id -u) -ne 0 ]] || ! unshare --mount true 2>/dev/null; then
  echo "SKIP: needs root and namespaces"
  exit 77
fi
work=$(mktemp -d /var/tmp/airlatch-setup-scenario.XXXXXX)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0

mkdir -p "$work/bin"
for tool in dpkg apt-get flock chronyd sntp systemctl sleep; do
  printf '#!/bin/sh\necho "%s $*" >> "$CALLS"\n' "$tool" > "$work/bin/$tool"
done
printf '#!/bin/sh\necho "timedatectl $*" >> "$CALLS"\n[ "$1" = status ] && echo "System clock synchronized: yes"\nexit 0\n' \
  > "$work/bin/timedatectl"
chmod +x "$work/bin/"*

# run_case NAME SCRIPT PREPARE CHECK [ENV...]: PREPARE runs inside the namespace before the
# script, CHECK after it (both as bash snippets, with $out, $err, $status and $CALLS).
run_case() {
  local name=$1 script=$2 prepare=$3 check=$4
  shift 4
  local dir="$work/$name"
  mkdir -p "$dir/upper" "$dir/overlay-work"
  : > "$dir/calls"
  unshare --mount bash -c '
    set -u
    dir=$1; script=$2; prepare=$3; check=$4; bin=$5; shift 5
    mount -t overlay overlay -o lowerdir=/etc,upperdir=$dir/upper,workdir=$dir/overlay-work /etc
    mount -t tmpfs tmpfs /home
    mount -t tmpfs tmpfs /var/lib/dpkg
    mkdir -p /var/lib/apt/lists && mount -t tmpfs tmpfs /var/lib/apt/lists
    export CALLS=$dir/calls
    eval "$prepare"
    env -i PATH="$bin:/usr/sbin:/usr/bin:/sbin:/bin" CALLS="$CALLS" "$@" \
      bash "$script" > "$dir/out" 2> "$dir/err"
    status=$?
    out=$(cat "$dir/out"); err=$(cat "$dir/err")
    eval "$check"
  ' _ "$dir" "$script" "$prepare" "$check" "$work/bin" "$@" > "$dir/result" 2>&1
  if [[ $? -eq 0 ]]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAIL: $name"
    sed 's/^/    /' "$dir/result"
    echo "    --- stdout"; sed 's/^/    /' "$dir/out" 2>/dev/null
    echo "    --- calls"; sed 's/^/    /' "$dir/calls"
  fi
}

default=$src/templates/default/setup.sh
product=$src/templates/lumenboard/setup.sh

run_case default-orientation-2 "$default" '' '
  [ "$status" = 0 ] || { echo "status $status"; exit 1; }
  [ "$(cat /etc/orvo-display/orientation)" = 2 ] || { echo "orientation file wrong"; exit 1; }
  [ "$(wc -c < /etc/orvo-display/orientation)" = 1 ] || { echo "not one character"; exit 1; }
  grep -qx "Verzeichnis erstellt: /etc/orvo-display" <<< "$out" || exit 1
  grep -qx "Setup abgeschlossen!" <<< "$out" || exit 1
  ! grep -q "^apt-get\|^dpkg" "$CALLS" || { echo "package tools ran"; exit 1; }
' AIRLATCH_ORIENTATION=2

run_case default-orientation-7 "$default" '' '
  [ "$status" = 0 ] || exit 1
  [ ! -e /etc/orvo-display/orientation ] || { echo "stored"; exit 1; }
  ! grep -q "Ausrichtung" <<< "$out" || { echo "talked about it"; exit 1; }
' AIRLATCH_ORIENTATION=7

run_case default-debs "$default" '
  mkdir -p /home/orvo-admin
  touch /home/orvo-admin/b.deb /home/orvo-admin/a.deb /home/orvo-admin/orvo-display-lte_1.0_arm64.deb
  mkdir /home/orvo-admin/dir.deb
' '
  [ "$status" = 0 ] || exit 1
  expected=$(printf "dpkg -i /home/orvo-admin/a.deb\ndpkg -i /home/orvo-admin/b.deb\napt-get install -f -y")
  [ "$(cat "$CALLS")" = "$expected" ] || { echo "calls: $(cat "$CALLS")"; exit 1; }
  grep -qx "Alle .deb-Pakete aus /home/orvo-admin (ohne orvo-display-lte) verarbeitet." <<< "$out" || exit 1
' AIRLATCH_ORIENTATION=0

run_case product-pin "$product" '
  mkdir -p /etc/orvo-display
  echo old > /etc/orvo-display/lte-pin && chmod 644 /etc/orvo-display/lte-pin
' '
  [ "$status" = 0 ] || { echo "status $status: $err"; exit 1; }
  [ "$(cat /etc/orvo-display/orientation)" = 1 ] || exit 1
  [ "$(cat /etc/orvo-display/lte-pin)" = "12 34" ] || { echo "pin file"; exit 1; }
  [ "$(stat -c %a /etc/orvo-display/lte-pin)" = 600 ] || { echo "pin mode"; exit 1; }
  ! grep -q "12 34" <<< "$out$err" || { echo "PIN printed"; exit 1; }
  ! grep -q "12 34" /home/orvo-admin/airlatch-setup.log || { echo "PIN logged"; exit 1; }
  grep -q "apt-get install -y orvo-display-lte" "$CALLS" || exit 1
  grep -q "^apt-get install -y blankout" "$CALLS" || exit 1
  grep -qx "Systemzeit synchronisiert (NTP)." <<< "$out" || exit 1
  [ "$(grep -c "^apt-get update" "$CALLS")" = 2 ] || exit 1
  grep -qx "sleep 5" "$CALLS" || exit 1
  ! grep -q "^sleep 3" "$CALLS" || { echo "waited for NTP"; exit 1; }
  grep -qx "Setup abgeschlossen!" <<< "$out" || exit 1
  grep -q "^=== Lumenboard Setup beendet (Exit: 0) " /home/orvo-admin/airlatch-setup.log || { echo "no exit line"; exit 1; }
  grep -q "Lumenboard Setup Script wird ausgeführt..." /home/orvo-admin/airlatch-setup.log || exit 1
' AIRLATCH_ORIENTATION=1 "AIRLATCH_PIN=12 34"

run_case product-wifi-only "$product" '' '
  [ "$status" = 0 ] || exit 1
  [ ! -e /etc/orvo-display/orientation ] || exit 1
  [ ! -e /etc/orvo-display/lte-pin ] || exit 1
  grep -qx "Warnung: Ungültige Display-Ausrichtung: 7 (muss 0-3 sein)" <<< "$out" || exit 1
  grep -qx "Überspringe orvo-display-lte (nur WLAN, kein LTE)." <<< "$out" || exit 1
  ! grep -q "orvo-display-lte" "$CALLS" || exit 1
  grep -q "apt-get install -y photo-carousel" "$CALLS" || exit 1
  ! grep -q "^flock" "$CALLS" || { echo "waited for a lock that is not there"; exit 1; }
' AIRLATCH_ORIENTATION=7

run_case product-lock-and-lists "$product" '
  touch /var/lib/dpkg/lock-frontend /var/lib/dpkg/lock
  touch /var/lib/apt/lists/stale_InRelease && mkdir /var/lib/apt/lists/partial
' '
  [ "$status" = 0 ] || exit 1
  [ "$(grep "^flock" "$CALLS")" = "flock -n -x /var/lib/dpkg/lock-frontend true" ] || { echo "flock: $(grep flock "$CALLS")"; exit 1; }
  [ ! -e /var/lib/apt/lists/stale_InRelease ] || { echo "stale list kept"; exit 1; }
  [ -d /var/lib/apt/lists/partial ] || { echo "subdirectory removed"; exit 1; }
  grep -q "^chronyd -q server pool.ntp.org iburst" "$CALLS" || exit 1
' AIRLATCH_ORIENTATION=0

echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
