"""A page cannot hold its tab. A page whose script never ends (an endless
loop, or one alert after another) still leaves the tab to the toolbar: a
typed address, Home, Back and Stop end the page's web process, are carried
out, and the tab's bottom panel says the page stopped responding. A page that
stops responding while the user works in it gets a bar in its tab: "Čekat"
hides the bar and leaves the page be, "Ukončit stránku" ends it."""

import time

import kormo_e2e
from kormo_e2e import page, settings_text, wait_until

HUNG_NOTICE = "Stránka přestala odpovídat, a proto byla ukončena."
HUNG_TEXT = "Stránka neodpovídá. Můžete počkat, až se vzpamatuje, nebo ji ukončit."
AFTER_TITLE = "Jinde"


def running_page(title, script):
    """A page that runs the script once its text is there."""
    return page(title, "<p>%s</p><script>%s</script>" % (title, script))


def holding(report, forever):
    """A script that tells the server (synchronously, so the request is out
    before it goes on) that it runs, then never ends."""
    return ("var x = new XMLHttpRequest(); x.open('GET', '%s', false); x.send(); %s" % (report, forever))


LOOP = "/loop"
ALERTS = "/alerts"
AFTER = "/after"
CLICK_LOOP = "/click-loop"
CLICK_TITLE = "Na klepnutí"
ALERT_TEXT = "Ještě jedno upozornění"


