#!/usr/bin/env python3
"""run_contained.py COMMAND [ARGS...]: runs a command (a test run) and fails when
it leaves a process behind, instead of letting one spin on or hang the run.

This process becomes the child subreaper of everything the command starts, so a
process whose parent ended comes back here rather than going to init. Such an
orphan is a leftover of a test: it is ended at once, so that it can neither use
the CPU for hours nor keep the test's output open (which would make ctest wait
for it forever), and it is named. Whatever still runs when the command ends is
ended and named the same way. The exit status is the command's, or 1 when
anything was left behind.

Start it inside xvfb-run, not around it: xvfb-run does not wait for its X server.
"""
import ctypes
import os
import signal
import sys
import time

PR_SET_CHILD_SUBREAPER = 36
POLL_SECONDS = 0.5
# A process that has just lost its parent may be on its way out already: it
# counts as left behind once it has stayed this long.
GRACE_SECONDS = 2.0


def processes():
    """pid -> (ppid, state, name) for every process that can be read."""
    found = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", "rb") as f:
                stat = f.read().decode(errors="replace")
        except OSError:
            continue
        # "pid (comm) state ppid ...": comm may hold anything, so split after its last ')'.
        name = stat[stat.find("(") + 1:stat.rfind(")")]
        fields = stat[stat.rfind(")") + 2:].split()
        if len(fields) > 1:
            found[int(entry)] = (int(fields[1]), fields[0], name)
    return found


def describe(pid, name):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            line = f.read().replace(b"\0", b" ").decode(errors="replace").strip()
    except OSError:
        line = ""
    return line or f"[{name}]"


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2

    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        print("run_contained: cannot become a child subreaper; leftovers go unnoticed", file=sys.stderr)

    command = os.posix_spawnp(sys.argv[1], sys.argv[1:], os.environ)
    # Interrupts go to the command, which ends its run and comes back here.
    for sig in (signal.SIGINT, signal.SIGTERM):
        signal.signal(sig, lambda s, _: os.kill(command, s))

    me = os.getpid()
    status = None
    leftovers = []
    first_seen = {}

    def strays():
        """Our children other than the command: orphans of the tests (zombies are reaped)."""
        return {pid: name for pid, (ppid, state, name) in processes().items()
                if ppid == me and pid != command and state != "Z"}

    def end(pid, name, when):
        what = describe(pid, name)
        leftovers.append(what)
        print(f"run_contained: a test left process {pid} running{when}: {what}", file=sys.stderr, flush=True)
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass

    def reap():
        nonlocal status
        while True:
            try:
                pid, code = os.waitpid(-1, os.WNOHANG)
            except ChildProcessError:
                return
            if pid == 0:
                return
            if pid == command:
                status = code

    while status is None:
        reap()
        now = time.monotonic()
        current = strays()
        for pid in list(first_seen):
            if pid not in current:
                del first_seen[pid]
        for pid, name in current.items():
            if now - first_seen.setdefault(pid, now) >= GRACE_SECONDS:
                end(pid, name, "")
                del first_seen[pid]
        time.sleep(POLL_SECONDS)

    # What the run left behind is ours now: whatever has not ended by itself shortly is ended.
    deadline = time.monotonic() + GRACE_SECONDS
    while strays() and time.monotonic() < deadline:
        time.sleep(0.1)
        reap()
    for pid, name in strays().items():
        end(pid, name, " at the end")
    time.sleep(0.1)
    reap()

    if leftovers:
        print(f"run_contained: FAILED - {len(leftovers)} process(es) outlived the test that started them", file=sys.stderr)
        return 1
    return os.waitstatus_to_exitcode(status)


if __name__ == "__main__":
    sys.exit(main())
