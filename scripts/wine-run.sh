#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tessaroon developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a cross-built Windows program under Wine, finding the Qt, library and
# MinGW runtime DLLs where they were built. The tests run through this
# (CMAKE_CROSSCOMPILING_EMULATOR); WINEPREFIX is the caller's to choose.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=windows-env.sh
. "$here/scripts/windows-env.sh"
# Wine's drive Z: is the root of the Unix tree: a Unix path is spelled on it
# by hand, not by winepath, which is one more Wine process to start (and to
# meet a server stopping) before every suite.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
path=$(windows_path "$windows_prefix/bin")
for dir in "${mingw_runtime_dirs[@]}"; do
  path="$path;$(windows_path "$dir")"
done
export WINEPATH="$path${WINEPATH:+;$WINEPATH}"
export WINEDEBUG=${WINEDEBUG:--all}
exec wine "$@"
