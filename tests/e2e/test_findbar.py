"""The find bar (Ctrl+F and typing, real keys through XTest) fits the tab's
bottom panel of the window's designed width: the window keeps its size
while the bar opens, counts matches and closes, the progress bar keeps its
place, and the bar's controls stay left of it inside the window."""

import subprocess

import kormo_e2e
from kormo_e2e import KEY, page, press_key, settings_text, wait_until

# The main window's designed width (its height adds the menu bar's).
DESIGNED_WIDTH = 691
# Long enough that the address line and the status line want all the room
# they can get.
PATH = "/a-rather-long-path/of-a-page/that-fills-the-address-line/" + "x" * 80


def window_size(window):
    """The X window's width and height."""
    info = subprocess.run(["xwininfo", "-id", str(window)], capture_output=True, text=True, check=True).stdout
    sizes = dict(line.strip().split(": ", 1) for line in info.splitlines()
                 if line.strip().startswith(("Width:", "Height:")))
    return int(sizes["Width"]), int(sizes["Height"])


class FindBarFits(kormo_e2e.KormoTestCase):

    def setUp(self):
        super().setUp()
        self.server.pages[PATH] = page("Hledání", "<p>Jedna kormidelna a mnoho slov kolem ní.</p>")

    def find_bar_controls(self, browser):
        """The find bar's controls on screen (the match count among them once shown)."""
        controls = [browser.find_one("text", "Hledat", showing=True)]
        for name in ("Předchozí", "Další", "Zavřít"):
            controls += browser.find_all("push button", name, showing=True)
        return controls

    def test_window_keeps_its_size_while_the_bar_finds(self):
        browser = self.start(settings_text(FirstRunned=1, home_adress=self.server.url(PATH)))
        browser.wait_tab_document(0, "Hledání")
        window = browser.main_x_window()
        size = window_size(window)
        self.assertEqual(size[0], DESIGNED_WIDTH)
        frame = browser.main_window()
        bar = browser.find_one("progress bar", None, showing=True)
        bar_place = kormo_e2e.extents(bar)

        def fits(what, count=None):
            self.assertEqual(window_size(window), size, "%s: the window changed its size" % what)
            self.assertEqual(kormo_e2e.extents(bar), bar_place, "%s: the progress bar moved" % what)
            left = kormo_e2e.extents(frame)[0]
            controls = self.find_bar_controls(browser) if count is not None or what == "opened" else []
            if count is not None:
                controls.append(browser.find_one("label", count, showing=True))
            for control in controls:
                x, _, w, _ = kormo_e2e.extents(control)
                self.assertGreaterEqual(x, left, "%s: %r starts outside the window" % (what, control.get_name()))
                self.assertLessEqual(x + w, bar_place[0], "%s: %r runs into the progress bar" % (
                    what, control.get_name()))

        browser.focus_address_box()
        press_key(KEY["f"], [KEY["Control_L"]])
        entry = browser.find_one("text", "Hledat", showing=True)
        wait_until(lambda: kormo_e2e.has_state(entry, "focused"), "the find bar to take the keyboard")
        fits("opened")

        for letter in "kormid":
            press_key(ord(letter))
        fits("one match", "1 shoda")

        for letter in "qq":
            press_key(ord(letter))
        fits("no match", "Nenalezeno")

        press_key(KEY["Escape"])
        wait_until(lambda: not browser.find_all("text", "Hledat", showing=True), "the find bar to close")
        fits("closed")


if __name__ == "__main__":
    kormo_e2e.main()
