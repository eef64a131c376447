#!/usr/bin/python3
"""How long the window stalls after the home page's load: a ping through
the window's main loop.

    /usr/bin/python3 bench/stall.py --build BUILD_DIR [--variant LABEL=BUILD_DIR] [--full-profile] [--runs 8] [--seconds 7]

Each run cold-starts a build's kormolens (a fresh home, a data.dat naming
the page) on its own X server (Xvfb) and session bus; the home page holds a
text field nobody uses. From the page's load on, the script sends the
window's X toplevel one _NET_WM_PING after another: the toolkit answers one
only when its main loop gets back to X events, so the time each answer takes
is how long the loop was busy then. It prints, per build, the median and
largest of the runs' longest waits, and the window process's RSS at the end.
The builds take turns, run after run. --full-profile adds the first build
started on the full profile of bench/fullprofile.py. Nothing leaves
127.0.0.1.
"""

import argparse
import ctypes
import os
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools", "harness"))
from kormo_harness import (LoopbackServer, Reply, RunFolder, Session, XEvent, end_tree,  # noqa: E402
                           isolate_network, remove_tree, settings_text)
from fullprofile import make_full_profile  # noqa: E402

PAGE = ("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Stall</title></head><body>"
        "<p>Text a nikdo nepíše.</p><textarea>slovnik</textarea>"
        "<script>addEventListener('load', () => {"
        " const q = new XMLHttpRequest(); q.open('GET', '/loaded' + location.search); q.send(); });"
        "</script></body></html>")
CLIENT_MESSAGE = 33
SUBSTRUCTURE_NOTIFY = 1 << 19


