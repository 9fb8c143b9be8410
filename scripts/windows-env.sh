# shellcheck shell=bash
# shellcheck disable=SC2034 # what it sets is used by the scripts that source it
# SPDX-FileCopyrightText: 2026 The Tessaroon developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the Windows scripts: where the cross-built libraries are, and
# where the MinGW runtime DLLs the program loads come from.
windows_deps=${TESSAROON_WINDOWS_DEPS:-$HOME/.cache/tessaroon/windows-deps}
windows_prefix=$windows_deps/prefix
windows_stamp=$windows_deps/stamp
mingw_runtime_dirs=(
  "$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll 2>/dev/null || echo /nonexistent/x)")"
  /usr/x86_64-w64-mingw32/lib
)
# Windows' own DLLs, which the folder does not carry, in lower case, as the
# keys of the associative array named by $1.
load_system_dlls() {
  local -n into=$1
  local name
  while read -r name; do into[${name,,}]=1; done \
    < <(grep -v '^#' "$(dirname "${BASH_SOURCE[0]}")/../packaging/windows/system-dlls.txt")
}
# The DLLs a Windows program or library loads, one name a line.
dll_imports() {
  x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^\s*DLL Name: //p'
}
