"""The window "Historie" through the real program, with real keys and the
real pointer (XTest), read as a screen reader reads it (AT-SPI): Ctrl+H
opens it over the pages visited; letters typed without their diacritics
find a page by its Czech title; Delete forgets that page, which is gone when
the window opens again; a double click opens a page in the active tab as an
address typed into the box does; Vymazat historii empties the list of
the open window; and Konec ends the program with the window open."""

import kormo_e2e
from kormo_e2e import Atspi, KEY, has_state, page, press_key, settings_text, text_of, wait_until

KNIHA_TITLE = "Žluťoučká kniha návštěv"
JINA_TITLE = "Jiná stránka"
TRETI_TITLE = "Třetí stránka"


class HistoryWindow(kormo_e2e.KormoTestCase):

    def setUp(self):
        super().setUp()
        self.server.pages["/start"] = page("start")
        self.server.pages["/kniha"] = page(KNIHA_TITLE)
        self.server.pages["/jina"] = page(JINA_TITLE)
        self.server.pages["/treti"] = page(TRETI_TITLE)

    def open_history(self, browser):
        """Ctrl+H in the main window; the window "Historie", its search box
        and its list."""
        browser.focus_address_box()
        press_key(KEY["h"], [KEY["Control_L"]])
        window = browser.wait_window("Historie")
        search = kormo_e2e.find_all(window, "text", "Hledat v historii")[0]
        wait_until(lambda: has_state(search, "focused"), "the search box to have the keyboard")
        pages = kormo_e2e.find_all(window, "tree table", "Navštívené stránky")[0]
        return window, search, pages

    @staticmethod
    def rows(pages):
        """The texts of the list's cells, row by row."""
        return [cell.get_name() for cell in kormo_e2e.find_all(pages, "table cell", None)]

    def wait_rows(self, pages, predicate, what):
        return wait_until(lambda: predicate(self.rows(pages)), what, describe=lambda: "it lists %r" % self.rows(pages))

    def test_search_delete_reopen_and_open_by_double_click(self):
        browser = self.start(settings_text(FirstRunned=1, home_adress=self.server.url("/start")))
        browser.wait_tab_document(0, "start")
        for path, title in (("/kniha", KNIHA_TITLE), ("/jina", JINA_TITLE), ("/treti", TRETI_TITLE)):
            browser.enter_address(self.server.url(path))
            browser.wait_tab_document(0, title)

        window, search, pages = self.open_history(browser)
        self.wait_rows(pages, lambda cells: KNIHA_TITLE in cells and cells[0] == "Dnes",
                       "today's pages to be listed")
        # The title's letters typed without diacritics find it, and only it.
        for letter in "zlutouc":
            press_key(ord(letter))
        wait_until(lambda: text_of(search) == "zlutouc", "the box to hold the letters")
        self.wait_rows(pages, lambda cells: cells == ["Dnes", "", KNIHA_TITLE, self.server.url("/kniha")],
                       "only the page to be found")

        # Delete on its row, reached by the keyboard, forgets it.
        smazat = kormo_e2e.find_all(window, "push button", "Smazat")[0]
        press_key(KEY["Tab"])
        wait_until(lambda: has_state(pages, "focused"), "the list to have the keyboard")
        press_key(KEY["Down"])
        wait_until(lambda: has_state(smazat, "sensitive"), "the page's row to be selected")
        press_key(KEY["Delete"])
        self.wait_rows(pages, lambda cells: KNIHA_TITLE not in cells, "the page to leave the list")
        press_key(KEY["Escape"])
        browser.wait_window_closed("Historie")

        # Opened again, with the same search: the page is gone, the others stay.
        window, search, pages = self.open_history(browser)
        self.assertEqual(text_of(search), "zlutouc")
        Atspi.EditableText.set_text_contents(search, "")
        self.wait_rows(pages, lambda cells: TRETI_TITLE in cells and JINA_TITLE in cells and "start" in cells,
                       "the other pages to be listed")
        self.assertNotIn(KNIHA_TITLE, self.rows(pages))

        # A double click of the pointer opens a page in the active tab, as a
        # typed address: the box and the tab's label take it.
        loads = self.server.paths().count("/jina")
        jina = [cell for cell in kormo_e2e.find_all(pages, "table cell", None) if cell.get_name() == JINA_TITLE][0]
        x, y, width, height = kormo_e2e.extents(jina)
        kormo_e2e.move_pointer(x + width // 2, y + height // 2)
        kormo_e2e.fake_input([("button", 1, 1), ("button", 1, 0), ("button", 1, 1), ("button", 1, 0)])
        browser.wait_tab_document(0, JINA_TITLE)
        browser.wait_tab_labels(lambda labels: labels[0] == self.server.url("/jina"), "the tab to take the address")
        self.assertEqual(browser.address_text(), self.server.url("/jina"))
        self.assertEqual(self.server.paths().count("/jina"), loads + 1)
        self.assertTrue(has_state(window, "showing"), "the window closed as the page opened")

        # Vymazat historii empties the open window's list.
        browser.clear_history()
        self.wait_rows(pages, lambda cells: cells == [], "the list to empty")

        # Konec with the window open ends the program as ever.
        Atspi.Action.do_action(browser.find_one("menu item", "Konec"), 0)
        self.assertEqual(browser.wait_ended(), 0)


if __name__ == "__main__":
    kormo_e2e.main()
