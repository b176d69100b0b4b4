# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# Roots of Debian releases, made and used as Debian's own tools make and use them, without
# privileges: mmdebstrap in unshare mode makes a root as a tarball, which is kept in a cache and
# made again only when its release, architecture or package set changes; a run in a root is
# mmdebstrap again, unpacking that tarball and running commands in it through its hooks. Sourced,
# in bash, by the scripts that test in roots (make test-debian, make test-arm64, the packager's
# build, make test-root-safety).
#
# What holds, and why:
# - Nothing is mounted in the machine's namespace, and no script here mounts anything: mmdebstrap
#   mounts /proc, /sys and the few device nodes a root needs inside a namespace of its own, whose
#   mounts the kernel drops with its last process, whatever ends the run.
# - The root's processes live in a PID namespace whose first process is mmdebstrap's own child, in
#   the caller's process group: a signal to the group (a closed terminal, Ctrl-C, kill -9) ends it,
#   and the kernel then ends every process in the root.
# - Neither sudo nor root is needed: the user's range of subordinate ids (scripts/setup.sh roots
#   gives one, once) lets the unshared root own its files. Root runs it the same way.
# - Foreign architectures run through the distribution's own emulator registration
#   (qemu-user-static, binfmt-support); nothing here writes to the kernel's binfmt_misc.
# - The machine's apt set-up is read, never changed: a root's mirror comes from its entries.
# - The tools write only into the build folder: their temporary folders (TMPDIR) and the cache
#   are there. A run killed before mmdebstrap could clean up leaves its unpacked root in the
#   cache's tmp/ folder, which make clean removes (scripts/folders.sh knows how).

# shellcheck source=scripts/folders.sh
. "$(dirname "${BASH_SOURCE[0]}")/folders.sh"

# The cache of root tarballs and the tools' temporary folders: ROOTS_CACHE, or build-roots/ in the
# project (make passes it).
roots_cache=${ROOTS_CACHE:-build-roots}

# The scripts' own lines, naming the script by $run_name and writing the steps' output to $log,
# both set by the script: stage says how long the run has taken so far; fail ends the run,
# naming the log; quietly runs a step with its output in the log and, when it fails, shows the
# log's end and fails.
stage() {
    # shellcheck disable=SC2154  # set by the script that sources this file
    printf '%s: [%4d s] %s\n' "$run_name" "$SECONDS" "$*"
}
fail() {
    # shellcheck disable=SC2154
    printf '%s: %s; the whole log is %s\n' "$run_name" "$*" "$log" >&2
    exit 1
}
quietly() {
    if ! "$@" >> "$log" 2>&1; then
        tail -n 40 -- "$log" >&2
        fail "'$*' failed"
    fi
}

# shell_quote TEXT: TEXT as one word for sh, and for mmdebstrap's special hooks, which split
# their arguments as sh would.
shell_quote() { printf "'%s'" "${1//\'/\'\\\'\'}"; }

# roots_mirror: prints the URI that serves this machine's Debian release, read from its apt
# entries (deb822 .sources files or one-line lists); every release the roots need comes from it.
# ROOTS_MIRROR names another.
roots_mirror() {
    local release mirror
    if [ -n "${ROOTS_MIRROR:-}" ]; then
        echo "$ROOTS_MIRROR"
        return 0
    fi
    release=$(sed -n 's/^VERSION_CODENAME=//p' /etc/os-release 2> /dev/null | tr -d '"')
    [ -n "$release" ] || { echo "cannot tell this machine's Debian release from /etc/os-release" >&2; return 1; }
    mirror=$(awk -v release="$release" '
        FNR == 1 || /^[[:space:]]*$/ { uri = "" }
        tolower($1) == "uris:" { uri = $2 }
        tolower($1) == "suites:" { for (i = 2; i <= NF; i++) if ($i == release && found == "") found = uri }
        END { print found }' /etc/apt/sources.list.d/*.sources 2> /dev/null || true)
    if [ -z "$mirror" ]; then
        mirror=$(sed -n -e 's/\[[^]]*\]//' \
            -e "s/^[[:space:]]*deb[[:space:]][[:space:]]*\([^[:space:]]*\)[[:space:]][[:space:]]*${release}[[:space:]].*/\1/p" \
            /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2> /dev/null | sed -n 1p)
    fi
    [ -n "$mirror" ] || { echo "no apt source for $release found in /etc/apt" >&2; return 1; }
    echo "$mirror"
}

# What every root's apt is told: the testing suite's index is signed for a week at a time and
# the mirror can lag behind it, so apt in a testing root accepts an index past its Valid-Until.
root_apt_options() {
    case "$1" in
        forky | testing | sid | unstable) printf '%s\n' '--aptopt=Acquire::Check-Valid-Until "false"' ;;
    esac
}

