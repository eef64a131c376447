"""The keyboard and assistive technologies: every shortcut runs its command
(real key events through the X server), and every toolbar picture on
screen is reached by Tab and offers a click action."""

import ctypes
import subprocess
import threading
import time
import urllib.parse
import warnings

import kormo_e2e
from kormo_e2e import KEY, Atspi, has_state, press_key, settings_text, wait_until
from kormo_harness import XEvent as _Event

CONTROL = KEY["Control_L"]
ALT = KEY["Alt_L"]

# The page reports its width in CSS pixels, which zooming changes.
WIDTH_PAGE = ("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%s</title></head><body>"
              "<p>slovo a slovo a ještě jednou SLOVO</p><script>"
              "let width = innerWidth;"
              "setInterval(() => { if (innerWidth != width) { width = innerWidth; fetch('/width/' + width); } }, 50);"
              "</script></body></html>")
TOOLBAR = ["Zpět", "Přejít", "Domů", "Obnovit stránku", "Stop/ukončit načítání"]


def actions_of(acc):
    with warnings.catch_warnings():
        # Marked deprecated for its new name, which this binding does not offer.
        warnings.simplefilter("ignore", DeprecationWarning)
        return [Atspi.Action.get_action_name(acc, i) for i in range(Atspi.Action.get_n_actions(acc))]


class Shortcuts(kormo_e2e.KormoTestCase):

    def setUp(self):
        super().setUp()
        for path in ("/home", "/page"):
            self.server.pages[path] = WIDTH_PAGE % path

    def start_on_two_pages(self):
        """The first tab with /home and then /page in its history, /page shown."""
        browser = self.start(settings_text(FirstRunned=1, home_adress=self.server.url("/home")))
        browser.wait_tab_document(0, "/home")
        browser.enter_address(self.server.url("/page"))
        browser.wait_tab_document(0, "/page")
        return browser

    def focus_page(self, browser):
        """Clicks into the first tab's page so that it has the keyboard."""
        document = browser.tab_document(0)
        kormo_e2e.click_widget(document)
        wait_until(lambda: has_state(browser.find_one("frame", "KormoLENS"), "active"),
                   "the main window to be active")
        return document

    def requested_after(self, path, since):
        return lambda: self.server.wait_for_request(path, after=since, timeout=15)

    def test_every_shortcut_runs_its_command(self):
        browser = self.start_on_two_pages()
        box = browser.find_one("text", "Adresa")

        def shows(title):
            return lambda: browser.wait_tab_document(0, title)

        def width_request_after(since):
            def changed():
                return [p for p, t in self.server.requests() if p.startswith("/width/") and t > since]
            return lambda: wait_until(changed, "the page to report a new width")

        def address_selected():
            wait_until(lambda: has_state(box, "focused"), "the address box to have the focus")
            text = kormo_e2e.text_of(box)
            wait_until(lambda: Atspi.Text.get_n_selections(box) == 1, "a selection in the address box")
            selected = Atspi.Text.get_selection(box, 0)
            self.assertEqual((selected.start_offset, selected.end_offset), (0, len(text)))

        # (what, keys held and pressed, check that the command ran)
        cases = [
            ("Alt+Left", [ALT], "Left", lambda t: shows("/home")),
            ("Alt+Right", [ALT], "Right", lambda t: shows("/page")),
            ("F5", [], "F5", lambda t: self.requested_after("/page", t)),
            ("Ctrl+R", [CONTROL], "r", lambda t: self.requested_after("/page", t)),
            ("Ctrl+plus", [CONTROL], "plus", width_request_after),
            ("Ctrl+minus", [CONTROL], "minus", width_request_after),
            ("Ctrl+minus again", [CONTROL], "minus", width_request_after),
            ("Ctrl+0", [CONTROL], "0", width_request_after),
            ("Alt+Home", [ALT], "Home", lambda t: self.requested_after("/home", t)),
            ("Ctrl+L", [CONTROL], "l", lambda t: address_selected),
        ]
        for what, modifiers, key, ran in cases:
            with self.subTest(key=what):
                self.focus_page(browser)
                pressed = kormo_e2e.time.monotonic()
                press_key(KEY[key], modifiers)
                ran(pressed)()
                browser.assert_running()

    def test_escape_on_the_page_stops_loading(self):
        browser = self.start_on_two_pages()
        self.server.hold("/slow")
        browser.enter_address(self.server.url("/slow"))
        self.server.wait_for_request("/slow")
        self.assertGreater(browser.load_progress(), 0)
        self.focus_page(browser)
        press_key(KEY["Escape"])
        # Stopped: the engine says the load has ended while the page is still
        # held, and the view never shows it even once it comes.
        browser.wait_loads_ended()
        self.server.release("/slow")
        self.assertEqual(browser.tab_document(0).get_name(), "/page")

    def test_find_bar(self):
        browser = self.start_on_two_pages()
        self.focus_page(browser)
        press_key(KEY["f"], [CONTROL])
        entry = browser.find_one("text", "Hledat", showing=True)
        wait_until(lambda: has_state(entry, "focused"), "the find bar's text to have the focus")
        Atspi.EditableText.set_text_contents(entry, "slovo")
        count = browser.find_one("label", "3 shody", showing=True)
        self.assertTrue(browser.find_all("push button", "Další", showing=True))
        self.assertTrue(browser.find_all("push button", "Předchozí", showing=True))
        press_key(KEY["Escape"])
        wait_until(lambda: not has_state(entry, "showing"), "the find bar to close")
        self.assertFalse(has_state(count, "showing"))

    def test_ctrl_p_prints_and_ctrl_q_ends(self):
        browser = self.start_on_two_pages()
        self.focus_page(browser)
        press_key(KEY["p"], [CONTROL])
        dialog = wait_until(lambda: [w for w in browser.windows_on_screen() if w.get_role_name() == "dialog"],
                            "the print dialog")[0]
        self.assertEqual(dialog.get_name(), "Tisk")
        press_key(KEY["Escape"])
        wait_until(lambda: not has_state(dialog, "showing"), "the print dialog to close")
        self.focus_page(browser)
        press_key(KEY["q"], [CONTROL])
        wait_until(lambda: browser.process.poll() is not None, "the program to end")


