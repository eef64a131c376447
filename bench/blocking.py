#!/usr/bin/python3
"""Ads and trackers benchmark: what blocking them costs and saves.

    /usr/bin/python3 bench/blocking.py --build BUILD_DIR [--runs 20] [--nice -10]

Needs root: the benchmark runs in a network namespace of its own holding only
the loopback device (as bench/run.py does) and in a mount namespace of its
own whose /etc/hosts names the tracker and ad hosts below on 127.0.0.1, so
that the fixture page's requests to them reach the loopback server when they
are not blocked. Each of those answers after TRACKER_DELAY seconds, standing
for a server far away; the page's own files answer at once.

Contenders, round-robin, each cold-started with a fresh home (bench/run.py's
runs):

    blocking on    KormoLENS with EasyList and EasyPrivacy of the system
                   (webext-ublock-origin-firefox), compiled beforehand once
                   and put into each run's cache, as after a first start
    blocking off   KormoLENS with empty lists: nothing to block
    bare           the bare browser (bench/bare_browser --sandbox)

on the small page of bench/pages.py (start-up) and on the fixture page: 20
pictures of its own and 27 requests to nine hosts the lists block. For each:
load time (spawn to the page's load event), requests the server saw,
PSS of the whole tree, of the UI process and of the web processes; and the
median over same-round pairs of blocking on / blocking off.
"""

import argparse
import collections
import ctypes
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools", "harness"))
from kormo_harness import (LISTS_FOLDER, LoopbackServer, Reply, RunFolder, Session, end_tree,  # noqa: E402
                           isolate_network, network_is_loopback_only, remove_tree, settings_text, wait_until)
from pages import LOADED_SCRIPT, Page, png, routes, small_page, not_here  # noqa: E402
from run import ALL_CONTENDERS, Bench, Contender  # noqa: E402

TRACKER_DELAY = 0.2
# Hosts the lists block by name (||host^), as pages name them.
TRACKERS = ("www.google-analytics.com", "www.googletagmanager.com", "stats.g.doubleclick.net",
            "pagead2.googlesyndication.com", "sb.scorecardresearch.com", "static.hotjar.com", "dis.criteo.com",
            "gacz.hit.gemius.pl", "track.adform.net")
SYSTEM_DATA_DIRS = "/usr/local/share:/usr/share"

CLONE_NEWNS = 0x00020000
MS_BIND, MS_REC, MS_PRIVATE = 4096, 16384, 1 << 18


def name_hosts_on_loopback(hosts):
    """Moves this process into a mount namespace of its own where /etc/hosts
    also names the hosts on 127.0.0.1. Before any thread is started."""
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.unshare(CLONE_NEWNS) != 0 or libc.mount(b"none", b"/", None, MS_REC | MS_PRIVATE, None) != 0:
        sys.exit("blocking.py: a mount namespace of its own needs root (%s)" % os.strerror(ctypes.get_errno()))
    with open("/etc/hosts", encoding="utf-8") as f:
        text = f.read()
    fd, path = tempfile.mkstemp(prefix="kormobench-hosts-")
    with os.fdopen(fd, "w", encoding="utf-8") as f:
        f.write(text + "\n" + "".join("127.0.0.1 %s\n" % host for host in hosts))
    os.chmod(path, 0o644)
    if libc.mount(path.encode(), b"/etc/hosts", None, MS_BIND, None) != 0:
        sys.exit("blocking.py: cannot put a hosts file of its own in place (%s)" % os.strerror(ctypes.get_errno()))
    # The engine's name lookups ask only for the kinds of address the machine
    # has beside loopback (AI_ADDRCONFIG): give the namespace one, on its
    # loopback device, which leads nowhere else.
    subprocess.run(["ip", "addr", "add", "10.254.254.254/32", "dev", "lo"], check=True)


def fixture_page(port):
    files = {}
    body = []
    for i in range(20):
        files["/fixture/img/%02d.png" % i] = ("image/png", png(64, 48, lambda x, y, i=i: (x * 4, y * 5, i * 12)))
        body.append('<img src="/fixture/img/%02d.png{q}" width="64" height="48" alt="">' % i)
    for host in TRACKERS:
        base = "http://%s:%d/t/%s" % (host, port, host)
        body.append('<script src="%s/tag.js{q}"></script><img src="%s/pixel.gif{q}" alt="">'
                    '<iframe src="%s/frame.html{q}" width="1" height="1"></iframe>' % (base, base, base))
    index = ("<!DOCTYPE html>\n<html lang=\"cs\"><head><meta charset=\"utf-8\"><title>Zprávy</title></head><body>\n"
             "<h1>Zprávy</h1>\n" + "\n".join(body) + "\n" + LOADED_SCRIPT + "\n</body></html>\n")
    return Page("fixture", index, files)


def far_away(path):
    time.sleep(TRACKER_DELAY)
    kind = {"js": "text/javascript", "gif": "image/gif", "html": "text/html"}[path.partition("?")[0].rsplit(".", 1)[1]]
    return Reply(b"" if kind != "text/html" else b"<!DOCTYPE html><title>t</title>", kind)


class BlockingBench(Bench):
    """bench/run.py's runs, each contender with its own lists."""

    def __init__(self, args, workdir, server, session, compiled):
        super().__init__(args, workdir, server, session)
        self.compiled = compiled
        self.contender = None

    def run(self, contender, page):
        self.contender = contender
        result = super().run(contender, page)
        # Which of the page's requests to the listed hosts reached the server, by kind.
        token = "run=%d" % self.counter
        result["trackers"] = collections.Counter(path.partition("?")[0].rsplit("/", 1)[1]
                                                 for path in self.server.paths()
                                                 if path.startswith("/t/") and path.endswith(token))
        return result

    def environment(self, folder):
        env = super().environment(folder)
        if self.contender.name == "blocking-on":
            env["XDG_DATA_DIRS"] = SYSTEM_DATA_DIRS
            shutil.copytree(self.compiled, os.path.join(folder.home, "cache", "kormolens", "contentfilter"))
        return env


