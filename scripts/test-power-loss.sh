#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tessaroon developers
# SPDX-License-Identifier: GPL-3.0-or-later
# make test-power-loss: cuts the power of a small Linux guest while the command
# line works on a game, on ext4, XFS and btrfs, and checks that nothing was lost.
#
# The guest is Debian's cloud kernel with an initramfs of busybox, the disks'
# kernel modules, this build's program and the libraries it loads, and the
# fixtures (power-loss-guest.sh is its init). Each cut makes fresh disk images
# (the game and the data folder on one disk, or the game on a second ext4 disk
# as a Steam library on another drive, in turn), boots the guest to run the
# workload round after round, kills QEMU with SIGKILL at a random moment (what
# the guest had not yet written is gone; what QEMU wrote to the images stays),
# boots the same images again to check them, and judges the two consoles with
# power-loss-verdict.py: every track holds a version it may hold after the
# steps that ended, every kept file its name's bytes, every record reads, and
# restoring all gives the game's own tracks.
#
# Usage: test-power-loss.sh BUILD_DIR [CUTS_PER_FILE_SYSTEM] [SEED]
# The seed makes a run repeatable (the same moments, as far as the guest's own
# pace allows); a cut that loses anything is kept, with its images and both
# consoles, under ~/.cache/tessaroon/power-loss/.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
cuts=${2:-${TESSAROON_POWER_CUTS:-20}}
seed=${3:-${TESSAROON_POWER_SEED:-$RANDOM}}
file_systems=${TESSAROON_POWER_FILE_SYSTEMS:-ext4 xfs btrfs}
kept_failures=${HOME}/.cache/tessaroon/power-loss

"$here/scripts/install-deps.sh" qemu-system-x86 linux-image-cloud-amd64 busybox-static \
  e2fsprogs xfsprogs btrfs-progs cpio ffmpeg
kernel=$(compgen -G "/boot/vmlinuz-*-cloud-amd64" | sort -V | tail -1 || true)
[ -n "$kernel" ] || { echo "no Debian cloud kernel in /boot" >&2; exit 1; }
version=${kernel#/boot/vmlinuz-}
modules=/lib/modules/$version

work=$(mktemp -d "${TMPDIR:-/tmp}/tessaroon-power-XXXXXX")
cleanup() { rm -rf "$work"; }
trap cleanup EXIT

# The fixtures: the game's two tracks, three songs, an update, and a pack of
# two of the songs saved by the program itself.
fixtures=$work/root/fixtures
mkdir -p "$fixtures"
tone() { # FILE HZ SECONDS VOLUME
  ffmpeg -v error -f lavfi -i "sine=frequency=$2:duration=$3" -af "volume=$4" -ac 2 -ar 44100 \
    -c:a libmp3lame -b:a 192k "$1"
}
tone "$fixtures/town.mp3" 440 12 0.5
tone "$fixtures/battle.mp3" 523 12 0.5
tone "$fixtures/s1.mp3" 659 20 0.8
tone "$fixtures/s2.mp3" 784 20 0.3
tone "$fixtures/s3.mp3" 880 20 0.1
tone "$fixtures/update.mp3" 587 12 0.5
printf 'MZ' >"$fixtures/soul.exe"
scratch=$work/scratch
mkdir -p "$scratch/game/music"
cp "$fixtures/soul.exe" "$scratch/game/"
cp "$fixtures/town.mp3" "$fixtures/battle.mp3" "$scratch/game/music/"
export XDG_DATA_HOME=$scratch/data
"$build/tessaroon" --game "$scratch/game" --replace town.mp3 --with "$fixtures/s1.mp3" >/dev/null
"$build/tessaroon" --game "$scratch/game" --replace battle.mp3 --with "$fixtures/s2.mp3" >/dev/null
"$build/tessaroon" --game "$scratch/game" --save-pack "$fixtures/pack.zip" >/dev/null 2>&1
unset XDG_DATA_HOME
for name in town battle s1 s2; do
  echo "$name $(sha256sum "$fixtures/$name.mp3" | cut -d' ' -f1)"
done >"$work/digests"

# The initramfs: busybox, the modules the disks need (with what they need,
# in order), the program and every library it loads.
root=$work/root
mkdir -p "$root/bin" "$root/modules" "$root/program/lib" "$root/proc" "$root/sys" "$root/dev" \
  "$root/tmp" "$root/mnt"
cp /bin/busybox "$root/bin/busybox"
cp "$here/scripts/power-loss-guest.sh" "$root/init"
chmod +x "$root/init"
declare -A loaded=()
add_module() {
  local name=$1 dependency
  [ -n "${loaded[$name]:-}" ] && return
  loaded[$name]=1
  local line
  line=$(grep -E "^(kernel/)?[^:]*/$name.ko:" "$modules/modules.dep" || true)
  [ -n "$line" ] || return 0 # built in
  for dependency in ${line#*:}; do
    add_module "$(basename "$dependency" .ko)"
  done
  cp "$modules/${line%%:*}" "$root/modules/"
  echo "$name.ko" >>"$root/modules/order"
}
: >"$root/modules/order"
for name in virtio virtio_ring virtio_pci_modern_dev virtio_pci_legacy_dev virtio_pci virtio_blk \
  crc32c-intel libcrc32c xfs xor raid6_pq zstd_compress btrfs; do
  add_module "$name"
done
cp "$build/tessaroon" "$root/program/"
ldd "$build/tessaroon" | awk '/=>/ {print $3} /ld-linux/ {print $1}' | while read -r library; do
  [ -f "$library" ] && cp -L "$library" "$root/program/lib/"
done
mkdir -p "$root/lib64"
cp -L /lib64/ld-linux-x86-64.so.2 "$root/lib64/"
(cd "$root" && find . | cpio -o -H newc --quiet) >"$work/initramfs.cpio"

# One boot of the guest on the images, in the background; the console goes to
# LOG, and qemu_pid is its process.
boot() { # MODE LAYOUT LOG IMAGE...
  local mode=$1 layout=$2 log=$3
  shift 3
  local drives=()
  for image in "$@"; do
    drives+=(-drive "file=$image,if=virtio,format=raw,cache=writeback")
  done
  qemu-system-x86_64 -accel "$accel" -m 1024 -smp 2 -display none -monitor none -no-reboot \
    -serial "file:$log" -kernel "$kernel" -initrd "$work/initramfs.cpio" \
    -append "console=ttyS0 quiet panic=-1 tessaroon.mode=$mode tessaroon.layout=$layout" \
    "${drives[@]}" </dev/null >/dev/null 2>&1 &
  qemu_pid=$!
}

make_image() { # FILE SYSTEM IMAGE
  rm -f "$2"
  case $1 in
  ext4) truncate -s 128M "$2" && mkfs.ext4 -q -F "$2" ;;
  xfs) truncate -s 320M "$2" && mkfs.xfs -q -f "$2" ;;
  btrfs) truncate -s 256M "$2" && mkfs.btrfs -q -f "$2" >/dev/null ;;
  esac
}

