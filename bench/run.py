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

Every run gets fresh, empty XDG cache/data/config/state/runtime directories,
and KormoLENS runs from a fresh copy of its executable with a data.dat naming
the page. A run measures the time from spawning the program to the arrival of
the page's `/loaded?run=N` request (sent from the page's `load` event) and the
CPU time the process tree has used by then; one second later it sums RSS and
PSS (from /proc/PID/smaps_rollup) over the whole tree: the UI process, the
engine's network and web processes, and the sandbox's bwrap and
xdg-dbus-proxy helpers (the sandboxed web process lives in a PID namespace of
its own, but our /proc shows it under its bwrap parent). Then the tree is
killed, process group and all.

--variant LABEL=BUILD_DIR adds the kormolens of another build as a fourth
contender, to try a change against the same baseline in the same session.
--nice -10 keeps other work on a busy machine from swamping the figures.

Only the standard library is used; no traffic leaves 127.0.0.1.
"""

import argparse
import collections
import http.server
import json
import os
import random
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import uuid
import zlib

TIME_TARGET = 1.05
PSS_TARGET = 1.10
SETTLE_SECONDS = 1.0   # from load to the memory sample
PAUSE_SECONDS = 0.3    # between one run's end and the next one's start
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
SCREEN = "1280x1024x24"

# The web engine's processes as /proc/PID/comm names them (cut to 15 bytes).
WEB_PROCESS = "WebKitWebProces"
NETWORK_PROCESS = "WebKitNetworkPr"
GPU_PROCESS = "WebKitGPUProces"


# ---------------------------------------------------------------------------
# Test pages

def png(width, height, pixel):
    """An RGB PNG whose pixel (x, y) is pixel(x, y) -> (r, g, b)."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(pixel(x, y))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))


WORDS = ("prohlížeč stránka okno záložka adresa obrázek nastavení domů zpět další obnovit "
         "načítání průhlednost nabídka soubor tisk konec nápověda lišta tlačítko").split()

LOADED_SCRIPT = """<script>
addEventListener("load", function () {
  var q = new XMLHttpRequest();
  q.open("GET", "/loaded" + location.search);
  q.send();
});
</script>"""


def prose(rng, words):
    return " ".join(rng.choice(WORDS) for _ in range(words)).capitalize() + "."


class Page:
    """One test page: an index.html whose subresource addresses carry the
    run's query, and the subresources' bodies by path."""

    def __init__(self, name, index_template, files):
        self.name = name
        self.index_template = index_template  # "{q}" stands for the run's query
        self.files = files  # path -> (content type, body)

    def index(self, query):
        return self.index_template.replace("{q}", query).encode()

    def describe(self):
        kinds = collections.Counter(os.path.splitext(p)[1].lstrip(".") for p in self.files)
        total = len(self.index("?run=0")) + sum(len(body) for _, body in self.files.values())
        parts = ", ".join("%d %s" % (n, kind) for kind, n in sorted(kinds.items()))
        return "%d files (index.html + %s), %.1f KiB" % (len(self.files) + 1, parts, total / 1024)


