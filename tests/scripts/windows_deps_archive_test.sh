#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tessaroon developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The prebuilt Windows libraries' archive: a sound one goes into an empty
# cache (its paths moved to that cache), the newest of several is taken, and a
# damaged one or one with members outside the cache is refused with nothing
# written anywhere.
set -uo pipefail
script=$(cd "$(dirname "$0")/../.." && pwd)/scripts/windows-deps-archive.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0 passed=0
check() { # name, condition...
  local name=$1; shift
  if "$@"; then passed=$((passed + 1)); else echo "FAIL: $name"; failed=$((failed + 1)); fi
}

# An archive FOLDER/windows-deps-QT-DATE.tar.zst from the names given after
# the date, or from NAME=TYPE pairs (TYPE file, link:TARGET) made by Python's
# tarfile, which writes what GNU tar would refuse to.
make_archive() {
  local folder=$1 qt=$2 date=$3; shift 3
  mkdir -p "$folder"
  python3 - "$folder/windows-deps-$qt-$date.tar" "$@" <<'PY'
import io, sys, tarfile
out, members = sys.argv[1], sys.argv[2:]
with tarfile.open(out, "w") as t:
    for m in members:
        name, _, kind = m.partition("=")
        info = tarfile.TarInfo(name)
        if kind.startswith("link:"):
            info.type, info.linkname = tarfile.SYMTYPE, kind[5:]
            t.addfile(info)
        else:
            data = kind.encode() if kind else b"x"
            info.size = len(data)
            t.addfile(info, io.BytesIO(data))
PY
  zstd -q --rm "$folder/windows-deps-$qt-$date.tar" -o "$folder/windows-deps-$qt-$date.tar.zst"
}
sound=(stamp="qt6-base 6.4.2" build/qtbase.done=
  "prefix/lib/pkgconfig/Qt6Core.pc=prefix=/elsewhere/cache/prefix"
  "prefix/lib/cmake/Qt6/Qt6Targets.cmake=set(_IMPORT_PREFIX /elsewhere/cache/prefix)")

unpack() { TESSAROON_WINDOWS_DEPS=$work/cache "$script" unpack "$1" >"$work/out" 2>&1; }

# A sound archive, beside an older one.
make_archive "$work/a" 6.4.2 20260101 stamp="qt6-base old" build/qtbase.done= prefix/old=
make_archive "$work/a" 6.4.2 20261214 "${sound[@]}"
unpack "$work/a"; status=$?
check "a sound archive unpacks" [ "$status" -eq 0 ]
check "the newest archive is the one taken" grep -q '^qt6-base 6.4.2$' "$work/cache/stamp"
check "the markers come along" [ -f "$work/cache/build/qtbase.done" ]
check "paths name the cache they are in" grep -q "^prefix=$work/cache/prefix$" "$work/cache/prefix/lib/pkgconfig/Qt6Core.pc"
check "every file's paths are moved" grep -q "$work/cache/prefix)" "$work/cache/prefix/lib/cmake/Qt6/Qt6Targets.cmake"
check "one line names the archive" grep -q 'windows-deps-6.4.2-20261214.tar.zst' "$work/out"
unpack "$work/a"; status=$?
check "a finished cache is left as it is" [ "$status" -ne 0 ]

# Archives that must be refused: (folder, members...).
refuse() {
  local name=$1; shift
  rm -rf "$work/cache" "$work/r"
  make_archive "$work/r" 6.4.2 20261214 "$@"
  unpack "$work/r"; local status=$?
  check "$name: refused" [ "$status" -ne 0 ]
  check "$name: says why" grep -q 'building from source instead' "$work/out"
  check "$name: nothing in the cache" [ ! -e "$work/cache/stamp" ] && [ ! -e "$work/cache/prefix" ]
  check "$name: nothing outside it" [ ! -e "$work/outside" ] && [ ! -e "$work/cache/../outside" ]
}
refuse "a member above the cache" "${sound[@]}" ../outside=
refuse "a member through .." "${sound[@]}" prefix/../../outside=
refuse "an absolute member" "${sound[@]}" "$work/outside="
refuse "a link" "${sound[@]}" prefix/evil=link:/etc
refuse "a stray member" "${sound[@]}" notes.txt=
refuse "a nested marker" "${sound[@]}" build/sub/x.done=
refuse "no stamp" build/qtbase.done= prefix/a=

rm -rf "$work/cache" "$work/d"
make_archive "$work/d" 6.4.2 20261214 "${sound[@]}"
truncate -s -40 "$work/d"/*.tar.zst
unpack "$work/d"; status=$?
check "a damaged archive is refused" [ "$status" -ne 0 ]
check "a damaged archive is named as damaged" grep -q 'damaged' "$work/out"
check "a damaged archive leaves no cache" [ ! -e "$work/cache/stamp" ]

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
