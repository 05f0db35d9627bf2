#!/usr/bin/env bash
# Installs the Debian 12 packages the whole project needs; does nothing when all are present.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config ccache clang-format ca-certificates
  nlohmann-json3-dev libcurl4-openssl-dev libsqlite3-dev sqlite3 libicu-dev libssl-dev
  libsecret-1-dev libglib2.0-dev libfontconfig-dev zlib1g-dev libcpp-httplib-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 qt6-image-formats-plugins fonts-ipafont-gothic
  dbus dbus-x11 gnome-keyring libsecret-tools
  xvfb xauth x11-utils xdotool imagemagick xdg-utils desktop-file-utils fonts-dejavu-core woff2
  fonts-noto-color-emoji
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "Run as root or install sudo." >&2; exit 1; }
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
