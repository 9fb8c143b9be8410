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
  # Qt Gui's CMake files look for xkbcommon and print a "Could NOT find XKB"
  # line at every configure without it.
  libxkbcommon-dev
  # Reading MP3 headers and tags.
  libtag1-dev pkg-config
  # SHA-256 with the processor's SHA instructions, for the originals store.
  libssl-dev
  # Decoding MP3 for previews and loudness, and measuring loudness.
  libmpg123-dev libebur128-dev
  # Beats and spectra, for finding where a song loops; Debian's static aubio
  # calls FFTW.
  libaubio-dev libfftw3-dev
  # Reading songs of any common format (FLAC, Ogg, Opus, WAV, AIFF, M4A) and
  # writing MP3 in the game track's format, with its LAME tag.
  libavformat-dev libavcodec-dev libswresample-dev libavutil-dev libmp3lame-dev
  # The tests encode their own signals (sines of known level, every kind of
  # MPEG audio frame) and songs in the other formats.
  lame ffmpeg
  # Music packs are zip files.
  libzip-dev
  # The tests play through a real sound server with a null sink, which keeps
  # time as a sound card does.
  pulseaudio
  # make bench compares the first preview with GStreamer's own playbin.
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-tools
  # Qt's own Chinese strings (确定/取消) and a font with Chinese glyphs.
  qt6-translations-l10n fonts-wqy-microhei
  # The Chinese fonts desktops ship besides: Noto Sans CJK, the default of
  # Debian, Ubuntu, Fedora, Arch and SteamOS, and Droid Sans Fallback; the
  # window's texts are checked to fit in each.
  fonts-noto-cjk fonts-droid-fallback
  # A display for tests and for 'make run' on a headless machine.
  xvfb xauth
  # The disks players keep games on, made and mounted through FUSE by the
  # tests: exFAT cards, NTFS that ignores letter case, FAT whose chown and
  # chmod answer ENOSYS.
  exfat-fuse exfatprogs ntfs-3g fusefat dosfstools
  # make test-sanitized and make fuzz build with clang: its AddressSanitizer,
  # UndefinedBehaviorSanitizer and libFuzzer (in the runtime libraries).
  clang libclang-rt-14-dev
  # The prebuilt Windows libraries come as a zstd archive; its test makes some.
  zstd python3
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