class Pinger:
    """Pings an X toplevel with _NET_WM_PING and waits for its answer on the root window."""

    def __init__(self):
        x = self.x = ctypes.CDLL("libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                 ctypes.POINTER(XEvent)]
        x.XFlush.argtypes = [ctypes.c_void_p]
        x.XPending.argtypes = [ctypes.c_void_p]
        x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
        x.XConnectionNumber.argtypes = [ctypes.c_void_p]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.display = x.XOpenDisplay(None)
        self.root = x.XDefaultRootWindow(self.display)
        self.protocols = x.XInternAtom(self.display, b"WM_PROTOCOLS", 0)
        self.ping_atom = x.XInternAtom(self.display, b"_NET_WM_PING", 0)
        x.XSelectInput(self.display, self.root, SUBSTRUCTURE_NOTIFY)
        self.stamp = 1

    def close(self):
        self.x.XCloseDisplay(self.display)

    def ping(self, window, timeout):
        """Seconds until the window answered, or None when it did not within timeout."""
        self.stamp += 1
        event = XEvent()
        event.client.type = CLIENT_MESSAGE
        event.client.window = window
        event.client.message_type = self.protocols
        event.client.format = 32
        event.client.data[0], event.client.data[1], event.client.data[2] = self.ping_atom, self.stamp, window
        sent = time.monotonic()
        self.x.XSendEvent(self.display, window, 0, 0, ctypes.byref(event))
        self.x.XFlush(self.display)
        fd = self.x.XConnectionNumber(self.display)
        while time.monotonic() - sent < timeout:
            while self.x.XPending(self.display):
                answer = XEvent()
                self.x.XNextEvent(self.display, ctypes.byref(answer))
                c = answer.client
                if answer.type == CLIENT_MESSAGE and c.data[0] == self.ping_atom and c.data[1] == self.stamp:
                    return time.monotonic() - sent
            select.select([fd], [], [], 0.05)
        return None


def toplevels(pid):
    """The X toplevels of the process that take _NET_WM_PING, the largest
    (the main window, not the toolkit's hidden leader) first."""
    tree = subprocess.run(["xwininfo", "-root", "-children", "-int"], capture_output=True, text=True).stdout
    found = []
    for line in tree.splitlines():
        parts = line.split()
        if not parts or not parts[0].isdigit():
            continue
        props = subprocess.run(["xprop", "-id", parts[0], "_NET_WM_PID", "WM_PROTOCOLS"], capture_output=True,
                               text=True).stdout
        if "_NET_WM_PID(CARDINAL) = %d\n" % pid in props and "_NET_WM_PING" in props:
            size = next((p.split("+")[0].split("x") for p in parts if "x" in p and "+" in p), ["0", "0"])
            found.append((int(size[0]) * int(size[1]), int(parts[0])))
    return [window for _, window in sorted(found, reverse=True)]


def rss_mib(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return None


def run(executable, profile, number, server, session, workdir, seconds, pinger):
    folder = RunFolder("stall%03d-" % number, workdir)
    if profile:
        shutil.copytree(profile, os.path.join(folder.home, "data", "kormolens"), dirs_exist_ok=True)
    query = "?run=%d" % number
    program = folder.install(executable, settings_text(home_adress=server.url("/page" + query), FirstRunned=1))
    env = folder.environment()
    env.update(session.environment())
    env["GDK_BACKEND"] = "x11"
    spawned = time.monotonic()
    proc = subprocess.Popen([program], cwd=folder.dir, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        if server.arrival("/loaded" + query, 60, after=spawned) is None:
            return None
        loaded = time.monotonic()
        windows = []
        while not windows and time.monotonic() - loaded < 10:
            windows = toplevels(proc.pid)
        if not windows:
            return None
        longest = 0.0
        while time.monotonic() - loaded < seconds:
            waited = pinger.ping(windows[0], seconds)
            longest = max(longest, waited if waited is not None else seconds)
        return {"stall_ms": longest * 1000, "rss_mib": rss_mib(proc.pid)}
    finally:
        end_tree(proc, folder.marker)
        folder.remove()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", required=True)
    parser.add_argument("--variant", action="append", default=[], help="LABEL=BUILD_DIR")
    parser.add_argument("--full-profile", action="store_true", help="also run the first build on a full profile")
    parser.add_argument("--runs", type=int, default=8)
    parser.add_argument("--seconds", type=float, default=7.0)
    args = parser.parse_args()
    builds = [("this build", args.build, None)] + [tuple(v.split("=", 1)) + (None,) for v in args.variant]
    isolate_network()
    workdir = tempfile.mkdtemp(prefix="kormo-stall-")
    if args.full_profile:
        full = os.path.join(workdir, "full-profile")
        make_full_profile(full)
        builds.insert(1, ("full profile", args.build, full))
    session = Session(workdir)
    os.environ["DISPLAY"] = session.environment()["DISPLAY"]
    server = LoopbackServer({"/page": lambda path: PAGE, "/loaded": lambda path: Reply(b"", status=204)})
    server.__enter__()
    pinger = Pinger()
    results = {label: [] for label, _, _ in builds}
    try:
        for number in range(args.runs):
            for offset, (label, build, profile) in enumerate(builds):
                result = run(os.path.join(build, "kormolens"), profile, number * len(builds) + offset, server,
                             session, workdir, args.seconds, pinger)
                if result:
                    results[label].append(result)
    finally:
        pinger.close()
        server.stop()
        session.stop()
        remove_tree(workdir)
    print("%d runs each; a run that did not load its page or show its window within a minute is left out;"
          " load average at the end %s" % (args.runs, " ".join(open("/proc/loadavg").read().split()[:3])))
    print("%-14s %5s %12s %12s %14s" % ("build", "runs", "stall med", "stall max", "window RSS med"))
    for label, runs in results.items():
        if not runs:
            print("%-14s no run finished" % label)
            continue
        stalls = [r["stall_ms"] for r in runs]
        rss = [r["rss_mib"] for r in runs if r["rss_mib"] is not None]
        print("%-14s %5d %9.0f ms %9.0f ms %10.1f MiB" % (label, len(runs), statistics.median(stalls), max(stalls),
                                                           statistics.median(rss) if rss else float("nan")))


if __name__ == "__main__":
    main()
