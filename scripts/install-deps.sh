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
  clang libclang-rt-14-dev
  chromium
)
# Node.js may come from elsewhere (with its own npm); Debian's is taken only when none is here.
command -v npm >/dev/null || packages+=(nodejs npm)

# The browser tests drive Debian's Chromium through playwright-core from npm (it never
# downloads a browser of its own).
install_browser_driver() {
  local dir
  dir=$(cd "$(dirname "$0")/../tests/browser" && pwd)
  if [[ ! -d "$dir/node_modules/playwright-core" ]]; then
    (cd "$dir" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --silent)
  fi
}

missing=()
for pkg in "${packages[@]}"; do
  # One line per installed architecture (a library may be there for arm64 as well).
  dpkg-query -W -f='${Status}\n' "$pkg" 2>/dev/null | grep -qx 'install ok installed' ||
    missing+=("$pkg")
done
if [[ ${#missing[@]} -gt 0 ]]; then
  echo "Installing: ${missing[*]}"
  sudo=()
  [[ $(id -u) -eq 0 ]] || sudo=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
install_browser_driver
