#!/usr/bin/python3
"""Start-up and memory benchmark: KormoLENS against a bare WebKitGTK browser.

    /usr/bin/python3 bench/run.py --build BUILD_DIR [--runs 10]

BUILD_DIR is a CMake build of the project (it holds `kormolens` and
`bench/bare_browser`). The script starts its own X server (Xvfb) and session
bus, serves two test pages from a loopback HTTP server and cold-starts three
contenders in turn, round-robin:

    kormolens         the program (its web-process sandbox is always on)
    bare, sandbox on  bench/bare_browser --sandbox
    bare, sandbox off bench/bare_browser --no-sandbox

Every run gets a fresh home with empty XDG cache/data/config/state/runtime
directories, and KormoLENS runs from a fresh copy of its executable with a
data.dat naming the page (the pages are made by bench/pages.py). A run measures the time from spawning the program to the arrival of
the page's `/loaded?run=N` request (sent from the page's `load` event) and the
CPU time the process tree has used by then; one second later it sums RSS and
PSS (from /proc/PID/smaps_rollup) over the whole tree: the UI process, the
engine's network and web processes, and the sandbox's bwrap and
xdg-dbus-proxy helpers (the sandboxed web process lives in a PID namespace of
its own, but our /proc shows it under its bwrap parent). Then the tree is
killed, process group and all.

--variant LABEL=BUILD_DIR adds the kormolens of another build as a fourth
contender, to try a change against the same baseline in the same session.
--full-profile adds the same kormolens started on a full profile (made by
bench/fullprofile.py: 10,000 visited pages, 1,000 zoom levels, 3,000 cookies),
to set against the empty one, and each variant's too (with --only, those it
names).
--nice -10 keeps other work on a busy machine from swamping the figures.

The figures are worked out and printed by bench/report.py. Only the standard
library is used, with the loopback server, process and home helpers the
end-to-end tests use too (tools/harness/kormo_harness.py); no traffic leaves
127.0.0.1, and as root the whole benchmark runs in a network of its own
holding only the loopback device.
"""

import argparse
import collections
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools", "harness"))
from kormo_harness import (CLOCK_TICKS, LoopbackServer, RunFolder, Session, SessionError, end_tree,  # noqa: E402
                           isolate_network, process_tree, remove_tree, settings_text)
from pages import heavy_page, not_here, routes, small_page  # noqa: E402
from fullprofile import make_full_profile  # noqa: E402
from report import compute, show  # noqa: E402

SETTLE_SECONDS = 1.0   # from load to the memory sample
PAUSE_SECONDS = 0.3    # between one run's end and the next one's start

# The web engine's processes as /proc/PID/comm names them (cut to 15 bytes).
WEB_PROCESS = "WebKitWebProces"
NETWORK_PROCESS = "WebKitNetworkPr"
GPU_PROCESS = "WebKitGPUProces"


# ---------------------------------------------------------------------------
# Processes

def kind_of(pid, root, comm):
    if pid == root:
        return "ui"
    if comm == WEB_PROCESS:
        return "web"
    if comm == NETWORK_PROCESS:
        return "network"
    if comm == GPU_PROCESS:
        return "gpu"
    if comm == "bwrap":
        return "bwrap"
    if comm == "xdg-dbus-proxy":
        return "dbus-proxy"
    return "other"


def rollup(pid):
    """(RSS, PSS) of one process in KiB from smaps_rollup, or None."""
    values = {}
    try:
        with open("/proc/%d/smaps_rollup" % pid) as f:
            for line in f:
                key, _, rest = line.partition(":")
                if key in ("Rss", "Pss"):
                    values[key] = int(rest.split()[0])
    except (OSError, ValueError):
        return None
    if "Rss" not in values or "Pss" not in values:
        return None
    return values["Rss"], values["Pss"]


def pid_namespaced(pid):
    """Whether the process lives in a PID namespace below ours (NSpid has
    more than one entry)."""
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("NSpid:"):
                    return len(line.split()) > 2
    except OSError:
        pass
    return False


