#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tessaroon developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Windows installer silently under Wine, runs the installed
# program, and uninstalls it: the default folder with its Start menu entry and
# Uninstall key, then a folder of the user's choosing (/D=) that holds a file
# of the user's, which the uninstaller must leave. Runs in the caller's
# WINEPREFIX, with a display (Wine's X11 driver).
set -euo pipefail
setup=$1
fail() { echo "installer check: $*" >&2; exit 1; }
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tessaroon'
user_dir=$(winepath -u 'C:\users' 2>/dev/null)/$(whoami)
default=$user_dir/AppData/Local/Programs/Tessaroon
shortcut=$user_dir/AppData/Roaming/Microsoft/Windows/Start\ Menu/Programs/Tessaroon.lnk

wine "$setup" /S || fail "silent install failed"
[ -f "$default/tessaroon.exe" ] || fail "no program in $default"
[ -f "$shortcut" ] || fail "no Start menu entry"
wine reg query "$key" /v UninstallString >/dev/null 2>&1 || fail "no Uninstall key"
version=$(wine "$(winepath -w "$default/tessaroon.exe")" --version 2>/dev/null | tr -d '\r')
[[ "$version" == tessaroon\ * ]] || fail "the installed program says '$version'"
wine "$(winepath -w "$default/uninstall.exe")" /S || fail "silent uninstall failed"
# The uninstaller goes on in a copy of itself after its first process ends.
for _ in $(seq 100); do [ -e "$default" ] || break; sleep 0.1; done
[ ! -e "$default" ] || fail "$default is left: $(ls -A "$default")"
[ ! -e "$shortcut" ] || fail "the Start menu entry is left"
! wine reg query "$key" >/dev/null 2>&1 || fail "the Uninstall key is left"

# Without spaces: Wine quotes an argument that has them, and NSIS takes /D= unquoted.
chosen=$user_dir/GameTools
mkdir -p "$chosen"
echo "the user's own notes" > "$chosen/notes.txt"
wine "$setup" /S "/D=$(winepath -w "$chosen")" || fail "install with /D= failed"
[ -f "$chosen/tessaroon.exe" ] || fail "/D= did not install into $chosen"
wine "$(winepath -w "$chosen/uninstall.exe")" /S || fail "uninstall from $chosen failed"
# The copy of the uninstaller deletes the program first and itself last: wait
# for the folder to hold the user's file alone, not for the program to go.
left=
for _ in $(seq 100); do
  left=$(ls -A "$chosen")
  [ "$left" != notes.txt ] || break
  sleep 0.1
done
[ "$left" = notes.txt ] || fail "uninstalling from $chosen left: ${left//$'\n'/ }"
echo "installer check: installed, ran ($version), uninstalled; /D= kept the user's file"
