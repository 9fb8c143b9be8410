#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tessaroon developers
# SPDX-License-Identifier: GPL-3.0-or-later
# make package-check: checks the Debian package that make package built, as a
# distribution would: lintian (no errors allowed), the desktop entry and the
# AppStream metadata validated. With --install it also installs the package,
# runs the installed command line without a display, and removes it again.
set -euo pipefail
build=${1:-build}
install=${2:-}
cd "$(dirname "$0")/.."
scripts/install-deps.sh lintian appstream desktop-file-utils

debs=("$build"/tessaroon_*.deb)
[ -f "${debs[0]}" ] || { echo "No package in $build; run make package first." >&2; exit 1; }
deb=${debs[-1]}
echo "== lintian $deb"
lintian --info --display-info --pedantic --fail-on error "$deb"

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
dpkg-deb -x "$deb" "$tree"
echo "== desktop-file-validate"
desktop-file-validate "$tree"/usr/share/applications/tessaroon.desktop
echo "== appstreamcli validate --no-net"
appstreamcli validate --no-net "$tree"/usr/share/metainfo/*.metainfo.xml

if [ "$install" = "--install" ]; then
  echo "== apt-get install $deb"
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y "./$deb"
  # No display of any kind: the command line must not need one.
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM /usr/bin/tessaroon --version
  game="$tree/game"
  mkdir -p "$game/music"
  touch "$game/soul.exe"
  cp tests/fixtures/tone.mp3 "$game/music/battle.mp3"
  listed=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_DATA_HOME="$tree/data" \
    /usr/bin/tessaroon --game "$game" --list)
  [ "$listed" = "battle.mp3" ] || { echo "installed --list printed: $listed" >&2; exit 1; }
  apt-get remove -y tessaroon
fi
echo "package checks passed"
