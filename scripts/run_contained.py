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


def processes():
    """pid -> (ppid, state) for every process that can be read."""
    found = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat", "rb") as f:
                stat = f.read().decode(errors="replace")
        except OSError:
            continue
        # "pid (comm) state ppid ...": comm may hold anything, so split after its last ')'.
        fields = stat[stat.rfind(")") + 2:].split()
        if len(fields) > 1:
            found[int(name)] = (int(fields[1]), fields[0])
    return found


def command_line(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return f.read().replace(b"\0", b" ").decode(errors="replace").strip()
    except OSError:
        return "?"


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

    def end_strays(final):
        for pid, (ppid, state) in processes().items():
            # Our only own child is the command: any other is an orphan of a test.
            if ppid != me or pid == command or state == "Z":
                continue
            leftovers.append(f"{pid} {command_line(pid)}")
            print(f"run_contained: a test left process {pid} running{' at the end' if final else ''}: {command_line(pid)}",
                  file=sys.stderr, flush=True)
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
        if status is None:
            end_strays(final=False)
            time.sleep(POLL_SECONDS)

    # Anything the run left behind is ours now.
    for _ in range(3):
        end_strays(final=True)
        time.sleep(0.2)
        reap()

    if leftovers:
        print(f"run_contained: FAILED - {len(leftovers)} process(es) outlived the test that started them", file=sys.stderr)
        return 1
    return os.waitstatus_to_exitcode(status)


if __name__ == "__main__":
    sys.exit(main())
