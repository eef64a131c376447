"""Ads and trackers blocked by the engine, from lists of the run's own (put
first in the XDG data folders, where the program looks for Debian's): a
request to a listed tracker host and one to a listed ad path never reach the
server, while the page's own do; an exempted site's do; the switch in
Nástroje works in both tabs; a changed list is compiled again at the next
start; without the lists the program says once that it blocks nothing.

Each page ends by asking for a marker (on its load event, after every
element's request has been made or refused), and what did not come is
checked once the marker has come."""

import os

import kormo_e2e
from kormo_e2e import Atspi, settings_text, wait_until

# The page is on 127.0.0.1; "localhost" is another site on the same server.
LISTS = "||localhost^\n/reklama/*\n"
PAGE = "/stranka"
NOTICE = ("Reklamy a sledování se neblokují: seznamy EasyList a EasyPrivacy (balíček webext-ublock-origin-firefox) "
          "nejsou nainstalované.")


class ContentBlocking(kormo_e2e.KormoTestCase):

    def setUp(self):
        super().setUp()
        port = self.server.url("/").split(":")[2].split("/")[0]

        # Each load names itself in the query, so that no request is taken
        # from the engine's memory cache instead of being made.
        def page(path):
            tag = path.partition("?")[2]
            return kormo_e2e.page(
                "Stránka %s" % tag,
                '<img src="http://localhost:%s/pixel.gif?%s"><img src="/reklama/banner.gif?%s">'
                '<script src="/reklama/ad.js?%s"></script><img src="/jine/obrazek.gif?%s"><img src="/logo.gif?%s">'
                '<iframe src="http://localhost:%s/ramecek.html?%s"></iframe>'
                % (port, tag, tag, tag, tag, tag, port, tag),
                "addEventListener('load', () => fetch('/hotovo?%s'));" % tag)
        self.server.pages[PAGE] = page

    def start_with_lists(self, easylist):
        browser = self.start(settings_text(FirstRunned=1, home_adress="blank"),
                             prepare=lambda _: self.browsers[-1].folder.write_lists(easylist, ""))
        self.wait_compiled(browser, None)
        return browser

    @staticmethod
    def fingerprint_file(browser):
        return os.path.join(browser.home, "cache", "kormolens", "contentfilter", "lists.fingerprint")

    def wait_compiled(self, browser, before):
        """Waits for the lists to be compiled (their fingerprint kept, other
        than before) and returns the fingerprint."""
        def kept():
            try:
                with open(self.fingerprint_file(browser), encoding="utf-8") as f:
                    text = f.read()
            except FileNotFoundError:
                return None
            return text if text != before else None
        return wait_until(kept, "the lists to be compiled", timeout=90)

    def load(self, browser, tag):
        """Loads the page in the active tab and returns which of its requests
        reached the server."""
        browser.enter_address(self.server.url("%s?%s" % (PAGE, tag)))
        self.server.wait_for_request("/hotovo?%s" % tag)
        return {path.partition("?")[0] for path in self.server.paths() if path.endswith("?" + tag)}

    def menu(self, browser, role, name):
        Atspi.Action.do_action(browser.find_one(role, name), 0)

    def test_listed_requests_never_reach_the_server_and_an_exempted_sites_do(self):
        browser = self.start_with_lists(LISTS)
        self.assertEqual(self.load(browser, "1"), {PAGE, "/jine/obrazek.gif", "/logo.gif", "/hotovo"})
        count = browser.find_one("label", "Blokováno: 3", showing=True)
        lines = count.get_description().split("\n")
        self.assertEqual(lines[0], "Zablokované požadavky:")
        self.assertEqual(sorted(lines[1:]), ["127.0.0.1 (2×)", "localhost"])

        self.menu(browser, "menu item", "Na tomto webu neblokovat")
        self.server.wait_for_request("/hotovo?1", after=self.server.arrival("/hotovo?1", 0))
        reached = {path for path in self.server.paths() if path.endswith("?1")}
        self.assertLessEqual({"/pixel.gif?1", "/reklama/banner.gif?1", "/reklama/ad.js?1", "/ramecek.html?1"}, reached)
        self.assertEqual(browser.find_all("label", "Blokováno: 3", showing=True), [])
        # For the run, in the other tab too.
        browser.select_tab("Záložka 2")
        self.assertIn("/pixel.gif", self.load(browser, "2"))
        browser.assert_running()

    def test_the_switch_in_the_menu_is_for_both_tabs(self):
        browser = self.start_with_lists(LISTS)
        self.menu(browser, "check menu item", "Blokovat reklamy a sledování")
        self.assertIn("/pixel.gif", self.load(browser, "off1"))
        browser.select_tab("Záložka 2")
        self.assertIn("/reklama/banner.gif", self.load(browser, "off2"))

        self.menu(browser, "check menu item", "Blokovat reklamy a sledování")
        blocked = {"/pixel.gif", "/reklama/banner.gif", "/reklama/ad.js"}
        self.assertFalse(self.load(browser, "on2") & blocked)
        browser.select_tab(browser.tab_labels()[0])
        self.assertFalse(self.load(browser, "on1") & blocked)

    def test_a_changed_list_is_compiled_again_at_the_next_start(self):
        browser = self.start_with_lists("/reklama/*\n")
        before = self.wait_compiled(browser, None)
        self.assertNotIn("/reklama/banner.gif", self.load(browser, "a"))
        compiled = self.compiled_files(browser)

        # Unchanged, the lists are taken as compiled; pages load unblocked
        # until they are read in.
        self.restart(browser)
        tags = iter("u%d" % n for n in range(20))
        wait_until(lambda: "/reklama/banner.gif" not in self.load(browser, next(tags)), "the page to be blocked")
        self.assertEqual(self.compiled_files(browser), compiled)

        self.restart(browser, "/jine/*\n")
        self.wait_compiled(browser, before)
        reached = self.load(browser, "b")
        self.assertIn("/reklama/banner.gif", reached)
        self.assertNotIn("/jine/obrazek.gif", reached)

    @staticmethod
    def compiled_files(browser):
        """Each file of the compiled filters, with its time of change."""
        folder = os.path.dirname(ContentBlocking.fingerprint_file(browser))
        return {name: os.stat(os.path.join(folder, name)).st_mtime_ns for name in os.listdir(folder)}

    @staticmethod
    def restart(browser, easylist=None):
        """Ends the program by Konec and starts it again, with the lists
        changed first when easylist is given."""
        Atspi.Action.do_action(browser.find_one("menu item", "Konec"), 0)
        assert browser.wait_ended() == 0
        if easylist is not None:
            browser.folder.write_lists(easylist, "")
        browser.restart()
        browser.app()

    def test_without_the_lists_the_program_says_so_once(self):
        # The data folders as the desktop's, but for the lists.
        share = os.path.join(self.server_dir(), "desktop-share")
        os.makedirs(share)
        for name in os.listdir("/usr/share"):
            if name != "mozilla":
                os.symlink(os.path.join("/usr/share", name), os.path.join(share, name))
        browser = self.start(settings_text(FirstRunned=1, home_adress=self.server.url(PAGE + "?bez")),
                             environment={"XDG_DATA_DIRS": share})
        browser.find_one("label", NOTICE, showing=True)
        self.assertIn("/pixel.gif", self.load(browser, "bez1"))
        # Once: the other tab's first page is not told again.
        browser.select_tab("Záložka 2")
        self.assertIn("/pixel.gif", self.load(browser, "bez2"))
        self.assertEqual(browser.find_all("label", NOTICE, showing=True), [])
        self.assertFalse(os.path.exists(self.fingerprint_file(browser)))

    def server_dir(self):
        folder = kormo_e2e.RunFolder("kormo-e2e-share-")
        self.addCleanup(folder.remove)
        return folder.dir


if __name__ == "__main__":
    kormo_e2e.main()
