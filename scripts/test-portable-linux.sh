#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tessaroon developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Unpacks the portable tarball in a minimal Debian 12 root that has never seen
# Qt, TagLib or any library of the program's, only what a desktop session
# provides, and uses it there: every bundled file's libraries are found, the
# command line lists, replaces, restores and measures a fixture game and
# converts a FLAC over its track, the window shows its Chinese texts on an X server of this machine, and a
# preview plays into a PulseAudio null sink. The root is made once with
# debootstrap, from Debian's packages, into a cache outside the repository.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$here/build-portable-linux}
cache=${TESSAROON_PORTABLE_ROOT:-$HOME/.cache/tessaroon/portable-linux-root}
root=$cache/root
tarball=$(compgen -G "$out/tessaroon-*-linux-x86_64.tar.gz" | head -n 1 || true)
[ -n "$tarball" ] || { echo "no portable tarball in $out" >&2; exit 1; }

# What a desktop session has: OpenGL, X11 and its xcb libraries, Wayland's
# client, the keyboard and font configuration, and PulseAudio's client. No
# font for Chinese.
desktop=libgl1,libegl1,libx11-xcb1,libxkbcommon-x11-0,libfontconfig1,libpulse0,libxcb-icccm4,\
libxcb-image0,libxcb-keysyms1,libxcb-randr0,libxcb-render-util0,libxcb-shape0,libxcb-sync1,\
libxcb-xfixes0,libxcb-xinerama0,libxcb-xkb1,libxcb-shm0,libxcb-render0,libxcb-glx0,libxcb-util1,\
libxcb-cursor0,libwayland-client0,libwayland-cursor0,libwayland-egl1,libopengl0,libsm6,libice6
if [ ! -f "$cache/stamp" ]; then
  "$here/scripts/install-deps.sh" debootstrap
  mirror=$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/debian.sources | head -n 1)
  rm -rf "$root"
  mkdir -p "$cache"
  debootstrap --variant=minbase --include="$desktop" bookworm "$root" "${mirror:-http://deb.debian.org/debian}"
  echo "bookworm minbase + $desktop" > "$cache/stamp"
