# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# The life cycle of a throwaway Debian root, in one place: make it (debootstrap), mount what a
# system needs into it, run commands in it, unmount, remove. Sourced, in bash, by the scripts
# that test in such a root (make test-debian, make test-arm64, the packager's build), running
# as root.
#
# What must hold, and why:
# - No mount made for a root outlives the script, whatever ends it, SIGKILL included: a /dev
#   left bound inside a build folder is the machine's own device nodes, which a later rm -rf
#   would delete. So the script runs in a mount namespace of its own with private propagation
#   (root_isolate): its mounts are invisible to the machine, and the kernel drops them all when
#   the namespace's last process ends. The script is also the first process of a PID namespace
#   of its own, so that when it ends, however it ends, the kernel kills every process started in
#   the root (apt, Xvfb, make), which would otherwise keep the namespace and its mounts alive.
# - /dev is bound recursively and made a slave at once, so that no unmount inside the root can
#   reach the machine's /dev.
# - A hang-up (a closed terminal), INT, QUIT and TERM end the script through the same clean-up as
#   its own exit (root_traps): the processes in the root are ended, its mounts undone, and the
#   root removed, or kept without mounts when prepared for a later run.
# - A root is removed only within its own file system, and not at all while anything is still
#   mounted below it (remove_tree, scripts/folders.sh).
# - The machine's apt set-up is read, never changed: a root's package sources are derived from
#   the machine's own entries, for the root's release, inside the root.
# - A foreign architecture's programs run through qemu-user-static; the binfmt_misc handler for
#   it is registered under a name of the project's own and removed again at the end, and the
#   binfmt_misc file system is mounted, where it was not, inside the private namespace only.

# shellcheck source=scripts/folders.sh
. "$(dirname "${BASH_SOURCE[0]}")/folders.sh"

# root_isolate "$0" "$@": run first of all; starts the script again as the first process of new
# mount and PID namespaces, and returns at once when it already is.
root_isolate() {
    if [ "$$" -eq 1 ] && [ "${TEAPOT_ROOT_ISOLATED:-}" = 1 ]; then
        return 0
    fi
    command -v unshare > /dev/null || { echo "unshare (util-linux) is missing" >&2; exit 1; }
    exec env TEAPOT_ROOT_ISOLATED=1 unshare --mount --propagation private --pid --fork --mount-proc -- "$@"
}

# root_traps CLEANUP: runs CLEANUP (a function) on exit and on every signal that ends a script
# run from a terminal. The signal's exit status is kept for the caller.
root_traps() {
    # shellcheck disable=SC2064  # the clean-up's name is meant to be fixed now
    trap "$1" EXIT
    trap 'exit 129' HUP
    trap 'exit 130' INT
    trap 'exit 131' QUIT
    trap 'exit 143' TERM
}

# machine_release: prints this machine's Debian code name.
machine_release() {
    # shellcheck disable=SC1091  # the machine's own, read at run time
    (. /etc/os-release && echo "${VERSION_CODENAME:-}")
}

