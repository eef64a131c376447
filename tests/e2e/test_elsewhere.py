"""Addresses that are not pages: a mailto: link, or one typed, goes to the
desktop's handler for its scheme (a stand-in registered in the program's own
XDG directories) and the page stays; a scheme nothing handles leaves a line
in the bottom panel; typed words go to the search address of data.dat (a
stand-in search on the loopback server)."""

import os
import shutil
import tempfile
import urllib.parse

import kormo_e2e
from kormo_e2e import settings_text, wait_until

MAIL = "mailto:jan.novak@example.cz?subject=Dobr%C3%BD%20den"
MAIL_PAGE = ("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Pošta</title></head>"
             "<body><p><a href=\"%s\">Napsat</a></p></body></html>" % MAIL)


class Elsewhere(kormo_e2e.KormoTestCase):

    def setUp(self):
        super().setUp()
        self.files = tempfile.mkdtemp(prefix="kormo-e2e-handler-")
        self.addCleanup(shutil.rmtree, self.files, True)
        self.server.pages["/mail"] = MAIL_PAGE

    def stand_in_mail_handler(self):
        """XDG files making a script the desktop's mail program; the script
        writes the address it is given to self.handed."""
        self.handed = os.path.join(self.files, "handed")
        return kormo_e2e.stand_in_handler("mailto", os.path.join(self.files, "stand-in-mail"), self.handed)

    def handed_address(self):
        try:
            with open(self.handed, encoding="utf-8") as f:
                text = f.read()
        except FileNotFoundError:
            return None
        # Whole once its line has ended.
        return text[:-1] if text.endswith("\n") else None

    def assert_page_stays(self, browser):
        # The engine's page for an address it cannot show would come a moment
        # after the load, which the tab's progress bar shows as it starts:
        # read once the program has handed the address over (or said that
        # nothing takes it), 0 says it started none.
        self.assertEqual(browser.load_progress(), 0, "the address was loaded too")
        self.assertEqual(browser.tab_document(0).get_name(), "Pošta")
        self.assertEqual(self.server.paths().count("/mail"), 1, "the page was loaded again")

    def test_mailto_goes_to_the_desktop_and_the_page_stays(self):
        browser = self.start(settings_text(FirstRunned=1, home_adress=self.server.url("/mail")), home_files=
                             self.stand_in_mail_handler())
        for how in ("link", "typed"):
            with self.subTest(how=how):
                if os.path.exists(self.handed):
                    os.unlink(self.handed)
                browser.wait_loads_ended()
                if how == "link":
                    document = browser.wait_tab_document(0, "Pošta")
                    kormo_e2e.click_widget(wait_until(lambda: kormo_e2e.find_all(document, "link", "Napsat"),
                                                      "the mail link")[0])
                else:
                    browser.enter_address(MAIL)
                wait_until(lambda: self.handed_address() == MAIL, "the stand-in mail program to get %s" % MAIL,
                           describe=lambda: "it got %r" % self.handed_address())
                self.assert_page_stays(browser)

    def test_scheme_nothing_handles_leaves_a_line_in_the_panel(self):
        browser = self.start(settings_text(FirstRunned=1, home_adress=self.server.url("/mail")))
        browser.wait_tab_document(0, "Pošta")
        browser.wait_loads_ended()
        browser.enter_address("kormo-nothing:x")
        browser.find_one("label", "Adresu kormo-nothing:x neumí otevřít žádná aplikace",
                                   showing=True)
        self.assert_page_stays(browser)

    def test_typed_words_go_to_the_search_address(self):
        browser = self.start(settings_text(FirstRunned=1, home_adress="blank",
                                           search_adress=self.server.url("/hledat?q=%s&jazyk=cs")))
        for typed, words in (("počasí praha", "počasí praha"), ("  co je 1+1?  ", "co je 1+1?")):
            with self.subTest(typed=typed):
                browser.enter_address(typed)
                path = "/hledat?q=%s&jazyk=cs" % urllib.parse.quote(words, safe="")
                self.server.wait_for_request(path)
                browser.wait_tab_document(0, path)
                # The tab's caption is what was typed, as for any address.
                self.assertEqual(browser.tab_labels()[0], typed)


if __name__ == "__main__":
    kormo_e2e.main()