def small_page():
    rng = random.Random(1)
    picture = png(160, 100, lambda x, y: (x * 255 // 160, y * 255 // 100, 128))
    css = ("body { font-family: sans-serif; margin: 2em; color: #222; background: #fafafa; }\n"
           "h1 { color: #035; border-bottom: 2px solid #035; }\n"
           "p { line-height: 1.5; max-width: 40em; }\n"
           "img { float: right; margin: 0 0 1em 1em; border: 1px solid #999; }\n")
    paragraphs = "\n".join("<p>%s</p>" % prose(rng, 70) for _ in range(6))
    index = ("<!DOCTYPE html>\n<html lang=\"cs\"><head><meta charset=\"utf-8\">\n"
             "<title>Malá stránka</title>\n<link rel=\"stylesheet\" href=\"/small/style.css{q}\">\n"
             "</head><body>\n<h1>Malá stránka</h1>\n"
             "<img src=\"/small/picture.png{q}\" width=\"160\" height=\"100\" alt=\"obrázek\">\n"
             + paragraphs + "\n" + LOADED_SCRIPT + "\n</body></html>\n")
    return Page("small", index, {
        "/small/style.css": ("text/css; charset=utf-8", css.encode()),
        "/small/picture.png": ("image/png", picture),
    })


def heavy_page(images=80, stylesheets=40, scripts=80):
    """About 1 MiB in about 200 files. The pictures are noise, so that they
    keep their size as PNG; the scripts and stylesheets are real code."""
    rng = random.Random(2)
    files = {}
    for i in range(images):
        noise = random.Random(1000 + i)
        files["/heavy/img/%03d.png" % i] = ("image/png", png(
            48, 48, lambda x, y: (noise.randrange(256), noise.randrange(256), noise.randrange(256))))
    for i in range(stylesheets):
        rules = []
        for j in range(48):
            rules.append(".c%d-%d { color: #%06x; margin: %dpx %dpx; padding: %dpx; border: 1px solid #%06x; }"
                         % (i, j, rng.randrange(1 << 24), rng.randrange(9), rng.randrange(9),
                            rng.randrange(5), rng.randrange(1 << 24)))
        files["/heavy/css/%03d.css" % i] = ("text/css; charset=utf-8", ("\n".join(rules) + "\n").encode())
    for i in range(scripts):
        lines = ["(function () {", "  var table%d = [%s];" % (i, ", ".join(str(rng.randrange(100000))
                                                                             for _ in range(120)))]
        for j in range(24):
            lines.append("  function f%d_%d(a, b) { var s = 0; for (var k = 0; k < a.length; k++) "
                         "{ s = (s * 31 + a[k] + b) %% 1000003; } return s; }" % (i, j))
        lines.append("  window.sum%d = f%d_0(table%d, %d);" % (i, i, i, i))
        lines.append("})();")
        files["/heavy/js/%03d.js" % i] = ("text/javascript; charset=utf-8", ("\n".join(lines) + "\n").encode())
    head = "\n".join("<link rel=\"stylesheet\" href=\"/heavy/css/%03d.css{q}\">" % i for i in range(stylesheets))
    body = []
    for i in range(images):
        body.append("<div class=\"c%d-%d\"><img src=\"/heavy/img/%03d.png{q}\" width=\"48\" height=\"48\" alt=\"\">"
                    " %s</div>" % (i % stylesheets, i % 48, i, prose(rng, 8)))
    tail = "\n".join("<script src=\"/heavy/js/%03d.js{q}\"></script>" % i for i in range(scripts))
    index = ("<!DOCTYPE html>\n<html lang=\"cs\"><head><meta charset=\"utf-8\">\n"
             "<title>Těžká stránka</title>\n" + head + "\n</head><body>\n<h1>Těžká stránka</h1>\n"
             + "\n".join(body) + "\n" + tail + "\n" + LOADED_SCRIPT + "\n</body></html>\n")
    return Page("heavy", index, files)


# ---------------------------------------------------------------------------
# Loopback HTTP server

class RunRecord:
    def __init__(self):
        self.first = None    # arrival of the run's first request (its index.html)
        self.last = None     # arrival of its last subresource request
        self.requests = 0    # requests carrying the run's query, /loaded not counted
        self.loaded = None   # arrival of /loaded
        self.event = threading.Event()


class Server:
    """HTTP/1.1 on 127.0.0.1 (a free port), one thread per connection. It
    records, per run token, when its requests arrived (time.monotonic())."""

    def __init__(self, pages):
        self.pages = {"/%s/index.html" % p.name: p for p in pages}
        self.files = {}
        for p in pages:
            self.files.update(p.files)
        self.lock = threading.Lock()
        self.runs = {}
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def do_GET(self):
                arrival = time.monotonic()
                url = urllib.parse.urlsplit(self.path)
                token = urllib.parse.parse_qs(url.query).get("run", [None])[0]
                server.record(token, url.path, arrival)
                if url.path == "/loaded":
                    self.reply(204, None, b"")
                elif url.path in server.pages:
                    self.reply(200, "text/html; charset=utf-8", server.pages[url.path].index("?" + url.query))
                elif url.path in server.files:
                    self.reply(200, *server.files[url.path])
                else:
                    self.reply(404, "text/plain", b"not here\n")

            def reply(self, status, kind, body):
                self.send_response(status)
                if kind:
                    self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.httpd.daemon_threads = True
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, name="http", daemon=True)

    def start(self):
        self.thread.start()

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()

    def url(self, page, token):
        return "http://127.0.0.1:%d/%s/index.html?run=%s" % (self.port, page.name, token)

    def expect(self, token):
        with self.lock:
            self.runs[token] = RunRecord()
            return self.runs[token]

    def record(self, token, path, arrival):
        with self.lock:
            run = self.runs.get(token)
            if run is None:
                return
            if path == "/loaded":
                if run.loaded is None:
                    run.loaded = arrival
                    run.event.set()
                return
            run.requests += 1
            if run.first is None:
                run.first = arrival
            run.last = arrival


# ---------------------------------------------------------------------------
# Processes

def process_table():
    """pid -> (ppid, pgid, comm, state) for every process /proc shows."""
    table = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name, "rb") as f:
                stat = f.read()
        except OSError:
            continue
        close = stat.rindex(b")")
        fields = stat[close + 2:].split()
        comm = stat[stat.index(b"(") + 1:close].decode(errors="replace")
        table[int(name)] = (int(fields[1]), int(fields[2]), comm, fields[0].decode())
    return table


