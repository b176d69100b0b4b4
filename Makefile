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
# Every folder a recipe names goes to the shell as this one word, whatever the name holds (a
# space, a quote, a $, a glob character, a line end): the variable's value as it was given, not
# expanded again by make, in single quotes, and after ./ where it starts with a -, so that no
# tool reads it as an option: $(call folder,BUILD_DIR). Make would cut a recipe's line at a line
# end, so one comes from the environment instead.
define newline


endef
export TEAPOT_NEWLINE := $(newline)
folder = '$(subst $(newline),'"$$TEAPOT_NEWLINE"',$(subst ','\'',$(if $(filter -%,$(firstword $(value $(1)))),./)$(value $(1))))'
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
# The suite runs with a /tmp of its own where bubblewrap can make one (a mount namespace; a kernel
# or a container that allows none runs it as it is): no other program's files can show in its last
# check, NothingWrittenOutsideTheBuildFolder, and nothing a test leaves there outlives the run.
# TMPDIR is that /tmp; TEAPOT_MACHINE_TMP tells the check which /tmp was the machine's.
# It ends the recipe's line, and takes the place of its shell: bubblewrap ends with make (a
# parent-death signal), and what it runs ends with bubblewrap, whichever of them is killed.
private_tmp = exec $(if $(shell bwrap --dev-bind / / --tmpfs /tmp $(1) true 2> /dev/null && echo yes),setpriv \
    --pdeathsig KILL -- bwrap --dev-bind / / --perms 1777 --tmpfs /tmp $(1) --setenv TMPDIR /tmp \
    --setenv TEAPOT_MACHINE_TMP "$$(stat -c %d:%i /tmp)" --die-with-parent --)
PRIVATE_TMP = $(call private_tmp)
# Wine's and Wayland's suites start servers that go on by themselves (wineserver and the prefix's
# services, weston and its Xwayland): a PID namespace ends them with the run, whichever process is
# killed. Their /tmp holds the folder of X's sockets from the start, as a machine's does: weston's
# Xwayland listens there and cannot make it. The suite is the namespace's first process itself
# (bubblewrap's own would keep the processor time of all it reaps from CI's count).
SERVERS_PRIVATE_TMP = $(call private_tmp,--unshare-pid --as-pid-1 --proc /proc --perms 1777 --dir /tmp/.X11-unix)
# The targets that build from CMakePresets.json say plainly when this CMake is too old for it.
REQUIRE_PRESETS = @cmake --version | awk 'NR == 1 { split($$3, v, "."); if (v[1] < 3 || (v[1] == 3 && v[2] < 21)) { \
    print "make $@ needs CMake 3.21 or newer (it builds from CMakePresets.json); this is CMake " $$3; exit 1 } }'

.DEFAULT_GOAL := program
.PHONY: help program setup build run test test-mutants test-sanitized test-windows test-wayland test-browser test-clang test-debian test-packager test-arm64 test-root-safety lint \
        bench bench-docs screenshots near-plane lesson exercise frame grade handout autograder test-autograder exercise-pictures package windows dist release test-reproducible clean

help: ## list these targets
	@echo "make TARGET [WERROR=ON] [JOBS=N] [BUILD_DIR=build]; without a target, make program"
	@sed -n 's/^\([a-z0-9-]*\):.*## \(.*\)/\1\t\2/p' $(firstword $(MAKEFILE_LIST)) | expand -t 18 | sed 's/^/  /'

program: ## build the program only, into build/teapot-stencil, installing only what that needs
	@scripts/setup.sh
	cmake -S . -B $(call folder,BUILD_DIR) $(CMAKE_FLAGS) -DTEAPOT_REQUIRE_TESTS=OFF
	cmake --build $(call folder,BUILD_DIR) -j $(JOBS) --target teapot-stencil

run: program ## build the program and open its window on your display
	$(call folder,BUILD_DIR)/teapot-stencil

setup: ## install the Debian packages the program needs (scripts/setup.sh)
	@scripts/setup.sh

