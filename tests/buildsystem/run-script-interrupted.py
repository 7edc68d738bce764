#!/usr/bin/env python3
"""Starts `make run`'s script (tools/run-quillfen) on a built program under a pseudo-terminal, without
a display or a runtime folder of the session, and presses Ctrl-C once it says Zentrova runs: the
script ends with status 0, the program does not see its display go away first, and nothing is left in
the temporary folder it was given. Then Ctrl-C comes early, while the script starts the display, its
window manager and the program (at several moments within its first two seconds): each run ends with
status 0, the program never loses its display under it, and the shell says nothing of its own. Last, a
TMPDIR that does not exist is said plainly and the script goes on with /tmp.

Usage: run-script-interrupted.py <source folder> <build folder>
"""
import os
import pty
import re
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

failures = []
# What the program says when the display went away under it.
LOST_DISPLAY = ("X11 connection broke", "could not connect to display", "Could not connect to display")


def run(label, temporary, interrupt_after=None, until=b"press Ctrl-C"):
    """Runs the script, presses Ctrl-C after `interrupt_after` seconds or once `until` shows; the output."""
    environment = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "XDG_RUNTIME_DIR", "WAYLAND_DISPLAY")}
    environment.update(
        {
            "TMPDIR": temporary,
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
        nonlocal output
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            ready, _, _ = select.select([terminal], [], [], 0.05)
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

    status = None
    try:
        if interrupt_after is not None:
            read_for(interrupt_after)
            pressed = True
        else:
            pressed = read_for(240, until=until)
            if not pressed:
                failures.append(f"{label}: the script did not say {until.decode()!r}")
        if pressed:
            os.write(terminal, b"\x03")  # Ctrl-C: the terminal sends SIGINT to its foreground group
            deadline = time.monotonic() + 60
            while time.monotonic() < deadline:
                read_for(0.5)
                done, wait_status = os.waitpid(pid, os.WNOHANG)
                if done:
                    status = os.waitstatus_to_exitcode(wait_status)
                    break
            read_for(1.0)  # what a program left running says once its display went
            if status is None:
                failures.append(f"{label}: the script did not end within a minute of Ctrl-C")
            elif status != 0:
                failures.append(f"{label}: the script ended with status {status}")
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
        os.close(terminal)
    text = output.decode(errors="replace")
    if any(words in text for words in LOST_DISPLAY):
        failures.append(f"{label}: the program lost its display before it was ended")
    # The shell's own complaints (a redirection of a file not there yet, say): the script says what it
    # does in its own words only.
    complaint = re.search(r"run-quillfen: line [0-9]+: .*", text)
    if complaint:
        failures.append(f"{label}: the shell complained: {complaint.group(0).strip()}")
    return text


texts = [run("once it runs", run_tmp)]
left = sorted(os.listdir(run_tmp))
if left:
    failures.append("left in the temporary folder: " + ", ".join(left))
for moment in (0.3, 0.5, 0.7, 0.9, 1.2, 1.6, 2.0):
    texts.append(run(f"Ctrl-C after {moment} s", run_tmp, interrupt_after=moment))
left = sorted(os.listdir(run_tmp))
if left:
    failures.append("left in the temporary folder after the early Ctrl-Cs: " + ", ".join(left))
missing = os.path.join(scratch, "no-such-folder")
texts.append(run("a missing TMPDIR", missing, until=b"using /tmp."))
if "The folder for temporary files that TMPDIR names (" + missing + ") does not exist" not in texts[-1]:
    failures.append("a missing TMPDIR is not said plainly")
if "mktemp" in texts[-1]:
    failures.append("a missing TMPDIR ends in mktemp's own words")
shutil.rmtree(scratch, ignore_errors=True)

if failures:
    for text in texts:
        print(text)
    for failure in failures:
        print("FAIL:", failure)
    sys.exit(1)
print("Every run ended with status 0, the program never lost its display, and nothing was left behind.")
