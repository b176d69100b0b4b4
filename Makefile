# SPDX-License-Identifier: MIT
# A thin layer over CMake and CTest: set up the machine, build, run, test. Every target writes
# only into its build folder, except those whose job is to refresh tracked files (screenshots,
# lesson, exercise-pictures, bench-docs). `make help` lists the targets from the "##" notes beside them.
# A package build (dpkg-buildpackage gives debian/rules DEB_HOST_ARCH) builds with CMake
# directly: this front end installs Debian packages, which a package build must never do.
ifneq ($(DEB_HOST_ARCH)$(DEB_BUILD_ARCH),)
$(error This Makefile is a front end for people and installs Debian packages, which a package build must not. \
Build with CMake directly (debhelper: dh $$@ --buildsystem=cmake; the README's "For packagers" says more). \
To install what the build and its tests need: $(or $(shell scripts/setup.sh --print test),nothing is missing here))
endif
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
WERROR ?= OFF
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# Options for the benchmark program, for example ARGS='--benchmark_filter=overlay'.
ARGS ?=
# How many times slower than a native machine the tests may run: their deadlines stretch by it
# (make test-arm64 gives its emulated run 10).
TIME_SCALE ?= 1
# The scripts read WERROR and JOBS from the environment, as CMake gets them on the command line.
export WERROR JOBS

MAKEFLAGS += --no-print-directory
CMAKE_FLAGS = -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DTEAPOT_WERROR=$(WERROR) -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
# The labels that need a toolchain or server of their own, run by their own targets.
OWN_TARGET_LABELS = windows|wayland
# CTest run from inside the build folder (CTest before 3.20 has no --test-dir), where a run that
# finds no test fails. With TEAPOT_REQUIRE_SUITES=1 in the environment (as CI sets it), a test
# that would skip itself for want of a tool fails instead.
CTEST = ctest --no-tests=error --output-on-failure
# The targets that build from CMakePresets.json say plainly when this CMake is too old for it.
REQUIRE_PRESETS = @cmake --version | awk 'NR == 1 { split($$3, v, "."); if (v[1] < 3 || (v[1] == 3 && v[2] < 21)) { \
    print "make $@ needs CMake 3.21 or newer (it builds from CMakePresets.json); this is CMake " $$3; exit 1 } }'

.DEFAULT_GOAL := program
.PHONY: help program setup build run test test-mutants test-sanitized test-windows test-wayland test-browser test-clang test-debian test-debian13 test-packager test-arm64 test-root-safety lint \
        bench bench-docs screenshots near-plane lesson exercise frame handout exercise-pictures package windows dist release test-reproducible clean

help: ## list these targets
	@echo "make TARGET [WERROR=ON] [JOBS=N] [BUILD_DIR=build]; without a target, make program"
	@sed -n 's/^\([a-z0-9-]*\):.*## \(.*\)/\1\t\2/p' $(firstword $(MAKEFILE_LIST)) | expand -t 18 | sed 's/^/  /'

program: ## build the program only, into build/teapot-stencil, installing only what that needs
	@scripts/setup.sh
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) -DTEAPOT_REQUIRE_TESTS=OFF
	cmake --build $(BUILD_DIR) -j $(JOBS) --target teapot-stencil

run: program ## build the program and open its window on your display
	$(BUILD_DIR)/teapot-stencil

setup: ## install the Debian packages the program needs (scripts/setup.sh)
	@scripts/setup.sh

# The Wine and Wayland suites are built and registered only for their own targets. The test code
# is built lightly optimised, with line tables only: twice as fast, and the program keeps its flags.
PLATFORM_SUITES ?= OFF
TEST_CXXFLAGS ?= -O1 -g1
build: ## build the program and its whole test suite, installing what they need
	@scripts/setup.sh test
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) -DTEAPOT_BUILD_TESTS=ON -DTEAPOT_REQUIRE_TESTS=ON \
	      -DTEAPOT_TIME_SCALE=$(TIME_SCALE) -DTEAPOT_PLATFORM_SUITES=$(PLATFORM_SUITES) \
	      -DTEAPOT_TEST_CXXFLAGS="$(TEST_CXXFLAGS)"
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Every test starts its own private Xvfb, so the suite runs in parallel and never touches
# your display.
test: build ## build and run the whole test suite, each test on a private Xvfb
	cd $(BUILD_DIR) && CMAKE_BUILD_PARALLEL_LEVEL=$(JOBS) $(CTEST) -j $(JOBS) -LE '$(OWN_TARGET_LABELS)'