# The Wine and Wayland suites are built and registered only for their own targets. The test code
# is built lightly optimised, with line tables only: twice as fast, and the program keeps its flags.
PLATFORM_SUITES ?= OFF
TEST_CXXFLAGS ?= -O1 -g1
build: ## build the program and its whole test suite, installing what they need
	@scripts/setup.sh test
	cmake -S . -B $(call folder,BUILD_DIR) $(CMAKE_FLAGS) -DTEAPOT_BUILD_TESTS=ON -DTEAPOT_REQUIRE_TESTS=ON \
	      -DTEAPOT_TIME_SCALE=$(TIME_SCALE) -DTEAPOT_PLATFORM_SUITES=$(PLATFORM_SUITES) \
	      -DTEAPOT_TEST_CXXFLAGS="$(TEST_CXXFLAGS)"
	cmake --build $(call folder,BUILD_DIR) -j $(JOBS)

# Every test starts its own private Xvfb, so the suite runs in parallel and never touches
# your display.
# ARGS passes options to CTest, such as ARGS='-L exercises' for one label.
test: build ## build and run the whole test suite, each test on a private Xvfb (ARGS= passes options to CTest)
	cd $(call folder,BUILD_DIR) && CMAKE_BUILD_PARALLEL_LEVEL=$(JOBS) $(PRIVATE_TMP) $(CTEST) -j $(JOBS) -LE '$(OWN_TARGET_LABELS)' $(ARGS)

# The mutants are planted in copies in the build folder; a mutant that every suite named passes
# fails the run. Their suites start X servers and Chromium, and run side by side: in a PID
# namespace and a /tmp of their own, they end with the run, whichever process is killed.
test-mutants: build ## plant each fault of tests/mutants/mutants.tsv in a copy of the sources; its suites must catch it
	$(SERVERS_PRIVATE_TMP) scripts/test-mutants.sh $(call folder,BUILD_DIR)

# Any sanitizer report fails the run. The suites that judge the install tree, the package, the scripts and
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
	$(PRIVATE_TMP) ctest --preset sanitize -j $(JOBS) -LE '$(OWN_TARGET_LABELS)|install|package|exercises|scripts'

test-windows: windows ## the Windows program under Wine, against the native program's frames
	@$(MAKE) build PLATFORM_SUITES=ON
	cd $(call folder,BUILD_DIR) && TEAPOT_WINDOWS_EXE=$(call folder,CURDIR)/build-windows/teapot-stencil.exe \
	    TEAPOT_WINDOWS_ZIP="$$(ls $(call folder,CURDIR)/build-windows/teapot-stencil-*-windows-x86_64.zip)" $(SERVERS_PRIVATE_TMP) \
	    $(CTEST) -L windows

# CLANG_LABELS picks the suites. (CI proves Clang by the sanitized suite: SANITIZE_CXX above.)
CLANG_LABELS ?= in_process|e2e|docs
test-clang: ## the program and the in-process, end-to-end and docs suites built with Clang, in build-clang/
	@scripts/setup.sh test clang
	cmake -S . -B build-clang $(CMAKE_FLAGS) -DCMAKE_CXX_COMPILER=clang++ -DTEAPOT_REQUIRE_TESTS=ON \
	      -DTEAPOT_TEST_CXXFLAGS="$(TEST_CXXFLAGS)"
	cmake --build build-clang -j $(JOBS) --target teapot-stencil teapot_tests teapot_e2e_tests \
	    teapot_screenshot_tests teapot_lesson_tests
	cd build-clang && $(PRIVATE_TMP) $(CTEST) -j $(JOBS) -L '$(CLANG_LABELS)'

test-wayland: ## the program under a headless Wayland compositor, through Xwayland
	@$(MAKE) build PLATFORM_SUITES=ON
	@scripts/setup.sh wayland
	cd $(call folder,BUILD_DIR) && $(SERVERS_PRIVATE_TMP) $(CTEST) -L wayland

# The browser suite runs in make test too, wherever Chromium and Node are installed.
test-browser: ## the frame page in headless Chromium, opened from the disk with the network off
	@scripts/setup.sh browser
	@$(MAKE) build
	cd $(call folder,BUILD_DIR) && $(PRIVATE_TMP) $(CTEST) -L browser

