"""What the end-to-end tests and the benchmark both need to run KormoLENS
from outside: a display and a session bus, a loopback HTTP server, the
programs' process trees, a fresh home for each run and a network of loopback
only.

Only the standard library is used, so that the benchmark can do without the
accessibility bindings the tests drive the program with.
"""

import collections
import ctypes
import http.server
import os
import shutil
import signal
import subprocess
import tempfile
import threading
import time
import urllib.parse

DEFAULT_TIMEOUT = 30.0
POLL_INTERVAL = 0.1
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")

_HERE = os.path.dirname(os.path.abspath(__file__))
TOOLS = os.path.dirname(_HERE)


def _session_settings():
    """The NAME=VALUE lines of tools/test-session.env."""
    values = {}
    with open(os.path.join(TOOLS, "test-session.env"), encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if line and not line.startswith("#"):
                name, _, value = line.partition("=")
                values[name] = value
    return values


# The geometry of an X server of our own (Xvfb -screen 0 SCREEN).
SCREEN = _session_settings()["SCREEN"]


# ---------------------------------------------------------------------------
# Waiting

class Timeout(AssertionError):
    pass


class ProgramEnded(AssertionError):
    """The program is no longer running: there is nothing left to wait for."""


def wait_until(predicate, what, timeout=DEFAULT_TIMEOUT, describe=None):
    """Polls predicate until it returns something true and returns that.
    Raises Timeout naming what was waited for (and, when given, describe()'s
    account of the last state seen)."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            result = predicate()
            if result:
                return result
            last_error = None
        except ProgramEnded:
            raise
        except Exception as e:  # objects go away and come back while the program works
            last_error = e
        if time.monotonic() >= deadline:
            message = "timed out after %.0f s waiting for %s" % (timeout, what)
            if describe is not None:
                try:
                    message += "; " + describe()
                except Exception as e:
                    message += "; (state unknown: %s)" % e
            if last_error is not None:
                message += "; last error: %r" % (last_error,)
            raise Timeout(message)
        time.sleep(POLL_INTERVAL)


# ---------------------------------------------------------------------------
# Loopback HTTP server

class Reply:
    """What the loopback server sends for a path other than an HTML page: the
    body (bytes or text), its type, more headers and the status. With pause_after, the
    server sends that many bytes of the body and waits for resume() before
    the rest."""

    def __init__(self, body, content_type="application/octet-stream", headers=(), pause_after=None, status=200):
        self.body = body.encode("utf-8") if isinstance(body, str) else body
        self.status = status
        self.content_type = content_type
        self.headers = list(headers)
        self.pause_after = pause_after
        self._resumed = threading.Event()

    def resume(self):
        self._resumed.set()

    def wait_resumed(self):
        self._resumed.wait(DEFAULT_TIMEOUT * 2)


def _path_page(path):
    return "<!DOCTYPE html><html><head><title>%s</title></head><body><p>%s</p></body></html>" % (path, path)


class LoopbackServer:
    """An HTTP server on 127.0.0.1 (a free port) in a thread of its own.

    pages maps a path to the HTML served for it, or to a Reply, or to a
    function of the whole request path (query included) returning either:
    such a function also answers its path with any query. Other paths get
    default(path): by default a small page naming the path. headers maps a
    path to extra response headers, as (name, value) pairs. Every request is
    recorded with its path and arrival time (time.monotonic()), and its
    headers (request_headers()). A path passed to hold() is not answered
    until release() is called for it (or the server stops). A path in logins
    (path -> realm) asks for HTTP Basic sign-in until the request carries an
    Authorization header; authorizations lists the headers received.

    protocol is HTTP/1.0 (a connection a request) unless told otherwise."""

    def __init__(self, pages=None, tls=None, protocol="HTTP/1.0", default=_path_page):
        self.pages = dict(pages or {})
        self.default = default
        self.logins = {}
        self.authorizations = []
        self.headers = {}
        # path -> where a request of it is sent on (302).
        self.redirects = {}
        self._requests = []
        self._request_headers = []
        self._cond = threading.Condition()
        self._held = {}
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = protocol

            def do_GET(self):
                outer._record(self.path, self.headers)
                gate = outer._held.get(self.path)
                if gate is not None:
                    gate.wait(DEFAULT_TIMEOUT * 2)
                realm = outer.logins.get(self.path)
                if realm is not None:
                    authorization = self.headers.get("Authorization")
                    if authorization is None:
                        self.send_response(401)
                        self.send_header("WWW-Authenticate", 'Basic realm="%s"' % realm)
                        self.send_header("Content-Length", "0")
                        self.end_headers()
                        return
                    outer.authorizations.append(authorization)
                location = outer.redirects.get(self.path)
                if location is not None:
                    try:
                        self.send_response(302)
                        self.send_header("Location", location)
                        self.send_header("Content-Length", "0")
                        self.end_headers()
                    except (BrokenPipeError, ConnectionResetError):
                        pass
                    return
                body = outer._page(self.path)
                reply = body if isinstance(body, Reply) else Reply(body, "text/html; charset=utf-8")
                data = reply.body
                try:
                    self.send_response(reply.status)
                    self.send_header("Content-Type", reply.content_type)
                    self.send_header("Content-Length", str(len(data)))
                    extra = list(outer.headers.get(self.path, ())) + list(reply.headers)
                    if not any(name.lower() == "cache-control" for name, _ in extra):
                        self.send_header("Cache-Control", "no-store")
                    for name, value in extra:
                        self.send_header(name, value)
                    self.end_headers()
                    if reply.pause_after is not None:
                        self.wfile.write(data[:reply.pause_after])
                        self.wfile.flush()
                        reply.wait_resumed()
                        data = data[reply.pause_after:]
                    self.wfile.write(data)
                except (BrokenPipeError, ConnectionResetError):
                    pass

            def do_POST(self):
                # A form's data is read and dropped; the answer is the page's.
                self.rfile.read(int(self.headers.get("Content-Length") or 0))
                self.do_GET()

            def log_message(self, *args):
                pass

        self._httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self._httpd.daemon_threads = True
        self.port = self._httpd.server_address[1]
        # tls: (certificate file, key file) to serve HTTPS instead.
        self.scheme = "http"
        if tls is not None:
            import ssl
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(*tls)
            self._httpd.socket = context.wrap_socket(self._httpd.socket, server_side=True)
            self.scheme = "https"
        self._thread = threading.Thread(target=self._httpd.serve_forever, name="loopback-http", daemon=True)

    def _page(self, path):
        body = self.pages.get(path)
        if body is None:
            maker = self.pages.get(urllib.parse.urlsplit(path).path)
            body = maker if callable(maker) else self.default
        return body(path) if callable(body) else body

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *exc):
        self.stop()
        return False

    def stop(self):
        for gate in self._held.values():
            gate.set()
        for page in self.pages.values():
            if isinstance(page, Reply):
                page.resume()
        if self._thread.is_alive():
            self._httpd.shutdown()
            self._thread.join(10)
        self._httpd.server_close()

    def url(self, path):
        return "%s://127.0.0.1:%d%s" % (self.scheme, self.port, path)

    def hold(self, path):
        self._held[path] = threading.Event()

    def release(self, path):
        self._held[path].set()

    def _record(self, path, headers):
        with self._cond:
            self._requests.append((path, time.monotonic()))
            self._request_headers.append((path, headers))
            self._cond.notify_all()

    def request_headers(self, path):
        """The headers of each request of path so far, in arrival order."""
        with self._cond:
            return [headers for p, headers in self._request_headers if p == path]

    def requests(self):
        """All requests so far, as (path, arrival time) in arrival order."""
        with self._cond:
            return list(self._requests)

    def paths(self):
        return [p for p, _ in self.requests()]

    def arrival(self, path, timeout, after=0.0):
        """The arrival time of the first request of path after the given
        time, waiting for it up to timeout seconds; None when there is none
        by then."""
        deadline = time.monotonic() + timeout
        with self._cond:
            while True:
                for p, t in self._requests:
                    if p == path and t > after:
                        return t
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self._cond.wait(min(left, 1.0))

    def wait_for_request(self, path, timeout=DEFAULT_TIMEOUT, after=0.0):
        """Waits for a request of path arriving after the given time and
        returns its arrival time."""
        t = self.arrival(path, timeout, after)
        if t is None:
            raise Timeout("the server saw no request for %s within %.0f s (it saw: %s)" % (
                path, timeout, self.paths() or "nothing"))
        return t


# ---------------------------------------------------------------------------
# X events

class XClientMessage(ctypes.Structure):
    """Xlib's XClientMessageEvent, for ctypes."""
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    """Xlib's XEvent, as much of it as is read here."""
    _fields_ = [("type", ctypes.c_int), ("client", XClientMessage), ("pad", ctypes.c_long * 24)]


# ---------------------------------------------------------------------------
# Processes

Stat = collections.namedtuple("Stat", "comm state ppid pgid cpu_ticks start_ticks")


def proc_stat(pid):
    """What /proc/PID/stat says of the process (its kernel name, state,
    parent, process group, user + system CPU time and start time, both in
    clock ticks), or None once it has gone."""
    try:
        with open("/proc/%d/stat" % pid, "rb") as f:
            stat = f.read()
    except OSError:
        return None
    # The name in parentheses may hold spaces and parentheses; the fields after it don't.
    close = stat.rindex(b")")
    fields = stat[close + 2:].split()
    return Stat(stat[stat.index(b"(") + 1:close].decode(errors="replace"), fields[0].decode(),
                int(fields[1]), int(fields[2]), int(fields[11]) + int(fields[12]), int(fields[19]))


def process_table():
    """pid -> Stat for every process /proc shows."""
    table = {}
    for name in os.listdir("/proc"):
        if name.isdigit():
            stat = proc_stat(int(name))
            if stat is not None:
                table[int(name)] = stat
    return table


def descendants(pid, table=None):
    """The processes started by the process, and theirs, and so on (through
    any depth of sandbox: bubblewrap may sit between the engine's processes
    and the program), in the order found."""
    table = process_table() if table is None else table
    children = collections.defaultdict(list)
    for child, stat in table.items():
        children[stat.ppid].append(child)
    found, todo = [], [pid]
    seen = {pid}
    while todo:
        for child in children[todo.pop()]:
            if child not in seen:
                seen.add(child)
                found.append(child)
                todo.append(child)
    return found


def process_tree(root):
    """The root, its descendants and every process still in the root's
    process group. Returns (pids, table)."""
    table = process_table()
    found = set(descendants(root, table))
    if root in table:
        found.add(root)
    found.update(pid for pid, stat in table.items() if stat.pgid == root)
    return found, table


def process_alive(pid):
    """Whether the process is still running (not ended, nor waiting to be reaped)."""
    stat = proc_stat(pid)
    return stat is not None and stat.state != "Z"


def process_name(pid):
    """The file name the process was started from (its argv[0] without the
    directory; the kernel's own name for it is cut at 15 characters), or
    None once it has gone."""
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            argv0 = f.read().split(b"\0", 1)[0]
    except OSError:
        return None
    return os.path.basename(argv0.decode("utf-8", "replace")) or None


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


def end_tree(process, marker, signals=(signal.SIGKILL,), grace=5.0):
    """Ends a process started with a session of its own (a subprocess.Popen),
    its process group, every process of its tree and anything else that
    carries the marker: each of signals in turn, the next one only when the
    process has not ended within grace seconds. The engine's helper
    processes may sit in sandboxes of their own, outside the process group,
    hence the tree and the marker. Waits for all of them to go, reaping those
    that are this process's children, and returns those still running after
    ten seconds."""
    victims, _ = process_tree(process.pid)
    victims.update(marked_processes(marker))
    victims.discard(os.getpid())
    for sig in signals:
        try:
            os.killpg(process.pid, sig)
        except ProcessLookupError:
            pass
        for pid in victims:
            try:
                os.kill(pid, sig)
            except ProcessLookupError:
                pass
        try:
            process.wait(grace)
            break
        except subprocess.TimeoutExpired:
            continue
    try:
        process.wait(10)
    except subprocess.TimeoutExpired:
        pass
    deadline = time.monotonic() + 10
    while True:
        marked = set(marked_processes(marker))
        left = []
        for pid in victims | marked:
            try:
                if os.waitpid(pid, os.WNOHANG)[0] == pid:
                    continue
            except ChildProcessError:  # not ours to reap
                pass
            if process_alive(pid):
                left.append(pid)
        if not left or time.monotonic() >= deadline:
            return left
        # Only what still carries the marker: a process id left over from
        # the tree may be another process's by now.
        for pid in marked.intersection(left):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        time.sleep(0.05)


# ---------------------------------------------------------------------------
# A run's own folder: the program, its settings and a fresh home

def settings_text(**values):
    """The text of a data.dat holding the given keys of [Setting]."""
    return "[Setting]\n" + "".join("%s=%s\n" % (k, v) for k, v in values.items())


# Where the engine and the toolkit keep things, below the run's home.
XDG_DIRS = (("XDG_CACHE_HOME", "cache"), ("XDG_DATA_HOME", "data"), ("XDG_CONFIG_HOME", "config"),
            ("XDG_STATE_HOME", "state"), ("XDG_RUNTIME_DIR", "runtime"))

MARKER_NAME = "KORMO_RUN"

# Where, below a data folder, Debian's webext-ublock-origin-firefox keeps
# EasyList and EasyPrivacy.
LISTS_FOLDER = ("mozilla/extensions/{ec8030f7-c20a-464f-9b0e-13a3a9e97384}/uBlock0@raymondhill.net/assets/"
                "thirdparties/easylist")


class RunFolder:
    """A fresh temporary folder for one run of a program: a home with empty
    XDG directories of its own (home/cache, home/data, ...), a place for a
    copy of the program beside its data.dat, and a marker that every
    process of the run carries in its environment (see end_tree)."""

    def __init__(self, prefix, parent=None):
        self.dir = tempfile.mkdtemp(prefix=prefix, dir=parent)
        self.home = os.path.join(self.dir, "home")
        for _, sub in XDG_DIRS:
            os.makedirs(os.path.join(self.home, sub), mode=0o700)
        self.marker = "%s=%s" % (MARKER_NAME, os.path.basename(self.dir))
        # The program looks for its ad and tracker lists in the XDG data
        # folders, this one first: a run blocks what its own lists say
        # (nothing, unless write_lists is called), and compiles no others.
        self.share = os.path.join(self.dir, "share")
        self.write_lists("", "")

    def write_lists(self, easylist, easyprivacy):
        """Writes the run's ad and tracker lists (the lists' own syntax)."""
        folder = os.path.join(self.share, LISTS_FOLDER)
        os.makedirs(folder, exist_ok=True)
        for name, text in (("easylist.txt", easylist), ("easyprivacy.txt", easyprivacy)):
            with open(os.path.join(folder, name), "w", encoding="utf-8") as f:
                f.write("[Adblock Plus 2.0]\n" + text)

    def install(self, executable, settings, name="kormolens"):
        """Copies the program into the folder under the name, with a data.dat
        of the given text beside it (None: none), and returns the copy's path."""
        program = os.path.join(self.dir, name)
        shutil.copy2(executable, program)
        if settings is not None:
            write_settings(os.path.join(self.dir, "data.dat"), settings)
        return program

    def environment(self, base=None):
        """base (by default this process's environment) with the run's home,
        XDG directories and marker, no proxy for the loopback traffic, and
        nothing of another session the program could reach for."""
        env = dict(os.environ if base is None else base)
        for var in ("WAYLAND_DISPLAY", "SESSION_MANAGER", MARKER_NAME):
            env.pop(var, None)
        env["HOME"] = self.home
        for var, sub in XDG_DIRS:
            env[var] = os.path.join(self.home, sub)
        for var in ("http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"):
            env.pop(var, None)
        env["no_proxy"] = env["NO_PROXY"] = "127.0.0.1,localhost"
        env["XDG_DATA_DIRS"] = self.share + ":" + (env.get("XDG_DATA_DIRS") or "/usr/local/share:/usr/share")
        name, _, value = self.marker.partition("=")
        env[name] = value
        return env

    def remove(self):
        remove_tree(self.dir)


def write_settings(path, text):
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write(text)


def remove_tree(path):
    """Removes a run's folder and all in it, mounts left there included."""
    unmount_under(path)
    shutil.rmtree(path, ignore_errors=True)


def unmount_under(path):
    """Takes down mounts left under path (a killed portal's FUSE mount)."""
    prefix = os.path.realpath(path) + "/"
    with open("/proc/mounts") as f:
        points = [line.split()[1].replace("\\040", " ") for line in f]
    for point in sorted((p for p in points if p.startswith(prefix)), reverse=True):
        subprocess.run(["umount", "-l", point], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


# ---------------------------------------------------------------------------
# Display and session bus

class SessionError(RuntimeError):
    """A display or session bus could not be set up."""


def _start_server(argv, log_path, env=None, outer_network=False):
    """Starts a server that writes its address to the descriptor given on its
    command line (argv holds "{fd}" where that goes): in a session of its
    own, its output in log_path, and ended when this process ends however it
    ends. With outer_network, it runs in the network the process had before
    isolate_network(). Returns the process and the read end of the pipe."""
    read_end, write_end = os.pipe()
    import ctypes
    libc = ctypes.CDLL(None, use_errno=True)
    PR_SET_PDEATHSIG = 1
    network = _outer_network if outer_network else None

    def die_with_parent():
        libc.prctl(PR_SET_PDEATHSIG, signal.SIGTERM, 0, 0, 0)
        if network is not None:
            libc.setns(network, CLONE_NEWNET)

    with open(log_path, "wb") as log:
        process = subprocess.Popen([a.replace("{fd}", str(write_end)) for a in argv], pass_fds=(write_end,),
                                   env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=log,
                                   start_new_session=True, preexec_fn=die_with_parent)
    os.close(write_end)
    return process, os.fdopen(read_end, "rb")


def end_process(process):
    """Asks a child process to end, kills it when it does not within ten seconds, and reaps it."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def _need(tool, package):
    if shutil.which(tool) is None:
        raise SessionError("%s is needed (Debian: %s)" % (tool, package))


class Session:
    """A display and a session bus for the programs of a run, like a
    desktop's: the given display, or else an X server of our own (Xvfb on
    the first free display, SCREEN in size); the given bus address, or else
    a session bus of our own, shared by all the programs as a desktop's is.
    The services our bus starts (the accessibility bus, portals) get a home
    of their own and carry its marker, so that stop() ends them too.

    The secret service (the desktop's password store) on a bus of our own:
    with secrets None, whatever the system starts for it on demand; with a
    text, a gnome-keyring of the bus's own, its login keyring made and
    unlocked with the text as its password; with secrets False, none (the
    bus refuses to start one).

    Everything goes in workdir: the servers' output in xvfb.log and
    dbus.log (bus_log), the bus services' home in bus-*/ (a keyring's files
    too)."""

    def __init__(self, workdir, display=None, bus_address=None, secrets=None):
        self.workdir = workdir
        self.bus_log = os.path.join(workdir, "dbus.log")
        self.display = display
        self.bus_address = bus_address
        self._xvfb = self._bus = self._bus_folder = None
        if bus_address is not None and secrets is not None:
            raise ValueError("the secret service of a bus not our own is not ours to choose")
        try:
            if self.display is None:
                self._start_display()
            if self.bus_address is None:
                self._start_bus(secrets)
        except BaseException:
            self.stop()
            raise

    def _start_display(self):
        # An X server started with -displayfd alone takes the first number
        # whose abstract socket is free, and that socket is its network's
        # own: in a network of its own it takes :0, and with it the socket
        # file of whatever display :0 is. So every display of ours lives in
        # the network the machine's displays are in, where two servers
        # cannot take one number, and none is :0, which servers started in
        # networks of their own take; the programs of an isolated run reach
        # the display through its socket file, as the engine's sandboxed
        # processes do anyway.
        _need("Xvfb", "xvfb")
        log = os.path.join(self.workdir, "xvfb.log")
        for number in range(1, 1000):
            self._xvfb, out = _start_server(["Xvfb", ":%d" % number, "-displayfd", "{fd}", "-screen", "0", SCREEN,
                                             "-nolisten", "tcp"], log, outer_network=True)
            with out:
                started = out.readline().decode().strip()
            if started:
                self.display = ":" + started
                return
            # The number is taken: the server has ended already.
            self._xvfb.wait()
        self._xvfb = None
        raise SessionError("Xvfb did not start (see %s)" % log)

    def _start_bus(self, secrets):
        _need("dbus-daemon", "dbus-daemon")
        self._bus_folder = RunFolder("bus-", self.workdir)
        env = self._bus_folder.environment()
        env["DISPLAY"] = self.display
        if secrets is False:
            # The bus's home comes first among the places it starts services
            # from: there the secret service is one that cannot start.
            services = os.path.join(env["XDG_DATA_HOME"], "dbus-1", "services")
            os.makedirs(services)
            with open(os.path.join(services, "org.freedesktop.secrets.service"), "w") as f:
                f.write("[D-BUS Service]\nName=org.freedesktop.secrets\nExec=/bin/false\n")
        self._bus, out = _start_server(["dbus-daemon", "--session", "--nofork", "--print-address={fd}"],
                                      self.bus_log, env)
        with out:
            self.bus_address = out.readline().decode().strip()
        if not self.bus_address:
            raise SessionError("dbus-daemon did not start (see %s)" % self.bus_log)
        if isinstance(secrets, str):
            self._start_keyring(env, secrets)

    def _bus_call(self, destination, path, method, *arguments):
        """dbus-send's answer to a method call on our bus, or None when it failed."""
        result = subprocess.run(["dbus-send", "--bus=" + self.bus_address, "--print-reply", "--dest=" + destination,
                                 path, method] + list(arguments), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                text=True, timeout=DEFAULT_TIMEOUT)
        return result.stdout if result.returncode == 0 else None

    def _start_keyring(self, env, password):
        """gnome-keyring's secret service on our bus, in the bus's home,
        with its login keyring unlocked by the password (given on its input,
        never on a command line); it is the default collection."""
        _need("gnome-keyring-daemon", "gnome-keyring")
        env = dict(env, DBUS_SESSION_BUS_ADDRESS=self.bus_address)
        with open(self.bus_log, "ab") as log:
            keyring = subprocess.Popen(["gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"],
                                       env=env, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=log,
                                       start_new_session=True)
        keyring.stdin.write(password.encode())
        keyring.stdin.close()

        def ready():
            if keyring.poll() is not None:
                raise SessionError("gnome-keyring-daemon ended at its start (see %s)" % self.bus_log)
            owned = self._bus_call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                                   "string:org.freedesktop.secrets")
            if not owned or "true" not in owned:
                return False
            alias = self._bus_call("org.freedesktop.secrets", "/org/freedesktop/secrets",
                                   "org.freedesktop.Secret.Service.ReadAlias", "string:default")
            return bool(alias) and "/collection/" in alias

        wait_until(ready, "the keyring to serve its unlocked login keyring")

    def environment(self):
        """The variables that lead a program to the display and the bus."""
        return {"DISPLAY": self.display, "DBUS_SESSION_BUS_ADDRESS": self.bus_address}

    def stop(self):
        """Ends what was started here, the bus's services first."""
        if self._bus_folder is not None:
            marker = self._bus_folder.marker
            # Asked first, the document portal takes its FUSE mount down itself.
            for pid in marked_processes(marker):
                try:
                    os.kill(pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
            deadline = time.monotonic() + 5
            while time.monotonic() < deadline and any(process_alive(pid) for pid in marked_processes(marker)):
                time.sleep(0.1)
            if self._bus is not None:
                end_tree(self._bus, marker)
            self._bus_folder.remove()
            self._bus = self._bus_folder = None
        if self._xvfb is not None:
            end_process(self._xvfb)
            self._xvfb = None


# ---------------------------------------------------------------------------
# Network

NETWORK_GUARD = "KORMO_LOOPBACK_ONLY"
CLONE_NEWNET = 0x40000000
# The network this process was in before isolate_network() (a descriptor of
# its namespace), or None.
_outer_network = None


def isolate_network():
    """Moves this process, and so everything it starts afterwards (the
    display, the buses, the servers, the programs), into a network namespace
    of its own holding only the loopback device: nothing a run does can reach
    another machine, and a name lookup fails at once instead of asking the
    network's name server. Needs root; where it is not allowed, the network
    stays as it was."""
    global _outer_network
    if NETWORK_GUARD in os.environ:
        return
    import ctypes
    libc = ctypes.CDLL(None, use_errno=True)
    outer = os.open("/proc/self/ns/net", os.O_RDONLY | os.O_CLOEXEC)
    if libc.unshare(CLONE_NEWNET) != 0:
        os.close(outer)
        os.environ[NETWORK_GUARD] = "0"
        return
    _outer_network = outer
    import fcntl
    import socket
    import struct
    SIOCSIFFLAGS = 0x8914
    IFF_UP, IFF_LOOPBACK, IFF_RUNNING = 0x1, 0x8, 0x40
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        fcntl.ioctl(s, SIOCSIFFLAGS, struct.pack("16sH22x", b"lo", IFF_UP | IFF_LOOPBACK | IFF_RUNNING))
    os.environ[NETWORK_GUARD] = "1"


def network_is_loopback_only():
    """Whether this process runs with only the loopback network (where that
    was allowed; see isolate_network)."""
    return os.environ.get(NETWORK_GUARD) == "1"
