"""The keyboard and assistive technologies: every shortcut runs its command
(real key events through the X server), and every toolbar picture on
screen is reached by Tab and offers a click action."""

import ctypes
import subprocess
import warnings

import kormo_e2e
from kormo_e2e import KEY, Atspi, has_state, press_key, settings_text, wait_until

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
        self.focus_page(browser)
        press_key(KEY["Escape"])
        # Stopped, the view never shows the page even once it comes.
        kormo_e2e.time.sleep(1)
        self.server.release("/slow")
        kormo_e2e.time.sleep(2)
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


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _Event(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("client", _ClientMessage), ("pad", ctypes.c_long * 24)]


class WindowManagerStandIn:
    """What a window manager sees of full-screen requests, on the bare X
    server the tests run on: the _NET_WM_STATE messages sent to the root
    window. Granting one sets the window's _NET_WM_STATE as a window manager
    would."""

    CLIENT_MESSAGE = 33
    SUBSTRUCTURE_NOTIFY = 1 << 19

    def __init__(self):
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

    def close(self):
        self.x11.XCloseDisplay(self.display)

    def fullscreen_requests(self):
        """The full-screen requests that came since the last call, as
        (window, True to go full screen / False to leave it)."""
        found = []
        event = _Event()
        while self.x11.XPending(self.display):
            self.x11.XNextEvent(self.display, ctypes.byref(event))
            message = event.client
            if event.type == self.CLIENT_MESSAGE and message.message_type == self.state and \
                    self.fullscreen in (message.data[1], message.data[2]):
                found.append((message.window, message.data[0] == 1))
        return found

    @staticmethod
    def grant(window, full_screen):
        states = "_NET_WM_STATE_FULLSCREEN" if full_screen else ""
        subprocess.run(["xprop", "-id", str(window), "-f", "_NET_WM_STATE", "32a", "-set", "_NET_WM_STATE",
                        states], check=True)


class FullScreen(kormo_e2e.KormoTestCase):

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
            manager.grant(window, full_screen)
            kormo_e2e.time.sleep(0.5)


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