# root_tarball PURPOSE RELEASE ARCH PACKAGES [HOOK...]: sets root_tar to the cached tarball of a
# root of RELEASE for ARCH (empty: this machine's) with PACKAGES (comma-separated) installed and
# the customize HOOKs run, making it first when the cache has none; an older tarball for the same
# PURPOSE, RELEASE and ARCH is removed then. Its name holds the hash of everything that makes it.
root_tarball() {
    local purpose=$1 release=$2 arch=${3:-$(dpkg --print-architecture)} packages=$4
    shift 4
    local mirror key name part hook
    mirror=$(roots_mirror) || return 1
    key=$(printf '%s\n' "roots 2" "$release" "$arch" "$mirror" "$(tr ',' '\n' <<< "$packages" | sort -u)" "$@" |
        sha256sum | cut -c1-16)
    own_folder "$roots_cache" || return 1
    name=$purpose-$release-$arch-$key
    root_tar=$(cd -- "$roots_cache" && pwd)/$name.tar
    if [ -f "$root_tar" ] && [ ! -L "$root_tar" ]; then
        stage "using the cached root $(basename -- "$root_tar")"
        return 0
    fi
    stage "making a root of $release for $arch with mmdebstrap, from $mirror (cached as $(basename -- "$root_tar"))"
    mkdir -p -- "$roots_cache/tmp"
    part=$roots_cache/$name.tar.part
    new_file "$part" || return 1
    # A root that is thrown away need not wait for the disk after every file, nor rebuild the
    # manual pages' index after every package (answered before man-db comes in), nor hold the
    # manuals, translations and documents that nobody reads there: dpkg leaves them out, as
    # Debian's slim images do, but for the copyright files. Debian 11's test root: 22k files
    # instead of 29k, 713 MB instead of 830, 74 CPU-seconds to make instead of 133; every run
    # in it unpacks less.
    # shellcheck disable=SC2016  # expanded in the hook
    local -a options=(--mode=unshare --variant=apt --arch="$arch" --include="$packages"
        --dpkgopt=force-unsafe-io
        --dpkgopt='path-exclude=/usr/share/man/*' --dpkgopt='path-exclude=/usr/share/info/*'
        --dpkgopt='path-exclude=/usr/share/locale/*' --dpkgopt='path-include=/usr/share/locale/locale.alias'
        --dpkgopt='path-exclude=/usr/share/doc/*' --dpkgopt='path-include=/usr/share/doc/*/copyright'
        --essential-hook='chroot "$1" sh -c "echo man-db man-db/auto-update boolean false | debconf-set-selections"')
    local option
    while IFS= read -r option; do [ -z "$option" ] || options+=("$option"); done < <(root_apt_options "$release")
    for hook in "$@"; do options+=(--customize-hook="$hook"); done
    # The device nodes stay out of the tarball: the run that unpacks it has its own.
    if ! TMPDIR=$(cd -- "$roots_cache/tmp" && pwd) mmdebstrap "${options[@]}" --skip=output/dev "$release" - "$mirror" \
        > "$part" 2>> "$log"; then
        rm -f -- "$part"
        return 1
    fi
    local older
    for older in "$roots_cache/$purpose-$release-$arch-"*.tar; do
        [ "$older" = "$roots_cache/$name.tar" ] || [ ! -f "$older" ] || rm -f -- "$older"
    done
    mv -f -- "$part" "$root_tar"
}

# root_run TARBALL RELEASE ARCH HOOK...: unpacks TARBALL (root_tarball's) into a fresh root in
# namespaces of its own and runs each customize HOOK there (mmdebstrap's: a command for sh, "$1"
# the root, or a special hook such as tar-in or copy-out), then removes it all. Fails when a
# hook fails. The hooks see the caller's environment, so values reach them as variables.
root_run() {
    local tarball=$1 release=$2 arch=${3:-$(dpkg --print-architecture)}
    shift 3
    # The tarball holds no /dev; mmdebstrap gives the root the device nodes it needs there.
    # shellcheck disable=SC2016  # expanded in the hook
    local -a options=(--mode=unshare --variant=custom --arch="$arch" --skip=update
        --setup-hook="tar-in $(shell_quote "$tarball") /" --setup-hook='mkdir -p "$1/dev"')
    local hook option
    while IFS= read -r option; do [ -z "$option" ] || options+=("$option"); done < <(root_apt_options "$release")
    for hook in "$@"; do options+=(--customize-hook="$hook"); done
    own_folder "$roots_cache" || return 1
    mkdir -p -- "$roots_cache/tmp"
    TMPDIR=$(cd -- "$roots_cache/tmp" && pwd) mmdebstrap "${options[@]}" "$release" /dev/null
}
