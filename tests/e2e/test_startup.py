"""What a start does with the settings file: the welcome dialog on the first
run, the home page in the first tab, and the window's translucency."""

import kormo_e2e
from kormo_e2e import settings_text, wait_until

WELCOME = "Vítejte!"
FULL_OPACITY = 0xFFFFFFFF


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
