#!/usr/bin/env bash
# Refreshes the committed fonts and icons from npm. The build never runs this: it only
# documents where the files come from and how they were made.
# Needs npm, tar and woff2_decompress (Debian package "woff2").
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

unpack() {  # package@version -> folder holding the package
  local tgz
  tgz=$(npm pack --silent "$1" | tail -n 1)
  mkdir -p "${tgz%.tgz}"
  tar -xzf "$tgz" -C "${tgz%.tgz}"
  echo "$work/${tgz%.tgz}/package"
}

# One file per face: registering a second file of the same family and weight (for example
# DotGothic16's latin subset next to the japanese one) makes Qt pick the wrong one.
font() {  # package folder, woff2 name, target name
  cp "$1/files/$2.woff2" "$work/$3.woff2"
  woff2_decompress "$work/$3.woff2"
  install -m 644 "$work/$3.ttf" "$here/Fonts/$3.ttf"
}

mkdir -p "$here/Fonts" "$here/Icons"

chakra=$(unpack @fontsource/chakra-petch@5.3.0)
font "$chakra" chakra-petch-latin-500-normal ChakraPetch-Medium
font "$chakra" chakra-petch-latin-600-normal ChakraPetch-SemiBold
font "$chakra" chakra-petch-latin-700-normal ChakraPetch-Bold
install -m 644 "$chakra/LICENSE" "$here/Fonts/LICENSE-ChakraPetch.txt"

# The japanese subset also holds Latin and the digits.
dotgothic=$(unpack @fontsource/dotgothic16@5.3.0)
font "$dotgothic" dotgothic16-japanese-400-normal DotGothic16-Regular
install -m 644 "$dotgothic/LICENSE" "$here/Fonts/LICENSE-DotGothic16.txt"

monoton=$(unpack @fontsource/monoton@5.3.0)
font "$monoton" monoton-latin-400-normal Monoton-Regular
install -m 644 "$monoton/LICENSE" "$here/Fonts/LICENSE-Monoton.txt"

# Only the icons that the symbol table (Symbols.cpp) names.
icons=$(unpack bootstrap-icons@1.13.2)
for name in check-lg diamond-fill x-lg person-circle arrow-down-circle info-circle \
    caret-up-fill caret-down-fill square-fill search grid-3x3-gap collection \
    heart bell gear lock lock-fill wifi-off patch-check-fill exclamation-triangle plus-lg dash-lg \
    heart-fill bell-fill arrow-up-right graph-up list-check arrow-down-up chevron-right bell-slash trash \
    cloud-check device-hdd box-arrow-up graph-up-arrow arrow-left-right; do
  install -m 644 "$icons/icons/$name.svg" "$here/Icons/$name.svg"
done
install -m 644 "$icons/LICENSE" "$here/Icons/LICENSE"

echo "Fonts and icons written under $here"
