#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tessaroon developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-builds, once, the libraries Tessaroon needs on Windows from Debian's own
# source packages (the same versions the Linux build uses), into a cache outside
# the repository. Each library has its own stamp, so a build that was stopped
# goes on where it stopped; with the final stamp present this does nothing.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
cache=${TESSAROON_WINDOWS_DEPS:-$HOME/.cache/tessaroon/windows-deps}
prefix=$cache/prefix
src=$cache/src
work=$cache/build
stamp=$cache/stamp
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
toolchain=$here/cmake/mingw-w64-x86_64.cmake
host_info=/usr/lib/x86_64-linux-gnu/cmake/Qt6HostInfo

# The source packages, by their Debian names. Their versions go into the stamp.
# FFmpeg reads songs of other formats and LAME encodes the game's MP3s (and
# the tests' own signals, as on Linux); aubio finds a song's beats and loop.
sources=(qt6-base qt6-shadertools qt6-multimedia taglib mpg123 libebur128 lame ffmpeg libzip aubio)

# A cache that was never finished starts from the prebuilt archive beside the
# project when there is one (windows-deps-archive.sh checks it first); the
# libraries it holds are not built again, and those added since are built on top.
archives=${TESSAROON_WINDOWS_DEPS_ARCHIVES:-$here/../shared/windows-deps}
[ -f "$stamp" ] || "$here/scripts/windows-deps-archive.sh" unpack "$archives" || true

# Done when the stamp names every package; one added later is built alone.
if [ -f "$stamp" ]; then
  complete=yes
  for s in "${sources[@]}"; do
    grep -q "^$s " "$stamp" || complete=
  done
  [ -n "$complete" ] && exit 0
fi

"$here/scripts/install-deps.sh" \
  g++-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev \
  wine wine64 nsis zip xvfb xauth pulseaudio dpkg-dev cmake ninja-build pkg-config nasm \
  qt6-base-dev qt6-base-dev-tools qt6-shadertools-dev qt6-shader-baker qt6-multimedia-dev libutfcpp-dev

# shellcheck source=debian-sources.sh
. "$here/scripts/debian-sources.sh"
enable_deb_src

mkdir -p "$src" "$work" "$prefix"
cd "$src"
# The marker of each package's build in $work, by the package's name.
marker_of() { [ "$1" = qt6-base ] && echo qtbase || echo "$1"; }
built() { [ -f "$work/$1.done" ]; }
mark() { touch "$work/$1.done"; }

# Only the sources of what is still to build: an unpacked archive needs none
# of Qt's.
for s in "${sources[@]}"; do
  built "$(marker_of "$s")" || fetch_source "$s"
done
unpack_sources

export TESSAROON_WINDOWS_DEPS_PREFIX=$prefix
cross_cmake=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix")

# Qt's base: Core, Gui, Widgets, Network (Qt Multimedia needs it) and the
# Windows platform and style plugins. Debian's source drops the graphics-tablet
# and IAccessible2 headers, hence those two features are off.
# A build that was stopped goes on where it stopped: configured once, then
# Ninja builds only what is missing.
if ! built qtbase; then
  mkdir -p "$work/qtbase" && cd "$work/qtbase"
  [ -f build.ninja ] || "$src/qt6-base/configure" -xplatform win32-g++ -qt-host-path /usr -prefix "$prefix" -release \
    -nomake examples -nomake tests -no-opengl -no-feature-sql -no-dbus -no-openssl \
    -no-feature-accessibility -no-feature-tabletevent \
    -qt-zlib -qt-pcre -qt-libpng -qt-libjpeg -qt-freetype -qt-harfbuzz \
    -- -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DQt6HostInfo_DIR="$host_info"
  cmake --build . --parallel "$jobs"
  cmake --install .
  mark qtbase
fi

qt_cmake() { "$prefix/bin/qt-cmake" "$@" -G Ninja -DQT_HOST_PATH=/usr -DQt6HostInfo_DIR="$host_info"; }

# Qt Multimedia looks for the Media Foundation libraries by their Windows SDK
# names (Mf, Mfplat, ...); MinGW ships them in lower case, which a
# case-sensitive file system does not match, and without them the Windows
# backend is left out and the module does not build.
mingw_lib=/usr/x86_64-w64-mingw32/lib
wmf_libraries=()
for lib in MF:mf MFUUID:mfuuid MFPLAT:mfplat MFCORE:mfcore PROPSYS:propsys; do
  wmf_libraries+=("-DWMF_${lib%%:*}_LIBRARY=$mingw_lib/lib${lib#*:}.a")
done

# Its sources also include some Windows SDK headers by their SDK spelling
# (Mferror.h); MinGW's are all lower case. A header of each such name that
# includes MinGW's stands in for it.
shims="$work/windows-header-case"
mkdir -p "$shims"
for header in Dbt.h Functiondiscoverykeys_devpkey.h InitGuid.h Mferror.h Mfidl.h Mfreadwrite.h \
  Wmcodecdsp.h; do
  lower=$(echo "$header" | tr '[:upper:]' '[:lower:]')
  echo "#include <$lower>" > "$shims/$header"
