#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tessaroon developers
# SPDX-License-Identifier: GPL-3.0-or-later
# make bench: what a user feels, each against a floor measured in the same run:
# start-up time and peak memory against the bare form, the first audio of a
# preview against GStreamer's own playbin, listing 20,000 files against a plain directory read,
# and the safe replacement against the same work by hand with the event-loop gaps.
set -euo pipefail
build=${1:-build}
runs=${RUNS:-15}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
# Every ratio below depends on what else the machine does: said first.
echo "== Machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
# As in the tests: a PulseAudio server of our own with a null sink, which plays
# at the pace of a sound card; both players play into it.
sound_dir=$(mktemp -d /tmp/tessaroon-bench-sound-XXXXXX)
XDG_RUNTIME_DIR=$sound_dir HOME=$sound_dir pulseaudio --daemonize=no --exit-idle-time=-1 -n \
  --use-pid-file=no --log-level=error --load="module-null-sink sink_name=tessaroon_bench" \
  --load="module-native-protocol-unix auth-anonymous=1 socket=$sound_dir/native" &
sound_pid=$!
trap 'kill $sound_pid 2>/dev/null; wait $sound_pid 2>/dev/null; rm -rf "$sound_dir"' EXIT
for _ in $(seq 400); do [ -S "$sound_dir/native" ] && break; sleep 0.05; done
export PULSE_SERVER=unix:$sound_dir/native PULSE_CLIENTCONFIG=/dev/null

# Runs the program and the bare window alternately, so that whatever else the
# machine does meanwhile weighs on both alike; prints the median start-up ms and
# the median peak KiB of each: "app_ms app_kb bare_ms bare_kb".
probe_both() {
  local app=() bare=()
  for _ in $(seq "$runs"); do
    app+=("$(TESSAROON_LAUNCH_NS=$(date +%s%N) "$build/bench/startup_probe" 2>/dev/null)")
    bare+=("$(TESSAROON_LAUNCH_NS=$(date +%s%N) "$build/bench/bare_window_probe" 2>/dev/null)")
  done
  for samples in app bare; do
    local -n list=$samples
    printf '%s\n' "${list[@]}" | sort -n -k1 | awk '{t[NR]=$1} END{printf "%s ", t[int((NR+1)/2)]}'
    printf '%s\n' "${list[@]}" | sort -n -k2 | awk '{m[NR]=$2} END{printf "%s ", m[int((NR+1)/2)]}'
  done
  echo
}

echo "== Start-up (process start to window shown; median of $runs, alternating; platform $QT_QPA_PLATFORM)"
read -r app_ms app_kb bare_ms bare_kb < <(probe_both)
printf '%-12s %10s %12s\n' "" "time ms" "peak KiB"
printf '%-12s %10s %12s\n' "Tessaroon" "$app_ms" "$app_kb"
printf '%-12s %10s %12s\n' "bare window" "$bare_ms" "$bare_kb"
awk -v a="$app_ms" -v b="$bare_ms" -v c="$app_kb" -v d="$bare_kb" \
  'BEGIN{printf "%-12s %10.2f %12.2f   (targets: at most 1.10 each) %s\n", "ratio", a/b, c/d,
         (a/b <= 1.10 && c/d <= 1.10) ? "met" : "NOT MET"}'

median_of() { # runs "$@" $runs times, prints the median of what it printed
  for _ in $(seq "$runs"); do "$@" 2>/dev/null; done | sort -n | awk '{v[NR]=$1} END{print v[int((NR+1)/2)]}'
}

echo
echo "== First audio of a preview (request to the first samples taken by the audio sink;"
echo "   median of $runs, each a fresh process; target: at most 1.00)"
tone="$(pwd)/tests/fixtures/tone.mp3"
ours_ms=$(median_of "$build/bench/first_audio_bench" "$tone")
gst_ms=$(median_of "$build/bench/preview_bench" gstreamer "$tone")
heard_ms=$(median_of "$build/bench/preview_bench" heard "$(cd "$build" && pwd)/libtessaroon_audio.so" "$tone")
printf '%-34s %10s\n' "" "ms"
printf '%-34s %10s\n' "Tessaroon's player" "$ours_ms"
printf '%-34s %10s\n' "gst-launch-1.0 playbin (PLAYING)" "$gst_ms"
awk -v a="$ours_ms" -v b="$gst_ms" 'BEGIN{printf "%-34s %10.2f   (target: at most 1.00) %s\n", "ratio", a/b, (a/b <= 1.00) ? "met" : "NOT MET"}'
printf '%-34s %10s   (information: with loading the player module, to a position above 0)\n' \
  "first preview heard" "$heard_ms"

