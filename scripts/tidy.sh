#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tessaroon developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Every source of the program that the build tree BUILD_DIR compiles (the
# Windows-only ones are read by no build here), read by clang-tidy as
# .clang-tidy says; fails on any finding. The tests and benchmarks are not
# held to it.
set -euo pipefail
build=${1:-build}
cd "$(dirname "$0")/.."
database=$build/compile_commands.json
if [ ! -f "$database" ]; then
  echo "No $database: configure $build first (make build)." >&2
  exit 2
fi
mapfile -t sources < <(git ls-files 'app/*.cpp' 'cli/*.cpp' 'workflow/*.cpp' 'session/*.cpp' \
  'core/*.cpp' 'platform/*.cpp')
compiled=()
for source in "${sources[@]}"; do
  grep -q "\"file\": \"$PWD/$source\"" "$database" && compiled+=("$source")
done
echo "clang-tidy on ${#compiled[@]} of the program's ${#sources[@]} sources (those $build compiles)."
# A warning only clang knows is the compiler's, not this check's: the tree may
# be configured for GCC, with warnings as errors.
# Its count of what it left unsaid (the libraries' headers) is no finding.
printf '%s\n' "${compiled[@]}" | xargs -P "$(nproc)" -n 4 \
  clang-tidy -p "$build" --quiet --extra-arg=-Wno-unknown-warning-option \
  2> >(grep -v -E '^[0-9]+ warnings? generated\.$' >&2)
echo "clang-tidy found nothing."
