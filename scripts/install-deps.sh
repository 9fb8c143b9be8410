#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tessaroon developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages Tessaroon needs to build, test and run, but only the
# ones that are missing, so a second run costs a dpkg query and nothing more.
# With arguments, installs those packages instead (the same way).
set -euo pipefail

packages=(
  build-essential cmake
  # make package: CPack finds the shared-library dependencies with file and
  # dpkg-shlibdeps.
  file dpkg-dev
  qt6-base-dev qt6-multimedia-dev
  # Reading MP3 headers and tags.
  libtag1-dev pkg-config
  # SHA-256 with the processor's SHA instructions, for the originals store.
  libssl-dev
  # The media player's GStreamer backend: without -base the player cannot be
  # created, without -good MP3 files do not decode.
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  # The tests' stand-in for a sound card: an audio sink that keeps time, and
  # gst-inspect to build GStreamer's plugin registry before the tests play.
  gstreamer1.0-plugins-bad gstreamer1.0-tools
  # Qt's own Chinese strings (确定/取消) and a font with Chinese glyphs.
  qt6-translations-l10n fonts-wqy-microhei
  # A display for tests and for 'make run' on a headless machine.
  xvfb xauth
)
[ $# -gt 0 ] && packages=("$@")

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = "installed" ] || missing+=("$p")
done

[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages. Install them with:" >&2
  echo "  sudo apt-get update && sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
  exit 1
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends "${missing[@]}"
