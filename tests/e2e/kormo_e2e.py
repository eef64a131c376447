"""Shared pieces of the end-to-end tests.

Each test script starts the real kormolens executable from a directory of its
own, drives it from outside through the accessibility bus (AT-SPI) and checks
what it does against a small HTTP server on 127.0.0.1.

Run a script as:  /usr/bin/python3 tests/e2e/test_X.py /path/to/kormolens
Without a display it re-runs itself under xvfb-run, and without a session bus
under dbus-run-session (the accessibility bus is started from the session bus).
"""

import atexit
import ctypes
import faulthandler
import http.server
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402

# Waits are generous: each step takes a second or two even on a busy machine.
DEFAULT_TIMEOUT = 30.0
STARTUP_TIMEOUT = 60.0
POLL_INTERVAL = 0.1
# A script still running after this long is stuck: it reports where, ends the
# programs it started and fails (well before the test runner would kill it).
SCRIPT_DEADLINE = 150.0
SCREEN = "-screen 0 1280x1024x24"

# Set in the environment of the re-run scripts, so that a missing tool cannot
# make a script re-run itself without end.
_REEXEC_GUARD = "KORMO_E2E_REEXEC"
# Under dbus-run-session, the bus and the services it starts write their
# chatter to a log file of their own; the script gets its own stderr back
# through the descriptor named here, and shows the log only when a test fails.
_STDERR_FD = "KORMO_E2E_STDERR_FD"
_BUS_LOG = "KORMO_E2E_BUS_LOG"


# ---------------------------------------------------------------------------
# Display and buses

def _reexec(wrapper, why, quiet=False):
    depth = int(os.environ.get(_REEXEC_GUARD, "0"))
    if depth >= 3:
        sys.exit("e2e: cannot set up the test session (%s), giving up" % why)
    if shutil.which(wrapper[0]) is None:
        sys.exit("e2e: %s is needed (%s)" % (wrapper[0], why))
    os.environ[_REEXEC_GUARD] = str(depth + 1)
    sys.stdout.flush()
    sys.stderr.flush()
    if quiet:
        log_fd, log_path = tempfile.mkstemp(prefix="kormo-e2e-bus-", suffix=".log")
        stderr_fd = os.dup(2)
        os.set_inheritable(stderr_fd, True)
        os.environ[_STDERR_FD] = str(stderr_fd)
        os.environ[_BUS_LOG] = log_path
        os.dup2(log_fd, 2)
        os.close(log_fd)
    args = wrapper + [sys.executable, os.path.abspath(sys.argv[0])] + sys.argv[1:]
    os.execvp(args[0], args)


def _restore_stderr():
    fd = os.environ.pop(_STDERR_FD, None)
    if fd is not None:
        os.dup2(int(fd), 2)
        os.close(int(fd))


def _finish_bus_log(show):
    """Shows the session bus's log (when asked) and removes it."""
    path = os.environ.pop(_BUS_LOG, None)
    if path is None:
        return
    if show:
        try:
            with open(path, "rb") as f:
                text = f.read().decode("utf-8", "replace").strip()
            if text:
                sys.stderr.write("---- session bus log ----\n%s\n-------------------------\n" % text[-6000:])
        except OSError:
            pass
    try:
        os.unlink(path)
    except OSError:
        pass


def _session_bus_works():
    try:
        bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                      "GetId", None, None, Gio.DBusCallFlags.NONE, 5000, None)
        return True
    except Exception:
        return False


_LAUNCHERS = ("/usr/libexec/at-spi-bus-launcher", "/usr/lib/at-spi2-core/at-spi-bus-launcher")


def _start_accessibility_bus():
    """Asks the session bus for the accessibility bus. That starts
    at-spi-bus-launcher (and with it the registry) by bus activation; where
    the launcher is not installed for activation, it is started here and
    ended when the script ends. Returns the bus address."""
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    deadline = time.monotonic() + STARTUP_TIMEOUT
    error = None
    started = False
    while time.monotonic() < deadline:
        try:
            reply = bus.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                                  None, None, Gio.DBusCallFlags.NONE, 20000, None)
            address = reply.unpack()[0]
            if address:
                return address
        except GLib.Error as e:
            error = e
            if not started and Gio.DBusError.is_remote_error(e) and \
                    Gio.DBusError.get_remote_error(e) == "org.freedesktop.DBus.Error.ServiceUnknown":
                launcher = next((p for p in _LAUNCHERS if os.access(p, os.X_OK)), None)
                if launcher is None:
                    raise RuntimeError("at-spi-bus-launcher is not installed (package at-spi2-core)")
                process = subprocess.Popen([launcher, "--launch-immediately"], stdin=subprocess.DEVNULL)
                atexit.register(_end_process, process)
                started = True
        time.sleep(0.5)
    raise RuntimeError("the accessibility bus did not start: %s" % error)


