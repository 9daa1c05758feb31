#!/usr/bin/python3
"""wait-ready.py PID SECONDS: waits until the process PID shows a window in AT-SPI.
Exit 0 when it does, 1 when SECONDS pass first, 2 when the process is gone."""
import sys
import time
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

warnings.filterwarnings("ignore", category=DeprecationWarning)


def safe(fn, default=None):
    try:
        return fn()
    except Exception:
        return default


def alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def shown(pid):
    # libatspi learns of new applications from D-Bus signals handled in the GLib main loop
    ctx = GLib.MainContext.default()
    while ctx.pending():
        ctx.iteration(False)
    desktop = Atspi.get_desktop(0)
    for i in range(safe(desktop.get_child_count, 0) or 0):
        app = safe(lambda: desktop.get_child_at_index(i))
        if app is None or safe(app.get_process_id, -1) != pid:
            continue
        for j in range(safe(app.get_child_count, 0) or 0):
            window = safe(lambda: app.get_child_at_index(j))
            states = safe(window.get_state_set) if window is not None else None
            if states is not None and safe(lambda: states.contains(Atspi.StateType.SHOWING), False):
                return True
    return False


def main():
    pid, bound = int(sys.argv[1]), float(sys.argv[2])
    deadline = time.monotonic() + bound
    while not shown(pid):
        if not alive(pid):
            return 2
        if time.monotonic() >= deadline:
            return 1
        time.sleep(0.2)
    return 0


if __name__ == "__main__":
    sys.exit(main())
