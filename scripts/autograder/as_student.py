# SPDX-License-Identifier: MIT
# One step of a student's code in the autograder's container, as root starts it: the command runs
# as the student's user id (setpriv: no groups, no new privileges) with limits (prlimit), in a
# session of its own, and when it ends, or its time is up, every process it left is killed and
# reaped before this returns. This process is a child subreaper, so everything the step starts,
# those that leave their session or their parent too, stays its descendant: it ends them with
# kill(-1) sent from the student's user id (which reaches that user's processes and nothing else)
# and reaps them until it has no child left, so no process, nor a zombie holding a place of the
# user's process limit, outlives the step. Its status is the command's, 137 when its time was up.
#   python3 -I as_student.py UID SECONDS COMMAND...
import os
import signal
import sys
import time

PR_SET_CHILD_SUBREAPER = 36


def set_subreaper():
    import ctypes

    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        raise OSError(ctypes.get_errno(), "prctl(PR_SET_CHILD_SUBREAPER)")


def users_processes(uid):
    """How many processes of uid are alive (zombies aside), as /proc shows them."""
    alive = 0
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/status" % entry) as status:
                fields = dict(line.split(":", 1) for line in status if ":" in line)
        except OSError:
            continue
        if fields.get("Uid", "").split()[:1] == [str(uid)] and not fields.get("State", "").strip().startswith("Z"):
            alive += 1
    return alive


def kill_all(uid):
    """kill(-1, SIGKILL) from a child that has become uid."""
    pid = os.fork()
    if pid == 0:
        try:
            os.setgroups([])
            os.setgid(uid)
            os.setuid(uid)
            os.kill(-1, signal.SIGKILL)
        except OSError:
            pass
        os._exit(0)
    os.waitpid(pid, 0)


def reap():
    """Reaps every child that has ended; False once there is no child at all."""
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return False
        if pid == 0:
            return True


def exit_code(wait_status):
    if os.WIFSIGNALED(wait_status):
        return 128 + os.WTERMSIG(wait_status)
    return os.WEXITSTATUS(wait_status)


def main():
    uid, seconds = int(sys.argv[1]), float(sys.argv[2])
    command = sys.argv[3:]
    if uid <= 0 or not command:
        print("usage: as_student.py UID SECONDS COMMAND...", file=sys.stderr)
        return 2
    set_subreaper()
    deadline = [time.monotonic() + seconds]

    def end_now(signum, frame):
        deadline[0] = 0

    # Ended from outside, it still ends the step first.
    for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(signum, end_now)
    step = os.fork()
    if step == 0:
        os.setsid()
        os.execvp(command[0], command)
    status = 128 + signal.SIGKILL
    while True:
        try:
            pid, wait_status = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            break
        if pid == step:
            status = exit_code(wait_status)
            break
        if pid == 0:
            if time.monotonic() >= deadline[0]:
                break
            time.sleep(0.05)
    # Whatever is left of the step: killed until no process of the user is alive, then reaped
    # until no child is left (a fork bomb's children may be born while a round goes).
    give_up = time.monotonic() + 30
    while time.monotonic() < give_up:
        kill_all(uid)
        children = reap()
        if users_processes(uid) == 0 and not children:
            break
        time.sleep(0.02)
    return status


if __name__ == "__main__":
    sys.exit(main())
