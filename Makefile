# SPDX-FileCopyrightText: 2026 The Tessaroon developers
# SPDX-License-Identifier: GPL-3.0-or-later
# A thin wrapper over CMake: configure once into build/, then build, run, test or bench.
BUILD_DIR ?= build
# The nested makes that CMake runs would announce every folder they enter.
MAKEFLAGS += --no-print-directory
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# Leaks are not faults this program can have between two runs of a command,
# and Qt's and fontconfig's caches would be reported as ones.
SANITIZER_OPTIONS ?= detect_leaks=0:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1

.PHONY: all deps configure build run test test-portable-copy test-headless bench package package-check windows \
  windows-deps windows-deps-archive test-windows portable-linux test-portable-linux \
  test-power-loss test-sanitized fuzz format-check shellcheck tidy clean

all: build

deps:
	@scripts/install-deps.sh

# WERROR=ON (as CI builds) makes every compiler warning an error, in the trees
# configured from then on.
WERROR ?= OFF
WARNINGS = -DTESSAROON_WERROR=$(WERROR)

configure: deps
	@test -f $(BUILD_DIR)/CMakeCache.txt || cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr $(WARNINGS)

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# The display is checked before anything is built, and only the program and
# its modules are built: the tests and benchmarks wait for make test.
run: deps
	@if [ -z "$${DISPLAY:-}$${WAYLAND_DISPLAY:-}" ]; then \
	  echo "No display (DISPLAY and WAYLAND_DISPLAY are unset); start it with: xvfb-run -a $(BUILD_DIR)/tessaroon"; \
	  echo "(make build builds it; the command line needs no display: $(BUILD_DIR)/tessaroon --help)"; \
	  exit 1; \
	fi
	@$(MAKE) configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target tessaroon tessaroon_audio
	@$(BUILD_DIR)/tessaroon

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure

# Every C++ file of the tree laid out as .clang-format says; CI fails on any
# other layout.
format-check:
	@scripts/install-deps.sh clang-format >/dev/null
	@git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

# Every source of the program that build/ compiles, held to .clang-tidy (a
# function's cognitive complexity); CI fails on any finding.
tidy: build
	@scripts/install-deps.sh clang-tidy >/dev/null
	@scripts/tidy.sh $(BUILD_DIR)

# Every shell script of the tree as shellcheck (with .shellcheckrc) reads it.
shellcheck:
	@scripts/install-deps.sh shellcheck >/dev/null
	@shellcheck scripts/*.sh .ci/run

# The copier's tests and the suites that copy, against the portable copier that
# Windows and macOS use, built on Linux in a tree of its own.
PORTABLE_DIR ?= build-portable
test-portable-copy: deps
	@test -f $(PORTABLE_DIR)/CMakeCache.txt || cmake -S . -B $(PORTABLE_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSAROON_PORTABLE_COPY=ON $(WARNINGS)
	@cmake --build $(PORTABLE_DIR) -j $(JOBS)
	@cd $(PORTABLE_DIR) && ctest --output-on-failure -R "test_file_copier|test_track_replacement|test_originals|test_command_line"

# The program without the window (Qt Core only), in a tree of its own, and the
# command line's suite against it.
HEADLESS_DIR ?= build-headless
test-headless: deps
	@test -f $(HEADLESS_DIR)/CMakeCache.txt || cmake -S . -B $(HEADLESS_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSAROON_GUI=OFF $(WARNINGS)
	@cmake --build $(HEADLESS_DIR) -j $(JOBS)
	@cd $(HEADLESS_DIR) && ctest --output-on-failure

# The whole suite once more, built by clang with AddressSanitizer and
# UndefinedBehaviorSanitizer, in a tree of its own: a read past a buffer or an
# overflow that happens to do no harm in the normal build ends the test here.
SANITIZED_DIR ?= build-sanitized
test-sanitized: deps
	@test -f $(SANITIZED_DIR)/CMakeCache.txt || CC=clang CXX=clang++ cmake -S . -B $(SANITIZED_DIR) \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSAROON_SANITIZE=ON $(WARNINGS)
	@cmake --build $(SANITIZED_DIR) -j $(JOBS)
	@cd $(SANITIZED_DIR) && ASAN_OPTIONS=$(SANITIZER_OPTIONS) UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure

# Each libFuzzer target over a parser of what the program reads, built by clang
# with the sanitizers in a tree of its own, run FUZZ_SECONDS (60 unless said)
# from the seeds in tests/fuzz/seeds; a finding is kept in build-fuzz/findings.
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
fuzz: deps
	@test -f $(FUZZ_DIR)/CMakeCache.txt || CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSAROON_FUZZ=ON -DTESSAROON_GUI=OFF -DBUILD_TESTING=OFF
	@cmake --build $(FUZZ_DIR) -j $(JOBS)
	@scripts/fuzz.sh $(FUZZ_DIR) $(FUZZ_SECONDS)

bench: build
	@scripts/bench.sh $(BUILD_DIR)

# Power cuts of a small Linux guest (QEMU, Debian's cloud kernel) while the
# command line works on a game, on ext4, XFS and btrfs: CUTS a file system
# (20 unless said), from SEED (random unless said); see the script.
CUTS ?=
SEED ?=
test-power-loss: build
	@scripts/test-power-loss.sh $(BUILD_DIR) $(CUTS) $(SEED)

# The Debian package, build/tessaroon_<version>_<arch>.deb. Installed under /usr,
# so the build is configured for that prefix whatever it was before.
package: build
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)
	@cd $(BUILD_DIR) && cpack -G DEB

package-check: package
	@scripts/check-package.sh $(BUILD_DIR) $(INSTALL)

# Windows, cross-built here: build-windows/Tessaroon/ (the portable folder), its
# zip and the installer. The first run builds Qt and the libraries for Windows
# into ~/.cache/tessaroon/windows-deps, which takes hours, unless a prebuilt
# archive of them lies in ../shared/windows-deps; later runs minutes.
WINDOWS_DIR ?= build-windows
windows-deps:
	@scripts/build-windows-deps.sh

# A finished cache as windows-deps-<Qt version>-<date>.tar.zst in $(WINDOWS_DIR)/,
# for other machines to start from.
windows-deps-archive:
	@scripts/windows-deps-archive.sh pack $(CURDIR)/$(WINDOWS_DIR)

windows:
	@scripts/build-windows.sh $(CURDIR)/$(WINDOWS_DIR)

# The suites of the Windows build, under Wine in a Wine prefix of their own.
test-windows: windows
	@scripts/test-windows.sh $(CURDIR)/$(WINDOWS_DIR)

# One folder that runs on any x86-64 Linux with this machine's glibc or newer
# (Steam Deck included), packed as
# build-portable-linux/tessaroon-<version>-linux-x86_64.tar.gz.
PORTABLE_LINUX_DIR ?= build-portable-linux
portable-linux:
	@scripts/build-portable-linux.sh $(CURDIR)/$(PORTABLE_LINUX_DIR)

# The tarball unpacked in a minimal Debian root without Qt or any library of
# the program's (made once with debootstrap into ~/.cache/tessaroon), and used
# there: the command line, the window and a preview.
test-portable-linux: portable-linux
	@scripts/test-portable-linux.sh $(CURDIR)/$(PORTABLE_LINUX_DIR)

clean:
	rm -rf $(BUILD_DIR) $(PORTABLE_DIR) $(HEADLESS_DIR) $(WINDOWS_DIR) $(PORTABLE_LINUX_DIR) $(SANITIZED_DIR) $(FUZZ_DIR)