def compile_lists(args, workdir, session):
    """Starts KormoLENS once with the system's lists and keeps what it
    compiled; returns the folder and the seconds it took."""
    folder = RunFolder("compile-", workdir)
    env = folder.environment()
    env.update(session.environment())
    env["XDG_DATA_DIRS"] = SYSTEM_DATA_DIRS
    program = folder.install(os.path.join(args.build, "kormolens"), settings_text(home_adress="blank", FirstRunned=1))
    fingerprint = os.path.join(folder.home, "cache", "kormolens", "contentfilter", "lists.fingerprint")
    started = time.monotonic()
    proc = subprocess.Popen([program], cwd=folder.dir, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        wait_until(lambda: os.path.exists(fingerprint), "the lists to be compiled", timeout=600)
        took = time.monotonic() - started
    finally:
        end_tree(proc, folder.marker)
    kept = os.path.join(workdir, "compiled")
    shutil.copytree(os.path.dirname(fingerprint), kept)
    return kept, took


def median(values):
    return statistics.median(values) if values else float("nan")


def report(page, results, contenders):
    print("\n%s page:" % page)
    print("  %-14s %9s %9s %9s %9s %9s" % ("", "load ms", "requests", "PSS MiB", "UI MiB", "web MiB"))
    by = {c.name: [r for r in results if r["contender"] == c.name and "pss" in r] for c in contenders}
    for c in contenders:
        rs = by[c.name]
        print("  %-14s %9.0f %9.0f %9.1f %9.1f %9.1f  (%d runs)" % (
            c.label, median([r["load_ms"] for r in rs]), median([r["requests"] for r in rs]),
            median([r["pss"] / 1024 for r in rs]),
            median([r["by_kind"].get("ui", [0, 0, 0])[2] / 1024 for r in rs]),
            median([r["by_kind"].get("web", [0, 0, 0])[2] / 1024 for r in rs]), len(rs)))
    on = {r["round"]: r for r in by["blocking-on"]}
    off = {r["round"]: r for r in by["blocking-off"]}
    for key, what in (("load_ms", "load time"), ("pss", "PSS")):
        pairs = [on[n][key] / off[n][key] for n in on if n in off]
        print("  blocking on / off, %s: %.3f (median of %d same-round pairs)" % (what, median(pairs), len(pairs)))


def main():
    parser = argparse.ArgumentParser(description="KormoLENS ads and trackers benchmark")
    parser.add_argument("--build", required=True)
    parser.add_argument("--runs", type=int, default=20)
    parser.add_argument("--warmup", type=int, default=1)
    parser.add_argument("--timeout", type=float, default=60)
    parser.add_argument("--nice", type=int, default=0)
    parser.add_argument("--env", action="append", default=[])
    parser.add_argument("--keep-logs", default=None)
    parser.add_argument("--pages", default="small,fixture", help="comma-separated: small, fixture")
    parser.add_argument("--json", metavar="FILE", help="write every run's figures to FILE")
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)
    if args.nice:
        os.setpriority(os.PRIO_PROCESS, 0, args.nice)
    isolate_network()
    if not network_is_loopback_only():
        sys.exit("blocking.py: needs root, to run in a network of its own")
    name_hosts_on_loopback(TRACKERS)

    kormolens = os.path.join(args.build, "kormolens")
    contenders = [Contender("blocking-on", "blocking on", True, kormolens),
                  Contender("blocking-off", "blocking off", True, kormolens),
                  ALL_CONTENDERS[2]]
    workdir = tempfile.mkdtemp(prefix="kormobench-")
    small = small_page()
    server = LoopbackServer(routes([small]), protocol="HTTP/1.1", default=not_here)
    session = None
    try:
        server.__enter__()
        fixture = fixture_page(server.port)
        server.pages.update(routes([fixture]))
        for host in TRACKERS:
            for name in ("tag.js", "pixel.gif", "frame.html"):
                server.pages["/t/%s/%s" % (host, name)] = far_away
        session = Session(workdir)
        compiled, took = compile_lists(args, workdir, session)
        print("KormoLENS ads and trackers benchmark: %s, %d CPUs, load average %s" % (
            args.build, os.cpu_count(), " ".join(open("/proc/loadavg").read().split()[:3])))
        print("the system's lists compiled at a first start in %.1f s (wall clock), %s" % (
            took, ", ".join("%s %d KiB" % (n, os.path.getsize(os.path.join(compiled, n)) // 1024)
                            for n in sorted(os.listdir(compiled)))))
        bench = BlockingBench(args, workdir, server, session, compiled)
        every = []
        for page in [p for p in (small, fixture) if p.name in args.pages.split(",")]:
            results = []
            for round_number in range(args.warmup + args.runs):
                for contender in contenders:
                    r = bench.run(contender, page)
                    r["round"] = round_number
                    print("  %-7s round %-3d %-13s %s" % (page.name, round_number, contender.label,
                                                          "%.0f ms, %d requests, to listed hosts: %s" % (
                                                              r["load_ms"], r["requests"], dict(r["trackers"]))
                                                          if "pss" in r else "FAILED: %s" % r.get("error")),
                          flush=True)
                    if round_number >= args.warmup:
                        results.append(r)
            report(page.name, results, contenders)
            every.extend(results)
        if args.json:
            with open(args.json, "w") as f:
                json.dump(every, f, indent=1)
    finally:
        if session:
            session.stop()
        server.stop()
        remove_tree(workdir)


if __name__ == "__main__":
    main()
