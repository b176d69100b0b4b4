#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# make test-packager: the source release built the way a distribution's packager builds it, by
# the tools Debian's own build daemons use. The `make dist` tarball becomes a source package with
# the plainest debian/ a packager could write (tests/packaging/debian: dh $@
# --buildsystem=cmake, no overrides), and sbuild builds it in unshare mode, without privileges,
# from a root tarball of each release mmdebstrap made (scripts/roots.sh; the build's
# dependencies, devscripts, lintian and appstream installed, cached for the next run): as a user
# without root whose home does not exist, without network, in a folder 200 characters deep, the
# upstream tests run by dh_auto_test with devscripts' hardening-check installed, every hardening
# feature asked for (DEB_BUILD_MAINT_OPTIONS=hardening=+all) and the packager's own fortify
# level given (DEB_CPPFLAGS_APPEND='-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3', in CPPFLAGS after
# dpkg's own level). The result is judged as a distribution would, by sbuild in the same root
# with the release's own tools: lintian -EvIL +pedantic on the .changes (nothing but the tags
# every first upload has), hardening-check on the packaged binary, every line that applies
# saying yes, and the AppStream validator on the package's tree; then blhc --all on sbuild's log;
# the installed pages' links must resolve, and the installed frame page must pass the browser
# suite in Chromium. The same source with plain `dh $@`, which picks the upstream Makefile, must
# fail at once, saying to build with CMake.
#   scripts/test-packager.sh BUILD_FOLDER RELEASE...      (bookworm, trixie)
# ROOT_PHASE=prepare makes the cached roots only. PACKAGER_BUILDS names the builds to make, of
# "deep" (the default: the path 200 characters deep, all processors, tests) and "nocheck" (no
# test run, under the nocheck build profile too); PACKAGER_PLAIN=no leaves out the plain dh $@
# (the upstream Makefile's refusal is the same on every release).
set -euo pipefail
# shellcheck source=scripts/roots.sh
. "$(dirname -- "$0")/roots.sh"
contain "$@"
cd -- "$(dirname -- "$0")/.."

[ $# -ge 2 ] || { echo "usage: scripts/test-packager.sh BUILD_FOLDER RELEASE..." >&2; exit 2; }
phase=${ROOT_PHASE:-all}
case "$phase" in
    prepare | all) ;;
    *) echo "test-packager.sh: ROOT_PHASE is prepare or all, not '$phase'" >&2; exit 2 ;;
esac
builds=${PACKAGER_BUILDS:-deep}
for kind in $builds; do
    case "$kind" in
        deep | nocheck) ;;
        *) echo "test-packager.sh: PACKAGER_BUILDS takes deep and nocheck, not '$kind'" >&2; exit 2 ;;
    esac
done
plain=${PACKAGER_PLAIN:-yes}
case "$plain" in
    yes | no) ;;
    *) echo "test-packager.sh: PACKAGER_PLAIN is yes or no, not '$plain'" >&2; exit 2 ;;
esac
own_folder "$1"
build=$(cd -- "$1" && pwd)
shift
releases=("$@")
for release in "${releases[@]}"; do
    case "$release" in
        bookworm | trixie) ;;
        *) echo "test-packager.sh: a packager's build is proven on bookworm and trixie, not '$release'" >&2; exit 2 ;;
    esac
done
log=$build/packager.log
run_name=packager
new_file "$log"

# As a packager starts: the upstream tarball as the .orig, the debian/ folder beside it.
version=$(cmake -P cmake/version.cmake)
commit=$(git rev-parse --short HEAD)
name=teapot-stencil-$version
# The browser suite's puppeteer-core, for the frame page as the package installs it, where
# Chromium and Node are installed (make test-packager installs them).
browser_modules=$build/browser
if [ "$phase" = all ] && command -v chromium > /dev/null && command -v node > /dev/null &&
    command -v npm > /dev/null; then
    quietly scripts/browser-modules.sh "$browser_modules"