done
# And one Qt header by a name that only a case-blind file system finds.
echo "#include <QtCore/qurl.h>" > "$shims/QUrl.h"
wmf_libraries+=("-DCMAKE_CXX_FLAGS=-I$shims")

for module in qt6-shadertools qt6-multimedia; do
  if ! built "$module"; then
    mkdir -p "$work/$module" && cd "$work/$module"
    extra=()
    [ "$module" = qt6-multimedia ] && extra=("${wmf_libraries[@]}")
    [ -f build.ninja ] || qt_cmake -S "$src/$module" -B . -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF "${extra[@]}"
    cmake --build . --parallel "$jobs"
    cmake --install .
    mark "$module"
  fi
done

if ! built taglib; then
  # Debian's TagLib source drops its bundled copy of the header-only utf8cpp;
  # Debian's own package of it (libutfcpp-dev) stands in.
  [ -f "$work/taglib/build.ninja" ] || cmake -S "$src/taglib" -B "$work/taglib" "${cross_cmake[@]}" -DBUILD_SHARED_LIBS=ON \
    -DBUILD_TESTING=OFF -DBUILD_EXAMPLES=OFF -DCMAKE_CXX_FLAGS=-I/usr/include/utf8cpp
  cmake --build "$work/taglib" --parallel "$jobs"
  cmake --install "$work/taglib"
  mark taglib
fi

# libmpg123 alone: no output modules, no programs.
if ! built mpg123; then
  mkdir -p "$work/mpg123" && cd "$work/mpg123"
  [ -f Makefile ] || "$src/mpg123/configure" --host=x86_64-w64-mingw32 --prefix="$prefix" \
    --disable-components --enable-libmpg123 --disable-static --enable-shared
  make -j "$jobs"
  make install
  mark mpg123
fi

if ! built libebur128; then
  [ -f "$work/libebur128/build.ninja" ] || cmake -S "$src/libebur128" -B "$work/libebur128" "${cross_cmake[@]}" -DBUILD_SHARED_LIBS=ON \
    -DENABLE_TESTS=OFF
  cmake --build "$work/libebur128" --parallel "$jobs"
  cmake --install "$work/libebur128"
  mark libebur128
fi

# lame.exe for the tests, standing alone (no DLLs of its own).
if ! built lame; then
  mkdir -p "$work/lame" && cd "$work/lame"
  [ -f Makefile ] || "$src/lame/configure" --host=x86_64-w64-mingw32 --prefix="$prefix" \
    --disable-shared --enable-static --disable-gtktest --disable-decoder
  make -j "$jobs"
  make install
  mark lame
fi

# FFmpeg's libraries, with only what reads songs (debian-sources.sh).
if ! built ffmpeg; then
  mkdir -p "$work/ffmpeg" && cd "$work/ffmpeg"
  [ -f Makefile ] || "$src/ffmpeg/configure" --prefix="$prefix" --target-os=mingw32 --arch=x86_64 \
    --cross-prefix=x86_64-w64-mingw32- --pkg-config=pkg-config --enable-shared --disable-static \
    "${ffmpeg_features[@]}"
  make -j "$jobs"
  make install
  mark ffmpeg
fi

# libzip for music packs, with the zlib of libz-mingw-w64-dev: deflate and
# stored entries only; packs are not encrypted, so no crypto library.
if ! built libzip; then
  [ -f "$work/libzip/build.ninja" ] || cmake -S "$src/libzip" -B "$work/libzip" "${cross_cmake[@]}" -DBUILD_SHARED_LIBS=ON \
    -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF \
    -DENABLE_WINDOWS_CRYPTO=OFF -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF \
    -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
  cmake --build "$work/libzip" --parallel "$jobs"
  cmake --install "$work/libzip"
  mark libzip
fi

# aubio with its own FFT (Ooura's) and nothing else: no audio files, devices
# or resampling of its own, which the program does with FFmpeg. Its build
# tool, waf, comes in its source and opens files in a mode Python 3.11 no
# longer knows ('rU'); the one word is mended before it runs. The program
# links its static library, so no DLL of it travels with the program.
if ! built aubio; then
  sed -i "s/m='rU'/m='r'/; s/'rU'/'r'/g" "$src/aubio/waflib/Context.py" "$src/aubio/waflib/ConfigSet.py"
  (
    cd "$src/aubio"
    CC=x86_64-w64-mingw32-gcc AR=x86_64-w64-mingw32-ar python3 ./waf configure --out="$work/aubio" \
      --with-target-platform=win64 --prefix="$prefix" --disable-jack --disable-sndfile \
      --disable-avcodec --disable-samplerate --disable-fftw3 --disable-fftw3f --disable-docs \
      --disable-tests --disable-examples --disable-wavread --disable-wavwrite
    python3 ./waf build install --notests -j "$jobs"
  )
  mark aubio
fi

new_stamp=$(
  echo "# Built by scripts/build-windows-deps.sh for x86_64-w64-mingw32 on $(date -u +%F)"
  for s in "${sources[@]}"; do echo "$s $(version_of "$s")"; done
)
echo "$new_stamp" > "$stamp"
echo "Windows libraries ready in $prefix"
