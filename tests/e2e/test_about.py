"""The About box's web address opens in the desktop's web browser on a click
(XTest): pressed and released over the link. A press dragged off the link
before its release opens nothing."""

import os
import time

import kormo_e2e
from kormo_e2e import wait_until

ABOUT = "O prohlížeči"
LINK = "www.kormolens.cz"


class AboutLink(kormo_e2e.KormoTestCase):

    def install_browser(self, browser):
        """Makes a script that notes each address it is given the desktop's
        web browser (in the program's own XDG folders); returns the file the
        addresses are noted in."""
        home = os.path.join(browser.dir, "home")
        opened = os.path.join(home, "opened")
        script = os.path.join(home, "fake-browser")
        with open(script, "w") as f:
            f.write('#!/bin/sh\necho "$1" >> %s\n' % opened)
        os.chmod(script, 0o755)
        applications = os.path.join(home, "data", "applications")
        os.makedirs(applications)
        with open(os.path.join(applications, "fake-browser.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Fake browser\nExec=%s %%u\n"
                    "MimeType=x-scheme-handler/http;\n" % script)
        with open(os.path.join(home, "config", "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\nx-scheme-handler/http=fake-browser.desktop\n")
        return opened

    def test_click_opens_a_cancelled_click_does_not(self):
        browser = self.start(kormo_e2e.settings_text(FirstRunned=1))
        opened = self.install_browser(browser)
        kormo_e2e.click_widget(kormo_e2e.find_one_control(browser, "menu", "Nápověda"))
        kormo_e2e.click_widget(kormo_e2e.find_one_control(browser, "menu item", ABOUT, showing=True))
        dialog = wait_until(lambda: (browser.showing_windows(ABOUT) or [None])[0], "the About box")
        link = kormo_e2e.find_all(dialog, "label", LINK)[0]
        x, y, width, height = kormo_e2e.extents(link)

        # Pressed on the link, released away from it.
        kormo_e2e.move_pointer(x + width // 2, y + height // 2)
        time.sleep(0.2)
        kormo_e2e.press_button(1)
        kormo_e2e.move_pointer(x + width // 2, y + height + 30)
        time.sleep(0.2)
        kormo_e2e.release_button(1)
        time.sleep(1.5)
        self.assertFalse(os.path.exists(opened), "a cancelled click opened the address")

        kormo_e2e.click_at(x + width // 2, y + height // 2)
        wait_until(lambda: os.path.exists(opened), "the address to be opened")
        with open(opened) as f:
            self.assertEqual(f.read(), "http://%s\n" % LINK)
        browser.assert_running()


if __name__ == "__main__":
    kormo_e2e.main()