class HungPage(kormo_e2e.KormoTestCase):

    def setUp(self):
        super().setUp()
        self.server.pages[LOOP] = running_page("Smyčka", holding("/looping", "for (;;) {}"))
        self.server.pages[ALERTS] = running_page("Upozornění", holding("/alerting", "for (;;) alert('%s');" % ALERT_TEXT))
        self.server.pages[AFTER] = page(AFTER_TITLE)
        self.server.pages[CLICK_LOOP] = running_page(
            CLICK_TITLE, "document.addEventListener('click', () => setTimeout(() => { %s }, 200));"
            % holding("/clicked", "for (;;) {}"))

    def leave_by_address(self, browser, held_pid):
        """Types the other page's address (same site, so the engine would
        hand it to the held page's own process) and waits for it to show."""
        asked = time.monotonic()
        browser.enter_address(self.server.url(AFTER))
        self.server.wait_for_request(AFTER, after=asked)
        browser.wait_tab_document(0, AFTER_TITLE)
        self.assertNotIn(held_pid, browser.web_processes(), "the held page's web process runs on")
        browser.find_one("label", HUNG_NOTICE)

    def only_web_process(self, browser):
        processes = wait_until(lambda: browser.web_processes(), "the page's web process")
        self.assertEqual(len(processes), 1, processes)
        return next(iter(processes))

    def test_a_hung_home_page_leaves_the_tab_to_an_address_home_and_back(self):
        browser = self.start(settings_text(FirstRunned=1, home_adress=self.server.url(LOOP)))
        self.server.wait_for_request("/looping")
        self.leave_by_address(browser, self.only_web_process(browser))

        # Home brings the endless loop back; Back leaves it again.
        asked = time.monotonic()
        kormo_e2e.click_widget(browser.find_one("push button", "Domů", showing=True))
        self.server.wait_for_request("/looping", after=asked)
        held = self.only_web_process(browser)
        asked = time.monotonic()
        kormo_e2e.click_widget(browser.find_one("push button", "Zpět", showing=True))
        self.server.wait_for_request(AFTER, after=asked)
        browser.wait_tab_document(0, AFTER_TITLE)
        self.assertNotIn(held, browser.web_processes())
        browser.assert_running()

    def test_an_endless_chain_of_alerts_leaves_the_tab_to_an_address(self):
        browser = self.start(settings_text(FirstRunned=1, home_adress=self.server.url(ALERTS)))
        self.server.wait_for_request("/alerting")
        # The alert is the program's own, in the tab, not a window over it.
        browser.find_one("label", ALERT_TEXT, showing=True)
        browser.find_one("push button", "OK", showing=True)
        self.leave_by_address(browser, self.only_web_process(browser))
        self.assertEqual(browser.find_all("label", ALERT_TEXT, showing=True), [])
        browser.assert_running()


    def test_the_bar_over_a_page_that_stopped_responding_waits_or_ends_it(self):
        browser = self.start(settings_text(FirstRunned=1, home_adress=self.server.url(LOOP)))
        self.server.wait_for_request("/looping")
        held = self.only_web_process(browser)
        # A click in the page, as a user would make, that the page never
        # answers. After "Čekat", the bar comes back by itself while the page
        # still does not answer.
        window = browser.find_one("frame", "KormoLENS")
        box = kormo_e2e.Atspi.Component.get_extents(window, kormo_e2e.Atspi.CoordType.SCREEN)
        kormo_e2e.click_at(box.x + box.width // 2, box.y + box.height * 2 // 3)
        for answer in ("Čekat", "Ukončit stránku"):
            with self.subTest(answer=answer):
                browser.find_one("label", HUNG_TEXT, showing=True)
                kormo_e2e.click_widget(browser.find_one("push button", answer, showing=True))
                wait_until(lambda: not browser.find_all("label", HUNG_TEXT, showing=True),
                           "the bar to go")
                if answer == "Čekat":
                    # Checked once the bar is back: the program has looked at
                    # the page again since the answer.
                    browser.find_one("label", HUNG_TEXT, showing=True)
                    self.assertTrue(kormo_e2e.process_alive(held), "waiting ended the page")
                    self.assertEqual(browser.find_all("label", HUNG_NOTICE), [])
        wait_until(lambda: not kormo_e2e.process_alive(held), "the page's web process to end")
        page = browser.wait_tab_document(0, "Stránka neodpovídala")
        self.assertIn(self.server.url(LOOP), kormo_e2e.document_text(page))
        browser.find_one("label", HUNG_NOTICE)

        # Refresh loads the ended page again.
        asked = time.monotonic()
        kormo_e2e.click_widget(browser.find_one("push button", "Obnovit stránku", showing=True))
        self.server.wait_for_request("/looping", after=asked)
        browser.assert_running()

    def test_a_click_that_sets_the_page_running_for_ever_brings_the_bar_in_either_tab(self):
        browser = self.start(settings_text(FirstRunned=1, home_adress=self.server.url(CLICK_LOOP)))
        for tab in (0, 1):
            with self.subTest(tab=tab + 1):
                if tab == 1:
                    browser.select_tab("Záložka 2")
                    browser.enter_address(self.server.url(CLICK_LOOP))
                # The page answers until a moment after the click, which
                # sets it running for ever.
                document = browser.wait_tab_document(tab, CLICK_TITLE)
                clicked = time.monotonic()
                kormo_e2e.click_widget(document)
                self.server.wait_for_request("/clicked", after=clicked)
                browser.find_one("label", HUNG_TEXT, showing=True)
                kormo_e2e.click_widget(browser.find_one("push button", "Ukončit stránku", showing=True))
                browser.wait_tab_document(tab, "Stránka neodpovídala")
        browser.assert_running()

    def test_stop_on_a_page_that_does_not_stop_asks_it_and_then_ends_it(self):
        browser = self.start(settings_text(FirstRunned=1, home_adress=self.server.url(LOOP)))
        self.server.wait_for_request("/looping")
        held = self.only_web_process(browser)
        stop = browser.find_one("push button", "Stop/ukončit načítání", showing=True)
        # The first Stop finds the page not answering, the second ends it.
        kormo_e2e.click_widget(stop)
        browser.find_one("label", HUNG_TEXT, showing=True)
        self.assertTrue(kormo_e2e.process_alive(held))
        kormo_e2e.click_widget(stop)
        wait_until(lambda: not kormo_e2e.process_alive(held), "the page's web process to end")
        browser.wait_tab_document(0, "Stránka neodpovídala")
        browser.find_one("label", HUNG_NOTICE)
        self.assertEqual(browser.find_all("label", HUNG_TEXT, showing=True), [])
        browser.assert_running()


if __name__ == "__main__":
    kormo_e2e.main()
