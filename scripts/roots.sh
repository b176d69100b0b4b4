# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# Roots of Debian releases, made and used as Debian's own tools make and use them, without
# privileges: mmdebstrap in unshare mode makes a root as a tarball, which is kept in a cache and
# made again only when its release, architecture or package set changes; a run in a root is
# mmdebstrap again, unpacking that tarball and running commands in it through its hooks. Sourced,
# in bash, by the scripts that test in roots (make test-debian, make test-arm64, the packager's
# build, make test-root-safety), which call contain first.
#
# What holds, and why:
# - A run is one PID namespace (contain): its first process is the run's own init, whose end the
#   kernel turns into the end of every process of the run; the init ends when the tool that made
#   the namespace ends, and that tool when whatever started the run ends (a parent-death signal).
#   A SIGKILL of any one process of the run, or of its process group, so ends it whole.
# - Nothing is mounted in the machine's namespace: mmdebstrap and sbuild mount what a root needs
#   inside mount namespaces of their own, which the kernel drops with their last process.
# - The tools write only into the cache: each run's temporary folders (TMPDIR, the unpacked
#   roots) are one folder of the cache's tmp/, held by the run and removed by its init when the
#   run ends; one that a killed init left, the next run removes (no run holds it any more).
# - Neither sudo nor root is needed to make or use a root: the user's range of subordinate ids
#   (scripts/setup.sh roots gives one, once) lets the unshared root own its files. The run's PID
#   namespace does need root here: without it a run goes on uncontained, and says so.
# - Foreign architectures run through the distribution's own emulator registration
#   (qemu-user-static, binfmt-support); nothing here writes to the kernel's binfmt_misc.
# - The machine's apt set-up is read, never changed: a root's mirror is the one apt uses.

# shellcheck source=scripts/folders.sh
. "$(dirname -- "${BASH_SOURCE[0]}")/folders.sh"
# shellcheck source=scripts/steps.sh
. "$(dirname -- "${BASH_SOURCE[0]}")/steps.sh"

# The cache of root tarballs and the runs' temporary folders: ROOTS_CACHE, or build-roots/ in the
# project (make passes it).
roots_cache=${ROOTS_CACHE:-build-roots}

# shell_quote TEXT: TEXT as one word for sh, and for mmdebstrap's special hooks, which split
# their arguments as sh would.
shell_quote() { printf "'%s'" "${1//\'/\'\\\'\'}"; }

