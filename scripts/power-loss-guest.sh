#!/bin/busybox sh
# shellcheck shell=dash
# SPDX-FileCopyrightText: 2026 The Tessaroon developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The init of the power-loss guest (see test-power-loss.sh), from its
# initramfs: busybox, the kernel modules for the disks, the program with the
# libraries it loads, and the fixtures. The kernel's command line says what to
# do: tessaroon.mode=work runs the command-line workload round after round
# until the host cuts the power; tessaroon.mode=check mounts the same disks
# again (the file systems replay their logs) and reports what is there.
# tessaroon.layout=one keeps game and data folder on /dev/vda; =two puts the
# game on /dev/vdb (ext4), as a Steam library on a second drive.
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
while read -r module; do insmod "/modules/$module" 2>/dev/null; done < /modules/order

arg() { sed -n "s/.*tessaroon\.$1=\([^ ]*\).*/\1/p" /proc/cmdline; }
mode=$(arg mode)
layout=$(arg layout)
say() { echo "$*" >/dev/console; }
if [ "$mode" = probe ]; then
  say "PROBE OK"
  poweroff -f
fi

mkdir -p /mnt/data /mnt/game
for _ in $(seq 50); do [ -b /dev/vda ] && break; sleep 0.1; done
if ! mount /dev/vda /mnt/data; then
  say "GUEST ERROR cannot mount /dev/vda"
  poweroff -f
fi
game_root=/mnt/data
if [ "$layout" = two ]; then
  mount /dev/vdb /mnt/game || { say "GUEST ERROR cannot mount /dev/vdb"; poweroff -f; }
  game_root=/mnt/game
fi
game=$game_root/game
export XDG_DATA_HOME=/mnt/data/data HOME=/tmp LD_LIBRARY_PATH=/program/lib
tessaroon() { /program/tessaroon "$@"; }
fixtures=/fixtures

# One step: its number and name said before and its exit code after, on the
# console, which the host reads; what the step printed goes with it.
step() {
  n=$1
  shift
  name=$1
  shift
  say "BEGIN $n $name"
  out=$("$@" 2>&1)
  rc=$?
  say "END $n $name $rc $(echo "$out" | tr '\n' ' ')"
}

# A game update: a new version each round (so that every round has a
# version of its own to keep), written beside the track and renamed over it,
# and synced, as an updater that keeps its files whole would.
update_battle() {
  { cat "$fixtures/update.mp3" && echo "version $n"; } >"$game/music/.update" &&
    say "UPDATE $(sha256sum "$game/music/.update" | cut -d' ' -f1)" && sync &&
    mv "$game/music/.update" "$game/music/battle.mp3" && sync
}

if [ "$mode" = work ]; then
  if [ ! -f "$game/soul.exe" ]; then
    mkdir -p "$game/music"
    cp "$fixtures/soul.exe" "$game/"
    cp "$fixtures/town.mp3" "$fixtures/battle.mp3" "$game/music/"
    sync
  fi
  say "WORK START"
  n=0
  while :; do
    n=$((n + 1)); step $n replace-town-s1 tessaroon --game "$game" --replace town.mp3 --with "$fixtures/s1.mp3"
    n=$((n + 1)); step $n replace-battle-s2 tessaroon --game "$game" --replace battle.mp3 --with "$fixtures/s2.mp3"
    n=$((n + 1)); step $n restore-town tessaroon --game "$game" --restore town.mp3
    n=$((n + 1)); step $n replace-town-s3-matched tessaroon --game "$game" --replace town.mp3 --with "$fixtures/s3.mp3" --match-loudness
    n=$((n + 1)); step $n update-battle update_battle
    n=$((n + 1)); step $n reapply tessaroon --game "$game" --reapply
    # The pack was made before the update above, for the battle track the
    # game had then: told to write it all the same, as both tracks are what
    # a cut in a pack's transaction is to be tried on.
    n=$((n + 1)); step $n apply-pack tessaroon --game "$game" --apply-pack "$fixtures/pack.zip" --even-if-different
    n=$((n + 1)); step $n restore-all tessaroon --game "$game" --restore-all
    n=$((n + 1)); step $n forget-battle tessaroon --game "$game" --forget battle.mp3
  done
fi

# The check: what the cut left, before anything is run; then what the
# program makes of it.
say "CHECK BEGIN"
for track in town battle; do
  say "TRACK $track $(sha256sum "$game/music/$track.mp3" 2>/dev/null | cut -d' ' -f1)"
done
objects=/mnt/data/data/tessaroon/originals/objects
if [ -d "$objects" ]; then
  for kept in "$objects"/*; do
    [ -f "$kept" ] || continue
    name=$(basename "$kept")
    case "$name" in incoming-* | song-*) continue ;; esac
    say "KEPT $name $(sha256sum "$kept" | cut -d' ' -f1)"
  done
fi
out=$(tessaroon --game "$game" --list 2>&1)
say "LIST $? $(echo "$out" | tr '\n\t' '|~')"
out=$(tessaroon --game "$game" --restore-all --overwrite 2>&1)
say "RESTORE_ALL $? $(echo "$out" | tr '\n' ' ')"
for track in town battle; do
  say "AFTER $track $(sha256sum "$game/music/$track.mp3" 2>/dev/null | cut -d' ' -f1)"
done
out=$(tessaroon --game "$game" --list 2>&1)
say "LIST_AFTER $? $(echo "$out" | tr '\n\t' '|~')"
say "CHECK END"
sync
poweroff -f