def process_tree(root):
    """The root's descendants (through any depth of bwrap) and every process
    still in the root's process group. Returns (pids, table)."""
    table = process_table()
    children = collections.defaultdict(list)
    for pid, (ppid, _, _, _) in table.items():
        children[ppid].append(pid)
    found = set()
    stack = [root]
    while stack:
        pid = stack.pop()
        if pid in found or pid not in table:
            continue
        found.add(pid)
        stack.extend(children[pid])
    found.update(pid for pid, (_, pgid, _, _) in table.items() if pgid == root)
    return found, table


def marked_processes(marker):
    """Processes whose environment carries marker ("NAME=value")."""
    needle = marker.encode() + b"\0"
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/environ" % name, "rb") as f:
                if needle in f.read():
                    found.append(int(name))
        except OSError:
            continue
    return found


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


def start_time(pid):
    """When the process started, in clock ticks since boot."""
    try:
        with open("/proc/%d/stat" % pid, "rb") as f:
            stat = f.read()
    except OSError:
        return None
    return int(stat[stat.rindex(b")") + 2:].split()[19])


def sample_memory(root):
    pids, table = process_tree(root)
    sample = {"rss": 0, "pss": 0, "by_kind": collections.defaultdict(lambda: [0, 0, 0]),
              "web_processes": 0, "web_namespaced": 0, "processes": 0, "start_by_kind": {}}
    root_start = start_time(root)
    for pid in sorted(pids):
        _, _, comm, state = table[pid]
        if state == "Z":
            continue
        started = start_time(pid)
        kind = kind_of(pid, root, comm)
        if started is not None and root_start is not None:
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
        try:
            with open("/proc/%d/stat" % pid, "rb") as f:
                stat = f.read()
        except OSError:
            continue
        fields = stat[stat.rindex(b")") + 2:].split()
        used = (int(fields[11]) + int(fields[12])) * 1000.0 / CLOCK_TICKS
        total += used
        by_kind[kind_of(pid, root, table[pid][2])] += used
    return total, dict(by_kind)


def alive(pid):
    try:
        with open("/proc/%d/stat" % pid, "rb") as f:
            stat = f.read()
    except OSError:
        return False
    return stat[stat.rindex(b")") + 2:stat.rindex(b")") + 3] != b"Z"