class WindowManagerStandIn:
    """What a window manager sees of full-screen requests, on the bare X
    server the tests run on: the _NET_WM_STATE messages sent to the root
    window, read as they come on a thread of its own. Granting one sets the
    window's _NET_WM_STATE as a window manager would; with grants=True each
    request is granted as it comes, as a window manager does."""

    CLIENT_MESSAGE = 33
    SUBSTRUCTURE_NOTIFY = 1 << 19
    # _NET_WM_STATE's actions.
    REMOVE, ADD, TOGGLE = 0, 1, 2

    def __init__(self, grants=False):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        self.x11.XInternAtom.restype = ctypes.c_ulong
        self.x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        self.x11.XPending.argtypes = [ctypes.c_void_p]
        self.x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(_Event)]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.display = self.x11.XOpenDisplay(None)
        self.x11.XSelectInput(self.display, self.x11.XDefaultRootWindow(self.display), self.SUBSTRUCTURE_NOTIFY)
        self.state = self.x11.XInternAtom(self.display, b"_NET_WM_STATE", 0)
        self.fullscreen = self.x11.XInternAtom(self.display, b"_NET_WM_STATE_FULLSCREEN", 0)
        self.grants = grants
        self.full_screen = {}
        self.requests = []
        self.lock = threading.Lock()
        self.closing = threading.Event()
        self.thread = threading.Thread(target=self._read, name="window-manager", daemon=True)
        self.thread.start()

    def close(self):
        self.closing.set()
        self.thread.join()
        self.x11.XCloseDisplay(self.display)

    def _read(self):
        event = _Event()
        while not self.closing.is_set():
            while self.x11.XPending(self.display):
                self.x11.XNextEvent(self.display, ctypes.byref(event))
                message = event.client
                if event.type != self.CLIENT_MESSAGE or message.message_type != self.state or \
                        self.fullscreen not in (message.data[1], message.data[2]):
                    continue
                window, action = message.window, message.data[0]
                full = not self.full_screen.get(window, False) if action == self.TOGGLE else action == self.ADD
                with self.lock:
                    self.requests.append((window, full))
                if self.grants:
                    self.grant(window, full)
            time.sleep(0.01)

    def fullscreen_requests(self):
        """The full-screen requests that came since the last call, as
        (window, True to go full screen / False to leave it)."""
        with self.lock:
            found, self.requests = self.requests, []
        return found

    def grant(self, window, full_screen):
        self.full_screen[window] = full_screen
        states = "_NET_WM_STATE_FULLSCREEN" if full_screen else ""
        subprocess.run(["xprop", "-id", str(window), "-f", "_NET_WM_STATE", "32a", "-set", "_NET_WM_STATE",
                        states], check=True)


