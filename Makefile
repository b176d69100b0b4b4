# SPDX-License-Identifier: MIT
# A thin layer over CMake and CTest: set up the machine, build, run, test. Every target writes
# only into its build folder, except the two whose job is to refresh tracked files
# (screenshots, bench-docs).
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
WERROR ?= OFF
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# Options for the benchmark program, for example ARGS='--benchmark_filter=overlay'.
ARGS ?=

CMAKE_FLAGS = -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DTEAPOT_WERROR=$(WERROR) -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
# The labels that need a toolchain or server of their own, run by their own targets.
OWN_TARGET_LABELS = windows|wayland

.PHONY: all setup build run test test-sanitized test-windows test-wayland lint bench bench-docs \
        screenshots package windows test-debian13 clean

all: build

setup:
	@scripts/setup.sh

# The program and its whole test suite.
build:
	@scripts/setup.sh test
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) -DTEAPOT_REQUIRE_TESTS=ON
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Builds only the program and opens its window on your own display.
run: setup
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) -DTEAPOT_REQUIRE_TESTS=OFF
	cmake --build $(BUILD_DIR) -j $(JOBS) --target teapot-stencil
	$(BUILD_DIR)/teapot-stencil

# Every test starts its own private Xvfb, so the suite runs in parallel and never touches
# your display.
test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS) -LE '$(OWN_TARGET_LABELS)'

# The whole suite again, program and tests built with AddressSanitizer and
# UndefinedBehaviorSanitizer; any report fails the run.
test-sanitized:
	@scripts/setup.sh test
	cmake --preset sanitize -DTEAPOT_WERROR=$(WERROR)
	cmake --build --preset sanitize -j $(JOBS)
	ctest --preset sanitize -j $(JOBS) -LE '$(OWN_TARGET_LABELS)'

# clang-format, clang-tidy (benchmarks included), the desktop entry, the manual page and
# lintian on the Debian package, findings as errors; in a build folder of its own.
lint:
	@scripts/setup.sh test package bench tools
	cmake -S . -B build-lint $(CMAKE_FLAGS) -DTEAPOT_REQUIRE_TESTS=ON -DTEAPOT_BUILD_BENCH=ON \
	      -DTEAPOT_PACKAGE_CONTACT="$$CONTACT"
	cmake --build build-lint -j $(JOBS)
	scripts/lint.sh build-lint

# Benchmarks in a Release build on a private Xvfb: prints one table, and writes the frame-gap
# plot and the figures into build-release/bench/. Tracked files stay as they are.
bench:
	@scripts/setup.sh test bench
	cmake --preset release -DTEAPOT_BUILD_BENCH=ON -DTEAPOT_WERROR=$(WERROR)
	cmake --build --preset release -j $(JOBS)
	build-release/bench/teapot_bench --output=build-release/bench $(ARGS)
	if [ -s build-release/bench/frame-gaps.txt ]; then \
	    gnuplot -e "data='build-release/bench/frame-gaps.txt'; output='build-release/bench/frame-gaps.png'" \
	            bench/frame_gaps.gp; fi

# A full benchmark run that refreshes docs/images/frame-gaps.png and the figures in
# docs/performance.md.
bench-docs: ARGS =
bench-docs: bench
	cp build-release/bench/frame-gaps.png docs/images/frame-gaps.png
	scripts/refresh-performance.sh build-release/bench docs/performance.md

# Regenerates the pictures in docs/images from the real program on a private Xvfb.
screenshots: build
	$(BUILD_DIR)/tests/teapot_make_screenshots docs/images

# A Debian package of the program in $(BUILD_DIR), built by CPack. CONTACT='Full Name <address>'
# names its maintainer; without it the package names a placeholder, and says so.
package:
	@scripts/setup.sh package
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) -DTEAPOT_REQUIRE_TESTS=OFF -DTEAPOT_PACKAGE_CONTACT="$$CONTACT"
	cmake --build $(BUILD_DIR) -j $(JOBS)
	cd $(BUILD_DIR) && cpack -G DEB

# teapot-stencil.exe for 64-bit Windows, cross-built with MinGW-w64 against freeglut built
# from Debian's source package, and a zip of it in build-windows/.
windows:
	@scripts/setup.sh windows
	scripts/build-windows.sh build-windows

# The Windows program under Wine on a private Xvfb, against the native program's frames.
test-windows: windows build
	TEAPOT_WINDOWS_EXE="$(CURDIR)/build-windows/teapot-stencil.exe" \
	    ctest --test-dir $(BUILD_DIR) --output-on-failure -L windows

# The README's test command, make test, in a fresh Debian 13 root made with debootstrap, as a
# new user there would run it; the root is removed afterwards.
test-debian13:
	@scripts/setup.sh debian13
	scripts/test-debian13.sh build-debian13

# The program under a headless Wayland compositor, through Xwayland.
test-wayland: build
	@scripts/setup.sh wayland
	ctest --test-dir $(BUILD_DIR) --output-on-failure -L wayland

clean:
	rm -rf $(BUILD_DIR) build-sanitize build-release build-lint build-windows build-debian13