# The roots of other releases are mmdebstrap's, made and used without root (scripts/roots.sh),
# their tarballs cached in ROOTS_CACHE, where a second run finds them. RELEASE is bullseye (11),
# bookworm (12), trixie (13) or forky (testing); TARGETS are the make targets run there (test
# unless given). The scripts are exec'd, so that make is the parent whose death ends their run.
# They read ROOTS_CACHE from the environment, given to them by each recipe as one word.
ROOTS_CACHE ?= build-roots
RELEASE ?= trixie
TARGETS ?= test
test-debian: ## make test in a fresh root of RELEASE=bullseye|bookworm|trixie|forky, as a user without root
	@scripts/setup.sh roots
	ROOTS_CACHE=$(call folder,ROOTS_CACHE) exec scripts/test-debian.sh build-debian-$(RELEASE) $(RELEASE) $(TARGETS)

# CI builds on both releases; PACKAGER_RELEASES=bookworm builds on one. PACKAGER_DIR=build-packager-NAME
# is another build folder, for a second run at the same time.
PACKAGER_RELEASES ?= bookworm trixie
PACKAGER_DIR ?= build-packager
test-packager: ## a packager's sbuild of the make dist tarball in fresh roots of Debian 12 and 13, without network
	@scripts/setup.sh packager release browser
	ROOTS_CACHE=$(call folder,ROOTS_CACHE) exec scripts/test-packager.sh $(call folder,PACKAGER_DIR) $(PACKAGER_RELEASES)

# Not in CI: an emulated run takes about ten minutes.
test-arm64: ## make test in a fresh arm64 Debian 12 root, run through qemu-user-static
	@scripts/setup.sh arm64
	ROOTS_CACHE=$(call folder,ROOTS_CACHE) ROOT_ARCH=arm64 exec scripts/test-debian.sh build-debian-bookworm-arm64 bookworm test

test-root-safety: ## kill roots' runs by every signal at every stage; nothing may be left behind that make clean cannot remove
	@scripts/setup.sh safety
	exec scripts/test-root-safety.sh build-root-safety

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
	$(call folder,BUILD_DIR)/tests/teapot_make_screenshots docs/images docs/stencil.md

near-plane: build ## print the README's figures of what the near clipping plane cuts at each right drag
	$(call folder,BUILD_DIR)/tests/teapot_near_plane

lesson: build ## record one stencil-fill frame with apitrace and redraw the call table in docs/stencil.md
	$(call folder,BUILD_DIR)/tests/teapot_make_lesson docs/stencil.md $(call folder,BUILD_DIR)/lesson

# N names the exercise of docs/exercises.md.
N ?=
EXERCISES = 1 2 3 4 5 6 7 8 9 10 11 12
# The check is built alone, in a folder of its own (it needs no GoogleTest), from the student's
# tree: a tree changed for one exercise still builds.
EXERCISE_DIR ?= build-exercise
exercise: ## check exercise N of docs/exercises.md on your own tree, on a private Xvfb (make exercise N=3)
	@case " $(EXERCISES) " in *" $(N) "*) ;; *) echo "make exercise N=k, with k one of $(EXERCISES)"; exit 2 ;; esac
	@scripts/setup.sh exercises
	cmake -S . -B $(call folder,EXERCISE_DIR) $(CMAKE_FLAGS) -DTEAPOT_EXERCISES_ONLY=ON
	cmake --build $(call folder,EXERCISE_DIR) -j $(JOBS) --target teapot-stencil teapot_check_exercise teapot_trace_shim
	@$(call folder,EXERCISE_DIR)/tests/teapot_check_exercise $(N) $(call folder,EXERCISE_DIR)/teapot-stencil $(call folder,EXERCISE_DIR)/exercise-$(N) || \
	    { status=$$?; [ "$$status" -ne 1 ] || echo "  To step through your own frame call by call: make frame N=$(N)"; exit "$$status"; }

# apitrace records the frame; without it make exercise works as before, and only this page is lost.
frame: ## record your own tree's frame at exercise N's pose as a page to step through (make frame N=3)
	@case " $(EXERCISES) " in *" $(N) "*) ;; *) echo "make frame N=k, with k one of $(EXERCISES)"; exit 2 ;; esac
	@scripts/setup.sh exercises
	@command -v apitrace >/dev/null && command -v glretrace >/dev/null || { echo "make frame records your frame with \
	apitrace, which is not installed: sudo apt-get install apitrace (make exercise needs none)"; exit 1; }
	cmake -S . -B $(call folder,EXERCISE_DIR) $(CMAKE_FLAGS) -DTEAPOT_EXERCISES_ONLY=ON
	cmake --build $(call folder,EXERCISE_DIR) -j $(JOBS) --target teapot-stencil teapot_frame_page
	$(call folder,EXERCISE_DIR)/tests/teapot_frame_page $(N) $(call folder,EXERCISE_DIR)/teapot-stencil . \
	    $(call folder,EXERCISE_DIR)/exercise-$(N)/frame/frame-data.js $(call folder,EXERCISE_DIR)/exercise-$(N)/frame-work --yours

