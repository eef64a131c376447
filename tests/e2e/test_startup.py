"""What a start does with the settings file: the welcome dialog on the first
run, the home page in the first tab, and the window's translucency."""

import subprocess

import kormo_e2e
from kormo_e2e import settings_text, wait_until

WELCOME = "Vítejte!"
FULL_OPACITY = 0xFFFFFFFF
# _MOTIF_WM_HINTS: its first number says which of the others count; the
# functions the window manager may offer (with ALL, those it may not).
MWM_HINTS_FUNCTIONS = 1
MWM_FUNC_ALL, MWM_FUNC_RESIZE, MWM_FUNC_MINIMIZE, MWM_FUNC_MAXIMIZE, MWM_FUNC_CLOSE = 1, 2, 8, 16, 32


def window_atoms(window, prop):
    """The names an ATOM property of an X window holds (empty when not set)."""
    out = subprocess.run(["xprop", "-id", str(window), "-notype", prop], capture_output=True, text=True).stdout
    return [] if "=" not in out else [name.strip() for name in out.split("=", 1)[1].split(",")]


def transient_for(window):
    """The window an X window is the transient of (WM_TRANSIENT_FOR), or None."""
    out = subprocess.run(["xprop", "-id", str(window), "-notype", "-f", "WM_TRANSIENT_FOR", "32c", " = $0",
                          "WM_TRANSIENT_FOR"], capture_output=True, text=True).stdout
    return int(out.split("=", 1)[1]) if "=" in out else None


def motif_functions(window):
    """The window functions _MOTIF_WM_HINTS lets a window manager offer, as
    a set of MWM_FUNC_ bits; None when the hints leave them open."""
    hints = kormo_e2e.window_cardinals(window, "_MOTIF_WM_HINTS")
    if not hints or not hints[0] & MWM_HINTS_FUNCTIONS:
        return None
    every = MWM_FUNC_RESIZE | 4 | MWM_FUNC_MINIMIZE | MWM_FUNC_MAXIMIZE | MWM_FUNC_CLOSE
    return every & ~hints[1] if hints[1] & MWM_FUNC_ALL else hints[1]


class FirstRun(kormo_e2e.KormoTestCase):

    def test_welcome_dialog_then_first_run_is_recorded(self):
        browser = self.start(None)
        dialog = browser.wait_window(WELCOME)
        # Nothing is written while the dialog is still open.
        self.assertIsNone(browser.read_settings(), "data.dat was written before the welcome dialog was closed")

        ok = kormo_e2e.find_all(dialog, "push button", "OK")
        self.assertEqual(len(ok), 1, "the welcome dialog should have one OK button")
        kormo_e2e.do_click_action(ok[0])
        browser.wait_window_closed(WELCOME)
        wait_until(lambda: browser.read_settings() == "[Setting]\nFirstRunned=1\n",
                   "data.dat to record the first run",
                   describe=lambda: "data.dat holds %r" % (browser.read_settings(),))
        browser.assert_running()

    def test_welcome_dialog_is_a_tool_window_of_the_main_window(self):
        # What a window manager decorates it by: it belongs to the main
        # window, which it blocks, and cannot be minimised away from it (nor
        # sized, nor listed in the task bar).
        browser = self.start(None)
        browser.wait_window(WELCOME)
        dialog, main = browser.x_window(WELCOME), browser.main_x_window()
        self.assertEqual(window_atoms(dialog, "_NET_WM_WINDOW_TYPE"), ["_NET_WM_WINDOW_TYPE_UTILITY"])
        self.assertEqual(transient_for(dialog), main)
        functions = motif_functions(dialog)
        self.assertIsNotNone(functions, "the dialog leaves the window manager all its functions")
        self.assertEqual(functions & (MWM_FUNC_MINIMIZE | MWM_FUNC_MAXIMIZE | MWM_FUNC_RESIZE), 0,
                         "the dialog may be minimised, maximised or sized")
        self.assertTrue(functions & MWM_FUNC_CLOSE, "the dialog cannot be closed")
        self.assertTrue({"_NET_WM_STATE_MODAL", "_NET_WM_STATE_SKIP_TASKBAR"} <=
                        set(window_atoms(dialog, "_NET_WM_STATE")))


class SavedSettings(kormo_e2e.KormoTestCase):

    def start_with_home(self, **settings):
        home = self.server.url("/home")
        text = settings_text(FirstRunned=1, home_adress=home, **settings)
        browser = self.start(text)
        self.server.wait_for_request("/home")
        browser.wait_tab_labels(lambda labels: labels[0] == home, "the first tab to be labelled %s" % home)
        wait_until(lambda: browser.address_text() == home, "the address box to show %s" % home,
                   describe=lambda: "it shows %r" % browser.address_text())
        browser.wait_tab_document(0, "/home")
        return browser, text

    def test_home_page_and_translucency(self):
        browser, text = self.start_with_home(alphablend=1, alphablendvalue=128)
        self.assertEqual(browser.showing_windows(WELCOME), [], "the welcome dialog was shown again")

        window = browser.main_x_window()
        expected = round(128 / 255 * FULL_OPACITY)

        def opacity():
            return kormo_e2e.window_cardinal(window, "_NET_WM_WINDOW_OPACITY")

        # The level becomes a 32-bit fraction through a double: allow for rounding.
        wait_until(lambda: opacity() is not None and abs(opacity() - expected) <= 1,
                   "_NET_WM_WINDOW_OPACITY of the main window to be %d" % expected,
                   describe=lambda: "it is %r" % (opacity(),))
        self.assertEqual(browser.read_settings(), text, "data.dat changed")

    def test_translucency_off_leaves_the_window_opaque(self):
        # The level alone does nothing while translucency is off.
        browser, _ = self.start_with_home(alphablend=0, alphablendvalue=128)
        window = browser.main_x_window()
        # The page has loaded, long after the start-up settings were applied.
        self.assertIn(kormo_e2e.window_cardinal(window, "_NET_WM_WINDOW_OPACITY"), (None, FULL_OPACITY))


if __name__ == "__main__":
    kormo_e2e.main()
