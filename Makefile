# A thin layer over CMake and CTest: set up the machine, build, run, test.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
WERROR ?= OFF
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

CMAKE_FLAGS = -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DTEAPOT_REQUIRE_TESTS=ON -DTEAPOT_WERROR=$(WERROR) \
              -DCMAKE_EXPORT_COMPILE_COMMANDS=ON

.PHONY: all setup build run test test-sanitized lint bench screenshots package clean

all: build

setup:
	@scripts/setup.sh

build: setup
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Opens the window on your own display.
run: build
	$(BUILD_DIR)/teapot-stencil

# Every test starts its own private Xvfb, so the suite runs in parallel and never touches
# your display.
test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

# The whole suite again, program and tests built with AddressSanitizer and
# UndefinedBehaviorSanitizer; any report fails the run.
test-sanitized: setup
	cmake --preset sanitize -DTEAPOT_WERROR=$(WERROR)
	cmake --build --preset sanitize -j $(JOBS)
	ctest --preset sanitize -j $(JOBS)

# clang-format and clang-tidy over every C++ file, findings as errors.
lint: setup
	@scripts/setup.sh bench tools
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) -DTEAPOT_BUILD_BENCH=ON
	cmake --build $(BUILD_DIR) -j $(JOBS)
	scripts/lint.sh $(BUILD_DIR)

# Benchmarks in a Release build on a private Xvfb: one table, and the frame-gap plot in
# docs/images/frame-gaps.png.
bench: setup
	@scripts/setup.sh bench
	cmake --preset release -DTEAPOT_BUILD_BENCH=ON -DTEAPOT_WERROR=$(WERROR)
	cmake --build --preset release -j $(JOBS)
	build-release/bench/teapot_bench --gaps=build-release/frame-gaps.txt
	gnuplot -e "data='build-release/frame-gaps.txt'; output='docs/images/frame-gaps.png'" bench/frame_gaps.gp

# Regenerates the pictures in docs/images from the real program on a private Xvfb.
screenshots: build
	$(BUILD_DIR)/tests/teapot_make_screenshots docs/images

# A Debian package of the program in $(BUILD_DIR), built by CPack.
package: build
	cd $(BUILD_DIR) && cpack -G DEB

clean:
	rm -rf $(BUILD_DIR) build-sanitize build-release