elif [ "$(cat "$cache/stamp")" != "bookworm minbase + $desktop" ]; then
  # A root made with a shorter list gets what was added since.
  mount --bind /proc "$root/proc"
  chroot "$root" apt-get install -y --no-install-recommends ${desktop//,/ } || { umount -l "$root/proc"; exit 1; }
  umount -l "$root/proc"
  echo "bookworm minbase + $desktop" > "$cache/stamp"
fi
"$here/scripts/install-deps.sh" xvfb xauth imagemagick xdotool pulseaudio pulseaudio-utils ffmpeg

work=$(mktemp -d)
display=:$((90 + RANDOM % 100))
cleanup() {
  set +e
  [ -n "${window_pid:-}" ] && kill "$window_pid" 2>/dev/null
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null
  [ -n "${pulse_pid:-}" ] && kill "$pulse_pid" 2>/dev/null
  for mount in "$root/tmp/.X11-unix" "$root/run/pulse" "$root/proc" "$root/dev"; do
    mountpoint -q "$mount" && umount -l "$mount"
  done
  rm -rf "$root/opt/tessaroon" "$root/tmp/game" "$root/tmp/home" "$work"
}
trap cleanup EXIT

mkdir -p "$root/opt/tessaroon" "$root/tmp/.X11-unix" "$root/run/pulse"
tar -xzf "$tarball" -C "$root/opt/tessaroon" --strip-components=1
mount --bind /proc "$root/proc"
mount --bind /dev "$root/dev"
inside() { chroot "$root" env -i HOME=/tmp/home XDG_DATA_HOME=/tmp/home/data PATH=/usr/bin:/bin "$@"; }
fail() { echo "test-portable-linux: $*" >&2; exit 1; }

# No Qt in the root, and every library of every bundled file found.
[ -z "$(find "$root/usr" -name 'libQt6Core.so*' -print -quit)" ] || fail "the root has Qt of its own"
missing=$(inside sh -c 'find /opt/tessaroon -type f \( -name "*.so*" -o -path "*/bin/tessaroon" \) \
  -exec ldd {} \; 2>&1 | grep "not found" | sort -u')
[ -z "$missing" ] || fail "libraries not found in the root: $missing"

# The command line on a fixture game.
program=/opt/tessaroon/tessaroon
inside "$program" --version | grep -q '^tessaroon ' || fail "--version"
mkdir -p "$root/tmp/game/music" "$root/tmp/home"
printf MZ > "$root/tmp/game/soul.exe"
cp "$here/tests/fixtures/tone.mp3" "$root/tmp/game/music/battle.mp3"
{ cat "$here/tests/fixtures/tone.mp3"; printf 'another song'; } > "$root/tmp/song.mp3"
inside "$program" --game /tmp/game --list | grep -qx 'battle.mp3' || fail "--list"
inside "$program" --game /tmp/game --replace battle.mp3 --with /tmp/song.mp3 || fail "--replace"
cmp -s "$root/tmp/song.mp3" "$root/tmp/game/music/battle.mp3" || fail "the track is not the song"
inside "$program" --game /tmp/game --restore battle.mp3 || fail "--restore"
cmp -s "$here/tests/fixtures/tone.mp3" "$root/tmp/game/music/battle.mp3" || fail "the original is not back"
inside "$program" --loudness /tmp/song.mp3 | grep -q 'LUFS' || fail "--loudness"
# A song of another format goes through the songs module, found in the folder.
ffmpeg -loglevel error -y -f lavfi -i "sine=frequency=440:duration=2:sample_rate=48000" \
  -ac 2 "$root/tmp/song.flac"
inside "$program" --probe /tmp/song.flac | grep -q $'^48000 Hz\t2 ch\t.*FLAC' || fail "--probe of a FLAC"
inside "$program" --game /tmp/game --replace battle.mp3 --with /tmp/song.flac 2>&1 |
  grep -q '已转换为MP3' || fail "--replace with a FLAC"

# The window, on an X server of this machine, with a sound server whose only
# sink is a null one; the root has no font for Chinese, so any Chinese drawn
# is the folder's own.
# (fontconfig brings DejaVu, which has no Chinese.)
chinese_fonts=$(find "$root/usr/share/fonts" -type f 2>/dev/null |
  grep -iE 'wqy|cjk|droid|arphic|ukai|uming|unifont|han|zh' | head -n 3 || true)
[ -z "$chinese_fonts" ] ||
  fail "the root has a Chinese font of its own, so the folder's would not be shown to work: $chinese_fonts"
Xvfb "$display" -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
pulse_home=$work/pulse
mkdir -p "$pulse_home"
HOME=$pulse_home XDG_RUNTIME_DIR=$work pulseaudio -n --daemonize=no --exit-idle-time=-1 \
  --load="module-null-sink sink_name=nowhere" \
  --load="module-native-protocol-unix auth-anonymous=1 socket=$work/native" >/dev/null 2>&1 &
pulse_pid=$!
for _ in $(seq 50); do [ -S "$work/native" ] && break; sleep 0.1; done
mount --bind "$work" "$root/run/pulse"
sleep 1
chroot "$root" env -i HOME=/tmp/home XDG_DATA_HOME=/tmp/home/data XDG_CONFIG_HOME=/tmp/home/config \
  PATH=/usr/bin:/bin DISPLAY="$display" PULSE_SERVER=unix:/run/pulse/native \
  "$program" >"$work/window.log" 2>&1 &
window_pid=$!
export DISPLAY=$display
for _ in $(seq 100); do xdotool search --name 'Tessaroon' >/dev/null 2>&1 && break; sleep 0.2; done
sleep 2
shot=$out/portable-window.png
import -window root "$shot"
# The label "请指定游戏目录：" is drawn: its area is not the plain background.
colours=$(convert "$shot" -crop 100x16+58+58 +repage -format %k info:)
[ "$colours" -gt 8 ] || fail "no text drawn in the window (see $shot)"

# A preview: the game folder typed into the folder dialog, then 试听.
xdotool mousemove 375 65 click 1
sleep 2
xdotool type --delay 20 /tmp/game
xdotool key Return
sleep 2
xdotool mousemove 375 97 click 1
playing=
for _ in $(seq 50); do
  if PULSE_SERVER=unix:$work/native pactl list short sink-inputs 2>/dev/null | grep -q .; then
    playing=yes
    break
  fi
  sleep 0.2
done
[ -n "$playing" ] || fail "the preview played nothing (see $work/window.log)"
import -window root "$out/portable-preview.png"
echo "The portable folder works in a root without Qt: command line, window ($shot) and preview."
