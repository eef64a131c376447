"""Favourites through the real program (real keys and clicks, XTest; a
screen reader's view, AT-SPI): Ctrl+D adds the page on show, the menu
"Oblíbené" lists it by its title and opens it in the active tab as a typed
address does, the dialog renames it, Vymazat historii keeps it, and the
next start still has it, renamed, in favourites.sqlite of the data folder. A damaged file is moved
aside, the user told, and a fresh one used."""

import os
import sqlite3

import kormo_e2e
from kormo_e2e import KEY, has_state, page, press_enter, press_key, settings_text, wait_until

TITLE = "Žluťoučká kniha návštěv"
# The page's address holds Czech letters as codes: the favourite keeps it so.
KNIHA = "/kniha-n%C3%A1v%C5%A1t%C4%9Bv"
RENAMED = "Moje kniha"
MOVED_ASIDE = ("Soubor s oblíbenými stránkami byl poškozený nebo nešel zapisovat, a proto byl odložen jako "
               "„favourites.sqlite.poškozený-1“. Oblíbené stránky se ukládají do nového souboru.")


class Favourites(kormo_e2e.KormoTestCase):

    def setUp(self):
        super().setUp()
        self.server.pages["/start"] = page("start")
        self.server.pages[KNIHA] = page(TITLE)

    def open_menu(self, browser):
        kormo_e2e.click_widget(browser.find_one("menu", "Oblíbené"))

    def choose(self, browser, name):
        """Opens the menu and clicks its item of the name."""
        self.open_menu(browser)
        kormo_e2e.click_widget(browser.find_one("menu item", name, showing=True))

    def favourites_in_file(self, browser):
        database = sqlite3.connect(os.path.join(browser.home, "data", "kormolens", "favourites.sqlite"))
        try:
            return database.execute("SELECT address, title FROM favourites ORDER BY position").fetchall()
        finally:
            database.close()

    def test_added_listed_opened_renamed_and_kept(self):
        kniha = self.server.url(KNIHA)
        browser = self.start(settings_text(FirstRunned=1, home_adress=self.server.url("/start")))
        browser.wait_tab_document(0, "start")
        browser.enter_address(kniha)
        browser.wait_tab_document(0, TITLE)

        # Ctrl+D, the page having the keyboard.
        kormo_e2e.click_widget(browser.tab_document(0))
        press_key(ord("d"), [KEY["Control_L"]])
        browser.find_one("label", "Stránka je přidána do oblíbených.", showing=True)

        # Listed by its title; opened from the menu in the active tab, the
        # second, whose caption and the box take the real address.
        browser.select_tab("Záložka 2")
        loads = self.server.paths().count(KNIHA)
        self.choose(browser, TITLE)
        browser.wait_tab_document(1, TITLE)
        browser.wait_tab_labels(lambda labels: labels == [kniha, kniha], "the second tab to take the address")
        self.assertEqual(browser.address_text(), kniha)
        self.assertEqual(self.server.paths().count(KNIHA), loads + 1)

        # Renamed in the dialog, with the keyboard.
        self.choose(browser, "Upravit oblíbené…")
        dialog = browser.wait_window("Oblíbené")
        title = kormo_e2e.find_all(dialog, "text", "Název")[0]
        wait_until(lambda: kormo_e2e.text_of(title) == TITLE, "the title box to show the favourite's title",
                   describe=lambda: "it shows %r" % kormo_e2e.text_of(title))
        kormo_e2e.click_widget(title)
        wait_until(lambda: has_state(title, "focused"), "the title box to have the keyboard")
        press_key(KEY["a"], [KEY["Control_L"]])
        for letter in RENAMED:
            press_key(ord(letter.lower()), [KEY["Shift_L"]] if letter.isupper() else [])
        wait_until(lambda: kormo_e2e.text_of(title) == RENAMED, "the title box to take the new title",
                   describe=lambda: "it shows %r" % kormo_e2e.text_of(title))
        press_enter()
        kormo_e2e.click_widget(kormo_e2e.find_all(dialog, "push button", "Zavřít")[0])
        browser.wait_window_closed("Oblíbené")
        self.open_menu(browser)
        browser.find_one("menu item", RENAMED, showing=True)
        press_key(KEY["Escape"])

        # Vymazat historii, the sites' data too, keeps it.
        browser.clear_history(site_data=True)

        # The next start has it, renamed, with its real address.
        browser.quit_and_restart()
        browser.wait_tab_document(0, "start")
        self.choose(browser, RENAMED)
        browser.wait_tab_document(0, TITLE)
        self.assertEqual(browser.address_text(), kniha)
        self.assertEqual(self.favourites_in_file(browser), [(kniha, RENAMED)])

    def test_a_damaged_file_is_moved_aside_and_told(self):
        garbage = "Tohle není databáze.\n" * 300
        browser = self.start(settings_text(FirstRunned=1, home_adress=self.server.url(KNIHA)),
                             home_files={"data/kormolens/favourites.sqlite": garbage})
        browser.wait_tab_document(0, TITLE)
        # Read once the home page has loaded.
        browser.find_one("label", MOVED_ASIDE, showing=True)
        with open(os.path.join(browser.home, "data", "kormolens", "favourites.sqlite.poškozený-1"),
                  encoding="utf-8") as f:
            self.assertEqual(f.read(), garbage)
        self.choose(browser, "Přidat stránku do oblíbených")
        browser.find_one("label", "Stránka je přidána do oblíbených.", showing=True)
        browser.quit_and_restart()
        self.assertEqual(self.favourites_in_file(browser), [(self.server.url(KNIHA), TITLE)])


if __name__ == "__main__":
    kormo_e2e.main()
