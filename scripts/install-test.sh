#!/usr/bin/env bash
# Installs the package into a fresh Debian 12 tree (debootstrap into a folder, used as a
# chroot with service starts forbidden) the way a user does, with apt and its dependencies,
# and checks what landed: files, modes, the conffile, the enabled unit, the masked system
# hostapd, that the program runs; then removes it again and checks hostapd is given back.
#   scripts/install-test.sh <airlatch_…_amd64.deb>
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
deb=$(realpath "$1")
rootfs=$root/build-deb/rootfs
pristine=$root/build-deb/rootfs.tar

if [[ ! -f $pristine ]]; then
  command -v debootstrap >/dev/null ||
    { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap >/dev/null; }
  rm -rf "$rootfs"
  debootstrap --variant=minbase bookworm "$rootfs" http://deb.debian.org/debian > "$root/build-deb/debootstrap.log"
  tar -C "$rootfs" -cf "$pristine" .
fi
# Every run starts from the untouched tree.
rm -rf "$rootfs"
mkdir -p "$rootfs"
tar -C "$rootfs" -xf "$pristine"

mounted=()
cleanup() {
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[i]}" 2>/dev/null || true; done
}
trap cleanup EXIT
for fs in proc sys dev; do
  mount --bind "/$fs" "$rootfs/$fs"
  mounted+=("$rootfs/$fs")
done
cp /etc/resolv.conf "$rootfs/etc/resolv.conf"
printf '#!/bin/sh\nexit 101\n' > "$rootfs/usr/sbin/policy-rc.d"
chmod +x "$rootfs/usr/sbin/policy-rc.d"
cp "$deb" "$rootfs/tmp/"
in_tree() { chroot "$rootfs" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"; }

in_tree apt-get update -qq
in_tree apt-get install -y -qq "/tmp/$(basename "$deb")" > "$root/build-deb/install.log" 2>&1 ||
  { tail -n 30 "$root/build-deb/install.log"; exit 1; }

failures=0
check() {  # check DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@"; then echo "ok   $what"; else echo "FAIL $what"; failures=$((failures + 1)); fi
}
mode_of() { stat -c '%a %U:%G' "$rootfs$1"; }
check "program installed 0755 root:root" test "$(mode_of /usr/sbin/airlatch)" = "755 root:root"
check "configuration 0600 root:root" test "$(mode_of /etc/airlatch/config.json)" = "600 root:root"
check "configuration is a conffile" grep -q '/etc/airlatch/config.json' "$rootfs/var/lib/dpkg/info/airlatch.conffiles"
check "dnsmasq drop-in is a conffile" grep -q '/etc/dnsmasq.d/airlatch.conf' "$rootfs/var/lib/dpkg/info/airlatch.conffiles"
check "unit installed" test -f "$rootfs/lib/systemd/system/airlatch.service"
check "unit enabled for boot" test -L "$rootfs/etc/systemd/system/multi-user.target.wants/airlatch.service"
check "manual page installed" test -f "$rootfs/usr/share/man/man8/airlatch.8.gz"
check "system hostapd masked" test "$(readlink "$rootfs/etc/systemd/system/hostapd.service")" = /dev/null
check "airlatch -version runs" test "$(in_tree airlatch -version)" = "airlatch version $(dpkg-deb -f "$deb" Version)"

in_tree apt-get remove -y -qq airlatch >> "$root/build-deb/install.log" 2>&1
check "removed: hostapd given back" test ! -e "$rootfs/etc/systemd/system/hostapd.service"
check "removed: configuration kept until purge" test -f "$rootfs/etc/airlatch/config.json"
in_tree apt-get purge -y -qq airlatch >> "$root/build-deb/install.log" 2>&1
check "purged: configuration gone" test ! -e "$rootfs/etc/airlatch/config.json"

[[ $failures -eq 0 ]] && echo "install test passed" || { echo "install test: $failures failed"; exit 1; }
