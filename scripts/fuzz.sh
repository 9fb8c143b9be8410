#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tessaroon developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs every fuzz target built in BUILD_DIR for SECONDS each, from its seeds in
# tests/fuzz/seeds/<target> and what earlier runs found in BUILD_DIR/corpus.
# An input that crashes, leaks past the bound or hangs is kept in
# BUILD_DIR/findings/<target>/ and fails the run; repeat it with
#   BUILD_DIR/<target> BUILD_DIR/findings/<target>/<file>
set -euo pipefail
build=${1:?usage: fuzz.sh BUILD_DIR SECONDS}
seconds=${2:-60}
here=$(cd "$(dirname "$0")/.." && pwd)
seeds=$here/tests/fuzz/seeds
# Each input within a few seconds and a few hundred MiB: a song that takes
# more is a finding, as a slow or greedy input is in the program.
options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 -max_len=65536
  -print_final_stats=1)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen
# The targets hand their inputs to the readers as files, in a folder of this
# run's that goes with it.
export TMPDIR=$build/fuzz-tmp
rm -rf "$TMPDIR" && mkdir -p "$TMPDIR"
trap 'rm -rf "$TMPDIR"' EXIT
failed=()
targets=()
for program in "$build"/fuzz_*; do
  [ -x "$program" ] && targets+=("$(basename "$program")")
done
if [ ${#targets[@]} -eq 0 ]; then
  echo "No fuzz targets in $build (configure it with -DTESSAROON_FUZZ=ON)." >&2
  exit 1
fi
for target in "${targets[@]}"; do
  corpus=$build/corpus/$target
  findings=$build/findings/$target
  mkdir -p "$corpus" "$findings"
  log=$build/fuzz-$target.log
  echo "== $target: $seconds s"
  # New inputs go to the corpus of this tree; the seeds are only read.
  if "$build/$target" "${options[@]}" -artifact_prefix="$findings/" "$corpus" \
      "$seeds/$target" >"$log" 2>&1; then
    grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb" "$log" | tr '\n' ' '
    echo
  else
    echo "$target found a fault; its input is in $findings:" >&2
    tail -n 40 "$log" >&2
    failed+=("$target")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "Fuzzing found faults in: ${failed[*]}" >&2
  exit 1
fi
echo "Every fuzz target ran $seconds s without a finding."