# A click in the page takes its video to full screen, or back when it is
# there; the page reports each change, and a request the engine refused.
VIDEO_PAGE = kormo_e2e.page("Video", '<video id="v" width="320" height="240"></video>', script=(
    "document.onclick = () => document.fullscreenElement ? document.exitFullscreen()"
    " : document.getElementById('v').requestFullscreen().catch(e => fetch('/refused?' + encodeURIComponent(e.message)));"
    "document.onfullscreenchange = () => fetch('/full/' + !!document.fullscreenElement);"))


class FullScreen(kormo_e2e.KormoTestCase):

    @staticmethod
    def controls_showing(browser):
        """Which of the program's own controls around the page are on screen."""
        return {"menu": bool(browser.find_all("menu bar", None, showing=True)),
                "toolbar": bool(browser.find_all("push button", "Domů", showing=True)),
                "tabs": bool(browser.find_all("page tab", "Záložka 2", showing=True)),
                "bottom panel": bool(browser.find_all("progress bar", None, showing=True))}

    def wait_controls(self, browser, shown):
        wait_until(lambda: set(self.controls_showing(browser).values()) == {shown},
                   "the controls around the page to be %s" % ("shown" if shown else "hidden"),
                   describe=lambda: "on screen: %r" % (self.controls_showing(browser),))

    def page_reports(self, full, since):
        """Waits for the page to report, after since, that it went to full
        screen or left it."""
        self.server.wait_for_request("/full/%s" % ("true" if full else "false"), after=since)

    def click_to_full_screen(self, document):
        """Clicks the page until it reports full screen. For some seconds
        after a page has left full screen, more so on a busy machine, the
        engine refuses a page's request as if the click were not the user's
        (the page reports it with the engine's reason): the user would
        click again."""
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            since = time.monotonic()
            kormo_e2e.click_widget(document)
            seen = wait_until(lambda: [p for p, t in self.server.requests()
                                       if t > since and (p == "/full/true" or p.startswith("/refused"))],
                              "the page to go to full screen")
            if "/full/true" in seen:
                return
            print("the engine refused full screen:", urllib.parse.unquote(seen[0].partition("?")[2]))
            time.sleep(1)
        self.fail("the engine refused every request for full screen for 30 s")

    def test_a_page_in_full_screen_shows_alone_until_escape_or_its_own_exit(self):
        self.server.pages["/video"] = VIDEO_PAGE
        browser = self.start(settings_text(FirstRunned=1, home_adress=self.server.url("/video")))
        document = browser.wait_tab_document(0, "Video")
        window = browser.main_x_window()
        manager = WindowManagerStandIn(grants=True)
        self.addCleanup(manager.close)
        place = kormo_e2e.extents(browser.main_window())

        def window_full_screen(full):
            wait_until(lambda: manager.full_screen.get(window, False) == full,
                       "the window to %s full screen" % ("be" if full else "leave"))

        # From a window as it was laid out: Escape brings everything back,
        # the window's size and place too.
        self.click_to_full_screen(document)
        self.wait_controls(browser, False)
        window_full_screen(True)
        since = time.monotonic()
        press_key(KEY["Escape"])
        self.page_reports(False, since)
        self.wait_controls(browser, True)
        window_full_screen(False)
        self.assertEqual(kormo_e2e.extents(browser.main_window()), place)

        # From a window F11 made full screen: the page's own exit brings the
        # controls back, and the window stays full screen.
        press_key(KEY["F11"])
        window_full_screen(True)
        self.click_to_full_screen(document)
        self.wait_controls(browser, False)
        since = time.monotonic()
        kormo_e2e.click_widget(document)
        self.page_reports(False, since)
        self.wait_controls(browser, True)
        window_full_screen(True)
        browser.assert_running()

    def test_every_click_is_the_users_for_full_screen(self):
        # The page leaves full screen by itself each time, and tells of the
        # click it went there at, or was refused at.
        self.server.pages["/button"] = kormo_e2e.page(
            "Tlačítko", '<button id="b" style="font-size:60px">Celá obrazovka</button>', script="""
var clicks = 0;
addEventListener('DOMContentLoaded', () => document.getElementById('b').onclick = () => {
  clicks++;
  document.documentElement.requestFullscreen().catch(() => fetch('/refused/' + clicks));
});
document.onfullscreenchange = () => {
  fetch('/full/' + !!document.fullscreenElement + '/' + clicks);
  if (document.fullscreenElement) document.exitFullscreen();
};""")
        browser = self.start(settings_text(FirstRunned=1, home_adress=self.server.url("/button")))
        document = browser.wait_tab_document(0, "Tlačítko")
        manager = WindowManagerStandIn(grants=True)
        self.addCleanup(manager.close)
        button = wait_until(lambda: kormo_e2e.find_all(document, "push button", "Celá obrazovka"), "the button")[0]
        place = kormo_e2e.extents(button)
        refused = []
        for click in range(1, 9):
            kormo_e2e.click_at(place[0] + place[2] // 2, place[1] + place[3] // 2)
            answer = wait_until(lambda: [p for p in self.server.paths()
                                         if p in ("/full/true/%d" % click, "/refused/%d" % click)],
                                "the page's answer to click %d" % click)
            if answer[0].startswith("/refused"):
                refused.append(click)
            else:
                self.server.wait_for_request("/full/false/%d" % click)
                self.wait_controls(browser, True)
        self.assertEqual(refused, [], "clicks the engine did not take for the user's")

    def test_each_full_screen_names_the_site_and_esc(self):
        self.server.pages["/video"] = VIDEO_PAGE
        browser = self.start(settings_text(FirstRunned=1, home_adress=self.server.url("/video")))
        document = browser.wait_tab_document(0, "Video")
        manager = WindowManagerStandIn(grants=True)
        self.addCleanup(manager.close)
        notice = "Stránka webu 127.0.0.1 je přes celou obrazovku. Celou obrazovku ukončíte klávesou Esc."
        for _ in range(2):
            self.click_to_full_screen(document)
            browser.find_one("label", notice, showing=True)
            since = time.monotonic()
            press_key(KEY["Escape"])
            self.page_reports(False, since)
            wait_until(lambda: not browser.find_all("label", notice, showing=True), "the notice to go")

    def test_f11_asks_for_full_screen_and_back(self):
        browser = self.start(settings_text(FirstRunned=1, home_adress=self.server.url("/one")))
        browser.wait_tab_document(0, "/one")
        window = browser.main_x_window()
        manager = WindowManagerStandIn()
        self.addCleanup(manager.close)
        manager.fullscreen_requests()
        for full_screen in (True, False):
            browser.focus_address_box()
            press_key(KEY["F11"])
            requests = wait_until(manager.fullscreen_requests, "a full-screen request")
            self.assertEqual(requests, [(window, full_screen)])
            # The program hears of the granted state before the next F11:
            # the X server sends the property's change to it before the key.
            manager.grant(window, full_screen)


class ToolbarForTheKeyboard(kormo_e2e.KormoTestCase):

    def test_every_picture_is_reached_by_tab_and_has_a_click_action(self):
        browser = self.start(settings_text(FirstRunned=1, home_adress=self.server.url("/one")))
        browser.wait_tab_document(0, "/one")
        # A second page, so that Zpět is enabled.
        browser.enter_address(self.server.url("/two"))
        browser.wait_tab_document(0, "/two")
        pictures = {name: browser.find_one("push button", name, showing=True)
                    for name in TOOLBAR}
        # One button a picture: the hover picture, not shown, is not there
        # for assistive technologies. (Zpět is there once for each tab.)
        for name in TOOLBAR:
            self.assertEqual(len(browser.find_all("push button", name)), 2 if name == "Zpět" else 1, name)
        for name, picture in pictures.items():
            self.assertIn("click", actions_of(picture), name)
            wait_until(lambda: has_state(picture, "sensitive"), "%s to be enabled" % name)

        # From the address box, Tab runs through the toolbar in its order,
        # and Shift+Tab goes back to the pictures before it.
        box = browser.find_one("text", "Adresa")

        def focused_picture():
            return [name for name, picture in pictures.items() if has_state(picture, "focused")]

        for keys, expected in (([], TOOLBAR[1:]), ([KEY["Shift_L"]], TOOLBAR[:1])):
            browser.focus_address_box()
            for name in expected:
                press_key(KEY["Tab"], keys)
                wait_until(lambda: focused_picture() == [name], "Tab to reach %s" % name,
                           describe=lambda: "the focus is on %r" % focused_picture())
            self.assertFalse(has_state(box, "focused"))

        # The accessible click runs the picture's command.
        since = kormo_e2e.time.monotonic()
        Atspi.Action.do_action(pictures["Obnovit stránku"], actions_of(pictures["Obnovit stránku"]).index("click"))
        self.server.wait_for_request("/two", after=since)
        # Enter on the focused picture does too.
        kormo_e2e.Atspi.Component.grab_focus(pictures["Domů"])
        wait_until(lambda: has_state(pictures["Domů"], "focused"), "Domů to have the focus")
        since = kormo_e2e.time.monotonic()
        kormo_e2e.press_enter()
        self.server.wait_for_request("/one", after=since)


if __name__ == "__main__":
    kormo_e2e.main()
