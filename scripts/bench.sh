#!/usr/bin/env bash
# make bench: start-up time and peak memory of the program against a bare Qt
# window, then the safe replacement against cp + sync + mv.
set -euo pipefail
build=${1:-build}
runs=${RUNS:-15}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

probe() { # prints the median start-up ms and the median peak KiB of $1
  local samples=()
  for _ in $(seq "$runs"); do
    samples+=("$(TESSAROON_LAUNCH_NS=$(date +%s%N) "$1" 2>/dev/null)")
  done
  printf '%s\n' "${samples[@]}" | sort -n -k1 | awk '{t[NR]=$1} END{printf "%s ", t[int((NR+1)/2)]}'
  printf '%s\n' "${samples[@]}" | sort -n -k2 | awk '{m[NR]=$2} END{print m[int((NR+1)/2)]}'
}

echo "== Start-up (process start to window shown; median of $runs, platform $QT_QPA_PLATFORM)"
read -r app_ms app_kb < <(probe "$build/bench/startup_probe")
read -r bare_ms bare_kb < <(probe "$build/bench/bare_window_probe")
printf '%-12s %10s %12s\n' "" "time ms" "peak KiB"
printf '%-12s %10s %12s\n' "Tessaroon" "$app_ms" "$app_kb"
printf '%-12s %10s %12s\n' "bare window" "$bare_ms" "$bare_kb"
awk -v a="$app_ms" -v b="$bare_ms" -v c="$app_kb" -v d="$bare_kb" \
  'BEGIN{printf "%-12s %10.2f %12.2f   (targets: at most 1.10 each)\n", "ratio", a/b, c/d}'

echo
echo "== Replacing a track (targets: replace/by-hand at most 1.00, copy/cp at most 1.05, gap under 16 ms)"
data="$(pwd)/bench-data"
"$build/bench/replace_bench" "$data"
rm -rf "$data"
