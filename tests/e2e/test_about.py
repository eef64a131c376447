"""The About box's web address opens in the desktop's web browser on a click
(XTest): pressed and released over the link. A press dragged off the link
before its release opens nothing."""

import os
import shutil
import tempfile
import time

import kormo_e2e
from kormo_e2e import KEY, wait_until

ABOUT = "O prohlížeči"
LINK = "www.kormolens.cz"


def starting_or_running(browser, script):
    """The processes of this script's (the programs it started, theirs, and
    those left to it) that run the file script, or that the program has
    started and that do not run another program yet (a copy of the program
    before its exec, GLib's launcher)."""
    found = []
    for pid in kormo_e2e.descendants(os.getpid()):
        try:
            with open("/proc/%d/cmdline" % pid, "rb") as f:
                argv = f.read().decode("utf-8", "replace").split("\0")
        except OSError:
            continue
        starting = (argv[0] == browser.program and pid != browser.process.pid) or \
            os.path.basename(argv[0]) == "gio-launch-desktop"
        if (script in argv or starting) and kormo_e2e.process_alive(pid):
            found.append(pid)
    return found


def focused(dialog):
    """The widgets of the dialog with the keyboard focus, by role and name."""
    found = []

    def walk(acc):
        for i in range(acc.get_child_count()):
            child = acc.get_child_at_index(i)
            if child is not None:
                if kormo_e2e.has_state(child, "focused"):
                    found.append((child.get_role_name(), child.get_name()))
                walk(child)

    walk(dialog)
    return found


class AboutLink(kormo_e2e.KormoTestCase):

    def test_click_opens_a_cancelled_click_does_not(self):
        folder = tempfile.mkdtemp(prefix="kormo-e2e-handler-")
        self.addCleanup(shutil.rmtree, folder, True)
        # The desktop's web browser: a script that notes each address it is given.
        opened = os.path.join(folder, "opened")
        stand_in = os.path.join(folder, "browser")
        browser = self.start(kormo_e2e.settings_text(FirstRunned=1),
                             home_files=kormo_e2e.stand_in_handler("http", stand_in, opened))
        kormo_e2e.click_widget(browser.find_one("menu", "Nápověda"))
        kormo_e2e.click_widget(browser.find_one("menu item", ABOUT, showing=True))
        dialog = browser.wait_window(ABOUT)
        # A link named by its own text.
        link = kormo_e2e.find_all(dialog, "link", LINK)[0]
        x, y, width, height = kormo_e2e.extents(link)

        # Pressed on the link, released away from it.
        kormo_e2e.move_pointer(x + width // 2, y + height // 2)
        time.sleep(0.2)
        kormo_e2e.press_button(1)
        kormo_e2e.move_pointer(x + width // 2, y + height + 30)
        time.sleep(0.2)
        kormo_e2e.release_button(1)
        # The program starts the desktop's browser as it takes the release, and
        # takes the release before a key pressed after it: once Tab has moved
        # the focus, a browser started for the release has noted its address
        # when none starts or runs any more.
        before = focused(dialog)
        kormo_e2e.press_key(KEY["Tab"])
        wait_until(lambda: focused(dialog) not in ([], before), "Tab to move the focus",
                   describe=lambda: "focused: %r" % focused(dialog))
        wait_until(lambda: not starting_or_running(browser, stand_in), "no desktop's browser to run")
        self.assertFalse(os.path.exists(opened), "a cancelled click opened the address")

        kormo_e2e.click_at(x + width // 2, y + height // 2)
        wait_until(lambda: os.path.exists(opened), "the address to be opened")
        with open(opened) as f:
            self.assertEqual(f.read(), "http://%s\n" % LINK)
        browser.assert_running()


if __name__ == "__main__":
    kormo_e2e.main()