# Waits for LOG to hold TEXT, at most SECONDS; fails otherwise.
wait_for() { # LOG TEXT SECONDS
  local deadline=$((SECONDS + $3))
  while [ $SECONDS -lt $deadline ]; do
    grep -q "$2" "$1" 2>/dev/null && return 0
    sleep 0.05
  done
  return 1
}

# KVM where it works (a nested one may start no guest at all), else TCG.
accel=tcg
if [ -w /dev/kvm ]; then
  probe=$work/probe.log
  accel=kvm boot probe one "$probe"
  if wait_for "$probe" "PROBE OK" 20; then accel=kvm; fi
  kill -9 "$qemu_pid" 2>/dev/null || true
  wait "$qemu_pid" 2>/dev/null || true
fi
# The moments of the cuts, from the seed: from the start of the workload to
# about two rounds of it (a round takes some 3.5 s under TCG, a third of that
# on KVM).
span=8
[ "$accel" = kvm ] && span=3
moments=$(python3 -c "
import random
r = random.Random($seed)
print(' '.join('%.3f' % r.uniform(0, $span) for _ in range($cuts * 6)))")
read -ra moment <<<"$moments"
limit=120

echo "== Power cuts: $cuts per file system on $file_systems, seed $seed, QEMU with $accel"
failed=0
index=0
start=$SECONDS
for fs in $file_systems; do
  whole=0
  declare -A steps=()
  for cut in $(seq "$cuts"); do
    layout=one
    [ $((cut % 2)) -eq 0 ] && layout=two
    at=${moment[$index]}
    index=$((index + 1))
    dir=$work/cut
    rm -rf "$dir" && mkdir -p "$dir"
    make_image "$fs" "$dir/data.img"
    images=("$dir/data.img")
    if [ "$layout" = two ]; then
      make_image ext4 "$dir/game.img"
      images+=("$dir/game.img")
    fi
    boot work "$layout" "$dir/work.log" "${images[@]}"
    pid=$qemu_pid
    if ! wait_for "$dir/work.log" "WORK START" "$limit"; then
      kill -9 "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
      echo "$fs cut $cut: the guest did not start its work"
      sed 's/^/    /' "$dir/work.log" | tail -n 20
      failed=$((failed + 1))
      continue
    fi
    sleep "$at"
    kill -9 "$pid"
    wait "$pid" 2>/dev/null || true
    boot check "$layout" "$dir/check.log" "${images[@]}"
    pid=$qemu_pid
    if ! wait_for "$dir/check.log" "CHECK END" "$limit"; then
      kill -9 "$pid" 2>/dev/null || true
    fi
    wait "$pid" 2>/dev/null || true
    # Where the cut fell: the last step begun and not seen ending.
    in_flight=$(grep -aE '^(BEGIN|END) ' "$dir/work.log" | tail -n 1 | awk '$1 == "BEGIN" {print $3}')
    steps[${in_flight:-between}]=$((${steps[${in_flight:-between}]:-0} + 1))
    if verdict=$(python3 "$here/scripts/power-loss-verdict.py" "$work/digests" "$dir/work.log" \
      "$dir/check.log" "$fixtures/update.mp3"); then
      whole=$((whole + 1))
    else
      failed=$((failed + 1))
      keep=$kept_failures/$fs-seed$seed-cut$cut
      rm -rf "$keep" && mkdir -p "$keep" && cp -r "$dir"/. "$keep/"
      echo "$fs cut $cut ($layout, at ${at}s, in ${in_flight:-no step}): $verdict (kept in $keep)"
    fi
  done
  where=""
  for step in "${!steps[@]}"; do where+=" $step=${steps[$step]}"; done
  echo "$fs: $whole of $cuts cuts whole; cut in:$where"
  unset steps
done
echo "== $((SECONDS - start)) s for $index cuts"
[ "$failed" -eq 0 ]
