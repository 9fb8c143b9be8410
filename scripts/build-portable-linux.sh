#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tessaroon developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds Tessaroon into build-portable-linux/ and lays out one folder that runs
# where it is unpacked, on any x86-64 Linux with this machine's glibc or newer:
#   tessaroon            the program (a link to bin/tessaroon)
#   bin/                 the program and qt.conf, which points Qt at the folder
#   lib/                 every library it loads that a desktop cannot be
#                        assumed to have; lib/tessaroon/ the playback module
#   plugins/             Qt's plugins it uses (X11 and Wayland, pictures, input)
#   translations/        Qt's own texts in Chinese
#   fonts/               a Chinese font, used only where the system has none
# then packs it as tessaroon-<version>-linux-x86_64.tar.gz. Every file's
# RUNPATH names the folder ($ORIGIN); nothing is looked up in this machine's
# paths at run time. The C library and the graphics, windowing and sound
# client libraries are the host's, as every desktop has them.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$here/build-portable-linux}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

"$here/scripts/install-deps.sh"
# patchelf sets the RUNPATHs; Qt's Wayland plugins are not in qt6-base.
"$here/scripts/install-deps.sh" patchelf qt6-wayland ninja-build
# FFmpeg with only what reads songs, linked in (once; minutes).
"$here/scripts/build-portable-linux-deps.sh"
deps=${TESSAROON_PORTABLE_LINUX_DEPS:-$HOME/.cache/tessaroon/portable-linux-deps}
export PKG_CONFIG_PATH=$deps/prefix/lib/pkgconfig

# FFmpeg's assembly refers to its own tables in a way the playback and songs
# modules, shared objects, can only link when their symbols bind within them.
if [ ! -f "$out/build/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$out/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DCMAKE_INSTALL_PREFIX=/ -DCMAKE_MODULE_LINKER_FLAGS=-Wl,-Bsymbolic
fi
cmake --build "$out/build" -j "$jobs" --target tessaroon tessaroon_audio tessaroon_songs

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$out/build/CMakeCache.txt")
name=tessaroon-$version-linux-x86_64
folder=$out/$name
rm -rf "$folder"
mkdir -p "$folder/bin" "$folder/lib/tessaroon" "$folder/translations" "$folder/fonts"
cp "$out/build/tessaroon" "$folder/bin/"
cp "$out/build/libtessaroon_audio.so" "$out/build/libtessaroon_songs.so" "$folder/lib/tessaroon/"
ln -s bin/tessaroon "$folder/tessaroon"
cp "$here/LICENSE" "$folder/"
cp "$here/assets/tessaroon.png" "$folder/lib/tessaroon/"
printf '[Paths]\nPrefix=..\nPlugins=plugins\nTranslations=translations\n' > "$folder/bin/qt.conf"

qt_plugins=$(qtpaths6 --query QT_INSTALL_PLUGINS)
plugins=(platforms/libqxcb.so platforms/libqwayland-generic.so platforms/libqwayland-egl.so
  xcbglintegrations/libqxcb-glx-integration.so xcbglintegrations/libqxcb-egl-integration.so
  wayland-shell-integration/libxdg-shell.so wayland-decoration-client/libbradient.so
  wayland-graphics-integration-client/libqt-plugin-wayland-egl.so
  platforminputcontexts/libcomposeplatforminputcontextplugin.so
  platforminputcontexts/libibusplatforminputcontextplugin.so
  imageformats/libqgif.so imageformats/libqjpeg.so imageformats/libqico.so)
for plugin in "${plugins[@]}"; do
  if [ -f "$qt_plugins/$plugin" ]; then
    mkdir -p "$folder/plugins/$(dirname "$plugin")"
    cp "$qt_plugins/$plugin" "$folder/plugins/$plugin"
  else
    echo "No $plugin here; the folder goes without it." >&2
  fi
done
for qm in qtbase_zh_CN.qm qtmultimedia_zh_CN.qm; do
  cp "/usr/share/qt6/translations/$qm" "$folder/translations/"
done
cp /usr/share/fonts/truetype/wqy/wqy-microhei.ttc "$folder/fonts/"
cp /usr/share/doc/fonts-wqy-microhei/copyright "$folder/fonts/wqy-microhei.copyright"

# What the host provides: the C and C++ libraries and the loader, and the
# client side of the graphics, windowing, input and sound stacks and the font
# configuration, which follow the host's own drivers and servers. The C++
# library too: the host's graphics drivers load it, and a newer host's drivers
# need its newer version. Everything else a file loads is copied into lib/,
# and what that loads in turn.
host_library() {
  case "$1" in
    ld-linux*.so* | libc.so* | libm.so* | libdl.so* | libpthread.so* | librt.so* | \
      libresolv.so* | libutil.so* | libanl.so* | libnsl.so* | libstdc++.so* | libgcc_s.so* | \
      libGL.so* | libEGL.so* | libGLX.so* | libGLdispatch.so* | libOpenGL.so* | libgbm.so* | \
      libdrm.so* | libX11.so* | libX11-xcb.so* | libxcb*.so* | libXau.so* | libXdmcp.so* | \
      libXext.so* | libXrender.so* | libXfixes.so* | libXi.so* | libSM.so* | libICE.so* | \
      libxkbcommon.so* | libxkbcommon-x11.so* | libwayland-*.so* | libffi.so* | \
      libpulse.so* | libpulse-simple.so* | libpulsecommon-*.so | libasound.so* | \
      libfontconfig.so* | libfreetype.so* | libexpat.so* | libz.so* | libpng16.so* | \
      libbrotli*.so* | libuuid.so* | libdbus-1.so* | libsystemd.so* | libcap.so* | \
      libgcrypt.so* | libgpg-error.so* | liblzma.so* | libzstd.so* | liblz4.so* | \
      libbsd.so* | libmd.so* | libselinux.so* | libpcre2-8.so* | libmount.so* | \
      libblkid.so* | libapparmor.so* | libasyncns.so*) return 0 ;;
  esac
  return 1
}
declare -A seen=()
queue=("$folder/bin/tessaroon" "$folder/lib/tessaroon/libtessaroon_audio.so"
  "$folder/lib/tessaroon/libtessaroon_songs.so")
