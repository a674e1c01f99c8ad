#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need.
# Idempotent: when every package is present it touches nothing and asks no
# registry; otherwise it runs `apt-get update` once and installs the missing
# ones (through sudo when not root).
set -euo pipefail

packages=(
  build-essential cmake pkg-config ccache
  libgtest-dev libgmock-dev libbenchmark-dev
  libboost-dev libssl-dev
  libcurl4-openssl-dev libarchive-dev liblzma-dev libdeflate-dev libsqlite3-dev libcpp-httplib-dev
  desktop-file-utils locales 7zip gtk-update-icon-cache libglib2.0-bin hicolor-icon-theme
  python3-gi gir1.2-gtk-3.0 util-linux iproute2
  libgtk-3-dev librsvg2-bin fonts-wqy-microhei fonts-liberation2
  xvfb xdotool x11-apps imagemagick sqlite3 curl libarchive-tools
  postgresql libpq-dev libsodium-dev chromium
  at-spi2-core dbus python3 python3-pyatspi gir1.2-atspi-2.0
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
