#!/usr/bin/env bash
# Builds the Debian package for the machine's architecture or, as a cross build, for
# arm64 (Raspberry Pi OS): installs what the build needs, builds from a clean copy of the
# tree, runs the unit tests (under qemu-user for arm64), then checks the package with
# lintian and its unit with systemd-analyze.
#   scripts/build-deb.sh [amd64|arm64]      → build-deb/<arch>/airlatch_<version>_<arch>.deb
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
arch=${1:-$(dpkg --print-architecture)}
build_arch=$(dpkg --print-architecture)

packages=(debhelper dpkg-dev lintian cmake pkg-config nlohmann-json3-dev wpasupplicant)
libraries=(libcpp-httplib-dev libfmt-dev libssl-dev libgtest-dev libgmock-dev)
if [[ $arch == "$build_arch" ]]; then
  packages+=(build-essential "${libraries[@]}")
else
  packages+=("crossbuild-essential-$arch" qemu-user "pkgconf:$arch" "${libraries[@]/%/:$arch}"
             "${libraries[@]}")
  dpkg --print-foreign-architectures | grep -qx "$arch" || dpkg --add-architecture "$arch"
fi
missing=()
for pkg in "${packages[@]}"; do
  dpkg-query -W -f='${Status}\n' "$pkg" 2>/dev/null | grep -qx 'install ok installed' || missing+=("$pkg")
done
if [[ ${#missing[@]} -gt 0 ]]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

version=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)
built_version=$(sed -n 's/^set(AIRLATCH_VERSION "\([^"]*\)".*/\1/p' "$root/CMakeLists.txt")
if [[ $version != "$built_version" ]]; then
  echo "debian/changelog says $version, CMakeLists.txt says $built_version" >&2
  exit 1
fi

out=$root/build-deb/$arch
rm -rf "$out"
mkdir -p "$out/airlatch-$version"
tar -C "$root" --exclude='./build*' --exclude='./.git' --exclude='node_modules' -cf - . |
  tar -C "$out/airlatch-$version" -xf -
cross=()
[[ $arch != "$build_arch" ]] && cross=(-a "$arch")
(cd "$out/airlatch-$version" && dpkg-buildpackage -b -us -uc "${cross[@]}" -j"$(nproc)")

deb=$out/airlatch_${version}_$arch.deb
echo "--- lintian"
lintian --fail-on error,warning "$deb"
# The tags this package overrides, each explained in debian/airlatch.lintian-overrides.
lintian --show-overrides "$deb" 2>/dev/null | grep '^O:' || true
echo "--- systemd-analyze verify"
unit_dir=$(mktemp -d)
dpkg-deb -x "$deb" "$unit_dir/root"
# The unit as installed, pointed at the extracted program; its manual page from there too.
mkdir -p "$unit_dir/check"
sed "s|/usr/sbin/airlatch|$unit_dir/root/usr/sbin/airlatch|" \
  "$unit_dir/root/lib/systemd/system/airlatch.service" > "$unit_dir/check/airlatch.service"
MANPATH=$unit_dir/root/usr/share/man systemd-analyze verify "$unit_dir/check/airlatch.service"
rm -rf "$unit_dir"
echo "$deb"
