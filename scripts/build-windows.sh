#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tessaroon developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-builds Tessaroon for 64-bit Windows into build-windows/, then lays out
# the portable folder build-windows/Tessaroon/ and packs it as
# tessaroon-<version>-win64.zip and the installer tessaroon-<version>-setup.exe.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$here/build-windows}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
# shellcheck source=windows-env.sh
. "$here/scripts/windows-env.sh"

# The libraries, once (hours the first time; nothing after), and the tools
# this script and the Windows suites use (Wine draws Chinese with the
# system's fonts), which a machine with the cache from elsewhere may lack.
"$here/scripts/build-windows-deps.sh"
"$here/scripts/install-deps.sh" g++-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev \
  binutils-mingw-w64-x86-64 cmake ninja-build pkg-config wine wine64 nsis zip unzip xvfb xauth pulseaudio \
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n fonts-wqy-microhei

# Where MinGW's runtime DLLs are is known only once its compiler is there:
# asked again now that the line above may have installed it.
# shellcheck source=windows-env.sh
. "$here/scripts/windows-env.sh"

export TESSAROON_WINDOWS_DEPS_PREFIX=$windows_prefix
# pkg-config looks only at the Windows libraries.
export PKG_CONFIG_LIBDIR=$windows_prefix/lib/pkgconfig PKG_CONFIG_PATH=
if [ ! -f "$out/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_PREFIX_PATH="$windows_prefix" -DQT_HOST_PATH=/usr \
    -DQt6HostInfo_DIR=/usr/lib/x86_64-linux-gnu/cmake/Qt6HostInfo \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$here/scripts/wine-run.sh"
fi
cmake --build "$out" -j "$jobs"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$out/CMakeCache.txt")
folder=$out/Tessaroon
rm -rf "$folder"
mkdir -p "$folder/translations"
cp "$out/tessaroon.exe" "$out/tessaroon.com" "$out/tessaroon_audio.dll" "$out/tessaroon_songs.dll" \
  "$here/packaging/windows/qt.conf" "$folder/"
cp "$here/LICENSE" "$folder/LICENSE.txt"
plugins=(platforms/qwindows.dll styles/qwindowsvistastyle.dll imageformats/qgif.dll
  imageformats/qjpeg.dll imageformats/qico.dll multimedia/windowsmediaplugin.dll)
for plugin in "${plugins[@]}"; do
  mkdir -p "$folder/$(dirname "$plugin")"
  cp "$windows_prefix/plugins/$plugin" "$folder/$plugin"
done
# The same .qm files as on Linux: Qt's own texts (buttons, file dialogs) in Chinese.
for qm in qtbase_zh_CN.qm qtmultimedia_zh_CN.qm; do
  cp "/usr/share/qt6/translations/$qm" "$folder/translations/"
done

# Every DLL the program, its player and songs modules and the plugins load, found among
# the cross-built libraries and MinGW's runtime, and what those load in turn.
# windeployqt does this for a Windows-hosted Qt; Debian's host Qt has none
# that reads a cross-built one. A name found in neither place must be one of
# Windows' own; any other is a folder that would not start, and fails here.
search=("$windows_prefix/bin" "${mingw_runtime_dirs[@]}")
declare -A system=()
load_system_dlls system
declare -A copied=()
missing=()
queue=("$folder/tessaroon.exe" "$folder/tessaroon.com" "$folder/tessaroon_audio.dll" "$folder/tessaroon_songs.dll")
for plugin in "${plugins[@]}"; do queue+=("$folder/$plugin"); done
while [ ${#queue[@]} -gt 0 ]; do
  file=${queue[0]}
  queue=("${queue[@]:1}")
  while read -r name; do
    key=${name,,}
    [ -n "${copied[$key]:-}" ] && continue
    copied[$key]=1
    found=
    for dir in "${search[@]}"; do
      if [ -f "$dir/$name" ]; then
        cp "$dir/$name" "$folder/$name"
        queue+=("$folder/$name")
        found=1
        break
      fi
    done
    [ -n "$found" ] || [ -n "${system[$key]:-}" ] || missing+=("$name (for $(basename "$file"))")
  done < <(dll_imports "$file")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Not found among the libraries (${search[*]}) nor Windows' own DLLs: ${missing[*]}" >&2
  exit 1
fi
x86_64-w64-mingw32-strip --strip-unneeded "$folder"/*.dll "$folder"/*/*.dll "$folder/tessaroon.exe"

zip_file=$out/tessaroon-$version-win64.zip
rm -f "$zip_file"
(cd "$out" && zip -qr -9 -X "$zip_file" Tessaroon)

# The uninstaller removes what the installer put there, file by file, and
# nothing else, whatever folder the user chose.
(cd "$folder" && find . -type f | sed 's|^\./||; s|/|\\|g' | sort |
  sed 's|.*|  Delete "$INSTDIR\\&"|') > "$out/installed-files.nsh"
(cd "$folder" && find . -mindepth 1 -type d | sed 's|^\./||; s|/|\\|g' | sort -r |
  sed 's|.*|  RMDir "$INSTDIR\\&"|') >> "$out/installed-files.nsh"
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DSOURCE_DIR="$folder" \
  -DFILE_LIST="$out/installed-files.nsh" -DICON="$here/packaging/windows/tessaroon.ico" \
  -DOUT_FILE="$out/tessaroon-$version-setup.exe" "$here/packaging/windows/installer.nsi"

echo "Windows build: $folder"
ls -l "$zip_file" "$out/tessaroon-$version-setup.exe"