# root_mirror: prints the URI that serves this machine's Debian release, read from its apt
# entries (deb822 .sources files or one-line lists).
root_mirror() {
    local release mirror
    release=$(machine_release)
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

# root_make ROOT SUITE MIRROR [ARCH] [PACKAGE,...]: a minimal root of SUITE (a code name) from
# MIRROR, for ARCH (this machine's when empty), with git, make, sudo and the packages given, its
# package sources this machine's own for SUITE, starting no services.
root_make() {
    local root=$1 suite=$2 mirror=$3 arch=${4:-} extra=${5:-}
    local release script entries list
    release=$(machine_release)
    # debootstrap knows a release by a script of its name; one too new for it is made like sid.
    script=/usr/share/debootstrap/scripts/$suite
    [ -e "$script" ] || script=/usr/share/debootstrap/scripts/sid
    debootstrap --variant=minbase ${arch:+--arch="$arch"} \
        --include="git,make,ca-certificates,sudo${extra:+,$extra}" "$suite" "$root" "$mirror" "$script" || return 1
    rm -f "$root/etc/apt/sources.list"
    for entries in /etc/apt/sources.list.d/*.sources; do
        [ -f "$entries" ] || continue
        sed -e "/^Suites:/s/\b$release\b/$suite/g" "$entries" > "$root/etc/apt/sources.list.d/$(basename "$entries")"
    done
    for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$list" ] || continue
        sed -n -e "/^[[:space:]]*deb[[:space:]]/s/\b$release\b/$suite/gp" "$list" >> "$root/etc/apt/sources.list"
    done
    # The testing suite's index is signed for a week at a time and the mirror can lag behind it;
    # apt in a testing root alone accepts an index past its Valid-Until.
    if [ "$script" = /usr/share/debootstrap/scripts/sid ]; then
        echo 'Acquire::Check-Valid-Until "false";' > "$root/etc/apt/apt.conf.d/99teapot-testing-valid-until"
    fi
    printf '#!/bin/sh\nexit 101\n' > "$root/usr/sbin/policy-rc.d"
    chmod 755 "$root/usr/sbin/policy-rc.d"
    # sudo looks its own host name up.
    grep -qw "$(hostname)" "$root/etc/hosts" 2> /dev/null || echo "127.0.1.1 $(hostname)" >> "$root/etc/hosts"
    # dpkg in a root that is thrown away need not wait for the disk after every file, nor rebuild
    # the manual pages' index after every package.
    echo force-unsafe-io > "$root/etc/dpkg/dpkg.cfg.d/teapot-unsafe-io"
    echo 'man-db man-db/auto-update boolean false' | chroot "$root" debconf-set-selections
}

# root_mount ROOT: /proc, /sys, a /tmp of its own and the machine's /dev, inside the namespace.
root_mount() {
    local root=$1
    mount -t proc proc "$root/proc"
    mount -t sysfs sysfs "$root/sys"
    mount -t tmpfs tmpfs "$root/tmp"
    mount --rbind /dev "$root/dev"
    mount --make-rslave "$root/dev"
}

# root_run ROOT COMMAND...: runs a command in the root as root, with a plain environment.
# root_run_offline: the same in a network namespace of its own, with no network at all (a
# chroot shares the machine's abstract X sockets, so a display picked inside could meet one
# outside).
root_environment=(/usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8)
root_run() {
    local root=$1
    shift
    chroot "$root" "${root_environment[@]}" "$@"
}
root_run_offline() {
    local root=$1
    shift
    unshare --net -- chroot "$root" "${root_environment[@]}" "$@"
}

# root_wait COMMAND...: runs a command and waits for it such that a signal's trap runs at once;
# bash defers a trap until a command in the foreground has ended.
root_wait() {
    "$@" &
    wait "$!"
}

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
    if ! root_wait "$@" >> "$log" 2>&1; then
        tail -n 40 "$log" >&2
        fail "'$*' failed"
    fi
}

# root_unmount ROOT: ends every process whose root is ROOT (every other process of the
# namespace, when the script is its first) and undoes every mount below ROOT, deepest first.
# Fails, saying what is left, when something stays mounted.
root_unmount() {
    local root=$1 process point left
    [ -d "$root" ] || return 0
    root=$(realpath -- "$root")
    if [ "$$" -eq 1 ] && [ "${TEAPOT_ROOT_ISOLATED:-}" = 1 ]; then
        kill -KILL -1 2> /dev/null || true
    fi
    local deadline=$((SECONDS + 10))
    while :; do
        left=0
        for process in /proc/[0-9]*; do
            if [ "$(readlink "$process/root" 2> /dev/null)" = "$root" ]; then
                kill -KILL "${process#/proc/}" 2> /dev/null && left=1
            fi
        done
        if [ "$left" -eq 0 ] || [ "$SECONDS" -ge "$deadline" ]; then
            break
        fi
        sleep 0.1
    done
    while read -r point; do
        [ -n "$point" ] || continue
        umount "$point" 2> /dev/null || umount --lazy "$point" 2> /dev/null || true
    done <<< "$(mounts_below "$root" | sort -r)"
    left=$(mounts_below "$root")
    if [ -n "$left" ]; then
        echo "still mounted below $root:" >&2
        indent <<< "$left" >&2
        return 1
    fi
}

# root_end STATUS ROOT KEEP MARK: how a script that runs in a root ends, from its EXIT trap: a run
# that went well and prepared the root for a later one (KEEP 1) leaves it unmounted; any other
# end removes it and MARK, the file that says it is prepared. Gives the status to exit with.
root_end() {
    local status=$1 root=$2 keep=$3 mark=$4
    if [ "$keep" -eq 1 ] && [ "$status" -eq 0 ]; then
        root_unmount "$root" || status=1
    elif [ -d "$root" ]; then
        rm -f "$mark"
        root_remove "$root" || { echo "the root could not be removed; it is left in $root" >&2; status=1; }
    fi
    return "$status"
}

# root_remove ROOT: unmounts and removes the root.
root_remove() {
    [ -d "$1" ] || return 0
    root_unmount "$1" && remove_tree "$1"
}

binfmt=/proc/sys/fs/binfmt_misc
binfmt_handler=""
# root_emulate ARCH: lets this machine run ARCH's programs (arm64 only), through the emulator
# qemu-user-static installs, registered with the kernel under a name of the project's own with
# the F flag (the kernel opens the emulator now, so it works inside any root).
root_emulate() {
    local arch=$1 qemu_name spec interpreter magic mask flags=F
    case "$arch" in
        arm64) qemu_name=aarch64 ;;
        *) echo "no emulation known for $arch" >&2; return 1 ;;
    esac
    if [ ! -e "$binfmt/register" ]; then
        mount -t binfmt_misc binfmt_misc "$binfmt" || { echo "cannot mount binfmt_misc" >&2; return 1; }
    fi
    binfmt_handler=teapot-stencil-qemu-$qemu_name
    # A handler of the project's that an earlier run could not remove (it was killed) goes first.
    [ ! -e "$binfmt/$binfmt_handler" ] || echo -1 > "$binfmt/$binfmt_handler"
    spec=/usr/share/binfmts/qemu-$qemu_name
    [ -r "$spec" ] || { echo "$spec is missing (qemu-user-static)" >&2; return 1; }
    interpreter=$(sed -n 's/^interpreter //p' "$spec")
    magic=$(sed -n 's/^magic //p' "$spec")
    mask=$(sed -n 's/^mask //p' "$spec")
    # Its wrapper expects the original argv[0] (P); a set-user-ID program in the root, as sudo
    # is, runs with the program's own credentials only when the kernel is told to (C), which
    # qemu-user-static's own registration leaves out.
    ! grep -qx 'preserve yes' "$spec" || flags=${flags}P
    flags=${flags}C
    [ -x "$interpreter" ] || { echo "$interpreter is missing (qemu-user-static)" >&2; return 1; }
    printf ':%s:M:0:%s:%s:%s:%s\n' "$binfmt_handler" "$magic" "$mask" "$interpreter" "$flags" > "$binfmt/register"
}

# root_unemulate: removes the handler root_emulate registered.
root_unemulate() {
    if [ -n "$binfmt_handler" ] && [ -e "$binfmt/$binfmt_handler" ]; then
        echo -1 > "$binfmt/$binfmt_handler"
    fi
    binfmt_handler=""
}