# SUBMISSIONS names a folder of the class's work: a folder, a .tar.gz, .tgz, .tar or .zip, or a
# patch a student; EXERCISES the exercises to check (all unless given). Each submission is built
# and checked in sandboxes, by the checker built from this tree; the reports go to GRADE_DIR,
# with a frame page a cell where apitrace is installed (GRADE_FRAMES="3 8" or none limits them).
SUBMISSIONS ?=
GRADE_DIR ?= build-grade
grade: export GRADE_SUBMISSIONS = $(SUBMISSIONS)
grade: export GRADE_EXERCISES = $(EXERCISES)
grade: ## grade a class: make grade SUBMISSIONS=folder [EXERCISES="3 8 12"], each in a sandbox; reports in build-grade/
	@scripts/setup.sh exercises grade
	scripts/grade/grade.sh "$$GRADE_SUBMISSIONS" $(call folder,GRADE_DIR) $$GRADE_EXERCISES

handout: ## the commit's sources, lesson and exercises without the answers or git history, as one tarball, in build-handout/
	scripts/handout.sh build-handout

# The exercises of the zip: N=k, or EXERCISES="k..." given to make (the default, all twelve, is
# the exercise target's list, not a choice).
AUTOGRADER_EXERCISES = $(or $(N),$(if $(filter command line environment,$(origin EXERCISES)),$(EXERCISES)))
autograder: ## the zip a teacher uploads to Gradescope as the autograder of exercise N (or EXERCISES="3 8 12"), in build-autograder/
	@scripts/setup.sh autograder
	scripts/autograder/make-zip.sh build-autograder "$(AUTOGRADER_EXERCISES)"

# CI runs it; the roots' tarballs are cached in ROOTS_CACHE like test-debian's. It runs four roots
# at once unless JOBS=n is given.
test-autograder: ## the autograder zip in roots of Debian 11 and 13 laid out as Gradescope's, against right, wrong and hostile submissions
	@scripts/setup.sh autograder-test
	ROOTS_CACHE=$(call folder,ROOTS_CACHE) JOBS=$(if $(filter command line environment,$(origin JOBS)),$(JOBS),4) \
	    exec tests/autograder/test-autograder.sh build-autograder-test

exercise-pictures: build ## redraw the exercises' expected pictures and the answers' frame pages from the reference answers
	cmake --build $(call folder,BUILD_DIR) -j $(JOBS) --target teapot_exercise_answers
	build=$(call folder,BUILD_DIR); for n in $(EXERCISES); do \
	    "$$build/tests/teapot_check_exercise" $$n "$$build/tests/teapot-stencil-answer-$$n" \
	        "$$build/exercises/answer-$$n" --write-expected || exit 1; \
	    "$$build/tests/teapot_frame_page" $$n "$$build/tests/teapot-stencil-answer-$$n" \
	        "$$build/tests/patched/teapot-stencil-answer-$$n" docs/exercises/answers/frames/exercise-$$n.js \
	        "$$build/exercises/answer-page-$$n" || exit 1; done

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

# Only folders this source tree's builds made (CMake's for this tree, or its scripts'), never
# this tree or a folder above it, never through a symbolic link, never across a mountpoint; any
# other folder is named and left alone, and make clean then fails.
clean: ## remove every build folder this source tree's builds made, and nothing else
	scripts/clean.sh $(call folder,BUILD_DIR) build-sanitize build-release build-lint build-windows build-package build-clang \
	    build-debian-* build-dist build-reproducible build-root-safety build-packager build-packager-* $(call folder,PACKAGER_DIR) \
	    $(call folder,ROOTS_CACHE) $(call folder,EXERCISE_DIR) build-handout \
	    $(call folder,GRADE_DIR) build-autograder build-autograder-test
