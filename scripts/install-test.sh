#!/usr/bin/env bash
# Installs a build into a temporary DESTDIR and checks that the binary, the desktop entry and
# the icon land where the desktop looks for them, and that the installed entry validates.
#
#   scripts/install-test.sh BUILD_DIR APP_IDENTIFIER
set -euo pipefail

build=$1
id=$2
dest=$(mktemp -d "${TMPDIR:-/tmp}/tesmira-install.XXXXXX")
trap 'rm -rf "$dest"' EXIT

DESTDIR="$dest" cmake --install "$build" --prefix /usr >/dev/null
for file in usr/bin/Tesmira "usr/share/applications/$id.desktop" \
  "usr/share/icons/hicolor/scalable/apps/$id.svg"; do
  [ -f "$dest/$file" ] || { echo "install-test: $file is missing" >&2; exit 1; }
done
[ -x "$dest/usr/bin/Tesmira" ] || { echo "install-test: the binary is not executable" >&2; exit 1; }
desktop-file-validate "$dest/usr/share/applications/$id.desktop"
echo "install-test: ok"
