#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tessaroon developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Unpacks the Windows zip into the caller's WINEPREFIX (a fresh one, with no
# MinGW on its path) and types `tessaroon ...` at an interactive cmd prompt on
# a terminal, as a user would: each command's lines must come before the
# next prompt, and %errorlevel% must be the README's exit code. A window
# program typed there is not waited for (its lines come later, %errorlevel%
# stays 0); the console launcher tessaroon.com is what cmd finds first.
# Runs with a display (Wine's X11 driver).
# Usage: check-windows-console.sh ZIP FIXTURES_DIR
set -euo pipefail
zip=$1
fixtures=$2
fail() { echo "console check: $*" >&2; exit 1; }

# shellcheck disable=SC1003 # the backslash is the path's, not an escape
drive_c=$(winepath -u 'C:\')
rm -rf "$drive_c/tessaroon-zip" "$drive_c/console-game"
unzip -q "$zip" -d "$drive_c/tessaroon-zip"
folder=$(compgen -G "$drive_c/tessaroon-zip/*/" | head -1 || true)
[ -f "$folder/tessaroon.com" ] || fail "the zip has no tessaroon.com"

# The launcher is a console program, the program a window one.
subsystem() { x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^Subsystem[[:space:]]*[0-9a-f]*[[:space:]]*//p'; }
[ "$(subsystem "$folder/tessaroon.com")" = "(Windows CUI)" ] || fail "tessaroon.com is not a console program"
[ "$(subsystem "$folder/tessaroon.exe")" = "(Windows GUI)" ] || fail "tessaroon.exe is not a window program"

mkdir -p "$drive_c/console-game/music"
touch "$drive_c/console-game/soul.exe"
cp "$fixtures/tone.mp3" "$drive_c/console-game/music/a.mp3"
cp "$fixtures/tone.mp3" "$drive_c/console-game/music/b.mp3"

# cmd reads the commands from a file but runs as at a prompt (no /c: it then
# waits only for console programs); `script` gives it a terminal, so every
# line, the program's and the prompt's, reaches one stream in the order the
# console shows them.
commands=$(mktemp)
transcript=$(mktemp)
trap 'rm -f "$commands" "$transcript"' EXIT
printf '%s\r\n' \
  'tessaroon --version' 'echo rc=%errorlevel%' \
  'tessaroon --list --game C:\console-game' 'echo rc=%errorlevel%' \
  'tessaroon --bogus' 'echo rc=%errorlevel%' \
  'tessaroon --list --game C:\no-such-game' 'echo rc=%errorlevel%' \
  exit > "$commands"
(cd "$folder" && timeout 120 script -qec "wine cmd < '$commands'" /dev/null) |
  sed -e 's/\x1b\[[0-9;?]*[A-Za-z]//g' -e 's/\x1b\][^\x07]*\x07//g' -e 's/\r//g' \
    -e 's/^[A-Z]:\\[^>]*>//' |
  grep -v '^$' > "$transcript" || fail "cmd did not finish: $(cat "$transcript")"

# Each command's lines, then its exit code, then the next prompt.
expected=(
  "tessaroon 1.0" "rc=0"
  "a.mp3" "b.mp3" "rc=0"
  '未知选项“bogus”。用 --help 查看用法。' "rc=2"
  "游戏目录错误！" "rc=1"
)
# Wine's terminal may show a line written to standard error twice in a row.
shown=$(grep -v '^Microsoft Windows' "$transcript" | uniq)
[ "$shown" = "$(printf '%s\n' "${expected[@]}")" ] ||
  fail "the prompt showed, without its prompts:
$shown"
echo "console check: typed at a cmd prompt, tessaroon waited, printed in order and left 0, 0, 2, 1"