# The mutants are planted in copies in the build folder; a mutant that every suite named passes
# fails the run.
test-mutants: build ## plant each fault of tests/mutants/mutants.tsv in a copy of the sources; its suites must catch it
	scripts/test-mutants.sh $(BUILD_DIR)

# Any sanitizer report fails the run. The suites that judge the install tree, the package and
# the exercises' answers build and judge files, not the sanitized program, and are left out.
# SANITIZE_CXX=clang++ builds it with Clang (CI does, under softpipe: three proofs in one build).
# The preset quotes the suppressions file's path in LSAN_OPTIONS: the sanitizers read a space
# there as the end of the option, and no sanitized test could even be listed in a folder whose
# path holds one.
# The build is unoptimised throughout, the test code with line tables only (GCC 12 optimising
# under the sanitizers warns of uninitialised members inside std::function, wrongly).
SANITIZE_CXX ?=
test-sanitized: ## the suite again, built with AddressSanitizer and UndefinedBehaviorSanitizer
	$(REQUIRE_PRESETS)
	@scripts/setup.sh test $(if $(findstring clang,$(SANITIZE_CXX)),clang)
	cmake --preset sanitize -DTEAPOT_WERROR=$(WERROR) -DTEAPOT_TEST_CXXFLAGS=-g1 \
	      $(if $(SANITIZE_CXX),-DCMAKE_CXX_COMPILER=$(SANITIZE_CXX))
	cmake --build --preset sanitize -j $(JOBS)
	ctest --preset sanitize -j $(JOBS) -LE '$(OWN_TARGET_LABELS)|install|package|exercises'

test-windows: windows ## the Windows program under Wine, against the native program's frames
	@$(MAKE) build PLATFORM_SUITES=ON
	cd $(BUILD_DIR) && TEAPOT_WINDOWS_EXE="$(CURDIR)/build-windows/teapot-stencil.exe" \
	    TEAPOT_WINDOWS_ZIP="$$(ls "$(CURDIR)"/build-windows/teapot-stencil-*-windows-x86_64.zip)" $(CTEST) -L windows

# CLANG_LABELS picks the suites. (CI proves Clang by the sanitized suite: SANITIZE_CXX above.)
CLANG_LABELS ?= in_process|e2e|docs
test-clang: ## the program and the in-process, end-to-end and docs suites built with Clang, in build-clang/
	@scripts/setup.sh test clang
	cmake -S . -B build-clang $(CMAKE_FLAGS) -DCMAKE_CXX_COMPILER=clang++ -DTEAPOT_REQUIRE_TESTS=ON \
	      -DTEAPOT_TEST_CXXFLAGS="$(TEST_CXXFLAGS)"
	cmake --build build-clang -j $(JOBS) --target teapot-stencil teapot_tests teapot_e2e_tests \
	    teapot_screenshot_tests teapot_lesson_tests
	cd build-clang && $(CTEST) -j $(JOBS) -L '$(CLANG_LABELS)'

test-wayland: ## the program under a headless Wayland compositor, through Xwayland
	@$(MAKE) build PLATFORM_SUITES=ON
	@scripts/setup.sh wayland
	cd $(BUILD_DIR) && $(CTEST) -L wayland

# The browser suite runs in make test too, wherever Chromium and Node are installed.
test-browser: ## the frame page in headless Chromium, opened from the disk with the network off
	@scripts/setup.sh browser
	@$(MAKE) build
	cd $(BUILD_DIR) && $(CTEST) -L browser

# The roots of other releases are mmdebstrap's, made and used without root (scripts/roots.sh),
# their tarballs cached in ROOTS_CACHE, where a second run finds them. RELEASE is bullseye (11),
# bookworm (12), trixie (13) or forky (testing); TARGETS are the make targets run there (test
# unless given).
ROOTS_CACHE ?= build-roots
export ROOTS_CACHE
RELEASE ?= trixie
TARGETS ?= test
test-debian: ## make test in a fresh root of RELEASE=bullseye|bookworm|trixie|forky, as a user without root
	@scripts/setup.sh roots
	scripts/test-debian.sh build-debian-$(RELEASE) $(RELEASE) $(TARGETS)

test-debian13: ## make test-debian RELEASE=trixie, the current stable
	@$(MAKE) test-debian RELEASE=trixie

