"""The pages back after a crash: both tabs' pages, with their back and
forward lists, are kept while the program runs; after it was killed the
first tab's question row offers them, and the button brings each tab's
pages back, Zpět going to the page before. Konec forgets them: the next
start offers nothing."""

import os

import kormo_e2e
from kormo_e2e import has_state, settings_text, wait_until

RESTORE = "Obnovit stránky z minula"


def kept_pages(browser):
    """The file the program keeps the tabs' pages in, its bytes, or None."""
    try:
        with open(os.path.join(browser.home, "data", "kormolens", "tabs.dat"), "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def wait_kept(browser, *addresses):
    """Waits until the file holds the addresses (the engine's state names them)."""
    wait_until(lambda: all(a.encode() in (kept_pages(browser) or b"") for a in addresses),
               "the tabs' pages %s to be kept" % (addresses,))


class PagesBack(kormo_e2e.KormoTestCase):

    def start_at_home(self):
        browser = self.start(settings_text(FirstRunned=1, home_adress=self.server.url("/home")))
        browser.wait_tab_document(0, "/home")
        return browser

    def test_killed_the_pages_of_both_tabs_come_back_with_their_history(self):
        browser = self.start_at_home()
        first, second, other = (self.server.url(p) for p in ("/first", "/second", "/other"))
        browser.enter_address(first)
        browser.wait_tab_document(0, "/first")
        browser.enter_address(second)
        browser.wait_tab_document(0, "/second")
        browser.select_tab("Záložka 2")
        browser.enter_address(other)
        browser.wait_tab_document(1, "/other")
        wait_kept(browser, first, second, other)

        browser.kill_and_restart()
        browser.wait_tab_document(0, "/home")
        restore = browser.find_one("push button", RESTORE, showing=True)
        offer = browser.find_one("info bar", None, showing=True)
        self.assertEqual(offer.get_name(),
                         "Prohlížeč minule neskončil správně. Stránky, které v něm byly otevřené, můžete obnovit.")
        self.assertTrue(browser.find_all("push button", "Zapomenout", showing=True))
        kormo_e2e.click_widget(restore)

        browser.wait_tab_document(0, "/second")
        browser.wait_tab_document(1, "/other")
        wait_until(lambda: not has_state(restore, "showing"), "the offer to go once answered")
        browser.wait_tab_labels(lambda labels: labels == [second, other], "each tab's label to name its page")
        self.assertEqual(kormo_e2e.text_of(browser.address_box()), second)
        # The first tab's history came back with it.
        kormo_e2e.do_click_action(browser.find_one("push button", "Zpět", showing=True))
        browser.wait_tab_document(0, "/first")

    def test_after_konec_nothing_is_offered(self):
        browser = self.start_at_home()
        page = self.server.url("/page")
        browser.enter_address(page)
        browser.wait_tab_document(0, "/page")
        wait_kept(browser, page)

        kormo_e2e.Atspi.Action.do_action(browser.find_one("menu item", "Konec"), 0)
        self.assertEqual(browser.wait_ended(), 0)
        self.assertIsNone(kept_pages(browser), "Konec left the tabs' pages behind")
        browser.restart()
        # The new run keeps its own pages once it has looked for those of the
        # last, which it would have offered by then.
        browser.wait_tab_document(0, "/home")
        wait_kept(browser, self.server.url("/home"))
        self.assertEqual(browser.find_all("push button", RESTORE, showing=True), [])
        self.assertNotIn(page.encode(), kept_pages(browser))

    def test_a_second_copy_in_the_profile_leaves_the_first_copys_pages(self):
        first = self.start_at_home()
        page = self.server.url("/page")
        first.enter_address(page)
        first.wait_tab_document(0, "/page")
        wait_kept(first, page)

        second = self.start(settings_text(FirstRunned=1, home_adress=self.server.url("/second-home")),
                            home_of=first)
        second.wait_tab_document(0, "/second-home")
        # Its Konec ends by forgetting what it took for its own pages.
        kormo_e2e.Atspi.Action.do_action(second.find_one("menu item", "Konec"), 0)
        self.assertEqual(second.wait_ended(), 0)
        self.assertIn(page.encode(), kept_pages(first) or b"", "the second copy took the first one's pages away")
        self.assertNotIn(b"/second-home", kept_pages(first))

        first.kill_and_restart()
        first.wait_tab_document(0, "/home")
        kormo_e2e.click_widget(first.find_one("push button", RESTORE, showing=True))
        first.wait_tab_document(0, "/page")


if __name__ == "__main__":
    kormo_e2e.main()
