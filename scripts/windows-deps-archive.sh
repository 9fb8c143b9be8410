#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tessaroon developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The cross-built Windows libraries as one archive, so a machine that has never
# built them (a new developer's, every CI run) gets them in a minute instead of
# the hours qtbase takes.
#
#   windows-deps-archive.sh pack [FOLDER]   the cache's prefix/, build/*.done and
#       stamp, zstd-compressed, as FOLDER/windows-deps-<Qt version>-<date>.tar.zst
#       (FOLDER defaults to the current one); prints its path and size.
#   windows-deps-archive.sh unpack FOLDER   when the cache has no stamp, the newest
#       such archive in FOLDER goes into the cache. Exits 0 having unpacked one,
#       1 when there is none to use (with a line saying why, if one was refused).
#
# Building from source (build-windows-deps.sh) stays the reference; an archive
# only stands in for builds it records, and the markers and stamp it carries
# tell that script which ones.
set -euo pipefail
shopt -s extglob
here=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=windows-env.sh
. "$here/scripts/windows-env.sh"
cache=$windows_deps

pack() {
  local folder=${1:-.}
  "$here/scripts/install-deps.sh" zstd
  [ -f "$cache/stamp" ] || { echo "No finished Windows libraries at $cache to pack (make windows-deps builds them)." >&2; exit 1; }
  local qt
  qt=$(sed -n 's/^qt6-base \([0-9.]*\).*/\1/p' "$cache/stamp")
  [ -n "$qt" ] || { echo "$cache/stamp names no qt6-base version." >&2; exit 1; }
  mkdir -p "$folder"
  local archive
  archive=$(cd "$folder" && pwd)/windows-deps-$qt-$(date -u +%Y%m%d).tar.zst
  local markers
  markers=$(cd "$cache" && ls build/*.done)
  # shellcheck disable=SC2086
  tar -C "$cache" --owner=0 --group=0 --numeric-owner -cf - stamp $markers prefix |
    zstd -q -T0 -19 -o "$archive.part" -f
  mv -f "$archive.part" "$archive"
  echo "$archive ($(du -h "$archive" | cut -f1))"
}

# The newest archive in a folder: by the date in its name, then Qt's version.
newest_archive() {
  local f name rest
  for f in "$1"/windows-deps-*-*.tar.zst; do
    [ -f "$f" ] || continue
    name=$(basename "$f" .tar.zst)
    rest=${name#windows-deps-}
    echo "${rest##*-} ${rest%-*} $f"
  done | sort -k1,1 -k2,2V | tail -n 1 | cut -d' ' -f3-
}

# Every member must be a plain file or folder named as the cache's own
# (stamp, build/NAME.done, prefix/...), with no absolute path, no "..", and no
# link: a link could point anywhere, and the libraries need none.
check_members() {
  local archive=$1 line name
  zstd -dc "$archive" | tar -tvf - --quoting-style=escape | while IFS= read -r line; do
    case "${line:0:1}" in
      - | d) ;;
      *) echo "a member that is neither a file nor a folder: $line"; return 1 ;;
    esac
  done || return 1
  zstd -dc "$archive" | tar -tf - --quoting-style=escape | while IFS= read -r name; do
    case "/$name/" in
      */../* | */./* | *\\*) echo "a member outside the cache: $name"; return 1 ;;
    esac
    if [[ "$name" != @(stamp|build/|prefix/|prefix/*) && ! ( "$name" == build/*.done && "$name" != build/*/* ) ]]; then
      echo "a member that is not part of the libraries: $name"
      return 1
    fi
  done
}

unpack() {
  local folder=$1
  [ -f "$cache/stamp" ] && return 1
  [ -d "$folder" ] || return 1
  local archive
  archive=$(newest_archive "$folder")
  [ -n "$archive" ] || return 1
  "$here/scripts/install-deps.sh" zstd
  if ! zstd -q -t "$archive" 2>/dev/null; then
    echo "The prebuilt Windows libraries $archive are damaged (zstd's check fails); building from source instead."
    return 1
  fi
  local why
  if ! why=$(check_members "$archive"); then
    echo "The prebuilt Windows libraries $archive are refused ($why); building from source instead."
    return 1
  fi
  mkdir -p "$cache"
  local staging
  staging=$(mktemp -d "$cache/.unpack-XXXXXX")
  if ! zstd -dc "$archive" | tar -xf - -C "$staging" --no-same-owner --no-overwrite-dir; then
    rm -rf "$staging"
    echo "The prebuilt Windows libraries $archive could not be unpacked; building from source instead."
    return 1
  fi
  if [ ! -f "$staging/stamp" ] || [ ! -d "$staging/prefix" ]; then
    rm -rf "$staging"
    echo "The prebuilt Windows libraries $archive hold no stamp or prefix; building from source instead."
    return 1
  fi
  relocate "$staging/prefix"
  # What a stopped build from source left in prefix/ is replaced whole; its
  # build trees stay, for libraries the archive does not have.
  rm -rf "$cache/prefix"
  mv "$staging/prefix" "$cache/prefix"
  mkdir -p "$cache/build"
  mv "$staging"/build/*.done "$cache/build/" 2>/dev/null || true
  # The stamp last: with it the cache counts as finished.
  mv "$staging/stamp" "$cache/stamp"
  rm -rf "$staging"
  echo "Unpacked the prebuilt Windows libraries $(basename "$archive") into $cache."
}

# Qt's and pkg-config's files name the folder the libraries were built in. An
# archive made in another cache folder has those names rewritten to this one.
relocate() {
  local prefix=$1 built_in
  built_in=$(sed -n 's/^prefix=//p' "$prefix/lib/pkgconfig/Qt6Core.pc" 2>/dev/null | head -n 1)
  [ -n "$built_in" ] && [ "$built_in" != "$cache/prefix" ] || return 0
  grep -rlIF -e "$built_in" "$prefix" | while IFS= read -r f; do
    sed -i "s|$built_in|$cache/prefix|g" "$f"
  done
}

case "${1:-}" in
  pack) pack "${2:-.}" ;;
  unpack) [ $# -eq 2 ] || { echo "usage: $0 unpack FOLDER" >&2; exit 2; }; unpack "$2" ;;
  *) echo "usage: $0 pack [FOLDER] | unpack FOLDER" >&2; exit 2 ;;
esac