# remove_unheld TMP: removes every entry of the cache's TMP that no run holds (a run's folder
# whose .held nobody has locked, anything else), TMP being locked by the caller.
remove_unheld() {
    local entry
    for entry in "$1"/* "$1"/.[!.]*; do
        [ -e "$entry" ] || [ -L "$entry" ] || continue
        [ -L "$entry" ] || [ ! -f "$entry/.held" ] || [ -L "$entry/.held" ] || flock -n -x -- "$entry/.held" true || continue
        remove_tree "$entry"
    done
}
# run_folder: makes the run's folder in the cache's tmp/, once: TEAPOT_RUN_TMP, the name the
# run's init chose, or a new one. It is held (a shared lock on its .held) by this process and
# all it starts; what no run holds there is removed first.
run_folder() {
    [ ! -d "${TEAPOT_RUN_TMP:-}" ] || [ -L "$TEAPOT_RUN_TMP" ] || return 0
    local tmp=$roots_cache/tmp sweep run stage_before=$current_stage
    current_stage="making the run's folder in $tmp"
    own_folder "$roots_cache"
    # A link planted there is replaced, never followed.
    [ ! -L "$tmp" ] || rm -f -- "$tmp"
    mkdir -p -- "$tmp"
    exec {sweep}< "$tmp"
    flock -x "$sweep"
    remove_unheld "$tmp"
    if [ -n "${TEAPOT_RUN_TMP:-}" ]; then
        mkdir -- "$TEAPOT_RUN_TMP"
    else
        TEAPOT_RUN_TMP=$(mktemp -d -- "$(realpath -- "$tmp")/run.XXXXXXXX")
    fi
    # The unshared roots' own root, a subordinate id, unpacks there too.
    chmod 755 -- "$TEAPOT_RUN_TMP"
    # The lock is a file's, not the folder's: an open folder would lead out of a root.
    exec {run}> "$TEAPOT_RUN_TMP/.held"
    flock -s "$run"
    exec {sweep}<&-
    export TEAPOT_RUN_TMP
    current_stage=$stage_before
}
# end_run STATUS: the run's init ends the run: every process left in its namespace is killed;
# once the last has let go of the run's folder (its lock), the folder is removed, and so is
# anything else in the cache's tmp/ that no run holds; the init exits with STATUS.
end_run() {
    local tmp=$roots_cache/tmp sweep
    trap - TERM ERR
    kill -KILL -1 2> /dev/null || true
    wait 2> /dev/null || true
    if [ -d "$tmp" ] && [ ! -L "$tmp" ] && [ -f "$roots_cache/.teapot-stencil-folder" ] &&
        [ ! -L "$roots_cache/.teapot-stencil-folder" ] && [ ! -L "$roots_cache" ]; then
        exec {sweep}< "$tmp"
        flock -x "$sweep"
        if [ -d "$TEAPOT_RUN_TMP" ] && [ ! -L "$TEAPOT_RUN_TMP" ]; then
            [ -L "$TEAPOT_RUN_TMP/.held" ] || flock -x -- "$TEAPOT_RUN_TMP/.held" true
            remove_tree "$TEAPOT_RUN_TMP"
        fi
        remove_unheld "$tmp"
    fi
    exit "$1"
}

# contain ARG...: called first by a script that makes or uses a root, with its arguments. The
# script is run again as the only child of the init of a PID namespace of its own (the calling
# process becomes unshare, which dies with its parent, and takes the init with it), its signals
# as they were, and a /proc of its own, where the numbers its processes know (new[ug]idmap's, for
# one) are theirs; the init ends the run when the script ends, and removes its folder. Where
# this user may not make a PID namespace (without root), the run goes on uncontained.
contain() {
    local script status=0
    script=$(realpath -- "$0")
    if [ "$$" -eq 1 ] && [ -n "${TEAPOT_INIT:-}" ]; then
        # The project's folder, wherever in it the script lies (scripts/, tests/autograder/): the
        # cache's name is read from there, by the init and by the script.
        cd -- "$(dirname -- "$(realpath -- "${BASH_SOURCE[0]}")")/.."
        unset TEAPOT_INIT
        # The run's folder, by name: the script makes it when it first needs it.
        TEAPOT_RUN_TMP=$(realpath -m -- "$roots_cache")/tmp/$(mktemp -u run.XXXXXXXX)
        export TEAPOT_CONTAINED=1 TEAPOT_RUN_TMP
        trap 'end_run 143' TERM
        env --default-signal=INT,QUIT "$BASH" "$script" "$@" &
        wait "$!" || status=$?
        end_run "$status"
    fi
    # The init's child, with the folder's name the init chose (a name from elsewhere is not taken).
    if [ "$PPID" -eq 1 ] && [ -n "${TEAPOT_CONTAINED:-}" ]; then
        case "${TEAPOT_RUN_TMP:-}" in "$(realpath -m -- "$roots_cache")"/tmp/run.*) return 0 ;; esac
    fi
    unset TEAPOT_RUN_TMP TEAPOT_CONTAINED
    if unshare --pid --fork --mount-proc true 2> /dev/null; then
        exec env TEAPOT_INIT=1 setpriv --pdeathsig KILL -- unshare --pid --fork --kill-child=TERM --mount-proc -- "$BASH" "$script" "$@"
    fi
    echo "${script##*/}: this user may make no PID namespace here: the run is not contained" >&2
    trap '[ -z "${TEAPOT_RUN_TMP:-}" ] || remove_tree "$TEAPOT_RUN_TMP"' EXIT
}

# roots_mirror: prints the URI from which this machine's apt takes its Debian release's
# packages (apt-get indextargets); every release the roots need comes from it. ROOTS_MIRROR
# names another.
roots_mirror() {
    local release mirror
    if [ -n "${ROOTS_MIRROR:-}" ]; then
        echo "$ROOTS_MIRROR"
        return 0
    fi
    release=$(sed -n 's/^VERSION_CODENAME=//p' /etc/os-release | tr -d '"')
    # shellcheck disable=SC2016  # apt's own placeholder
    mirror=$(apt-get indextargets --format '$(REPO_URI)' "Codename: $release" 'Identifier: Packages' 'Component: main' |
        sed -n 1p)
    [ -n "$mirror" ] || fail "apt knows no source of $release's main packages (apt-get indextargets)"
    echo "${mirror%/}"
}

# root_apt_options RELEASE: sets apt_options to what every root's apt is told: the testing
# suite's index is signed for a week at a time and the mirror can lag behind it, so apt in a
# testing root accepts an index past its Valid-Until.
root_apt_options() {
    apt_options=()
    case "$1" in
        forky | testing | sid | unstable) apt_options=('--aptopt=Acquire::Check-Valid-Until "false"') ;;
    esac
}

