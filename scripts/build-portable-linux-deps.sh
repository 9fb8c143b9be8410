#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tessaroon developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds, once, FFmpeg's libraries for the portable Linux folder from Debian's
# source package (the version the Linux build uses), with only what reads
# songs, as static libraries linked into the program: Debian's own FFmpeg
# loads some hundred libraries of codecs and devices a song never needs.
# Into a cache outside the repository; with its stamp present this does nothing.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
cache=${TESSAROON_PORTABLE_LINUX_DEPS:-$HOME/.cache/tessaroon/portable-linux-deps}
prefix=$cache/prefix
src=$cache/src
work=$cache/build
stamp=$cache/stamp
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

[ -f "$stamp" ] && exit 0
"$here/scripts/install-deps.sh" build-essential dpkg-dev nasm pkg-config
# shellcheck source=debian-sources.sh
. "$here/scripts/debian-sources.sh"
enable_deb_src
mkdir -p "$src" "$work" "$prefix"
fetch_source ffmpeg
unpack_sources

mkdir -p "$work/ffmpeg" && cd "$work/ffmpeg"
[ -f Makefile ] || "$src/ffmpeg/configure" --prefix="$prefix" --enable-static --disable-shared \
  --enable-pic "${ffmpeg_features[@]}"
make -j "$jobs"
make install
echo "ffmpeg $(version_of ffmpeg)" > "$stamp"
echo "FFmpeg for the portable folder ready in $prefix"
