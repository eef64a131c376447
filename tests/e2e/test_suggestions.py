"""The address box offers visited pages while the user types (real keys,
XTest), read by a screen reader (AT-SPI): typing alone goes nowhere,
Enter on an offer puts it in the box and loads it; the next start
still offers it; the program's own text in the box offers nothing; and
Vymazat historii forgets it, and the cookies too when
asked. After a start, the first key offers the pages of earlier runs, also
while the home page is still loading."""

import time

import kormo_e2e
from kormo_e2e import Atspi, KEY, page, press_enter, press_key, settings_text, wait_until

TITLE = "Žluťoučká kniha návštěv"
# The page's address holds Czech letters as codes; the offers show them read.
KNIHA = "/kniha-n%C3%A1v%C5%A1t%C4%9Bv"


class Suggestions(kormo_e2e.KormoTestCase):

    def setUp(self):
        super().setUp()
        self.server.pages["/start"] = page("start")
        self.server.pages[KNIHA] = page(TITLE)
        self.server.headers[KNIHA] = [("Set-Cookie", "prihlasen=ano; Max-Age=86400; Path=/")]

    def quit_and_restart(self, browser):
        Atspi.Action.do_action(browser.find_one("menu item", "Konec"), 0)
        self.assertEqual(browser.wait_ended(), 0)
        browser.restart()
        browser.wait_tab_document(0, "start")

    def test_visited_page_is_offered_chosen_loaded_and_forgotten(self):
        kniha = self.server.url(KNIHA)
        browser = self.start(settings_text(FirstRunned=1, home_adress=self.server.url("/start")))
        browser.wait_tab_document(0, "start")
        browser.enter_address(kniha)
        browser.wait_tab_document(0, TITLE)
        browser.enter_address(self.server.url("/start"))
        browser.wait_tab_document(0, "start")
        self.quit_and_restart(browser)
        loads = self.server.paths().count(KNIHA)
        self.assertEqual(self.server.request_headers("/start")[-1].get("Cookie"), "prihlasen=ano")

        # The title's letters without their diacritics find the page. A load
        # shows on the tab's progress bar as the program starts it: it reads
        # nothing once the program has shown what the keys brought.
        browser.wait_loads_ended()
        browser.type_in_box("zlutou")
        wait_until(lambda: browser.offers() == [self.server.url("/kniha-návštěv")], "the page to be offered",
                   describe=lambda: "offered: %r" % browser.offers())
        self.assertEqual(browser.load_progress(), 0, "typing started a load")
        self.assertEqual(self.server.paths().count(KNIHA), loads, "typing loaded the page")
        self.assertEqual(browser.address_text(), "zlutou")

        # Chosen with the keyboard: one Enter on the offer puts it in the box
        # and goes there, as Enter in the box does: its real address.
        press_key(KEY["Down"])
        press_enter()
        browser.wait_tab_document(0, TITLE)
        browser.wait_tab_labels(lambda labels: labels[0] == kniha, "the tab to take the address")
        self.assertEqual(browser.address_text(), kniha)
        self.assertEqual(self.server.paths().count(KNIHA), loads + 1)

        # The program's own text in the box brings nothing up: Home, by its
        # key while the box has the keyboard.
        browser.focus_address_box()
        press_key(KEY["Home"], [KEY["Alt_L"]])
        browser.wait_tab_document(0, "start")
        self.assertEqual(browser.address_text(), self.server.url("/start"))
        time.sleep(1.5)
        self.assertEqual(browser.offers(), [])

        # Forgotten, with the question answered; the cookies too.
        browser.clear_history(site_data=True)
        # A page visited since is offered for the same letters, and alone.
        since = self.server.url("/zlutou-kun")
        browser.enter_address(since)
        browser.wait_where(since)
        browser.type_in_box("zlutou")
        wait_until(lambda: browser.offers() == [since], "only the page visited since to be offered",
                   describe=lambda: "offered: %r" % browser.offers())
        press_key(KEY["Escape"])
        wait_until(lambda: not browser.offers(), "the offers to close")
        starts = len(self.server.request_headers("/start"))
        browser.enter_address(self.server.url("/start"))
        browser.wait_tab_document(0, "start")
        headers = self.server.request_headers("/start")
        self.assertGreater(len(headers), starts)
        self.assertIsNone(headers[-1].get("Cookie"))

    def test_the_first_key_after_a_start_offers_earlier_pages(self):
        kniha = self.server.url(KNIHA)
        browser = self.start(settings_text(FirstRunned=1, home_adress=self.server.url("/start")))
        browser.wait_tab_document(0, "start")
        browser.enter_address(kniha)
        browser.wait_tab_document(0, TITLE)
        Atspi.Action.do_action(browser.find_one("menu item", "Konec"), 0)
        self.assertEqual(browser.wait_ended(), 0)

        # The home page is not answered: the run has visited nothing yet.
        self.server.hold("/start")
        browser.restart()
        self.server.wait_for_request("/start")
        browser.type_in_box("zlutou")
        wait_until(lambda: browser.offers() == [self.server.url("/kniha-návštěv")], "the page to be offered",
                   describe=lambda: "offered: %r" % browser.offers())
        self.server.release("/start")
        browser.wait_tab_document(0, "start")


if __name__ == "__main__":
    kormo_e2e.main()