# CI builds on both releases; PACKAGER_RELEASES=bookworm builds on one. PACKAGER_DIR=build-packager-NAME
# is another build folder, for a second run at the same time.
PACKAGER_RELEASES ?= bookworm trixie
PACKAGER_DIR ?= build-packager
test-packager: ## a packager's sbuild of the make dist tarball in fresh roots of Debian 12 and 13, without network
	@scripts/setup.sh packager release browser
	scripts/test-packager.sh "$(PACKAGER_DIR)" $(PACKAGER_RELEASES)

# Not in CI: an emulated run takes about ten minutes.
test-arm64: ## make test in a fresh arm64 Debian 12 root, run through qemu-user-static
	@scripts/setup.sh arm64
	ROOT_ARCH=arm64 scripts/test-debian.sh build-debian-bookworm-arm64 bookworm test

test-root-safety: ## kill roots' runs by every signal at every stage; nothing may be left behind, make clean refuses what is not its own
	@scripts/setup.sh safety
	scripts/test-root-safety.sh build-root-safety

# clang-tidy reads only the compile commands; the package that lintian judges needs the program
# and its documents alone, so installing (and CPack) builds nothing else.
lint: ## shellcheck, clang-format, clang-tidy, desktop entry, AppStream metadata, manual page and lintian, in build-lint/
	@scripts/setup.sh test package bench tools
	cmake -S . -B build-lint $(CMAKE_FLAGS) -DTEAPOT_REQUIRE_TESTS=ON -DTEAPOT_BUILD_BENCH=ON -DTEAPOT_PLATFORM_SUITES=ON \
	      -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON \
	      -DTEAPOT_PACKAGE_CONTACT="$$CONTACT" -DTEAPOT_HOMEPAGE="$$HOMEPAGE"
	cmake --build build-lint -j $(JOBS) --target teapot-stencil teapot_compressed_docs teapot_html_docs
	scripts/lint.sh build-lint

# Tracked files stay as they are; the results go to build-release/bench/.
bench: ## benchmarks in a Release build on a private Xvfb (ARGS= passes options through)
	$(REQUIRE_PRESETS)
	@scripts/setup.sh test bench
	cmake --preset release -DTEAPOT_BUILD_BENCH=ON -DTEAPOT_WERROR=$(WERROR)
	cmake --build --preset release -j $(JOBS)
	build-release/bench/teapot_bench --output=build-release/bench $(ARGS)
	if [ -s build-release/bench/frame-gaps.txt ]; then \
	    gnuplot -e "data='build-release/bench/frame-gaps.txt'; output='build-release/bench/frame-gaps.png'" \
	            bench/frame_gaps.gp; fi

bench-docs: ARGS =
bench-docs: bench ## a full bench run that refreshes docs/performance.md and its plot
	cp build-release/bench/frame-gaps.png docs/images/frame-gaps.png
	scripts/refresh-performance.sh build-release/bench docs/performance.md

screenshots: build ## redraw the pictures in docs/images, and the lesson's depth complexity table, from the real program
	$(BUILD_DIR)/tests/teapot_make_screenshots docs/images docs/stencil.md

near-plane: build ## print the README's figures of what the near clipping plane cuts at each right drag
	$(BUILD_DIR)/tests/teapot_near_plane

lesson: build ## record one stencil-fill frame with apitrace and redraw the call table in docs/stencil.md
	$(BUILD_DIR)/tests/teapot_make_lesson docs/stencil.md $(BUILD_DIR)/lesson

# N names the exercise of docs/exercises.md.
N ?=
EXERCISES = 1 2 3 4 5 6 7 8 9 10 11 12
# The check is built alone, in a folder of its own (it needs no GoogleTest), from the student's
# tree: a tree changed for one exercise still builds.
EXERCISE_DIR ?= build-exercise
exercise: ## check exercise N of docs/exercises.md on your own tree, on a private Xvfb (make exercise N=3)
	@case " $(EXERCISES) " in *" $(N) "*) ;; *) echo "make exercise N=k, with k one of $(EXERCISES)"; exit 2 ;; esac
	@scripts/setup.sh exercises
	cmake -S . -B "$(EXERCISE_DIR)" $(CMAKE_FLAGS) -DTEAPOT_EXERCISES_ONLY=ON
	cmake --build "$(EXERCISE_DIR)" -j $(JOBS) --target teapot-stencil teapot_check_exercise teapot_trace_shim
	@"$(EXERCISE_DIR)/tests/teapot_check_exercise" $(N) "$(EXERCISE_DIR)/teapot-stencil" "$(EXERCISE_DIR)/exercise-$(N)" || \
	    { status=$$?; [ "$$status" -ne 1 ] || echo "  To step through your own frame call by call: make frame N=$(N)"; exit "$$status"; }

