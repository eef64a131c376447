"""The back picture ("Zpět") is enabled only while its tab's view has an
earlier page to go back to. Each tab has a back picture of its own, and the
toolbar shows the active tab's."""

import kormo_e2e
from kormo_e2e import has_state, settings_text


def showing_back(browser):
    """The back picture on screen now (the hover picture stays hidden, as
    the mouse is never moved over the toolbar)."""
    return browser.find_one("push button", "Zpět", showing=True)


class BackPicture(kormo_e2e.KormoTestCase):

    def test_disabled_while_the_first_page_is_still_loading(self):
        self.server.hold("/home")
        browser = self.start(settings_text(FirstRunned=1, home_adress=self.server.url("/home")))
        self.server.wait_for_request("/home")
        # The start-up handler has run by now (it asked for the page); the view
        # has no page at all yet, let alone an earlier one.
        back = showing_back(browser)
        self.assertFalse(has_state(back, "sensitive"), "the back picture is enabled before any page has loaded")
        self.server.release("/home")
        browser.wait_tab_document(0, "/home")
        self.assertFalse(has_state(showing_back(browser), "sensitive"),
                         "the back picture is enabled with a single page in the history")

    def test_follows_the_first_tab_history_and_the_second_tab_has_its_own(self):
        browser = self.start(settings_text(FirstRunned=1, home_adress=self.server.url("/one")))
        self.server.wait_for_request("/one")
        browser.wait_tab_document(0, "/one")
        first_back = showing_back(browser)
        kormo_e2e.wait_until(lambda: not has_state(first_back, "sensitive"),
                             "the back picture to be disabled with one page in the history")

        browser.enter_address(self.server.url("/two"))
        self.server.wait_for_request("/two")
        kormo_e2e.wait_until(lambda: has_state(first_back, "sensitive"),
                             "the back picture to be enabled after a second page")
        self.assertEqual(showing_back(browser).path, first_back.path)

        browser.select_tab("Záložka 2")
        kormo_e2e.wait_until(lambda: not has_state(first_back, "showing"),
                             "the first tab's back picture to leave the toolbar")
        second_back = showing_back(browser)
        self.assertNotEqual(second_back.path, first_back.path)
        self.assertFalse(has_state(second_back, "sensitive"), "the unused second tab's back picture is enabled")

        # Back on the first tab, its own back picture returns, still enabled.
        browser.select_tab(self.server.url("/two"))
        kormo_e2e.wait_until(lambda: has_state(first_back, "showing"),
                             "the first tab's back picture to return to the toolbar")
        self.assertEqual(showing_back(browser).path, first_back.path)
        self.assertTrue(has_state(first_back, "sensitive"))
        self.assertFalse(has_state(second_back, "showing"))


if __name__ == "__main__":
    kormo_e2e.main()