def _end_process(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def ensure_session():
    """Makes sure there is a display, a session bus and a running AT-SPI
    registry, re-running the script under xvfb-run / dbus-run-session when
    needed. Call it first thing in a test script."""
    _restore_stderr()
    if not os.environ.get("DISPLAY"):
        _reexec(["xvfb-run", "-a", "-s", SCREEN], "no display")
    if not os.environ.get("DBUS_SESSION_BUS_ADDRESS") or not _session_bus_works():
        os.environ.pop("DBUS_SESSION_BUS_ADDRESS", None)
        _reexec(["dbus-run-session", "--"], "no session bus", quiet=True)
    # Accessibility must not be switched off, for us or for the program.
    os.environ.pop("NO_AT_BRIDGE", None)
    os.environ.pop("GTK_A11Y", None)
    _start_accessibility_bus()
    # Asking the desktop for its applications starts the registry on the
    # accessibility bus (by activation) and waits for its answer.
    wait_until(lambda: Atspi.get_desktop(0) is not None and Atspi.get_desktop(0).get_child_count() >= 0,
               "the AT-SPI registry to answer", STARTUP_TIMEOUT)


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


class LoopbackServer:
    """An HTTP server on 127.0.0.1 (a free port) in a thread of its own.

    pages maps a path to the HTML served for it, or to a Reply; other paths
    get a small page naming the path. headers maps a path to extra response
    headers, as (name, value) pairs. Every request is recorded with its path
    and arrival time (time.monotonic()), and its headers (request_headers()).
    A path passed to hold() is not answered until release() is called for it
    (or the server stops). A path in logins (path -> realm) asks for HTTP
    Basic sign-in until the request carries an Authorization header;
    authorizations lists the headers received."""

    def __init__(self, pages=None, tls=None):
        self.pages = dict(pages or {})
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
            protocol_version = "HTTP/1.0"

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
                body = outer.pages.get(self.path)
                if body is None:
                    body = "<!DOCTYPE html><html><head><title>%s</title></head><body><p>%s</p></body></html>" % (
                        self.path, self.path)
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

    def wait_for_request(self, path, timeout=DEFAULT_TIMEOUT, after=0.0):
        """Waits for a request of path arriving after the given time and
        returns its arrival time."""
        deadline = time.monotonic() + timeout
        with self._cond:
            while True:
                for p, t in self._requests:
                    if p == path and t > after:
                        return t
                left = deadline - time.monotonic()
                if left <= 0:
                    raise Timeout("the server saw no request for %s within %.0f s (it saw: %s)" % (
                        path, timeout, [p for p, _ in self._requests] or "nothing"))
                self._cond.wait(min(left, 1.0))


# ---------------------------------------------------------------------------
# The program

def settings_text(**values):
    """The text of a data.dat holding the given keys of [Setting]."""
    return "[Setting]\n" + "".join("%s=%s\n" % (k, v) for k, v in values.items())


def _children_of(pids):
    """The processes whose parent is in pids, and theirs, and so on."""
    parents = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
        except OSError:
            continue
        # The command name in parentheses may hold spaces; the fields after it don't.
        fields = stat[stat.rfind(")") + 2:].split()
        parents.setdefault(int(fields[1]), []).append(int(entry))
    found, todo = [], list(pids)
    while todo:
        for child in parents.get(todo.pop(), []):
            if child not in found:
                found.append(child)
                todo.append(child)
    return found


_live_browsers = set()


class Browser:
    """The program, copied into a fresh temporary directory beside the given
    data.dat text (None: no data.dat at all), with a home and engine cache,
    data, config and runtime directories of its own (XDG_CACHE_HOME and so
    on: home/cache, home/data, home/config, home/runtime), holding home_files
    (a path below home → its text) from the start. With in_place, the
    executable runs where it is, its data.dat beside it there, and the
    temporary directory (its working directory) holds only the home and the
    log. Use it as a context manager: the program and every process it
    started are ended on leaving."""

    def __init__(self, executable, settings=None, in_place=False, cgroup=None, home_files=None, prepare=None):
        self.executable = os.path.abspath(executable)
        self.settings = settings
        self.in_place = in_place
        # A control group folder the program starts in (and with it every
        # process it starts), or None.
        self.cgroup = cgroup
        self.home_files = dict(home_files or {})
        # Called with the program's directory before it starts.
        self.prepare = prepare
        self.dir = None
        self.program = None
        self.program_dir = None
        self.process = None
        self._app = None
        self._log = None
        self._ended = False
        self._final_log = ""

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.stop()
        return False

    @property
    def download_dir(self):
        """The user's download folder (XDG_DOWNLOAD_DIR) of this run."""
        return os.path.join(self.dir, "home", "Stažené")

    @property
    def settings_path(self):
        return os.path.join(self.program_dir, "data.dat")

    @property
    def home(self):
        return os.path.join(self.dir, "home")

    def read_settings(self):
        """data.dat's text, or None when there is none."""
        try:
            with open(self.settings_path, encoding="utf-8", newline="") as f:
                return f.read()
        except FileNotFoundError:
            return None

    def start(self):
        _live_browsers.add(self)
        self.dir = tempfile.mkdtemp(prefix="kormo-e2e-")
        if self.in_place:
            self.program = self.executable
        else:
            self.program = os.path.join(self.dir, "kormolens")
            shutil.copy2(self.executable, self.program)
        self.program_dir = os.path.dirname(self.program)
        if self.settings is not None:
            with open(self.settings_path, "w", encoding="utf-8", newline="") as f:
                f.write(self.settings)
        for sub in ("cache", "data", "config", "runtime"):
            os.makedirs(os.path.join(self.home, sub), mode=0o700)
        # The user's download folder, named as the desktop names it.
        os.makedirs(self.download_dir)
        with open(os.path.join(self.home, "config", "user-dirs.dirs"), "w", encoding="utf-8") as f:
            f.write('XDG_DOWNLOAD_DIR="$HOME/%s"\n' % os.path.basename(self.download_dir))
        for name, text in self.home_files.items():
            path = os.path.join(self.home, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        if self.prepare is not None:
            self.prepare(self.dir)
        self._spawn()

    def wait_ended(self, timeout=DEFAULT_TIMEOUT):
        """Waits for the program to end by itself (Konec, say) and returns
        its exit status. Its folder and profile stay, for restart()."""
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Timeout("kormolens did not end within %.0f s" % timeout)

    def restart(self):
        """Starts the program again, after it ended by itself, in the same
        folder with the same profile (engine cache, cookies, data)."""
        if self.process.poll() is None:
            raise AssertionError("kormolens is still running")
        self._log.close()
        self._app = None
        self._spawn()

    def _spawn(self):
        env = dict(os.environ)
        env["HOME"] = self.home
        for var, sub in (("XDG_CACHE_HOME", "cache"), ("XDG_DATA_HOME", "data"),
                         ("XDG_CONFIG_HOME", "config"), ("XDG_RUNTIME_DIR", "runtime")):
            env[var] = os.path.join(self.home, sub)
        # Settings the toolkit's dialogs keep stay in the program.
        env["GSETTINGS_BACKEND"] = "memory"
        env.pop("NO_AT_BRIDGE", None)
        env.pop("GTK_A11Y", None)
        for var in (_REEXEC_GUARD, _STDERR_FD, _BUS_LOG, _NETWORK_GUARD):
            env.pop(var, None)
        # Loopback traffic must not go through a proxy.
        for var in ("http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"):
            env.pop(var, None)
        env["no_proxy"] = env["NO_PROXY"] = "127.0.0.1,localhost"
        self._log = open(os.path.join(self.dir, "kormolens.log"), "ab")
        enter_cgroup = None
        if self.cgroup is not None:
            procs = os.path.join(self.cgroup, "cgroup.procs")

            def enter_cgroup():
                with open(procs, "w") as f:
                    f.write(str(os.getpid()))
        self.process = subprocess.Popen([self.program], cwd=self.dir, env=env, stdin=subprocess.DEVNULL,
                                        stdout=self._log, stderr=subprocess.STDOUT, start_new_session=True,
                                        preexec_fn=enter_cgroup)

    def log(self):
        """What the program (and the engine's processes) printed."""
        if self.dir is None:
            return self._final_log
        try:
            with open(os.path.join(self.dir, "kormolens.log"), "rb") as f:
                return f.read().decode("utf-8", "replace")
        except OSError:
            return ""

    def assert_running(self):
        if self.process.poll() is not None:
            raise ProgramEnded("kormolens ended (exit status %s); its output:\n%s" % (
                self.process.returncode, self.log()))

    def stop(self):
        self._end_processes()
        if self._log is not None:
            self._log.close()
            self._log = None
        _live_browsers.discard(self)
        if self.dir is not None:
            self._final_log = self.log()
            shutil.rmtree(self.dir, ignore_errors=True)
            self.dir = None

    def _end_processes(self):
        # Once ended and reaped, its id may be another process's: never signal it again.
        if self.process is None or self._ended:
            return
        self._ended = True
        pid = self.process.pid
        # The engine's helper processes may sit in sandboxes of their own,
        # outside the program's process group: end them by their ids too.
        helpers = _children_of([pid])
        for sig in (signal.SIGTERM, signal.SIGKILL):
            try:
                os.killpg(pid, sig)
            except ProcessLookupError:
                pass
            for helper in helpers:
                try:
                    os.kill(helper, sig)
                except ProcessLookupError:
                    pass
            try:
                self.process.wait(5)
                break
            except subprocess.TimeoutExpired:
                continue
        if self.process.poll() is None:
            self.process.wait()
        # The helpers left without their parent are this script's children
        # now (see _adopt_orphans): wait for them to go, and reap them.
        deadline = time.monotonic() + 10
        left = list(helpers)
        while left and time.monotonic() < deadline:
            for helper in list(left):
                try:
                    if os.waitpid(helper, os.WNOHANG)[0] == helper:
                        left.remove(helper)
                except ChildProcessError:  # not ours to reap
                    if not os.path.exists("/proc/%d" % helper) or _zombie(helper):
                        left.remove(helper)
            time.sleep(0.05)

    # -- the program on the accessibility bus --

    def app(self, timeout=STARTUP_TIMEOUT):
        """The program's application object on the accessibility bus."""
        if self._app is None:
            # Without an AT-SPI event loop running here, the client library
            # asks the program afresh for every property read, so polling
            # sees changes as they happen.
            self._app = wait_until(self._find_app, "kormolens on the accessibility bus", timeout)
        return self._app

    def _find_app(self):
        self.assert_running()
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if app is not None and app.get_process_id() == self.process.pid:
                return app
        return None

    def main_window(self):
        return self.find_one("frame", "KormoLENS")

    def main_x_window(self):
        """The main window's X window id."""
        return self.x_window("KormoLENS")

    def x_window(self, title):
        """Waits for one top-level X window of the program with the title and returns its id."""
        windows = []

        def one():
            windows[:] = x_windows(self.process.pid, title)
            return len(windows) == 1

        wait_until(one, "one X window titled %s of the program" % title, describe=lambda: "found %r" % windows)
        return windows[0]

    def showing_windows(self, name):
        """The program's top-level windows on screen with the title."""
        app = self.app()
        windows = []
        for i in range(app.get_child_count()):
            child = app.get_child_at_index(i)
            if child is not None and child.get_name() == name and has_state(child, "showing"):
                windows.append(child)
        return windows

    def find_all(self, role, name, showing=None):
        """The widgets of the program with the role (as AT-SPI names it,
        e.g. "page tab") and name; with showing=True only those on screen."""
        return find_all(self.app(), role, name, showing)

    def find_one(self, role, name, showing=None, timeout=DEFAULT_TIMEOUT):
        """Waits for exactly one such widget and returns it."""
        found = []

        def one():
            self.assert_running()
            found[:] = self.find_all(role, name, showing)
            return found[0] if len(found) == 1 else None

        return wait_until(one, "one %s%s %r" % ("showing " if showing else "", role, name), timeout,
                          lambda: "found %d" % len(found))

    def address_box(self):
        return self.find_one("text", "Adresa")

    def address_text(self):
        return text_of(self.address_box())

    def tab_labels(self):
        """The labels of the notebook's tabs, in order."""
        tabs = self.find_one("page tab list", None)
        return [tabs.get_child_at_index(i).get_name() for i in range(tabs.get_child_count())]

    def wait_tab_labels(self, predicate, what, timeout=DEFAULT_TIMEOUT):
        return wait_until(lambda: predicate(self.tab_labels()), what, timeout,
                          lambda: "tab labels: %r" % (self.tab_labels(),))

    def page_title(self, tab_index):
        """The title of the page shown in the tab (the engine names its
        document after it), or None while the tab shows no document."""
        tabs = self.find_one("page tab list", None)
        documents = find_all(tabs.get_child_at_index(tab_index), "document web", None)
        return documents[0].get_name() if documents else None

    def wait_page_title(self, tab_index, title, timeout=DEFAULT_TIMEOUT):
        wait_until(lambda: self.page_title(tab_index) == title,
                   "tab %d to show the page %r" % (tab_index + 1, title), timeout,
                   lambda: "it shows %r" % (self.page_title(tab_index),))

    def select_tab(self, label):
        tabs = self.find_one("page tab list", None)
        labels = self.tab_labels()
        if label not in labels:
            raise AssertionError("no tab %r (tabs: %r)" % (label, labels))
        index = labels.index(label)
        Atspi.Selection.select_child(tabs, index)
        wait_until(lambda: has_state(tabs.get_child_at_index(index), "selected"),
                   "tab %r to be selected" % label)

    def focus_address_box(self):
        """Gives the address box the keyboard focus, bringing the main window
        to the front for the keyboard."""
        box = self.address_box()
        window = self.main_window()

        tries = [0]

        def focused():
            if has_state(box, "focused") and has_state(window, "active"):
                return True
            tries[0] += 1
            # Now and then the toolkit leaves the focus where it was (just
            # after a tab switch, say); a click in the box, as a user would
            # make, takes it there.
            if tries[0] % 10 == 0:
                click_widget(box)
            else:
                Atspi.Component.grab_focus(box)
            return False

        wait_until(focused, "the address box to have the keyboard focus",
                   describe=lambda: "window active: %s, box focused: %s" % (
                       has_state(window, "active"), has_state(box, "focused")))
        return box

    def enter_address(self, text):
        """Types text into the address box and presses Enter."""
        box = self.focus_address_box()
        Atspi.EditableText.set_text_contents(box, text)
        wait_until(lambda: text_of(box) == text, "the address box to hold %r" % text,
                   describe=lambda: "it holds %r" % text_of(box))
        press_enter()


# ---------------------------------------------------------------------------
# X windows

def x_windows(pid, title):
    """The ids of the top-level X windows of the process with the title."""
    tree = subprocess.run(["xwininfo", "-root", "-children", "-int"], capture_output=True, text=True,
                          check=True).stdout
    found = []
    for line in tree.splitlines():
        parts = line.split(None, 1)
        if len(parts) == 2 and parts[0].isdigit() and parts[1].startswith('"%s"' % title):
            if window_cardinal(int(parts[0]), "_NET_WM_PID") == pid:
                found.append(int(parts[0]))
    return found


def window_cardinal(window, prop):
    """A CARDINAL property of an X window, or None when it is not set."""
    values = window_cardinals(window, prop)
    return values[0] if values else None


def window_cardinals(window, prop):
    """All the numbers of a CARDINAL property of an X window (an empty list
    when it is not set)."""
    # Read as plain numbers (xprop would draw _NET_WM_ICON as a picture) and
    # whole (xprop reads at most 500000 bytes unless told otherwise).
    out = subprocess.run(["xprop", "-id", str(window), "-len", str(1 << 26), "-notype", "-f", prop, "32c", prop],
                         capture_output=True, text=True).stdout
    # "_NET_WM_PID = 1234", or "_NET_WM_PID:  not found."
    if "=" not in out:
        return []
    return [int(v) for v in out.split("=", 1)[1].split(",")]


def window_class(window):
    """The X window's WM_CLASS as (instance, class), or None when it is not set."""
    out = subprocess.run(["xprop", "-id", str(window), "-notype", "WM_CLASS"], capture_output=True,
                         text=True).stdout
    # 'WM_CLASS = "kormolens", "Kormolens"'
    if "=" not in out:
        return None
    return tuple(v.strip().strip('"') for v in out.split("=", 1)[1].split(","))


def _zombie(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            stat = f.read()
        return stat[stat.rfind(")") + 2:].split()[0] == "Z"
    except OSError:
        return True


# ---------------------------------------------------------------------------
# AT-SPI helpers

def find_all(root, role, name, showing=None, own_process=False):
    """Depth-first, the descendants of root with the role name and (unless
    name is None) the accessible name. With own_process, only widgets of
    root's own process are searched, not the pages the views show: those are
    answered by the engine's web processes, and one that is busy (a page
    waiting on a dialog of its own) or gone would hold up or break a search
    meant for the program's own widgets."""
    found = []
    owner = root.get_process_id() if own_process else None

    def walk(acc):
        for i in range(acc.get_child_count()):
            child = acc.get_child_at_index(i)
            # Asking who answers for the child is a question to the bus, not to the child.
            if child is None or (owner is not None and child.get_process_id() != owner):
                continue
            if child.get_role_name() == role and (name is None or child.get_name() == name):
                if showing is None or has_state(child, "showing") == showing:
                    found.append(child)
            walk(child)

    walk(root)
    return found


def stand_in_handler(scheme, script, noted):
    """XDG files (for Browser's home_files) making a script of the test's own,
    written to the path script, the desktop's application for the URI scheme;
    the script adds each address it is given to the file noted, a line each."""
    with open(script, "w") as f:
        f.write("#!/bin/sh\nprintf '%%s\\n' \"$1\" >> '%s'\n" % noted)
    os.chmod(script, 0o755)
    entry = "kormo-stand-in-%s.desktop" % scheme
    return {
        "data/applications/" + entry:
            "[Desktop Entry]\nType=Application\nName=Stand-in\nExec=%s %%u\nMimeType=x-scheme-handler/%s;\n"
            % (script, scheme),
        "config/mimeapps.list": "[Default Applications]\nx-scheme-handler/%s=%s\n" % (scheme, entry),
    }


def do_click_action(button):
    """Clicks a push button through its accessible "click" action."""
    with warnings.catch_warnings():
        # Marked deprecated for its new name, which this binding does not offer.
        warnings.simplefilter("ignore", DeprecationWarning)
        actions = [Atspi.Action.get_action_name(button, i) for i in range(Atspi.Action.get_n_actions(button))]
    if "click" not in actions:
        raise AssertionError("the button %r has no click action (it has %r)" % (button.get_name(), actions))
    Atspi.Action.do_action(button, actions.index("click"))


def has_state(acc, state):
    """Whether the widget has the state ("showing", "sensitive", ...)."""
    return acc.get_state_set().contains(getattr(Atspi.StateType, state.upper().replace(" ", "_")))


def text_of(acc):
    return Atspi.Text.get_text(acc, 0, -1)


def _xlib():
    """libX11 and libXtst with the argument types of the calls made here."""
    x11 = ctypes.CDLL("libX11.so.6")
    xtst = ctypes.CDLL("libXtst.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XKeysymToKeycode.restype = ctypes.c_ubyte
    x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XDisplayKeycodes.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
    x11.XGetKeyboardMapping.restype = ctypes.POINTER(ctypes.c_ulong)
    x11.XGetKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int, ctypes.POINTER(ctypes.c_int)]
    x11.XChangeKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                           ctypes.POINTER(ctypes.c_ulong), ctypes.c_int]
    x11.XFree.argtypes = [ctypes.c_void_p]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
    xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    return x11, xtst


class _Display:
    """A connection to the X server for XTest input; flushed and closed on leaving."""

    def __enter__(self):
        self.x11, self.xtst = _xlib()
        self.display = self.x11.XOpenDisplay(None)
        if not self.display:
            raise RuntimeError("cannot open the X display %r" % os.environ.get("DISPLAY"))
        return self

    def __exit__(self, *exc):
        self.x11.XSync(self.display, 0)
        self.x11.XCloseDisplay(self.display)
        return False

    def sync(self):
        self.x11.XSync(self.display, 0)


# Keysyms the keyboard map lacks ("č", ISO_Enter), given spare key codes for
# as long as the script runs: keysym -> key code.
_borrowed_keycodes = {}


def _restore_keycodes():
    if not _borrowed_keycodes:
        return
    with _Display() as d:
        nothing = (ctypes.c_ulong * 2)(0, 0)
        for keycode in _borrowed_keycodes.values():
            d.x11.XChangeKeyboardMapping(d.display, keycode, 2, nothing, 1)
    _borrowed_keycodes.clear()


def _keycode(d, keysym):
    """The key code that types the keysym, putting it on a key without
    symbols of its own when the keyboard map has none (both levels, so that
    Shift does not change it)."""
    keycode = d.x11.XKeysymToKeycode(d.display, keysym)
    if keycode:
        return keycode
    if keysym in _borrowed_keycodes:
        return _borrowed_keycodes[keysym]
    low, high = ctypes.c_int(), ctypes.c_int()
    d.x11.XDisplayKeycodes(d.display, ctypes.byref(low), ctypes.byref(high))
    per = ctypes.c_int()
    count = high.value - low.value + 1
    table = d.x11.XGetKeyboardMapping(d.display, low.value, count, ctypes.byref(per))
    try:
        taken = set(_borrowed_keycodes.values())
        spare = next(code for code in range(high.value, low.value - 1, -1)
                     if code not in taken and
                     not any(table[(code - low.value) * per.value + i] for i in range(per.value)))
    finally:
        d.x11.XFree(table)
    if not _borrowed_keycodes:
        atexit.register(_restore_keycodes)
    d.x11.XChangeKeyboardMapping(d.display, spare, 2, (ctypes.c_ulong * 2)(keysym, keysym), 1)
    d.sync()
    _borrowed_keycodes[keysym] = spare
    # Programs reload the map when told of the change; give them a moment
    # before the first key that needs it.
    time.sleep(0.2)
    return spare


CONTROL_L = 0xFFE3
SHIFT_L = 0xFFE1
ALT_L = 0xFFE9


def press_key(keysym, modifiers=()):
    """Presses and releases a key on the X server (XTest), as the keyboard
    would, holding the modifier keys (keysyms such as CONTROL_L) down around
    it: the window with the keyboard focus gets it. A keysym the keyboard
    map lacks is put on a spare key first."""
    with _Display() as d:
        held = [_keycode(d, m) for m in modifiers]
        keycode = _keycode(d, keysym)
        for code in held:
            d.xtst.XTestFakeKeyEvent(d.display, code, 1, 0)
        d.xtst.XTestFakeKeyEvent(d.display, keycode, 1, 0)
        d.xtst.XTestFakeKeyEvent(d.display, keycode, 0, 0)
        for code in reversed(held):
            d.xtst.XTestFakeKeyEvent(d.display, code, 0, 0)


def press_enter():
    press_key(0xFF0D)  # Return


# ---------------------------------------------------------------------------
# Running a script

class KormoTestCase(unittest.TestCase):
    """Each test gets a loopback server (self.server) and starts the program
    with self.start(settings); both are stopped when the test ends."""

    executable = None
    paths = {}

    def setUp(self):
        self.browsers = []
        self.server = LoopbackServer()
        self.server.__enter__()
        self.addCleanup(self.server.stop)

    def start(self, settings, executable=None, cgroup=None, home_files=None, prepare=None):
        """Starts the program beside a data.dat with the given text (None:
        without one), in the control group folder when one is given, with
        the given files in its XDG directories (see Browser), and waits for
        it on the accessibility bus. An executable given here runs in place;
        prepare, when given, is called with the program's directory before
        it starts (see Browser)."""
        browser = Browser(executable or self.executable, settings, in_place=executable is not None, cgroup=cgroup,
                          home_files=home_files, prepare=prepare)
        self.browsers.append(browser)
        self.addCleanup(browser.stop)
        browser.start()
        browser.app()
        return browser

    def program_output(self):
        parts = []
        for browser in self.browsers:
            text = browser.log().strip()
            if len(text) > 6000:
                text = "...\n" + text[-6000:]
            if text:
                parts.append("---- kormolens output ----\n%s\n--------------------------\n" % text)
        return "".join(parts)


class _Result(unittest.TextTestResult):
    """Shows the program's output beside a failure."""

    def _show_output(self, test):
        if isinstance(test, KormoTestCase):
            output = test.program_output()
            if output:
                self.stream.write(output)
                self.stream.flush()

    def addFailure(self, test, err):
        super().addFailure(test, err)
        self._show_output(test)

    def addError(self, test, err):
        super().addError(test, err)
        self._show_output(test)


def _start_watchdog():
    def expire():
        sys.stderr.write("\ne2e: the script is stuck after %.0f s; where each thread is:\n" % SCRIPT_DEADLINE)
        faulthandler.dump_traceback(all_threads=True)
        for browser in list(_live_browsers):
            browser.stop()
            sys.stderr.write("---- kormolens output ----\n%s\n" % browser.log()[-6000:])
        _finish_bus_log(show=True)
        sys.stderr.flush()
        os._exit(1)

    timer = threading.Timer(SCRIPT_DEADLINE, expire)
    timer.daemon = True
    timer.start()


def _adopt_orphans():
    """Makes this script the parent of the processes its programs leave
    behind (the engine's helpers outlive the program by a moment), so that
    they can be reaped instead of lingering as zombies."""
    PR_SET_CHILD_SUBREAPER = 36
    try:
        libc = ctypes.CDLL(None, use_errno=True)
        libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    except (OSError, AttributeError):
        pass  # they are then reaped by whoever inherits them


_NETWORK_GUARD = "KORMO_E2E_LOOPBACK_ONLY"


def _isolate_network():
    """Moves this script, and so the display, the buses, the servers and the
    programs it starts, into a network namespace of its own holding only the
    loopback device: nothing a test does can reach another machine, and a
    name lookup fails at once instead of asking the network's name server.
    Needs root; where it is not allowed, the network stays as it was."""
    if _NETWORK_GUARD in os.environ:
        return
    CLONE_NEWNET = 0x40000000
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.unshare(CLONE_NEWNET) != 0:
        os.environ[_NETWORK_GUARD] = "0"
        return
    import fcntl
    import socket
    import struct
    SIOCSIFFLAGS = 0x8914
    IFF_UP, IFF_LOOPBACK, IFF_RUNNING = 0x1, 0x8, 0x40
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        fcntl.ioctl(s, SIOCSIFFLAGS, struct.pack("16sH22x", b"lo", IFF_UP | IFF_LOOPBACK | IFF_RUNNING))
    os.environ[_NETWORK_GUARD] = "1"


def network_is_loopback_only():
    """Whether the script runs with only the loopback network (where that
    was allowed; see _isolate_network)."""
    return os.environ.get(_NETWORK_GUARD) == "1"


def main(arguments=("kormolens",)):
    """Runs the unittest cases of the calling script; the exit status says
    whether all passed. The script's command line names the files the
    arguments list (by default the kormolens executable), then unittest's
    own arguments. The cases find the files in KormoTestCase.paths by those
    names, and the executable in KormoTestCase.executable. The whole run is
    kept to a network of its own with only the loopback device, where that
    is allowed (see network_is_loopback_only())."""
    names = list(arguments)
    if len(sys.argv) <= len(names):
        sys.exit("usage: %s %s [unittest arguments]" % (
            sys.argv[0], " ".join("/path/to/" + name for name in names)))
    paths = {name: os.path.abspath(path) for name, path in zip(names, sys.argv[1:])}
    for name, path in paths.items():
        if not os.path.exists(path):
            sys.exit("no %s at %s" % (name, path))
    if "kormolens" in paths and not os.access(paths["kormolens"], os.X_OK):
        sys.exit("not an executable: %s" % paths["kormolens"])
    _isolate_network()
    ensure_session()
    _adopt_orphans()
    _start_watchdog()
    KormoTestCase.executable = paths.get("kormolens")
    KormoTestCase.paths = paths
    runner = unittest.TextTestRunner(verbosity=2, resultclass=_Result)
    try:
        program = unittest.main(module="__main__", argv=[sys.argv[0]] + sys.argv[1 + len(names):], exit=False,
                                testRunner=runner)
        passed = program.result.wasSuccessful()
    except BaseException:
        _finish_bus_log(show=True)
        raise
    _finish_bus_log(show=not passed)
    sys.exit(0 if passed else 1)


# ---------------------------------------------------------------------------
# The program's own widgets, the pages' text, clicks and the engine's processes

def find_controls(root, role, name, showing=None):
    """find_all among the program's own widgets only."""
    return find_all(root, role, name, showing, own_process=True)


def find_one_control(browser, role, name, showing=None, timeout=DEFAULT_TIMEOUT):
    """Waits for exactly one such widget of the program (searched with
    find_controls) and returns it."""
    found = []

    def one():
        browser.assert_running()
        found[:] = find_controls(browser.app(), role, name, showing)
        return found[0] if len(found) == 1 else None

    return wait_until(one, "one %s%s %r" % ("showing " if showing else "", role, name), timeout,
                      lambda: "found %d" % len(found))


def text_pieces(acc):
    """The accessible and everything in it that holds text, depth first, as
    (accessible, its text without the embedded-object marks, stripped)."""
    pieces = []

    def walk(node):
        if "Text" in node.get_interfaces():
            pieces.append((node, text_of(node).replace("\ufffc", "").strip()))
        for i in range(node.get_child_count()):
            child = node.get_child_at_index(i)
            if child is not None:
                walk(child)

    walk(acc)
    return pieces


def document_text(acc):
    """The text of an accessible and of everything in it, one piece a line
    (for a page: its headings, paragraphs and so on)."""
    return "\n".join(text for _, text in text_pieces(acc) if text)


def element_with_text(acc, text):
    """The innermost piece of the accessible (of a page, say) whose whole
    text is text."""
    found = [node for node, piece in text_pieces(acc) if piece == text]
    if not found:
        raise AssertionError("nothing holds the text %r" % text)
    return found[-1]


def move_pointer(x, y):
    """Moves the pointer to (x, y) on the screen in one step (XTest)."""
    with _Display() as d:
        d.xtst.XTestFakeMotionEvent(d.display, -1, x, y, 0)


def _buttons_with_keys(buttons, modifiers):
    """Sends the (button, pressed) events with the modifier keys (keysyms)
    held down around them (XTest)."""
    with _Display() as d:
        held = [_keycode(d, m) for m in modifiers]
        for code in held:
            d.xtst.XTestFakeKeyEvent(d.display, code, 1, 0)
        for button, pressed in buttons:
            d.xtst.XTestFakeButtonEvent(d.display, button, pressed, 0)
        for code in reversed(held):
            d.xtst.XTestFakeKeyEvent(d.display, code, 0, 0)


def press_button(button=1, modifiers=()):
    """Presses a mouse button where the pointer is and keeps it down (XTest),
    with the modifier keys (keysyms) held down while it is pressed."""
    _buttons_with_keys([(button, 1)], modifiers)


def release_button(button=1):
    _buttons_with_keys([(button, 0)], ())


def click_at(x, y, button=1, modifiers=()):
    """Moves the pointer to (x, y) on the screen and clicks a button there
    (XTest), as the mouse would, with the modifier keys (keysyms) held down
    for the whole click (a link acts on the release)."""
    move_pointer(x, y)
    # The widget under the pointer gets the move before the press, as
    # after a real move of the mouse.
    time.sleep(0.2)
    _buttons_with_keys([(button, 1), (button, 0)], modifiers)


def extents(acc):
    """The widget's place on the screen (x, y, width, height)."""
    box = Atspi.Component.get_extents(acc, Atspi.CoordType.SCREEN)
    if box.width <= 0 or box.height <= 0:
        raise AssertionError("%s %r has no area on the screen" % (acc.get_role_name(), acc.get_name()))
    return box.x, box.y, box.width, box.height


def click_widget(acc, button=1, modifiers=()):
    """Clicks the middle of a widget (or of a page's link or button) on the
    screen, with the modifier keys (keysyms) held down."""
    x, y, width, height = extents(acc)
    click_at(x + width // 2, y + height // 2, button, modifiers)


def descendant_processes(pid):
    """The processes started by the process, and theirs, and so on."""
    return _children_of([pid])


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


def web_processes(browser):
    """The ids of the engine's web processes the program runs (inside their
    sandboxes: bubblewrap may sit between them and the program)."""
    return {pid for pid in descendant_processes(browser.process.pid)
            if process_name(pid) == "WebKitWebProcess" and not _zombie(pid)}


def tab_labels_of(browser):
    """Like Browser.tab_labels, without looking into the tabs' pages."""
    tabs = find_one_control(browser, "page tab list", None)
    return [tabs.get_child_at_index(i).get_name() for i in range(tabs.get_child_count())]


def tab_document(browser, tab_index):
    """The page shown in the tab (looking into no other tab's page), or None
    while it shows no document."""
    tabs = find_one_control(browser, "page tab list", None)
    documents = find_all(tabs.get_child_at_index(tab_index), "document web", None)
    return documents[0] if documents else None


def wait_tab_document(browser, tab_index, title, timeout=DEFAULT_TIMEOUT):
    """Waits for the tab to show a page with the title (looking into no
    other tab's page) and returns that page's document."""
    seen = []

    def shown():
        browser.assert_running()
        document = tab_document(browser, tab_index)
        seen[:] = [document.get_name() if document is not None else None]
        return document if seen[0] == title else None

    return wait_until(shown, "tab %d to show the page %r" % (tab_index + 1, title), timeout,
                      lambda: "it shows %r" % (seen[0] if seen else "nothing yet",))


def enter_address_in(browser, text, takes=None):
    """Like Browser.enter_address, without looking into the tabs' pages.
    takes(held) says whether the address box has taken the text once it
    holds held (by default: when it holds all of it). Returns what the box
    held when Enter was pressed."""
    if takes is None:
        def takes(held):
            return held == text
    box = find_one_control(browser, "text", "Adresa")
    window = find_one_control(browser, "frame", "KormoLENS")

    def focused():
        if has_state(box, "focused") and has_state(window, "active"):
            return True
        Atspi.Component.grab_focus(box)
        return False

    wait_until(focused, "the address box to have the keyboard focus",
               describe=lambda: "window active: %s, box focused: %s" % (
                   has_state(window, "active"), has_state(box, "focused")))
    Atspi.EditableText.set_text_contents(box, text)

    def taken():
        held = text_of(box)
        return [held] if takes(held) else None

    held = wait_until(taken, "the address box to take %.80r (%d characters)" % (text, len(text)),
                      describe=lambda: "it holds %.80r (%d characters)" % (text_of(box), len(text_of(box))))
    press_enter()
    return held[0]


def process_alive(pid):
    """Whether the process is still running (not ended, nor waiting to be reaped)."""
    return os.path.exists("/proc/%d" % pid) and not _zombie(pid)