# apitrace records the frame; without it make exercise works as before, and only this page is lost.
frame: ## record your own tree's frame at exercise N's pose as a page to step through (make frame N=3)
	@case " $(EXERCISES) " in *" $(N) "*) ;; *) echo "make frame N=k, with k one of $(EXERCISES)"; exit 2 ;; esac
	@scripts/setup.sh exercises
	@command -v apitrace >/dev/null && command -v glretrace >/dev/null || { echo "make frame records your frame with \
	apitrace, which is not installed: sudo apt-get install apitrace (make exercise needs none)"; exit 1; }
	cmake -S . -B "$(EXERCISE_DIR)" $(CMAKE_FLAGS) -DTEAPOT_EXERCISES_ONLY=ON
	cmake --build "$(EXERCISE_DIR)" -j $(JOBS) --target teapot-stencil teapot_frame_page
	"$(EXERCISE_DIR)/tests/teapot_frame_page" $(N) "$(EXERCISE_DIR)/teapot-stencil" . \
	    "$(EXERCISE_DIR)/exercise-$(N)/frame/frame-data.js" "$(EXERCISE_DIR)/exercise-$(N)/frame-work" --yours

handout: ## the commit's sources, lesson and exercises without the answers or git history, as one tarball, in build-handout/
	scripts/handout.sh build-handout

exercise-pictures: build ## redraw the exercises' expected pictures and the answers' frame pages from the reference answers
	cmake --build $(BUILD_DIR) -j $(JOBS) --target teapot_exercise_answers
	for n in $(EXERCISES); do \
	    $(BUILD_DIR)/tests/teapot_check_exercise $$n $(BUILD_DIR)/tests/teapot-stencil-answer-$$n \
	        $(BUILD_DIR)/exercises/answer-$$n --write-expected || exit 1; \
	    $(BUILD_DIR)/tests/teapot_frame_page $$n $(BUILD_DIR)/tests/teapot-stencil-answer-$$n \
	        $(BUILD_DIR)/tests/patched/teapot-stencil-answer-$$n docs/exercises/answers/frames/exercise-$$n.js \
	        $(BUILD_DIR)/exercises/answer-page-$$n || exit 1; done

# CONTACT='Full Name <address>' names the maintainer; without it the package names a
# placeholder, and says so. HOMEPAGE='https://...' names the program's homepage.
package: ## a Debian package of the program in build-package/ (CONTACT='Name <address>')
	@scripts/setup.sh package
	cmake -S . -B build-package $(CMAKE_FLAGS) -DTEAPOT_BUILD_TESTS=OFF -DTEAPOT_PACKAGE_CONTACT="$$CONTACT" \
	      -DTEAPOT_HOMEPAGE="$$HOMEPAGE"
	cmake --build build-package -j $(JOBS)
	rm -f build-package/teapot-stencil_*.deb
	cd build-package && cpack -G DEB

windows: ## teapot-stencil.exe for 64-bit Windows and its zip, cross-built in build-windows/
	@scripts/setup.sh windows
	scripts/build-windows.sh build-windows

# The tarball alone: no MinGW, no network, the same bytes as the release's.
dist: ## the commit's source tarball alone, with its SHA256SUMS line, in build-dist/
	scripts/release.sh --source build-dist

# A release is made from the commit, so a work tree with changes that are not committed is refused.
release: ## the commit's source tarball, Debian package and Windows zip, with SHA256SUMS, in build-dist/
	@scripts/setup.sh release
	scripts/release.sh build-dist

test-reproducible: ## make release twice, from clones that differ in path, file system, time zone, locale, umask, clock
	@scripts/setup.sh release reproducible
	scripts/test-reproducible.sh build-reproducible

# Only folders the project made (CMake's, or its scripts'), never across a mountpoint; a
# folder that is neither is named and left alone.
clean: ## remove every build folder the project made
	scripts/clean.sh "$(BUILD_DIR)" build-sanitize build-release build-lint build-windows build-package build-clang \
	    build-debian-* build-dist build-reproducible build-root-safety build-packager build-packager-* "$(PACKAGER_DIR)" "$(ROOTS_CACHE)" \
	    "$(EXERCISE_DIR)" build-handout
