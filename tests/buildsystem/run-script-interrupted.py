#!/usr/bin/env python3
"""Starts `make run`'s script (tools/run-quillfen) on a built program under a pseudo-terminal, without
a display or a runtime folder of the session, and presses Ctrl-C once it says Zentrova runs: the
script ends with status 0, the program does not see its display go away first, and nothing is left in
the temporary folder it was given.

Usage: run-script-interrupted.py <source folder> <build folder>
"""
import os
import pty
import select
import shutil
import sys
import tempfile
import time

source_dir, build_dir = sys.argv[1], sys.argv[2]
script = os.path.join(source_dir, "tools", "run-quillfen")
scratch = tempfile.mkdtemp(prefix="quillfen-run-script-")
run_tmp = os.path.join(scratch, "tmp")
home = os.path.join(scratch, "home")
os.mkdir(run_tmp)
os.mkdir(home)

environment = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "XDG_RUNTIME_DIR", "WAYLAND_DISPLAY")}
environment.update(
    {
        "TMPDIR": run_tmp,
        "HOME": home,
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        "QUILLFEN_SCREENSHOT": os.path.join(scratch, "screen.png"),
    }
)

pid, terminal = pty.fork()
if pid == 0:
    os.execve("/bin/bash", ["bash", script, build_dir], environment)

output = b""


def read_for(seconds, until=None):
    global output
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        ready, _, _ = select.select([terminal], [], [], 0.2)
        if ready:
            try:
                chunk = os.read(terminal, 4096)
            except OSError:
                return False
            if not chunk:
                return False
            output += chunk
            if until is not None and until in output:
                return True
    return False


failures = []
status = None
try:
    if not read_for(240, until=b"press Ctrl-C"):
        failures.append("the script did not say that Zentrova runs")
    else:
        os.write(terminal, b"\x03")  # Ctrl-C: the terminal sends SIGINT to its foreground group
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            read_for(0.5)
            done, wait_status = os.waitpid(pid, os.WNOHANG)
            if done:
                status = os.waitstatus_to_exitcode(wait_status)
                break
        if status is None:
            failures.append("the script did not end within a minute of Ctrl-C")
        elif status != 0:
            failures.append(f"the script ended with status {status}")
finally:
    if status is None:
        # The script ends its children on SIGTERM; SIGKILL only when it does not end.
        for signal_number, grace in ((15, 15), (9, 0)):
            try:
                os.killpg(pid, signal_number)
            except ProcessLookupError:
                break
            end = time.monotonic() + grace
            while time.monotonic() < end and os.waitpid(pid, os.WNOHANG)[0] == 0:
                time.sleep(0.2)
        try:
            os.waitpid(pid, 0)
        except ChildProcessError:
            pass

text = output.decode(errors="replace")
if "X11 connection broke" in text:
    failures.append("the program lost its display before it was ended")
left = sorted(os.listdir(run_tmp))
if left:
    failures.append("left in the temporary folder: " + ", ".join(left))
shutil.rmtree(scratch, ignore_errors=True)

if failures:
    print(text)
    for failure in failures:
        print("FAIL:", failure)
    sys.exit(1)
print("The script ended with status 0 and left nothing in its temporary folder.")
