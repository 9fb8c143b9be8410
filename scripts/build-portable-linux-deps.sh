#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tessaroon developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds, once, FFmpeg's libraries for the portable Linux folder from Debian's
# source package (the version the Linux build uses), with only what reads
# songs, as static libraries linked into the program: Debian's own FFmpeg
# loads some hundred libraries of codecs and devices a song never needs. So
# does Debian's aubio (it reads audio files through FFmpeg), built here too
# with nothing but its own FFT. Into a cache outside the repository; with
# every library in its stamp this does nothing, and one added later is built
# alone.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
cache=${TESSAROON_PORTABLE_LINUX_DEPS:-$HOME/.cache/tessaroon/portable-linux-deps}
prefix=$cache/prefix
src=$cache/src
work=$cache/build
stamp=$cache/stamp
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

libraries=(ffmpeg aubio)
built() { grep -q "^$1 " "$stamp" 2>/dev/null; }
complete=yes
for library in "${libraries[@]}"; do built "$library" || complete=; done
[ -n "$complete" ] && exit 0
"$here/scripts/install-deps.sh" build-essential dpkg-dev nasm pkg-config python3
# shellcheck source=debian-sources.sh
. "$here/scripts/debian-sources.sh"
enable_deb_src
mkdir -p "$src" "$work" "$prefix"
for library in "${libraries[@]}"; do built "$library" || fetch_source "$library"; done
unpack_sources

if ! built ffmpeg; then
  mkdir -p "$work/ffmpeg" && cd "$work/ffmpeg"
  [ -f Makefile ] || "$src/ffmpeg/configure" --prefix="$prefix" --enable-static --disable-shared \
    --enable-pic "${ffmpeg_features[@]}"
  make -j "$jobs"
  make install
  echo "ffmpeg $(version_of ffmpeg)" >> "$stamp"
fi

# Its build tool, waf, opens files in a mode Python 3.11 no longer knows
# ('rU'): the one word is mended first. Only the static library is kept, so
# that the program links it in.
if ! built aubio; then
  sed -i "s/m='rU'/m='r'/; s/'rU'/'r'/g" "$src/aubio/waflib/Context.py" "$src/aubio/waflib/ConfigSet.py"
  (
    cd "$src/aubio"
    python3 ./waf configure --out="$work/aubio" --prefix="$prefix" --disable-jack \
      --disable-sndfile --disable-avcodec --disable-samplerate --disable-fftw3 --disable-fftw3f \
      --disable-docs --disable-tests --disable-examples --disable-wavread --disable-wavwrite
    python3 ./waf build install --notests -j "$jobs"
  )
  rm -f "$prefix"/lib/libaubio.so*
  echo "aubio $(version_of aubio)" >> "$stamp"
fi
echo "FFmpeg and aubio for the portable folder ready in $prefix"