# root_tarball PURPOSE RELEASE ARCH PACKAGES [HOOK...]: sets root_tar to the cached tarball of a
# root of RELEASE for ARCH (empty: this machine's) with PACKAGES (comma-separated) installed and
# the customize HOOKs run, making it first when the cache has none; an older tarball for the same
# PURPOSE, RELEASE and ARCH is removed then. Its name holds the hash of everything that makes it.
root_tarball() {
    local purpose=$1 release=$2 arch=$3 packages=$4
    shift 4
    local mirror key name part hook older
    [ -n "$arch" ] || arch=$(dpkg --print-architecture)
    mirror=$(roots_mirror)
    key=$(printf '%s\n' "roots 2" "$release" "$arch" "$mirror" "$(tr ',' '\n' <<< "$packages" | sort -u)" "$@" |
        sha256sum | cut -c1-16)
    own_folder "$roots_cache"
    name=$purpose-$release-$arch-$key
    root_tar=$(realpath -- "$roots_cache")/$name.tar
    if [ -f "$root_tar" ] && [ ! -L "$root_tar" ]; then
        stage "using the cached root $name.tar"
        return 0
    fi
    stage "making a root of $release for $arch with mmdebstrap, from $mirror (cached as $name.tar)"
    run_folder
    part=$TEAPOT_RUN_TMP/$name.tar
    # A root that is thrown away need not wait for the disk after every file, nor rebuild the
    # manual pages' index after every package (answered before man-db comes in), nor hold the
    # manuals, translations and documents that nobody reads there: dpkg leaves them out, as
    # Debian's slim images do, but for the copyright files. Debian 11's test root: 22k files
    # instead of 29k, 713 MB instead of 830, 74 CPU-seconds to make instead of 133; every run
    # in it unpacks less.
    root_apt_options "$release"
    # shellcheck disable=SC2016  # expanded in the hook
    local -a options=(--mode=unshare --variant=apt --arch="$arch" --include="$packages" "${apt_options[@]}"
        --dpkgopt=force-unsafe-io
        --dpkgopt='path-exclude=/usr/share/man/*' --dpkgopt='path-exclude=/usr/share/info/*'
        --dpkgopt='path-exclude=/usr/share/locale/*' --dpkgopt='path-include=/usr/share/locale/locale.alias'
        --dpkgopt='path-exclude=/usr/share/doc/*' --dpkgopt='path-include=/usr/share/doc/*/copyright'
        --essential-hook='chroot "$1" sh -c "echo man-db man-db/auto-update boolean false | debconf-set-selections"')
    for hook in "$@"; do options+=(--customize-hook="$hook"); done
    # The device nodes stay out of the tarball: the run that unpacks it has its own.
    TMPDIR=$TEAPOT_RUN_TMP mmdebstrap "${options[@]}" --skip=output/dev "$release" "$part" "$mirror" >> "$log" 2>&1
    for older in "$roots_cache/$purpose-$release-$arch-"*.tar; do
        [ "$older" = "$roots_cache/$name.tar" ] || [ ! -f "$older" ] || rm -f -- "$older"
    done
    [ ! -L "$root_tar" ] || rm -f -- "$root_tar"
    mv -f -T -- "$part" "$root_tar"
}

# root_run TARBALL RELEASE ARCH HOOK...: unpacks TARBALL (root_tarball's) into a fresh root in
# namespaces of its own and runs each customize HOOK there (mmdebstrap's: a command for sh, "$1"
# the root, or a special hook such as tar-in or copy-out), then removes it all. Fails when a
# hook fails. The hooks see the caller's environment, so values reach them as variables.
root_run() {
    local tarball=$1 release=$2 arch=$3 hook
    shift 3
    [ -n "$arch" ] || arch=$(dpkg --print-architecture)
    root_apt_options "$release"
    # The tarball holds no /dev; mmdebstrap gives the root the device nodes it needs there.
    # shellcheck disable=SC2016  # expanded in the hook
    local -a options=(--mode=unshare --variant=custom --arch="$arch" --skip=update "${apt_options[@]}"
        --setup-hook="tar-in $(shell_quote "$tarball") /" --setup-hook='mkdir -p "$1/dev"')
    for hook in "$@"; do options+=(--customize-hook="$hook"); done
    run_folder
    TMPDIR=$TEAPOT_RUN_TMP mmdebstrap "${options[@]}" "$release" /dev/null
}
