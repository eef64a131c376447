"""Shared pieces of the end-to-end tests.

Each test script starts the real kormolens executable from a directory of its
own, drives it from outside through the accessibility bus (AT-SPI) and checks
what it does against a small HTTP server on 127.0.0.1.

Run a script as:  /usr/bin/python3 tests/e2e/test_X.py /path/to/kormolens
Each script starts an X server and a session bus of its own (the
accessibility bus is started from the session bus), so that scripts can run
side by side; KORMO_E2E_DISPLAY=:N runs it on display :N instead.
The display and bus, the loopback server, the process helpers and the run
folders, which the benchmark uses too, are in tools/harness/kormo_harness.py.
"""

import atexit
import ctypes
import faulthandler
import os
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

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "harness"))
from kormo_harness import (DEFAULT_TIMEOUT, NETWORK_GUARD, LoopbackServer, ProgramEnded,  # noqa: E402,F401
                           Reply, RunFolder, Session, SessionError, Timeout, descendants, end_process, end_tree,
                           isolate_network, network_is_loopback_only, process_alive, process_name, remove_tree,
                           settings_text, wait_until, write_settings)

# Waits are generous: each step takes a second or two even on a busy machine.
STARTUP_TIMEOUT = 60.0
# A script still running after this long is stuck: it reports where, ends the
# programs it started and fails (well before the test runner would kill it).
SCRIPT_DEADLINE = 150.0

# The display and session bus the script started, when there were none to use.
_session = None
# The accessibility bus the script reads the programs on (see ensure_session).
accessibility_bus = None


# ---------------------------------------------------------------------------
# Display and buses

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
                atexit.register(end_process, process)
                started = True
        time.sleep(0.5)
    raise RuntimeError("the accessibility bus did not start: %s" % error)


def _show_bus_log():
    """Shows what the script's own session bus and the services it started printed."""
    if _session is None:
        return
    try:
        with open(_session.bus_log, "rb") as f:
            text = f.read().decode("utf-8", "replace").strip()
    except OSError:
        return
    if text:
        sys.stderr.write("---- session bus log ----\n%s\n-------------------------\n" % text[-6000:])


def _end_session():
    global _session
    if _session is not None:
        _session.stop()
        remove_tree(_session.workdir)
        _session = None


def ensure_session():
    """Makes sure there is a display, a session bus and a running AT-SPI
    registry: a display and a bus of the script's own, ended when it ends,
    so that scripts can run side by side; the display named by
    KORMO_E2E_DISPLAY instead, when set, for watching a script run (its bus
    is still the script's own). Call it first thing in a test script."""
    global _session, accessibility_bus
    display = os.environ.get("KORMO_E2E_DISPLAY") or None
    try:
        _session = Session(tempfile.mkdtemp(prefix="kormo-e2e-session-"), display)
    except SessionError as e:
        sys.exit("e2e: cannot set up the test session: %s" % e)
    # Registered first, so ended last: the keyboard map is put back on the display before.
    atexit.register(_end_session)
    os.environ.update(_session.environment())
    # Nothing of the desktop's session leads a program elsewhere.
    os.environ.pop("XAUTHORITY", None)
    # Accessibility must not be switched off, for us or for the program.
    os.environ.pop("NO_AT_BRIDGE", None)
    os.environ.pop("GTK_A11Y", None)
    accessibility_bus = _start_accessibility_bus()
    # Asking the desktop for its applications starts the registry on the
    # accessibility bus (by activation) and waits for its answer.
    wait_until(lambda: Atspi.get_desktop(0) is not None and Atspi.get_desktop(0).get_child_count() >= 0,
               "the AT-SPI registry to answer", STARTUP_TIMEOUT)


# ---------------------------------------------------------------------------
# The program

_live_browsers = set()