while IFS= read -r -d '' plugin; do queue+=("$plugin"); done < <(find "$folder/plugins" -name '*.so' -print0)
while [ ${#queue[@]} -gt 0 ]; do
  file=${queue[0]}
  queue=("${queue[@]:1}")
  # What the file itself names (ldd would list what the host's libraries
  # load as well), found where the loader finds it.
  found=$(ldd "$file")
  for soname in $(readelf -d "$file" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    [ -n "${seen[$soname]:-}" ] && continue
    seen[$soname]=1
    host_library "$soname" && continue
    path=$(echo "$found" | sed -n "s/^\s*$soname => \(\/\S*\) .*/\1/p" | head -n 1)
    if [ ! -f "$path" ]; then
      echo "$file needs $soname, which is nowhere here." >&2
      exit 1
    fi
    cp -L "$path" "$folder/lib/$soname"
    queue+=("$folder/lib/$soname")
  done
done

# Each file finds the folder's libraries from where it is, and nothing else.
patchelf --set-rpath '$ORIGIN/../lib' "$folder/bin/tessaroon"
for module in "$folder"/lib/tessaroon/*.so; do patchelf --set-rpath '$ORIGIN/..' "$module"; done
for lib in "$folder"/lib/*.so*; do patchelf --set-rpath '$ORIGIN' "$lib"; done
while IFS= read -r -d '' plugin; do
  patchelf --set-rpath '$ORIGIN/../../lib' "$plugin"
done < <(find "$folder/plugins" -name '*.so' -print0)
strip --strip-unneeded "$folder/bin/tessaroon" "$folder"/lib/*.so* "$folder"/lib/tessaroon/*.so

tarball=$out/$name.tar.gz
rm -f "$tarball"
tar -C "$out" --owner=0 --group=0 -czf "$tarball" "$name"
ls -l "$tarball"