def kill_tree(proc, marker):
    """Kills the run's process group, every process of its tree and anything
    else that carries the run's marker, and waits until all of them are gone."""
    victims, _ = process_tree(proc.pid)
    victims.update(marked_processes(marker))
    try:
        os.killpg(proc.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    for pid in victims:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    try:
        proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        pass
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        left = [pid for pid in victims | set(marked_processes(marker)) if alive(pid)]
        if not left:
            return []
        for pid in left:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        time.sleep(0.05)
    return left


# ---------------------------------------------------------------------------
# Display and session bus

class Xvfb:
    """An X server of our own on the first free display (-displayfd)."""

    def __init__(self, workdir):
        read_end, write_end = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", SCREEN, "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL,
            stderr=open(os.path.join(workdir, "xvfb.log"), "wb"), start_new_session=True)
        os.close(write_end)
        number = b""
        with os.fdopen(read_end, "rb") as f:
            while not number.endswith(b"\n"):
                byte = f.read(1)
                if not byte:
                    break
                number += byte
        if not number.strip():
            self.stop()
            sys.exit("run.py: Xvfb did not start (see %s)" % os.path.join(workdir, "xvfb.log"))
        self.display = ":" + number.decode().strip()

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


class SessionBus:
    """A session bus of our own, shared by all runs as a desktop's is. The
    services it starts (the accessibility bus, portals) carry our marker."""

    def __init__(self, workdir, env, marker):
        self.marker = marker
        read_end, write_end = os.pipe()
        self.proc = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--print-address=%d" % write_end],
            pass_fds=(write_end,), env=env, stdout=subprocess.DEVNULL,
            stderr=open(os.path.join(workdir, "dbus.log"), "wb"), start_new_session=True)
        os.close(write_end)
        with os.fdopen(read_end, "rb") as f:
            self.address = f.readline().decode().strip()
        if not self.address:
            self.stop()
            sys.exit("run.py: dbus-daemon did not start (see %s)" % os.path.join(workdir, "dbus.log"))

    def stop(self):
        # Asked first, the document portal takes its FUSE mount down itself.
        for pid in marked_processes(self.marker):
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline and any(alive(pid) for pid in marked_processes(self.marker)):
            time.sleep(0.1)
        kill_tree(self.proc, self.marker)