class Browser:
    """The program, copied into a fresh temporary directory (a RunFolder)
    beside the given data.dat text (None: no data.dat at all), with a home
    and engine cache, data, config, state and runtime directories of its own
    (XDG_CACHE_HOME and so on: home/cache, home/data, ...), holding
    home_files (a path below home → its text) from the start. With in_place,
    the executable runs where it is, its data.dat beside it there, and the
    temporary directory (its working directory) holds only the home and the
    log. environment holds variables the program gets beyond those of its
    run (another session bus, say). Use it as a context manager: the program
    and every process it started are ended on leaving.

    Its widgets are searched among the program's own only, never in the
    pages the views show (see find_all); a tab's page is reached through
    tab_document(). With home_of (another Browser, started), the program
    runs with that one's home: two copies of the program in one profile."""

    def __init__(self, executable, settings=None, in_place=False, cgroup=None, home_files=None, prepare=None,
                 home_of=None, environment=None):
        self.executable = os.path.abspath(executable)
        self.environment = dict(environment or {})
        self.settings = settings
        self.in_place = in_place
        # A control group folder the program starts in (and with it every
        # process it starts), or None.
        self.cgroup = cgroup
        self.home_files = dict(home_files or {})
        # Called with the program's directory before it starts.
        self.prepare = prepare
        self.home_of = home_of
        self.folder = None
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
    def dir(self):
        return self.folder.dir if self.folder is not None else None

    @property
    def home(self):
        return self.folder.home

    @property
    def download_dir(self):
        """The user's download folder (XDG_DOWNLOAD_DIR) of this run."""
        return os.path.join(self.home, "Stažené")

    @property
    def settings_path(self):
        return os.path.join(self.program_dir, "data.dat")

    def read_settings(self):
        """data.dat's text, or None when there is none."""
        try:
            with open(self.settings_path, encoding="utf-8", newline="") as f:
                return f.read()
        except FileNotFoundError:
            return None

    def start(self):
        _live_browsers.add(self)
        self.folder = RunFolder("kormo-e2e-")
        if self.in_place:
            self.program = self.executable
            if self.settings is not None:
                write_settings(os.path.join(os.path.dirname(self.program), "data.dat"), self.settings)
        else:
            self.program = self.folder.install(self.executable, self.settings)
        self.program_dir = os.path.dirname(self.program)
        if self.home_of is not None:
            self.folder.home = self.home_of.home
        # The user's download folder, named as the desktop names it.
        os.makedirs(self.download_dir, exist_ok=True)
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

    def quit_and_restart(self):
        """Ends the program by Konec, which must end it cleanly, and starts it
        again with the same profile."""
        Atspi.Action.do_action(self.find_one("menu item", "Konec"), 0)
        status = self.wait_ended()
        if status != 0:
            raise AssertionError("kormolens ended by Konec with exit status %s" % status)
        self.restart()

    def kill_and_restart(self):
        """Ends the program and every process it started at once, by SIGKILL,
        as a crash or a power cut ends them, and starts it again with the
        same profile."""
        self.assert_running()
        end_tree(self.process, self.folder.marker, (signal.SIGKILL,))
        self.restart()

    def _spawn(self):
        env = self.folder.environment()
        # Settings the toolkit's dialogs keep stay in the program.
        env["GSETTINGS_BACKEND"] = "memory"
        env.pop("NO_AT_BRIDGE", None)
        env.pop("GTK_A11Y", None)
        env.pop(NETWORK_GUARD, None)
        env.update(self.environment)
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
        # Once ended and reaped, its id may be another process's: never signal it again.
        if self.process is not None and not self._ended:
            self._ended = True
            # The helpers left without their parent are this script's
            # children now (see _adopt_orphans), reaped as they go.
            end_tree(self.process, self.folder.marker, (signal.SIGTERM, signal.SIGKILL))
        if self._log is not None:
            self._log.close()
            self._log = None
        _live_browsers.discard(self)
        if self.folder is not None:
            self._final_log = self.log()
            self.folder.remove()
            self.folder = None

    def web_processes(self):
        """The ids of the engine's web processes the program runs (inside their
        sandboxes: bubblewrap may sit between them and the program)."""
        return self.engine_processes("WebKitWebProcess")

    def engine_processes(self, name):
        """The ids of the program's running engine processes of the name
        ("WebKitWebProcess", "WebKitNetworkProcess")."""
        return {pid for pid in descendants(self.process.pid)
                if process_name(pid) == name and process_alive(pid)}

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
        return wait_one(lambda: x_windows(self.process.pid, title), "one X window titled %s of the program" % title)

    def windows_on_screen(self):
        """The program's top-level windows on screen."""
        app = self.app()
        return [w for w in map(app.get_child_at_index, range(app.get_child_count()))
                if w is not None and has_state(w, "showing")]

    def showing_windows(self, name):
        """The program's top-level windows on screen with the title."""
        return [w for w in self.windows_on_screen() if w.get_name() == name]

    def wait_window(self, title, timeout=DEFAULT_TIMEOUT):
        """Waits for exactly one of the program's top-level windows with the
        title to be on screen and returns it."""
        def showing():
            self.assert_running()
            return self.showing_windows(title)

        return wait_one(showing, "one window %r on screen" % title, timeout)

    def wait_window_closed(self, title, timeout=DEFAULT_TIMEOUT):
        """Waits until none of the program's windows with the title is on screen."""
        wait_until(lambda: not self.showing_windows(title), "the window %r to close" % title, timeout)

    def clear_history(self, site_data=False):
        """Nástroje → Vymazat historii, answered Vymazat (with the sites'
        data too when asked), and waits for the question to close."""
        click_widget(self.find_one("menu", "Nástroje"))
        click_widget(self.find_one("menu item", "Vymazat historii", showing=True))
        question = self.wait_window("Vymazat historii")
        if site_data:
            box = find_all(question, "check box", "Vymazat také cookies a data webů (odhlásí vás z webů)")[0]
            do_click_action(box)
            wait_until(lambda: has_state(box, "checked"), "the sites' data to be asked for too")
        do_click_action(find_all(question, "push button", "Vymazat")[0])
        self.wait_window_closed("Vymazat historii")

    def find_all(self, role, name, showing=None):
        """The program's own widgets with the role (as AT-SPI names it,
        e.g. "page tab") and name; with showing=True only those on screen."""
        return find_all(self.app(), role, name, showing, own_process=True)

    def find_one(self, role, name, showing=None, timeout=DEFAULT_TIMEOUT):
        """Waits for exactly one such widget of the program and returns it."""
        def widgets():
            self.assert_running()
            return self.find_all(role, name, showing)

        return wait_one(widgets, "one %s%s %r" % ("showing " if showing else "", role, name), timeout)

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

    def tab_document(self, tab_index):
        """The page shown in the tab (looking into no other tab's page), or
        None while it shows no document. The engine names the document after
        the page's title."""
        tabs = self.find_one("page tab list", None)
        documents = find_all(tabs.get_child_at_index(tab_index), "document web", None)
        return documents[0] if documents else None

    def wait_tab_document(self, tab_index, title, timeout=DEFAULT_TIMEOUT):
        """Waits for the tab to show a page with the title (looking into no
        other tab's page) and returns that page's document."""
        seen = []

        def shown():
            self.assert_running()
            document = self.tab_document(tab_index)
            seen[:] = [document.get_name() if document is not None else None]
            return document if seen[0] == title else None

        return wait_until(shown, "tab %d to show the page %r" % (tab_index + 1, title), timeout,
                          lambda: "it shows %r" % (seen[0] if seen else "nothing yet",))

    def where_text(self):
        """What the real address line of the tab on show says to a screen
        reader, or None while there is not exactly one such line. It shows a
        page once the program has taken in that the engine committed it."""
        lines = self.find_all("status bar", None, showing=True)
        return lines[0].get_name() if len(lines) == 1 else None

    def wait_where(self, address):
        return wait_until(lambda: self.where_text() == address, "the address line to show %s" % address,
                          describe=lambda: "it shows %r" % self.where_text())

    def type_in_box(self, letters):
        """Empties the address box and types the letters into it, key by key (XTest)."""
        box = self.focus_address_box()
        Atspi.EditableText.set_text_contents(box, "")
        wait_until(lambda: text_of(box) == "", "the address box to be empty")
        for letter in letters:
            press_key(ord(letter))
        wait_until(lambda: text_of(box) == letters, "the box to hold %r" % letters,
                   describe=lambda: "it holds %r" % text_of(box))

    def offers(self):
        """The addresses offered under the address box, as a screen reader finds them."""
        return [cell.get_name() for cell in self.find_all("table cell", None, showing=True)
                if cell.get_name().startswith("http")]

    def load_progress(self):
        """How far the tab on show has loaded, as its progress bar shows it
        (0 when no load is under way). The bar takes a load the moment the
        program starts one, in the same call, and keeps it until it ends:
        read after a later reply of the program (to a key, say), 0 says that
        nothing before started a load, or that one has ended, its request
        having reached the server."""
        return Atspi.Value.get_current_value(self.find_one("progress bar", None, showing=True))

    def wait_loads_ended(self):
        """Waits until no load is under way in the tab on show."""
        wait_until(lambda: self.load_progress() == 0, "the tab to end its load",
                   describe=lambda: "its progress bar is at %s" % self.load_progress())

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

    def enter_address(self, text, takes=None):
        """Types text into the address box and presses Enter. takes(held)
        says whether the box has taken the text once it holds held (by
        default: when it holds all of it). Returns what the box held when
        Enter was pressed."""
        if takes is None:
            def takes(held):
                return held == text
        box = self.focus_address_box()
        Atspi.EditableText.set_text_contents(box, text)

        def taken():
            held = text_of(box)
            return [held] if takes(held) else None

        held = wait_until(taken, "the address box to take %.80r (%d characters)" % (text, len(text)),
                          describe=lambda: "it holds %.80r (%d characters)" % (text_of(box), len(text_of(box))))
        press_enter()
        return held[0]


