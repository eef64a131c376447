"""Typing an address into the address box and pressing Enter loads it in the
active tab and makes it that tab's label; the other tab is left alone."""

import kormo_e2e
from kormo_e2e import settings_text


class AddressBoxNavigation(kormo_e2e.KormoTestCase):

    def test_enter_loads_the_address_in_the_active_tab(self):
        browser = self.start(settings_text(FirstRunned=1))
        # Start-up loads the default home page (about:blank) and labels the first tab with it.
        browser.wait_tab_labels(lambda labels: labels == ["blank", "Záložka 2"], "the start-up tab labels")

        first = self.server.url("/first")
        browser.enter_address(first)
        self.server.wait_for_request("/first")
        browser.wait_tab_labels(lambda labels: labels[0] == first, "the first tab to be labelled %s" % first)
        self.assertEqual(browser.tab_labels()[1], "Záložka 2")
        browser.wait_tab_document(0, "/first")

        browser.select_tab("Záložka 2")
        # Scheme left off: the program adds http:// itself.
        second = "127.0.0.1:%d/second" % self.server.port
        browser.enter_address(second)
        self.server.wait_for_request("/second")
        browser.wait_tab_labels(lambda labels: labels[1] == second, "the second tab to be labelled %s" % second)
        browser.wait_tab_document(1, "/second")
        self.assertEqual(browser.tab_labels()[0], first, "the first tab's label changed")
        self.assertEqual(browser.tab_document(0).get_name(), "/first", "the first tab's page changed")
        self.assertEqual(self.server.paths().count("/first"), 1, self.server.paths())


if __name__ == "__main__":
    kormo_e2e.main()