def unmount_under(path):
    """Takes down mounts left under path (a killed portal's FUSE mount)."""
    prefix = os.path.realpath(path) + "/"
    with open("/proc/mounts") as f:
        points = [line.split()[1].replace("\\040", " ") for line in f]
    for point in sorted((p for p in points if p.startswith(prefix)), reverse=True):
        subprocess.run(["umount", "-l", point], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


# ---------------------------------------------------------------------------
# Contenders and runs

class Contender:
    def __init__(self, name, label, sandbox, executable=None):
        self.name = name
        self.label = label
        self.sandbox = sandbox
        self.executable = executable  # a KormoLENS executable; None for the bare browser


ALL_CONTENDERS = [
    Contender("kormolens", "KormoLENS", True),
    Contender("bare-nosandbox", "bare, sandbox off", False),
    Contender("bare-sandbox", "bare, sandbox on", True),
]
CONTENDERS = list(ALL_CONTENDERS)


class Bench:
    def __init__(self, args, workdir, server, display, bus_address):
        self.args = args
        self.workdir = workdir
        self.server = server
        self.display = display
        self.bus_address = bus_address
        self.bare = os.path.join(args.build, "bench", "bare_browser")
        self.counter = 0

    def environment(self, rundir, marker):
        drop = ("DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY", "XDG_CACHE_HOME", "XDG_DATA_HOME",
                "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "XDG_STATE_HOME", "SESSION_MANAGER")
        env = {k: v for k, v in os.environ.items() if k not in drop}
        for name in ("cache", "data", "config", "state", "runtime"):
            os.makedirs(os.path.join(rundir, name), mode=0o700)
        env.update({
            "DISPLAY": self.display,
            "GDK_BACKEND": "x11",
            "DBUS_SESSION_BUS_ADDRESS": self.bus_address,
            "XDG_CACHE_HOME": os.path.join(rundir, "cache"),
            "XDG_DATA_HOME": os.path.join(rundir, "data"),
            "XDG_CONFIG_HOME": os.path.join(rundir, "config"),
            "XDG_STATE_HOME": os.path.join(rundir, "state"),
            "XDG_RUNTIME_DIR": os.path.join(rundir, "runtime"),
        })
        name, _, value = marker.partition("=")
        env[name] = value
        for extra in self.args.env:
            key, _, value = extra.partition("=")
            env[key] = value
        return env

    def command(self, contender, rundir, url):
        if contender.executable:
            appdir = os.path.join(rundir, "app")
            os.makedirs(appdir)
            exe = os.path.join(appdir, "kormolens")
            shutil.copy2(contender.executable, exe)
            with open(os.path.join(appdir, "data.dat"), "w") as f:
                f.write("[Setting]\nhome_adress=%s\nFirstRunned=1\n" % url)
            return [exe], appdir
        flag = "--sandbox" if contender.sandbox else "--no-sandbox"
        return [self.bare, flag, url], rundir

    def run(self, contender, page):
        self.counter += 1
        token = "%d" % self.counter
        rundir = tempfile.mkdtemp(prefix="run%03d-" % self.counter, dir=self.workdir)
        marker = "KORMO_BENCH_RUN=%s-%s" % (uuid.uuid4().hex, token)
        url = self.server.url(page, token)
        env = self.environment(rundir, marker)
        argv, cwd = self.command(contender, rundir, url)
        record = self.server.expect(token)
        log_path = os.path.join(rundir, "stderr.log")
        log = open(log_path, "wb")
        result = {"contender": contender.name, "page": page.name, "run": self.counter}
        spawned = time.monotonic()
        proc = subprocess.Popen(argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=log,
                                stderr=subprocess.STDOUT, start_new_session=True)
        try:
            deadline = spawned + self.args.timeout
            while not record.event.wait(0.05):
                if proc.poll() is not None:
                    result["error"] = "exited with %s before the page loaded" % proc.returncode
                    break
                if time.monotonic() > deadline:
                    result["error"] = "no /loaded within %.0f s" % self.args.timeout
                    break
            if record.loaded is not None:
                result["cpu_ms"], result["cpu_by_kind"] = sample_cpu(proc.pid)
                result["load_ms"] = (record.loaded - spawned) * 1000
                result["first_request_ms"] = (record.first - spawned) * 1000 if record.first else None
                result["last_request_ms"] = (record.last - spawned) * 1000 if record.last else None
                result["requests"] = record.requests
                time.sleep(max(0.0, record.loaded + SETTLE_SECONDS - time.monotonic()))
                if proc.poll() is None:
                    result.update(sample_memory(proc.pid))
                else:
                    result["error"] = "exited with %s after the page loaded" % proc.returncode
        finally:
            left = kill_tree(proc, marker)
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
            unmount_under(rundir)
            shutil.rmtree(rundir, ignore_errors=True)
            time.sleep(PAUSE_SECONDS)
        return result


# ---------------------------------------------------------------------------
# Report

def median(values):
    return statistics.median(values) if values else float("nan")


def ratio_interval(a, b, rounds=2000):
    """A 95 % bootstrap interval of median(a) / median(b)."""
    if len(a) < 2 or len(b) < 2:
        return None
    rng = random.Random(7)
    ratios = sorted(statistics.median(rng.choices(a, k=len(a))) / statistics.median(rng.choices(b, k=len(b)))
                    for _ in range(rounds))
    return ratios[int(rounds * 0.025)], ratios[int(rounds * 0.975) - 1]


def fmt_ratio(a, b):
    if not a or not b:
        return "   -  "
    return "%6.3f" % (median(a) / median(b))


def report(page, results, out):
    ok = {c.name: [r for r in results if r["contender"] == c.name and "load_ms" in r and "pss" in r]
          for c in ALL_CONTENDERS}
    column = lambda name, f: [f(r) for r in ok[name]]
    load = {n: column(n, lambda r: r["load_ms"]) for n in ok}
    first = {n: [r["first_request_ms"] for r in ok[n] if r.get("first_request_ms") is not None] for n in ok}
    cpu = {n: column(n, lambda r: r["cpu_ms"]) for n in ok}
    rss = {n: column(n, lambda r: r["rss"] / 1024) for n in ok}
    pss = {n: column(n, lambda r: r["pss"] / 1024) for n in ok}
    reference = {c.name: ("bare-sandbox" if c.sandbox else "bare-nosandbox") for c in ALL_CONTENDERS}

    print("\n== page %s: %s ==" % (page.name, page.describe()), file=out)
    print("%-18s %4s | %7s %7s %7s %6s | %7s | %7s %6s | %7s %7s %6s | %5s" % (
        "contender", "runs", "min ms", "median", "max ms", "ratio*", "1st req", "CPU ms", "ratio*",
        "RSS MiB", "PSS MiB", "ratio*", "procs"), file=out)
    for c in CONTENDERS:
        n, ref = c.name, reference[c.name]
        if not load[n]:
            print("%-18s %4d | no successful run" % (c.label, 0), file=out)
            continue
        mine = ref == n
        ratio = lambda values: " (ref)" if mine else fmt_ratio(values[n], values[ref])
        print("%-18s %4d | %7.0f %7.0f %7.0f %6s | %7.0f | %7.0f %6s | %7.1f %7.1f %6s | %5g" % (
            c.label, len(load[n]), min(load[n]), median(load[n]), max(load[n]), ratio(load),
            median(first[n]), median(cpu[n]), ratio(cpu), median(rss[n]), median(pss[n]), ratio(pss),
            median(column(n, lambda r: r["processes"]))), file=out)
    print("  ms: spawn -> arrival of /loaded; 1st req: spawn -> arrival of the page's own request;"
          " CPU: user+system time of the tree at load;\n  memory: whole tree %.0f s after load;"
          " * ratio of medians to the bare browser with the same sandbox setting (KormoLENS: on)"
          % SETTLE_SECONDS, file=out)

    # Where the memory and the CPU time go, by process kind (medians over the runs).
    kinds = ["ui", "network", "web", "gpu", "bwrap", "dbus-proxy", "other"]
    print("  by process, medians: PSS MiB (count) / CPU ms at load / started ms after the UI process:", file=out)
    for c in CONTENDERS:
        parts = []
        for kind in kinds:
            values = [r["by_kind"][kind] for r in ok[c.name] if kind in r["by_kind"]]
            if not values:
                continue
            part = "%s %.1f (%g) / %.0f" % (kind, median([v[2] / 1024 for v in values]),
                                            median([v[0] for v in values]),
                                            median([r["cpu_by_kind"].get(kind, 0.0) for r in ok[c.name]]))
            starts = [r["start_by_kind"][kind] for r in ok[c.name] if kind in r["start_by_kind"]]
            if kind != "ui" and starts:
                part += " / +%.0f" % median(starts)
            parts.append(part)
        print("    %-18s %s" % (c.label, ", ".join(parts)), file=out)

    verdicts = []
    b = "bare-sandbox"
    for c in CONTENDERS:
        k = c.name
        if not c.executable or not load[k] or not load[b]:
            continue
        for what, mine, base, target in (("load time", load[k], load[b], TIME_TARGET),
                                         ("PSS", pss[k], pss[b], PSS_TARGET)):
            r = median(mine) / median(base)
            interval = ratio_interval(mine, base)
            span = " (95%% bootstrap %.3f-%.3f)" % interval if interval else ""
            verdicts.append("%s: %s ratio %.3f%s, target <= %.2f: %s"
                            % (c.label, what, r, span, target, "met" if r <= target else "MISSED"))
        rounds = collections.defaultdict(dict)
        for r in ok[k] + ok[b]:
            rounds[r["round"]][r["contender"]] = r
        paired = {what: median([pair[k][what] / pair[b][what] for pair in rounds.values()
                                if k in pair and b in pair]) for what in ("load_ms", "pss")}
        verdicts.append("%s: same-round pairs' median ratio: load time %.3f, PSS %.3f; "
                        "RSS ratio %.3f, CPU time ratio %.3f (no targets)"
                        % (c.label, paired["load_ms"], paired["pss"], median(rss[k]) / median(rss[b]),
                           median(cpu[k]) / median(cpu[b])))
    if load["bare-sandbox"] and load["bare-nosandbox"]:
        verdicts.append("the sandbox in the bare browser costs: load time x%.3f, PSS x%.3f" % (
            median(load["bare-sandbox"]) / median(load["bare-nosandbox"]),
            median(pss["bare-sandbox"]) / median(pss["bare-nosandbox"])))
    k = "kormolens"
    if ok[k]:
        web = collections.Counter(r["web_processes"] for r in ok[k])
        namespaced = sum(r["web_namespaced"] for r in ok[k])
        verdicts.append("KormoLENS web processes after load: %s (expected 1)%s" % (
            ", ".join("%d in %d run%s" % (n, m, "s" if m != 1 else "") for n, m in sorted(web.items())),
            "; the web process runs in a PID namespace of its own, found through our /proc"
            if namespaced else ""))
    requests = collections.Counter(r["requests"] for rs in ok.values() for r in rs)
    verdicts.append("requests per run (index + subresources): %s" % (
        ", ".join("%d in %d runs" % (n, m) for n, m in sorted(requests.items()))))
    for line in verdicts:
        print("  " + line, file=out)
    for r in results:
        if "load_ms" not in r or "pss" not in r:
            print("  FAILED run %d (%s): %s\n%s" % (r["run"], r["contender"], r.get("error"), r.get("log_tail", "")),
                  file=out)
        if r.get("left_running"):
            print("  run %d (%s) left processes running: %s" % (r["run"], r["contender"], r["left_running"]), file=out)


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
    for tool in ("Xvfb", "dbus-daemon"):
        if shutil.which(tool) is None:
            sys.exit("run.py: %s is needed (Debian: xvfb, dbus-daemon)" % tool)

    if args.nice:
        os.setpriority(os.PRIO_PROCESS, 0, args.nice)
    all_pages = {"small": small_page, "heavy": heavy_page}
    pages = [all_pages[name]() for name in args.pages.split(",")]
    workdir = tempfile.mkdtemp(prefix="kormobench-")
    bus_marker = "KORMO_BENCH_BUS=%s" % uuid.uuid4().hex
    server = Server(pages)
    display = bus = None
    results = []
    started = time.monotonic()
    try:
        server.start()
        display = Xvfb(workdir)
        bus_env = dict(os.environ)
        for name in ("cache", "data", "config", "runtime"):
            os.makedirs(os.path.join(workdir, "bus-" + name), mode=0o700)
        bus_env.update({"DISPLAY": display.display, "XDG_CACHE_HOME": os.path.join(workdir, "bus-cache"),
                        "XDG_DATA_HOME": os.path.join(workdir, "bus-data"),
                        "XDG_CONFIG_HOME": os.path.join(workdir, "bus-config"),
                        "XDG_RUNTIME_DIR": os.path.join(workdir, "bus-runtime")})
        name, _, value = bus_marker.partition("=")
        bus_env[name] = value
        bus = SessionBus(workdir, bus_env, bus_marker)
        bench = Bench(args, workdir, server, display.display, bus.address)

        print("KormoLENS start-up benchmark: %s, WebKitGTK %s, display %s, server 127.0.0.1:%d, %d CPUs,"
              " niceness %d, load average %s" % (args.build, engine_version(), display.display, server.port,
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
            report(page, page_results, sys.stdout)
            sys.stdout.flush()
        print("\nload average at the end: %s; %.0f s in all"
              % (" ".join(open("/proc/loadavg").read().split()[:3]), time.monotonic() - started))
    finally:
        if bus:
            bus.stop()
        if display:
            display.stop()
        server.stop()
        unmount_under(workdir)
        shutil.rmtree(workdir, ignore_errors=True)
    if args.json:
        with open(args.json, "w") as f:
            json.dump(results, f, indent=1)


if __name__ == "__main__":
    main()