def sample_memory(root):
    pids, table = process_tree(root)
    sample = {"rss": 0, "pss": 0, "by_kind": collections.defaultdict(lambda: [0, 0, 0]),
              "web_processes": 0, "web_namespaced": 0, "processes": 0, "start_by_kind": {}}
    root_start = table[root].start_ticks if root in table else None
    for pid in sorted(pids):
        if table[pid].state == "Z":
            continue
        started = table[pid].start_ticks
        kind = kind_of(pid, root, table[pid].comm)
        if root_start is not None:
            offset = (started - root_start) * 1000.0 / CLOCK_TICKS
            sample["start_by_kind"][kind] = min(offset, sample["start_by_kind"].get(kind, offset))
        usage = rollup(pid)
        if usage is None:
            continue
        sample["processes"] += 1
        sample["rss"] += usage[0]
        sample["pss"] += usage[1]
        entry = sample["by_kind"][kind]
        entry[0] += 1
        entry[1] += usage[0]
        entry[2] += usage[1]
        if kind == "web":
            sample["web_processes"] += 1
            sample["web_namespaced"] += pid_namespaced(pid)
    sample["by_kind"] = dict(sample["by_kind"])
    return sample


def sample_cpu(root):
    """CPU time (user + system, ms) the tree's live processes have used, in
    all and by process kind."""
    pids, table = process_tree(root)
    total = 0.0
    by_kind = collections.defaultdict(float)
    for pid in pids:
        used = table[pid].cpu_ticks * 1000.0 / CLOCK_TICKS
        total += used
        by_kind[kind_of(pid, root, table[pid].comm)] += used
    return total, dict(by_kind)


# ---------------------------------------------------------------------------
# Contenders and runs

class Contender:
    def __init__(self, name, label, sandbox, executable=None, profile=None):
        self.name = name
        self.label = label
        self.sandbox = sandbox
        self.executable = executable  # a KormoLENS executable; None for the bare browser
        self.profile = profile  # a folder whose files start in the run's data folder


ALL_CONTENDERS = [
    Contender("kormolens", "KormoLENS", True),
    Contender("bare-nosandbox", "bare, sandbox off", False),
    Contender("bare-sandbox", "bare, sandbox on", True),
]
CONTENDERS = list(ALL_CONTENDERS)


class Bench:
    def __init__(self, args, workdir, server, session):
        self.args = args
        self.workdir = workdir
        self.server = server
        self.session = session
        self.bare = os.path.join(args.build, "bench", "bare_browser")
        self.counter = 0

    def environment(self, folder):
        env = folder.environment()
        env.update(self.session.environment())
        env["GDK_BACKEND"] = "x11"
        for extra in self.args.env:
            key, _, value = extra.partition("=")
            env[key] = value
        return env

    def command(self, contender, folder, url):
        if contender.executable:
            return [folder.install(contender.executable, settings_text(home_adress=url, FirstRunned=1))]
        flag = "--sandbox" if contender.sandbox else "--no-sandbox"
        return [self.bare, flag, url]

    def run(self, contender, page):
        self.counter += 1
        token = "%d" % self.counter
        folder = RunFolder("run%03d-" % self.counter, self.workdir)
        query = "?run=" + token
        url = self.server.url("/%s/index.html%s" % (page.name, query))
        env = self.environment(folder)
        if contender.profile:
            shutil.copytree(contender.profile, os.path.join(folder.home, "data", "kormolens"), dirs_exist_ok=True)
        argv = self.command(contender, folder, url)
        log_path = os.path.join(folder.dir, "stderr.log")
        log = open(log_path, "wb")
        result = {"contender": contender.name, "page": page.name, "run": self.counter}
        spawned = time.monotonic()
        proc = subprocess.Popen(argv, cwd=folder.dir, env=env, stdin=subprocess.DEVNULL, stdout=log,
                                stderr=subprocess.STDOUT, start_new_session=True)
        try:
            deadline = spawned + self.args.timeout
            while True:
                loaded = self.server.arrival("/loaded" + query, 0.05)
                if loaded is not None:
                    break
                if proc.poll() is not None:
                    result["error"] = "exited with %s before the page loaded" % proc.returncode
                    break
                if time.monotonic() > deadline:
                    result["error"] = "no /loaded within %.0f s" % self.args.timeout
                    break
            if loaded is not None:
                result["cpu_ms"], result["cpu_by_kind"] = sample_cpu(proc.pid)
                result["load_ms"] = (loaded - spawned) * 1000
                # The page's own requests: index and subresources, /loaded not counted.
                arrivals = [t for path, t in self.server.requests()
                            if run_of(path) == token and not path.startswith("/loaded?")]
                result["first_request_ms"] = (arrivals[0] - spawned) * 1000 if arrivals else None
                result["last_request_ms"] = (arrivals[-1] - spawned) * 1000 if arrivals else None
                result["requests"] = len(arrivals)
                time.sleep(max(0.0, loaded + SETTLE_SECONDS - time.monotonic()))
                if proc.poll() is None:
                    result.update(sample_memory(proc.pid))
                else:
                    result["error"] = "exited with %s after the page loaded" % proc.returncode
        finally:
            left = end_tree(proc, folder.marker)
            log.close()
            if left:
                result["left_running"] = left
            if "error" in result:
                with open(log_path, "rb") as f:
                    result["log_tail"] = f.read()[-2000:].decode(errors="replace")
            if self.args.keep_logs:
                os.makedirs(self.args.keep_logs, exist_ok=True)
                shutil.copy(log_path, os.path.join(self.args.keep_logs, "%03d-%s-%s.log"
                                                   % (self.counter, page.name, contender.name)))
            folder.remove()
            time.sleep(PAUSE_SECONDS)
        return result


