#!/usr/bin/env bash
# Installs the Debian packages that building and testing need. Idempotent: it calls apt-get
# only for packages that are missing and prints nothing when everything is already there.
set -euo pipefail

packages=(
  build-essential cmake pkg-config clang-format
  libgtest-dev libgmock-dev
  nlohmann-json3-dev libfmt-dev libssl-dev libcpp-httplib-dev
  iproute2 procps util-linux
  network-manager dnsmasq-base hostapd busybox wpasupplicant
)

missing=()
for pkg in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
