#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tessaroon developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the test suites of the Windows build under Wine, in a Wine prefix made
# for this run and removed after it, on Qt's offscreen platform.
# Usage: test-windows.sh BUILD_DIR [CTEST_ARGUMENTS...]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=$(cd "${1:-$here/build-windows}" && pwd)

prefix=$(mktemp -d "${TMPDIR:-/tmp}/tessaroon-wine-XXXXXX")
sound=$(mktemp -d "${TMPDIR:-/tmp}/tessaroon-wine-sound-XXXXXX")
log=$(mktemp "${TMPDIR:-/tmp}/tessaroon-wine-ctest-XXXXXX")
server=
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  rm -rf "$prefix" "$sound" "$log"
}
trap cleanup EXIT
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

# Wine plays through PulseAudio: a server of this run's own with a null sink,
# which keeps time as a sound card does. Wine reads PULSE_SERVER when it
# starts, so the server is started here, not by the suites.
XDG_RUNTIME_DIR=$sound HOME=$sound XDG_CONFIG_HOME=$sound/config pulseaudio --daemonize=no \
  --exit-idle-time=-1 -n --use-pid-file=no --log-level=error \
  --load="module-null-sink sink_name=tessaroon_test" \
  --load="module-native-protocol-unix auth-anonymous=1 socket=$sound/native" &
server=$!
for _ in $(seq 200); do [ -S "$sound/native" ] && break; sleep 0.05; done
export PULSE_SERVER=unix:$sound/native PULSE_CLIENTCONFIG=/dev/null
export TESSAROON_TEST_SOUND_SERVER=$PULSE_SERVER

# A drive letter mapped onto a folder of drive C:, as subst makes one: the
# command line's suite reaches one game through both.
export TESSAROON_TEST_MAPPED_DRIVE='T:=C:\mapped'
map_drive='mkdir -p "$WINEPREFIX/drive_c/mapped" && ln -sfn ../drive_c/mapped "$WINEPREFIX/dosdevices/t:"'

# The folder carries every DLL its programs and libraries load, but Windows'
# own: the suites run from the build tree and would not notice one missing.
# shellcheck source=windows-env.sh
. "$here/scripts/windows-env.sh"
declare -A shipped=() system=()
load_system_dlls system
for file in "$out"/Tessaroon/*.dll "$out"/Tessaroon/*/*.dll; do shipped[$(basename "${file,,}")]=1; done
unshipped=()
for file in "$out"/Tessaroon/*.exe "$out"/Tessaroon/*.com "$out"/Tessaroon/*.dll "$out"/Tessaroon/*/*.dll; do
  while read -r name; do
    key=${name,,}
    [ -n "${shipped[$key]:-}" ] || [ -n "${system[$key]:-}" ] || unshipped+=("$name (for $(basename "$file"))")
  done < <(dll_imports "$file")
done
if [ ${#unshipped[@]} -gt 0 ]; then
  echo "The Windows folder lacks: ${unshipped[*]}" >&2
  exit 1
fi
echo "The Windows folder carries every DLL it loads but Windows' own."

# The suites draw offscreen, but Wine makes its hidden windows (Qt's event
# dispatcher has one) through its X11 driver: a virtual display of this run's own.
cd "$out"
# Then the zip's program typed at a prompt, and the installer, unless only
# some suites were asked for.
zip=$(compgen -G "$out/tessaroon-*-win64.zip" | head -1 || true)
setup=$(compgen -G "$out/tessaroon-*-setup.exe" | head -1 || true)
checks=true
if [ $# -le 1 ]; then
  [ -n "$zip" ] && checks+=" && $(printf '%q ' "$here/scripts/check-windows-console.sh" "$zip" "$here/tests/fixtures")"
  [ -n "$setup" ] && checks+=" && $(printf '%q ' "$here/scripts/check-windows-installer.sh" "$setup")"
fi
# The Wine server is started to stay until the end: one that stops when the
# last program of a suite ends may still be stopping as the next suite starts.
# A suite that fails is run once more: now and then, on a loaded machine, one
# program of a run fails under Wine before it does anything (a suite that
# printed nothing, a lame.exe that wrote nothing), which no run of it alone
# repeats. Its first failure is printed all the same, and named again at the
# end, so that a fault of ours that comes and goes is still seen.
status=0
# The log is ctest's own: a pipe would be held open by the Wine server.
xvfb-run -a bash -c 'wineserver -p && wineboot -i >/dev/null 2>&1 && eval "$3" && ctest --output-on-failure --repeat until-pass:2 --output-log "$1" "${@:4}" && eval "$2"' \
  ctest "$log" "$checks" "$map_drive" "${@:2}" || status=$?
again=$(sed -n 's/^ *[0-9]*\/[0-9]* Test *#[0-9]*: \([^ ]*\) .*\*\*\*.*/\1/p' "$log" | sort -u | tr '\n' ' ')
if [ -n "$again" ]; then
  echo "Under Wine, these suites failed once and were run again: $again(their first output is above)."
fi
[ "$status" -eq 0 ]
