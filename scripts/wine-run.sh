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
path=$(winepath -w "$windows_prefix/bin")
for dir in "${mingw_runtime_dirs[@]}"; do
  path="$path;$(winepath -w "$dir")"
done
export WINEPATH="$path${WINEPATH:+;$WINEPATH}"
export WINEDEBUG=${WINEDEBUG:--all}
exec wine "$@"