def run_of(path):
    """The run token in a request's query (run=N), or None."""
    return urllib.parse.parse_qs(urllib.parse.urlsplit(path).query).get("run", [None])[0]


# ---------------------------------------------------------------------------

def engine_version():
    try:
        return subprocess.run(["pkg-config", "--modversion", "webkit2gtk-4.1"], capture_output=True,
                              text=True).stdout.strip() or "?"
    except OSError:
        return "?"


def main():
    parser = argparse.ArgumentParser(description="KormoLENS start-up and memory benchmark")
    parser.add_argument("--build", required=True, help="CMake build directory (holds kormolens and bench/bare_browser)")
    parser.add_argument("--runs", type=int, default=10, help="measured cold starts per contender and page (10)")
    parser.add_argument("--warmup", type=int, default=1, help="unmeasured rounds before each page (1)")
    parser.add_argument("--pages", default="small,heavy", help="comma-separated: small, heavy")
    parser.add_argument("--only", default="", help="comma-separated contenders to run "
                        "(kormolens, bare-sandbox, bare-nosandbox); the rest are left out")
    parser.add_argument("--timeout", type=float, default=60, help="seconds to wait for a page (60)")
    parser.add_argument("--nice", type=int, default=0, metavar="N",
                        help="run everything (X server, bus, server, contenders) at this niceness, e.g. -10 "
                        "on a machine that is busy with other work (root only for negative values)")
    parser.add_argument("--variant", action="append", default=[], metavar="LABEL=BUILD_DIR",
                        help="also run the kormolens of another build, as contender kormolens-LABEL")
    parser.add_argument("--full-profile", action="store_true",
                        help="also run kormolens on a full profile, as contender kormolens-full")
    parser.add_argument("--env", action="append", default=[], metavar="NAME=VALUE",
                        help="extra environment for the contenders (e.g. WEBKIT_DEBUG=...)")
    parser.add_argument("--keep-logs", metavar="DIR", help="keep each run's stdout/stderr in DIR")
    parser.add_argument("--json", metavar="FILE", help="write every run's raw figures to FILE")
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)

    global CONTENDERS
    ALL_CONTENDERS[0].executable = os.path.join(args.build, "kormolens")
    for variant in args.variant:
        label, _, build = variant.partition("=")
        if not build:
            sys.exit("run.py: --variant wants LABEL=BUILD_DIR")
        contender = Contender("kormolens-" + label, "KormoLENS " + label, True,
                              os.path.join(os.path.abspath(build), "kormolens"))
        ALL_CONTENDERS.append(contender)
        CONTENDERS.insert(1, contender)
    if args.only:
        wanted = args.only.split(",")
        CONTENDERS = [c for c in CONTENDERS if c.name in wanted]
    for c in CONTENDERS:
        if c.executable and not os.access(c.executable, os.X_OK):
            sys.exit("run.py: %s is missing" % c.executable)
    for path in (os.path.join(args.build, "kormolens"), os.path.join(args.build, "bench", "bare_browser")):
        if not os.access(path, os.X_OK):
            sys.exit("run.py: %s is missing; build first: cmake --build %s" % (path, args.build))

    if args.nice:
        os.setpriority(os.PRIO_PROCESS, 0, args.nice)
    all_pages = {"small": small_page, "heavy": heavy_page}
    pages = [all_pages[name]() for name in args.pages.split(",")]
    # Nothing a run does can reach another machine (where that is allowed: as root).
    isolate_network()
    workdir = tempfile.mkdtemp(prefix="kormobench-")
    if args.full_profile:
        full = os.path.join(workdir, "full-profile")
        make_full_profile(full)
        # This build on the full profile, and each variant too unless --only leaves it out.
        for c in [c for c in ALL_CONTENDERS if c.executable]:
            contender = Contender(c.name + "-full", c.label + ", full profile", True, c.executable, full)
            if c is not ALL_CONTENDERS[0] and args.only and contender.name not in args.only.split(","):
                continue
            ALL_CONTENDERS.append(contender)
            CONTENDERS.insert(CONTENDERS.index(c) + 1 if c in CONTENDERS else 1, contender)
    server = LoopbackServer(routes(pages), protocol="HTTP/1.1", default=not_here)
    session = None
    results = []
    started = time.monotonic()
    try:
        server.__enter__()
        try:
            session = Session(workdir)
        except SessionError as e:
            sys.exit("run.py: %s" % e)
        bench = Bench(args, workdir, server, session)

        print("KormoLENS start-up benchmark: %s, WebKitGTK %s, display %s, server 127.0.0.1:%d, %d CPUs,"
              " niceness %d, load average %s" % (args.build, engine_version(), session.display, server.port,
                                                 os.cpu_count(), os.getpriority(os.PRIO_PROCESS, 0),
                                                 " ".join(open("/proc/loadavg").read().split()[:3])))
        print("contenders, round-robin: %s; %d measured cold starts each per page, %d warm-up round(s) not counted"
              % (", ".join(c.label for c in CONTENDERS), args.runs, args.warmup))
        for page in pages:
            page_results = []
            for round_number in range(args.warmup + args.runs):
                for contender in CONTENDERS:
                    r = bench.run(contender, page)
                    warm = round_number < args.warmup
                    r["warmup"] = warm
                    r["round"] = round_number
                    state = ("%.0f ms, PSS %.1f MiB, web processes %d" % (r["load_ms"], r["pss"] / 1024, r["web_processes"])
                             if "pss" in r else "FAILED: %s" % r.get("error"))
                    print("  %-5s %s %-18s %s" % (page.name, "warm-up " if warm else "run %-4d" % (round_number - args.warmup + 1),
                                                  contender.label, state), flush=True)
                    if not warm:
                        page_results.append(r)
            results.extend(page_results)
            show(page, compute(page_results, CONTENDERS, ALL_CONTENDERS), SETTLE_SECONDS, sys.stdout)
            sys.stdout.flush()
        print("\nload average at the end: %s; %.0f s in all"
              % (" ".join(open("/proc/loadavg").read().split()[:3]), time.monotonic() - started))
    finally:
        if session:
            session.stop()
        server.stop()
        remove_tree(workdir)
    if args.json:
        with open(args.json, "w") as f:
            json.dump(results, f, indent=1)


if __name__ == "__main__":
    main()