def wait_one(find, what, timeout=DEFAULT_TIMEOUT):
    """Waits until find() returns exactly one thing (a widget, a window) and returns it."""
    found = []

    def one():
        found[:] = find()
        return len(found) == 1

    wait_until(one, what, timeout, lambda: "found %d" % len(found))
    return found[0]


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


def screen_size():
    """The X screen's width and height."""
    tree = subprocess.run(["xwininfo", "-root"], capture_output=True, text=True, check=True).stdout
    sizes = dict(line.strip().split(": ", 1) for line in tree.splitlines() if line.strip().startswith(("Width:",
                                                                                                       "Height:")))
    return int(sizes["Width"]), int(sizes["Height"])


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
    return stand_in_application("x-scheme-handler/" + scheme, script, noted)


def stand_in_application(content_type, script, noted):
    """The same for a content type ("text/plain"): the desktop's application
    for files of the type, which notes the address of each it is given."""
    with open(script, "w") as f:
        f.write("#!/bin/sh\nprintf '%%s\\n' \"$1\" >> '%s'\n" % noted)
    os.chmod(script, 0o755)
    entry = "kormo-stand-in-%s.desktop" % content_type.replace("/", "-")
    return {
        "data/applications/" + entry:
            "[Desktop Entry]\nType=Application\nName=Stand-in\nExec=%s %%u\nMimeType=%s;\n"
            % (script, content_type),
        "config/mimeapps.list": "[Default Applications]\n%s=%s\n" % (content_type, entry),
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


# The keysyms the tests press, by their X names (X11/keysymdef.h).
KEY = {
    "Return": 0xFF0D, "KP_Enter": 0xFF8D, "ISO_Enter": 0xFE34, "Escape": 0xFF1B, "Tab": 0xFF09,
    "Home": 0xFF50, "Left": 0xFF51, "Right": 0xFF53, "Down": 0xFF54, "F5": 0xFFC2, "F11": 0xFFC8,
    "Shift_L": 0xFFE1, "Control_L": 0xFFE3, "Alt_L": 0xFFE9,
    "plus": 0x2B, "minus": 0x2D, "0": 0x30, "equal": 0x3D,
    "a": 0x61, "f": 0x66, "l": 0x6C, "p": 0x70, "q": 0x71, "r": 0x72, "z": 0x7A,
    "scaron": 0x1B9, "Ccaron": 0x1C8, "ccaron": 0x1E8, "rcaron": 0x1F8,
    "h": 0x68, "Delete": 0xFFFF,
}


def fake_input(events, modifiers=()):
    """Sends input to the X server (XTest) as the keyboard and the mouse
    would, the modifier keys (keysyms such as KEY["Control_L"]) held down around it:
    the window with the keyboard focus gets the keys, the one under the
    pointer the buttons. events are ("key", keysym, pressed),
    ("button", button, pressed) and ("move", x, y). A keysym the keyboard
    map lacks is put on a spare key first."""
    with _Display() as d:
        # Keys the map lacks are borrowed before any key goes down.
        steps = [(kind, _keycode(d, a) if kind == "key" else a, b) for kind, a, b in events]
        held = [_keycode(d, m) for m in modifiers]
        for code in held:
            d.xtst.XTestFakeKeyEvent(d.display, code, 1, 0)
        for kind, a, b in steps:
            if kind == "key":
                d.xtst.XTestFakeKeyEvent(d.display, a, b, 0)
            elif kind == "button":
                d.xtst.XTestFakeButtonEvent(d.display, a, b, 0)
            else:
                d.xtst.XTestFakeMotionEvent(d.display, -1, a, b, 0)
        for code in reversed(held):
            d.xtst.XTestFakeKeyEvent(d.display, code, 0, 0)


def press_key(keysym, modifiers=()):
    """Presses and releases a key, holding the modifier keys down around it."""
    fake_input([("key", keysym, 1), ("key", keysym, 0)], modifiers)


def press_enter():
    press_key(KEY["Return"])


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

    def another_server(self):
        """A second loopback server (another origin: another port), stopped
        when the test ends."""
        server = LoopbackServer()
        server.__enter__()
        self.addCleanup(server.stop)
        return server

    def start(self, settings, executable=None, cgroup=None, home_files=None, prepare=None, home_of=None,
              environment=None):
        """Starts the program beside a data.dat with the given text (None:
        without one), in the control group folder when one is given, with
        the given files in its XDG directories (see Browser), and waits for
        it on the accessibility bus. An executable given here runs in place;
        prepare, when given, is called with the program's directory before
        it starts (see Browser); home_of, another Browser whose home it
        shares; environment, its variables beyond its run's (see Browser)."""
        browser = Browser(executable or self.executable, settings, in_place=executable is not None, cgroup=cgroup,
                          home_files=home_files, prepare=prepare, home_of=home_of, environment=environment)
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
        _show_bus_log()
        sys.stderr.flush()
        _end_session()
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
    isolate_network()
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
        _show_bus_log()
        raise
    if not passed:
        _show_bus_log()
    sys.exit(0 if passed else 1)


# ---------------------------------------------------------------------------
# The program's own widgets, the pages' text, clicks and the engine's processes

def counted(line, times):
    """A line of the bottom panel as the program shows it after the page
    brought it about times times in a row."""
    return line if times < 2 else "%s (%d×)" % (line, times)


def page(title, body=None, script=None):
    """An HTML page (UTF-8) with the title, the body (by default a paragraph
    holding the title) and, when given, a script in its head."""
    return ("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%s</title>%s</head><body>%s</body></html>"
            % (title, "<script>%s</script>" % script if script is not None else "",
               "<p>%s</p>" % title if body is None else body))


# Marks a page sends to its server as forms into a frame of its own, each
# mark() the next, /mark?n=1, 2, ...: a form goes the way a page's own
# navigation goes through the engine and the program (the navigation's
# policy, the form's submission), so a mark sent after the page's own
# navigation arrives after whatever that was let to load, or not at all, as
# the page's own load stops its frames. MARKS goes into the page's body,
# MARK into its script.
MARKS = ('<iframe name="marks" width="10" height="10"></iframe>'
         '<form id="mark" action="/mark" target="marks"><input type="hidden" name="n" value="0"></form>')
MARK = "function mark() { var field = document.getElementById('mark').n; field.value++; field.form.submit(); }"


def wait_mark(server, number):
    """Waits for the page's mark of the number to reach the server."""
    server.wait_for_request("/mark?n=%d" % number)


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
    """Moves the pointer to (x, y) on the screen in one step."""
    fake_input([("move", x, y)])


def press_button(button=1, modifiers=()):
    """Presses a mouse button where the pointer is and keeps it down, with
    the modifier keys (keysyms) held down while it is pressed."""
    fake_input([("button", button, 1)], modifiers)


def release_button(button=1):
    fake_input([("button", button, 0)])


def click_at(x, y, button=1, modifiers=()):
    """Moves the pointer to (x, y) on the screen and clicks a button there,
    as the mouse would, with the modifier keys (keysyms) held down for the
    whole click (a link acts on the release)."""
    move_pointer(x, y)
    # The widget under the pointer gets the move before the press, as
    # after a real move of the mouse.
    time.sleep(0.2)
    fake_input([("button", button, 1), ("button", button, 0)], modifiers)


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
