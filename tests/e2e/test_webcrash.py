"""When a tab's web process dies, that tab shows the program's own Czech
page naming the lost address, the other tab (with a web process of its own)
runs on untouched, and the Refresh picture loads the lost page again. When
the engine's network process dies while a page loads, the tab's bottom panel
says what was lost, and the page stays."""

import os
import signal
import time

import kormo_e2e
from kormo_e2e import page, process_alive, settings_text, wait_until

CRASH_TITLE = "Stránka spadla"
# The query holds "&amp" without a semicolon: on a page that printed the
# address without escaping it, that would read as an ampersand.
FIRST = "/first?x=1&amp=2"
FIRST_TITLE = "První stránka"
SECOND = "/second"
SECOND_TITLE = "Druhá stránka"
NETWORK_ENDED = "Síťový proces prohlížeče skončil chybou; co se právě načítalo nebo stahovalo, se nedokončilo."


class WebProcessCrash(kormo_e2e.KormoTestCase):

    def setUp(self):
        super().setUp()
        self.server.pages[FIRST] = page(FIRST_TITLE)
        self.server.pages[SECOND] = page(SECOND_TITLE)

    def load_two_tabs(self):
        """Starts the program with the first page in the first tab and the
        second typed into the second tab. Returns the browser and the ids of
        the first and the second tab's web processes."""
        first_url = self.server.url(FIRST)
        browser = self.start(settings_text(FirstRunned=1, home_adress=first_url))
        self.server.wait_for_request(FIRST)
        browser.wait_tab_document(0, FIRST_TITLE)
        # The untouched second tab has no view made yet, so no process either.
        first_processes = browser.web_processes()
        self.assertEqual(len(first_processes), 1, "web processes with one page loaded: %r" % first_processes)

        browser.select_tab("Záložka 2")
        browser.enter_address(self.server.url(SECOND))
        self.server.wait_for_request(SECOND)
        browser.wait_tab_document(1, SECOND_TITLE)
        both = browser.web_processes()
        new = both - first_processes
        self.assertEqual(len(new), 1, "the second tab did not get a web process of its own: before %r, after %r" % (
            first_processes, both))
        self.assertTrue(first_processes <= both, "the first tab's web process went when the second tab loaded")
        return browser, first_processes.pop(), new.pop()

    def test_the_crashed_tab_shows_the_error_page_and_refresh_brings_the_page_back(self):
        first_url = self.server.url(FIRST)
        second_url = self.server.url(SECOND)
        # Which tab is on screen when the first tab's process dies.
        for shown in ("the crashed tab", "the other tab"):
            with self.subTest(shown=shown):
                start = len(self.server.requests())
                browser, first_pid, second_pid = self.load_two_tabs()

                def asked(path):
                    return self.server.paths()[start:].count(path)

                if shown == "the crashed tab":
                    browser.select_tab(first_url)

                killed_at = time.monotonic()
                os.kill(first_pid, signal.SIGKILL)
                wait_until(lambda: not process_alive(first_pid), "the first tab's web process to end")

                error_page = browser.wait_tab_document(0, CRASH_TITLE)
                text = wait_until(lambda: kormo_e2e.document_text(error_page), "the error page's text")
                self.assertIn(first_url, text, "the error page does not name the lost address")
                self.assertIn("Stránka spadla.", text)
                self.assertEqual(asked(FIRST), 1,
                                 "the lost page was asked for again before Refresh was pressed")

                # The other tab, its page and its process are left alone.
                self.assertEqual(browser.tab_labels(), [first_url, second_url])
                self.assertEqual(browser.tab_document(1).get_name(), SECOND_TITLE)
                self.assertTrue(process_alive(second_pid), "the second tab's web process ended with the first's")

                if shown == "the other tab":
                    browser.select_tab(first_url)
                wait_until(lambda: browser.address_text() == first_url,
                           "the address box to show %s" % first_url,
                           describe=lambda: "it shows %r" % browser.address_text())
                refresh = browser.find_one("push button", "Obnovit stránku", showing=True)
                kormo_e2e.click_widget(refresh)
                self.server.wait_for_request(FIRST, after=killed_at)
                self.assertEqual(asked(FIRST), 2)
                browser.wait_tab_document(0, FIRST_TITLE)
                self.assertEqual(browser.tab_labels(), [first_url, second_url])
                self.assertEqual(browser.tab_document(1).get_name(), SECOND_TITLE)
                self.assertEqual(asked(SECOND), 1, "the second tab's page was loaded again")
                self.assertTrue(process_alive(second_pid))
                browser.assert_running()
                browser.stop()

    def test_the_network_process_dying_mid_load_is_told_and_the_page_stays(self):
        # The page's picture is held back by the server: the page is still
        # loading when the network process dies.
        self.server.hold("/picture.png")
        self.server.pages["/loading"] = page("Načítá se", '<img src="/picture.png">')
        browser = self.start(settings_text(FirstRunned=1, home_adress=self.server.url("/loading")))
        self.server.wait_for_request("/picture.png")
        browser.wait_tab_document(0, "Načítá se")
        for pid in browser.engine_processes("WebKitNetworkProcess"):
            os.kill(pid, signal.SIGSEGV)
        browser.find_one("label", NETWORK_ENDED, showing=True)
        self.assertEqual(browser.tab_document(0).get_name(), "Načítá se")
        self.server.release("/picture.png")
        browser.assert_running()


if __name__ == "__main__":
    kormo_e2e.main()