echo
echo "== Loudness of a 5-minute 320 kbit/s MP3 (median of $runs; targets: measuring at most 0.50"
echo "   of ffmpeg's ebur128 filter, and 100 files at most 0.35 of an ffmpeg loop; a matched"
echo "   replacement whose game track was measured before (the window measures the tracks in"
echo "   the background; each is remembered) at most 1.30 of a plain one plus measuring the"
echo "   song; one whose song was measured before too at most 1.30 of a plain one)"
scripts/install-deps.sh ffmpeg >/dev/null
loud="$(pwd)/bench-loudness"
mkdir -p "$loud"
ffmpeg -loglevel error -y -f lavfi -i "anoisesrc=d=300:a=0.2:c=pink:r=44100" -ac 2 \
  -c:a libmp3lame -b:a 320k "$loud/song.mp3"
ffmpeg -loglevel error -y -f lavfi -i "anoisesrc=d=300:a=0.05:c=pink:r=44100:seed=7" -ac 2 \
  -c:a libmp3lame -b:a 320k "$loud/track.mp3"
ffmpeg_ms() {
  local start end
  start=$(date +%s%N)
  ffmpeg -nostats -hide_banner -i "$loud/song.mp3" -af ebur128 -f null - >/dev/null 2>&1
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}
ours_ms=$(median_of "$build/bench/loudness_bench" measure "$loud/song.mp3")
ffmpeg_med=$(median_of ffmpeg_ms)
replace_ms() { "$build/bench/loudness_bench" replace "$1" "$loud/song.mp3" "$loud/track.mp3" "$loud/scratch"; }
plain_ms=$(median_of replace_ms plain)
fresh_ms=$(median_of replace_ms fresh)
matched_ms=$(median_of replace_ms matched)
known_ms=$(median_of replace_ms known)
# A hundred 30-second files: the command line measures one per core, where
# a shell loop runs ffmpeg on one after the other.
mkdir -p "$loud/many"
ffmpeg -loglevel error -y -i "$loud/song.mp3" -t 30 -c copy "$loud/short.mp3"
for i in $(seq -w 100); do cp "$loud/short.mp3" "$loud/many/$i.mp3"; done
many_ms() {
  local start end
  start=$(date +%s%N)
  "$build/tessaroon" --loudness "$loud"/many/*.mp3 >/dev/null 2>&1
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}
ffmpeg_many_ms() {
  local start end f
  start=$(date +%s%N)
  for f in "$loud"/many/*.mp3; do
    ffmpeg -nostats -hide_banner -i "$f" -af ebur128 -f null - >/dev/null 2>&1
  done
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}
few=$(((runs + 2) / 3))
many_med=$(runs=$few median_of many_ms)
ffmpeg_many_med=$(runs=$few median_of ffmpeg_many_ms)
printf '%-34s %10s\n' "" "ms"
printf '%-34s %10s\n' "Tessaroon measuring" "$ours_ms"
printf '%-34s %10s\n' "ffmpeg -af ebur128" "$ffmpeg_med"
awk -v a="$ours_ms" -v b="$ffmpeg_med" 'BEGIN{printf "%-34s %10.2f   (target: at most 0.50) %s\n", "ratio", a/b, (a/b <= 0.50) ? "met" : "NOT MET"}'
printf '%-34s %10s\n' "tessaroon --loudness, 100 files" "$many_med"
printf '%-34s %10s\n' "ffmpeg loop, 100 files" "$ffmpeg_many_med"
awk -v a="$many_med" -v b="$ffmpeg_many_med" 'BEGIN{printf "%-34s %10.2f   (target: at most 0.35) %s\n", "ratio", a/b, (a/b <= 0.35) ? "met" : "NOT MET"}'
printf '%-34s %10s\n' "plain replacement" "$plain_ms"
printf '%-34s %10s   (information: both files measured now)\n' "matched, nothing measured before" "$fresh_ms"
printf '%-34s %10s\n' "matched, the track measured before" "$matched_ms"
awk -v a="$matched_ms" -v b="$plain_ms" -v m="$ours_ms" 'BEGIN{printf "%-34s %10.2f   (target: at most 1.30) %s\n", "ratio to plain + measuring", a/(b+m), (a/(b+m) <= 1.30) ? "met" : "NOT MET"}'
printf '%-34s %10s\n' "matched, measured before" "$known_ms"
awk -v a="$known_ms" -v b="$plain_ms" 'BEGIN{printf "%-34s %10.2f   (target: at most 1.30) %s\n", "ratio to plain", a/b, (a/b <= 1.30) ? "met" : "NOT MET"}'
echo "The window's longest time without an event-loop turn (goal: under 16 ms, one frame):"
"$build/bench/window_gap_bench" "$(pwd)/bench-gaps" "$tone" "$loud/song.mp3" "$loud/track.mp3" 2>/dev/null
rm -rf "$loud"

echo
echo "== Converting a 5-minute FLAC to a 44.1 kHz stereo 192 kbit/s MP3 (median of $runs; target:"
echo "   at most 1.00 of ffmpeg with the same libraries)"
fit="$(pwd)/bench-convert"
mkdir -p "$fit"
# Music-like work for both: a tone over pink noise, changing as it goes.
ffmpeg -loglevel error -y -f lavfi \
  -i "aevalsrc=0.2*sin(220*2*PI*t*(1+t/600))|0.2*sin(330*2*PI*t):s=44100:d=300" \
  -f lavfi -i "anoisesrc=d=300:a=0.1:c=pink:r=44100" -filter_complex amix=inputs=2 -ac 2 \
  -c:a flac "$fit/song.flac"
convert_ms() { "$build/bench/convert_bench" "$fit/song.flac" "$fit/ours.mp3"; }
ffmpeg_convert_ms() {
  local start end
  start=$(date +%s%N)
  ffmpeg -loglevel error -y -i "$fit/song.flac" -c:a libmp3lame -b:a 192k "$fit/theirs.mp3"
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}
# Alternately, so that whatever else the machine does weighs on both alike.
ours=() theirs=()
for _ in $(seq "$runs"); do
  ours+=("$(convert_ms)")
  theirs+=("$(ffmpeg_convert_ms)")
done
convert_med=$(printf '%s\n' "${ours[@]}" | sort -n | awk '{v[NR]=$1} END{print v[int((NR+1)/2)]}')
ffmpeg_convert_med=$(printf '%s\n' "${theirs[@]}" | sort -n | awk '{v[NR]=$1} END{print v[int((NR+1)/2)]}')
rm -rf "$fit"
printf '%-34s %10s\n' "" "ms"
printf '%-34s %10s\n' "Tessaroon converting" "$convert_med"
printf '%-34s %10s\n' "ffmpeg -c:a libmp3lame -b:a 192k" "$ffmpeg_convert_med"
awk -v a="$convert_med" -v b="$ffmpeg_convert_med" 'BEGIN{printf "%-34s %10.2f   (target: at most 1.00) %s\n", "ratio", a/b, (a/b <= 1.00) ? "met" : "NOT MET"}'

echo
echo "== Applying a music pack of 20 songs of 8 MiB, against twenty single replacements (target: at most 1.10)"
"$build/bench/pack_bench" "$(pwd)/bench-pack" "$tone" 5

echo
echo "== One shuffle of 30 tracks with pools of two songs of 2 MiB, against the same 30"
echo "   replacements one by one (target: at most 1.10)"
"$build/bench/shuffle_bench" "$(pwd)/bench-shuffle" "$tone" 7

echo
echo "== Listing 20,000 files, every seventh an MP3, against readdir (targets: at most 1.50 each)"
"$build/bench/listing_bench" "$(pwd)/bench-listing" 2>/dev/null

echo
echo "== A pack of N small songs into an empty store, against N times one replacement into an"
echo "   empty store; then restoring all N, against copying the originals back by hand (each"
echo "   over its track, then sync). Medians; targets at 1,000: at most 1.20 and at most 2.00"
printf '%-8s %9s %10s %11s %7s %11s %10s %7s\n' "songs" "pack ms" "single ms" "N x single" \
  "ratio" "restore ms" "by hand ms" "ratio"
"$build/bench/many_tracks_bench" "$(pwd)/bench-many" "$tone" 10 100 1000 |
  awk '{whole = $1 * $3; packed = $2 / whole; restored = $4 / $5;
        printf "%-8s %9.0f %10.2f %11.0f %7.2f %11.0f %10.0f %7.2f\n", $1, $2, $3, whole, packed,
               $4, $5, restored; p = packed; r = restored}
       END {printf "%-8s %39.2f %30.2f   (targets: at most 1.20 and 2.00) %s\n", "ratios", p, r,
                   (p <= 1.20 && r <= 2.00) ? "met" : "NOT MET"}'

echo
echo "== One replacement with K other games in the store, against the same with none (15"
echo "   rounds of both in turn; the ratio is the median of each round's): of a game new to"
echo "   the store, and of a game it knows, replaced again (target at 1,000: at most 1.10 for both)"
# On a fresh ext4 with a journal, as players' disks are, when root and
# mkfs.ext4 are at hand: on one without a journal (this kind of virtual
# machine's own disk) every file made looks past each one removed in the
# minutes before, and the thousands the sections before and the store's own
# making removed weigh on both stores unevenly.
games_image=$(mktemp /tmp/tessaroon-bench-ext4-XXXXXX.img)
games_mount=$(mktemp -d /tmp/tessaroon-bench-ext4-XXXXXX)
games_folder="$(pwd)/bench-games"
if [ "$(id -u)" = 0 ] && command -v mkfs.ext4 >/dev/null && truncate -s 2G "$games_image" &&
  mkfs.ext4 -q -F "$games_image" && mount -o loop "$games_image" "$games_mount" 2>/dev/null; then
  games_folder="$games_mount/games"
  echo "   (on a fresh ext4 with a journal in a loop file)"
else
  echo "   (on the working folder's disk: no loop device or not root)"
fi
printf '%-8s %-6s %12s %12s %8s\n' "games" "game" "with ms" "without ms" "ratio"
# What the sections before wrote is on its way to the disk first.
sync
"$build/bench/many_games_bench" "$games_folder" "$tone" 10 100 1000 |
  awk '{ratio = $5; printf "%-8s %-6s %12.2f %12.2f %8.2f\n", $1, $2, $3, $4, ratio;
        if ($1 == 1000) { worst = (ratio > worst ? ratio : worst) }}
       END {printf "%-15s %33.2f   (target: at most 1.10) %s\n", "worse ratio", worst,
                   worst <= 1.10 ? "met" : "NOT MET"}'
if mountpoint -q "$games_mount"; then
  umount "$games_mount"
fi
rm -rf "$games_image" "$games_mount"

echo
echo "== A music folder of N tracks listed in file-manager order, against readdir with the same"
echo "   collation keys sorted once (median of 7 in turn; target at 100,000: at most 1.50)"
printf '%-10s %10s %10s %8s\n' "files" "ours ms" "floor ms" "ratio"
"$build/bench/listing_scale_bench" "$(pwd)/bench-listing-scale" 1000 10000 100000 |
  awk '{ratio = $2 / $3; printf "%-10s %10.1f %10.1f %8.2f\n", $1, $2, $3, ratio; last = ratio}
       END {printf "%-10s %30.2f   (target: at most 1.50) %s\n", "ratio", last, last <= 1.50 ? "met" : "NOT MET"}'

echo
echo "== Finding the loop of a 5-minute MP3 (an intro, a section played over and over, an"
echo "   outro), against decoding it alone at its own rate (median of 5 in turn; target: at"
echo "   most 3.00)"
looping="$(pwd)/bench-loop"
mkdir -p "$looping"
"$build/bench/loop_finder_bench" --write "$looping/song.wav" 300
lame --quiet -b 192 "$looping/song.wav" "$looping/song.mp3"
"$build/bench/loop_finder_bench" "$looping/song.mp3" 5 |
  awk '{printf "%-34s %10s\n%-34s %10s\n", "finding the loop (ms)", $1, "decoding alone (ms)", $2;
        printf "%-34s %10.2f   (target: at most 3.00) %s\n", "ratio", $1 / $2, ($1 / $2 <= 3.00) ? "met" : "NOT MET"}'
rm -rf "$looping"

echo
echo "== The MP3 check on large files, against reading their first megabyte (target: under 50 ms)"
"$build/bench/mp3_check_bench" "$(pwd)/bench-check" "$tone"
rm -rf "$(pwd)/bench-check"

echo
echo "== Replacing a track (targets: the whole replacement against writing the song beside the"
echo "   track and into a kept copy by hand, and the copy against cp+sync+mv, at most 1.00;"
echo "   copy/cp at most 1.05, gap under 16 ms; the store on the game's file system)"
data="$(pwd)/bench-data"
"$build/bench/replace_bench" "$data" "$tone"
rm -rf "$data"

# Where the data folder's file system clones, keeping a copy costs nothing:
# the target is then cp + sync + mv (cp told to copy the bytes, not clone them).
# A small XFS file system in a loop file, when root and mkfs.xfs are at hand.
echo
[ "$(id -u)" != 0 ] || scripts/install-deps.sh xfsprogs >/dev/null
xfs_image=$(mktemp /tmp/tessaroon-bench-xfs-XXXXXX.img)
xfs_mount=$(mktemp -d /tmp/tessaroon-bench-xfs-XXXXXX)
if [ "$(id -u)" = 0 ] && command -v mkfs.xfs >/dev/null && truncate -s 1200M "$xfs_image" &&
  mkfs.xfs -q -f "$xfs_image" && mount -o loop "$xfs_image" "$xfs_mount" 2>/dev/null; then
  echo "== Replacing a track on XFS, which clones (target: against cp+sync+mv at most 1.00)"
  "$build/bench/replace_bench" "$xfs_mount/data" "$tone" --clones || true
  umount "$xfs_mount"
else
  echo "== Replacing a track on a file system that clones: skipped (needs root, mkfs.xfs and a loop device)"
fi
rm -rf "$xfs_image" "$xfs_mount"