fi
stage "the source tarball of commit $commit, as make dist makes it"
quietly scripts/release.sh --source "$build/dist"
when=$(date -R -u -d "@$(git log -1 --format=%ct HEAD)")
# source_package FOLDER RULES RELEASE: the source package, with RULES as its debian/rules, for
# RELEASE, in FOLDER.
source_package() {
    local folder=$1 rules=$2 release=$3
    remove_tree "$folder"
    mkdir -p -- "$folder"
    cp -- "$build/dist/$name.tar.gz" "$folder/teapot-stencil_$version.orig.tar.gz"
    tar -xzf "$build/dist/$name.tar.gz" -C "$folder"
    cp -R -- tests/packaging/debian "$folder/$name/debian"
    printf '%s\n' "$rules" > "$folder/$name/debian/rules"
    chmod 755 "$folder/$name/debian/rules"
    printf '%s\n' "teapot-stencil ($version-1) $release; urgency=medium" "" \
        "  * Built by make test-packager from the source tarball of commit $commit." "" \
        " -- Some Packager <packager@example.org>  $when" > "$folder/$name/debian/changelog"
    (cd -- "$folder" && dpkg-source --build "$name") >> "$log" 2>&1
}

# The source folder sbuild builds in, deep enough that the build folder dh makes in it
# (obj-x86_64-linux-gnu) is 200 characters from the root's top, as a build farm's can be.
deep=/home/builder/packages
while [ $((${#deep} + ${#name} + 22)) -lt 200 ]; do deep=$deep/deeper; done
# sbuild's settings, in a home of its own so that no personal ~/.sbuildrc counts: the build
# user, its unpacked roots in the build folder, and what the packager asks of the build
# (DEB_BUILD_OPTIONS passes sbuild's environment filter by itself; these are set for it, and
# CI's TEAPOT_REQUIRE_SUITES, under which a suite that would skip fails).
mkdir -p -- "$build/home"
new_file "$build/home/.sbuildrc"
run_folder
required=${TEAPOT_REQUIRE_SUITES:-}
template=$TEAPOT_RUN_TMP/sbuild.XXXXXXXXXX
template=${template//\\/\\\\}
printf '%s\n' "\$build_user = 'builder';" "\$unshare_tmpdir_template = '${template//\'/\\\'}';" \
    "\$build_environment = { 'DEB_BUILD_MAINT_OPTIONS' => 'hardening=+all'," \
    "    'DEB_CPPFLAGS_APPEND' => '-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3'," \
    "    'TEAPOT_REQUIRE_SUITES' => '${required//[^0-9]/}' };" "1;" >> "$build/home/.sbuildrc"
# The judging, inside sbuild's session once the package is built, with the release's own tools:
# lintian on the .changes (sbuild's --run-lintian), and, in the build folder, hardening-check on
# the packaged binary and the AppStream validator on the package's tree; their output goes to
# sbuild's log, each part after its name and ending in its status.
deb=teapot-stencil_${version}-1_$(dpkg --print-architecture).deb
judge="cd %SBUILD_BUILD_DIR && rm -rf judged && mkdir judged && dpkg-deb -x $deb judged &&
    echo hardening-check: && { hardening-check --verbose judged/usr/bin/teapot-stencil; echo \"hardening-check status \$?\"; } &&
    echo appstream: && { appstreamcli validate-tree --no-net judged; echo \"appstream status \$?\"; }; rm -rf judged"
# sbuild_in RELEASE OUT DSC [OPTION...]: the package built in the release's root, into OUT.
sbuild_in() {
    local release=$1 out=$2 source=$3
    shift 3
    remove_tree "$out"
    mkdir -p -- "$out"
    env HOME="$build/home" TMPDIR="$TEAPOT_RUN_TMP" sbuild --chroot-mode=unshare --chroot="${root_of[$release]}" \
        --dist="$release" --no-apt-update --no-run-piuparts --no-run-autopkgtest --arch-any --no-arch-all \
        --run-lintian --lintian-opts='-EvIL +pedantic --fail-on none' --finished-build-commands="$judge" \
        --log-external-command-output --log-external-command-error \
        --build-path="$deep" --build-dir="$out" "$@" "$source"
}

# A nocheck build is made as Debian makes one, with the nocheck build profile too
# (DEB_BUILD_PROFILES), which leaves out the <!nocheck> dependencies. Where every build is
# nocheck, the root is made without them, and is a root of its own in the cache: it holds no
# GoogleTest, Xvfb, apitrace, XTest or libpng headers, xmllint or git (Mesa's drivers, the X
# headers and patch come in with other packages). The plain dh $@ is then tried with that
# profile as well.
profile=""
case " $builds " in *" deep "*) ;; *) profile=nocheck ;; esac
purpose=packager${profile:+-$profile}

# The roots: the build's dependencies as apt-get build-dep reads them off the control file, the
# packager's tools, and the build user, whose home does not exist. sbuild runs its own look at
# the unpacked source (du, df) as the user who started it, who in its own roots is the build user
# and in its group sbuild: so that user is there too (root is in every root), in that group, which
# owns the build folder with the build user.
control=tests/packaging/debian/control
# shellcheck disable=SC2016  # expanded in the hooks
root_hooks=('mkdir -p "$1/tmp/teapot-source"'
    "copy-in $(shell_quote "$PWD/tests/packaging/debian") /tmp/teapot-source"
    "chroot \"\$1\" env DEBIAN_FRONTEND=noninteractive apt-get build-dep -y -q ${profile:+-P $profile }/tmp/teapot-source"
    'rm -rf "$1/tmp/teapot-source"'
    'chroot "$1" useradd --home-dir /nonexistent --no-create-home --shell /bin/sh builder'
    'chroot "$1" sh -c '\''getent group sbuild > /dev/null || groupadd --system sbuild
        getent passwd "$0" > /dev/null || useradd --home-dir /nonexistent --no-create-home --shell /bin/sh "$0"
        usermod --append --groups sbuild "$0"'\'' '"$(shell_quote "$(id -un)")"
    # The control file's own hash, so that a change to the build's dependencies makes a new root.
    ": control $(sha256sum < "$control" | cut -c1-16)")
declare -A root_of
for release in "${releases[@]}"; do
    root_tarball "$purpose" "$release" "" build-essential,fakeroot,devscripts,lintian,appstream,passwd "${root_hooks[@]}"
    root_of[$release]=$root_tar
done
if [ "$phase" = prepare ]; then
    stage "prepared: the packager's roots of ${releases[*]} are cached"
    exit 0
fi

jobs=$(nproc 2> /dev/null || echo 2)
for release in "${releases[@]}"; do
    quietly source_package "$build/source-$release" "$(cat tests/packaging/debian/rules)" "$release"
    dsc=$build/source-$release/teapot-stencil_$version-1.dsc
    if [ "$plain" = yes ]; then
        # shellcheck disable=SC2016  # make's, not the shell's
        quietly source_package "$build/plain-source-$release" "$(printf '%s\n' '#!/usr/bin/make -f' '%:' '	dh $@')" "$release"
        # The upstream Makefile, which plain dh $@ picks, must refuse at once.
        stage "$release: plain dh \$@, which picks the upstream Makefile"
        plain_log=$build/plain-dh-$release.log
        step_status status sbuild_in "$release" "$build/plain-$release" \
            "$build/plain-source-$release/teapot-stencil_$version-1.dsc" ${profile:+--profiles=$profile} > "$plain_log" 2>&1
        [ "$status" -ne 0 ] ||
            fail "plain dh \$@ built the package through the upstream Makefile; it should refuse (see $plain_log)"
        grep -q -r 'Build with CMake directly' "$build/plain-$release" ||
            { tail -n 20 "$plain_log" >&2; fail "plain dh \$@ failed without saying to build with CMake directly"; }
        stage "$release: plain dh \$@ refused at once, naming the way: $(grep -r -h -o 'Build with CMake directly[^.;]*' "$build/plain-$release" | sed -n 1p)"
    fi

    for kind in $builds; do
        build_profiles=()
        case "$kind" in
            deep) build_options="parallel=$jobs" ;;
            nocheck) build_options="parallel=$jobs nocheck" build_profiles=(--profiles=nocheck) ;;
        esac
        out=$build/$kind-$release
        stage "$release: sbuild --chroot-mode=unshare, DEB_BUILD_OPTIONS='$build_options', hardening=+all, as a user without root, without network, in a folder $((${#deep} + ${#name} + 22)) characters deep, judged by lintian -EvIL +pedantic, hardening-check and appstreamcli there"
        started=$SECONDS
        export DEB_BUILD_OPTIONS=$build_options
        step_status status sbuild_in "$release" "$out" "$dsc" "${build_profiles[@]}" > "$build/sbuild-$kind-$release.log" 2>&1
        unset DEB_BUILD_OPTIONS
        sbuild_log=$(find "$out" -maxdepth 1 -name "teapot-stencil_${version}-1_*.build" -type f -print -quit)
        if [ "$status" -ne 0 ]; then
            tail -n 30 "$build/sbuild-$kind-$release.log" >&2
            [ -z "$sbuild_log" ] || grep -E 'tests passed|FAILED|Error|error:' "$sbuild_log" | sed -n 1,30p >&2 || true
            fail "the package build ($kind) on $release failed; sbuild's log is in $out"
        fi
        summary=$(sed -n 's/^\(100% tests passed.*\)/\1/p' "$sbuild_log" | tail -n 1)
        stage "$release: built in $((SECONDS - started)) s${summary:+: $summary}"
        grep -q '^HOME=/nonexistent$' "$sbuild_log" || fail "the build did not run with a home that does not exist"
        if [ "$kind" = nocheck ]; then
            # The .buildinfo, which sbuild's log shows, records the profile the build ran under.
            grep -q '^ DEB_BUILD_PROFILES="nocheck"$' "$sbuild_log" || fail "the nocheck build had no nocheck build profile"
            ! grep -q -E '^Test project|tests passed' "$sbuild_log" || fail "nocheck still ran the test suite"
            # Nor built it: debhelper 13.11 (Debian 12) passes no BUILD_TESTING=OFF for nocheck.
            ! grep -q -E '(c\+\+|g\+\+).* -c .*/tests/' "$sbuild_log" || fail "nocheck still built the test suite"
        else
            grep -q '^100% tests passed' "$sbuild_log" || fail "dh_auto_test ran no suite that passed whole"
        fi
        # The packager's fortify level reaches every compile line of the program as the last word
        # on it: a level the build added after it would win.
        last_levels=$(grep -E '(c\+\+|g\+\+).* -c ' "$sbuild_log" | grep -v 'tests/' |
            sed -n 's/.*-D_FORTIFY_SOURCE=\([0-9]\).*/\1/p' | sort -u | paste -sd ' ')
        [ "$last_levels" = 3 ] ||
            fail "a compile line's last _FORTIFY_SOURCE is not the packager's 3 (the last levels seen: ${last_levels:-none})"
    done

    # The first build's judging, as sbuild logged it, and blhc on its log.
    first=$build/${builds%% *}-$release
    sbuild_log=$(find "$first" -maxdepth 1 -name "teapot-stencil_${version}-1_*.build" -type f -print -quit)
    judged=$build/judged-$release.log
    new_file "$judged"
    blhc_status=0
    {
        sed -n '/^Running lintian\.\.\.$/,/Lintian run /p' "$sbuild_log" | sed '1s/.*/lintian:/'
        sed -n '/^hardening-check:$/,/^appstream status /p' "$sbuild_log"
        echo blhc:
        blhc --all "$sbuild_log" 2>&1 || blhc_status=$?
        echo "blhc status $blhc_status"
    } >> "$judged"
    grep -q '^appstream status ' "$judged" || fail "sbuild's log on $release shows no judging (see $sbuild_log)"
    stage "$release: judged: lintian -EvIL +pedantic on the .changes, hardening-check, appstreamcli, blhc --all (see $judged)"
    # A first upload closes no bug, and this project names no homepage: those tags, and nothing
    # else.
    # The binary package's tags: sbuild's lintian reads the .dsc too, whose own findings are the
    # source's (the distribution's reviewers judge those).
    tags=$(sed -n '/^lintian:$/,/Lintian run /p' "$judged" | grep -E '^[EWIPXO]: [^ ]+: ' || true)
    expected='initial-upload-closes-no-bugs|no-homepage-field'
    # From AppStream 1.0 on (Debian 13) the validator warns of the missing homepage too, and
    # lintian reports any warning as a failed validation: that tag is expected only when the
    # validator, run on the same .deb, finds the homepage missing and nothing else.
    appstream_findings=$(sed -n '/^appstream:$/,/^appstream status/p' "$judged" | grep -E '^ *[EW]: ' || true)
    if [ -n "$appstream_findings" ] && ! grep -v -q -E ': url-homepage-missing$' <<< "$appstream_findings"; then
        expected="$expected|appstream-metadata-validation-failed"
    fi
    unexpected=$(grep -v -E ": ($expected)( |\$)" <<< "$tags" || true)
    [ -z "$unexpected" ] || { echo "$tags" >&2; fail "lintian on $release found more than a first upload without a homepage has"; }
    # shellcheck disable=SC2001  # a pattern with groups
    stage "$release: lintian: only $(sed 's/^\([A-Z]\): [^:]*: \([^ ]*\).*/\2 (\1)/' <<< "$tags" | sort -u | paste -sd ' ' || true)"
    grep -q '^blhc status 0$' "$judged" || { sed -n '/^blhc:$/,/^blhc status/p' "$judged" >&2; fail "blhc found flags missing on $release"; }
    stage "$release: blhc: clean"
    # Every protection that applies must say yes. "unknown" is a binary with nothing of that
    # kind to protect (stack clash: no large stack frame). Control-flow integrity is x86's CET,
    # which a binary carries only when every object linked into it does; Debian 12's and 13's C
    # start-up files do not. Branch protection is arm64's.
    verdicts=$(sed -n '/^hardening-check:$/,/^hardening-check status/p' "$judged")
    for protection in 'Position Independent Executable' 'Stack protected' 'Read-only relocations' 'Immediate binding'; do
        grep -q "^ $protection: yes" <<< "$verdicts" ||
            { echo "$verdicts" >&2; fail "hardening-check on $release does not say yes to $protection"; }
    done
    # Fortify and stack clash protection may find nothing to protect in a binary this small (no
    # libc function that fortify guards, no large stack frame): "unknown" then, never "no". blhc
    # has seen every compile line ask for both.
    for protection in 'Fortify Source functions' 'Stack clash protection'; do
        grep -q "^ $protection: \(yes\|unknown\)" <<< "$verdicts" ||
            { echo "$verdicts" >&2; fail "hardening-check on $release says no to $protection"; }
    done
    stage "$release: hardening-check: yes to PIE, stack protector, read-only relocations and immediate binding;" \
        "$(sed -n 's/^ Fortify Source functions: \([a-z]*\).*/\1/p' <<< "$verdicts") to fortify"
    # The installed documents as dh left them (compressed where it compresses): every link of
    # every page reaches a file that is there, as a browser opens them from the disk.
    unpacked=$build/unpacked-$release
    remove_tree "$unpacked"
    dpkg-deb -x "$first/$deb" "$unpacked"
    broken=""
    pages=0
    while IFS= read -r -d '' page; do
        pages=$((pages + 1))
        while IFS= read -r target; do
            case "$target" in '' | '#'* | *://* | mailto:*) continue ;; esac
            target=${target%%#*}
            [ -e "$(dirname -- "$page")/$target" ] || broken="$broken\n    ${page#"$unpacked"} links to $target"
        done < <(grep -o -E '(href|src)="[^"]*"' "$page" | sed -E 's/^(href|src)="//; s/"$//')
    done < <(find "$unpacked/usr/share/doc/teapot-stencil" -name '*.html' -print0)
    [ "$pages" -gt 0 ] || fail "the package built on $release has no HTML pages in its documents"
    [ -z "$broken" ] || { printf '%b\n' "$broken" >&2; fail "links of the installed pages on $release lead nowhere"; }
    stage "$release: the $pages installed pages' links all resolve in the package dh made"
    # The frame page as the package installs it, in Chromium from the disk, as from the source.
    if [ -f "$browser_modules/node_modules/puppeteer-core/package.json" ]; then
        quietly env HOME="$browser_modules/home" XDG_CONFIG_HOME="$browser_modules/home/.config" \
            XDG_CACHE_HOME="$browser_modules/home/.cache" GSETTINGS_BACKEND=memory TMPDIR="$TEAPOT_RUN_TMP" \
            node tests/browser/frame_page_test.cjs "$unpacked/usr/share/doc/teapot-stencil/docs/frame/index.html" \
            "$browser_modules/node_modules" "$(command -v chromium)" "$build/frame-page-$release"
        stage "$release: the installed frame page opens from the disk in Chromium and passes the browser suite"
    elif [ -n "${required//[^1-9]/}" ]; then
        fail "the installed frame page needs Chromium, Node and npm's puppeteer-core to be opened, and" \
            "TEAPOT_REQUIRE_SUITES is set"
    else
        stage "$release: SKIPPED the installed frame page in Chromium (Chromium, Node or puppeteer-core missing)"
    fi
done
stage "passed on ${releases[*]}"
