"""A page's confirm(), prompt() and alert(), and the question whether to
leave a page, come up in Czech in a bar above the page, in the program's own
widgets, and the page gets the user's answers. A message of megabytes is
cut to the bar, and cannot turn its text round."""

import time

import kormo_e2e
from kormo_e2e import Atspi, settings_text, wait_until

PAGE = "/dialogs"
# As much of the last message as the bar shows: 2,000 characters, the
# right-to-left overrides each shown as U+FFFD.
DONE = ("Hotovo\n" + "\ufffdŘ" * 1000)[:2000] + "…"
# Each answer goes to the server before the next dialog opens.
DIALOGS_PAGE = ("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Dotazy</title></head><body><script>"
                "function report(path) { var x = new XMLHttpRequest(); x.open('GET', path, false); x.send(); }"
                "report('/confirm?' + confirm('Pokračovat?'));"
                "report('/prompt?' + encodeURIComponent(prompt('Vaše jméno?', 'Jana')));"
                "report('/prompt?' + encodeURIComponent(prompt('Ještě jednou?', 'Jana')));"
                "alert('Hotovo\\n' + '\\u202eŘ'.repeat(1 << 15)); report('/done');"
                "</script></body></html>")


class ScriptDialogs(kormo_e2e.KormoTestCase):

    def answer(self, browser, message, button):
        browser.find_one("label", message, showing=True)
        kormo_e2e.click_widget(browser.find_one("push button", button, showing=True))

    def test_the_page_gets_the_answers_given_in_the_czech_bar(self):
        self.server.pages[PAGE] = DIALOGS_PAGE
        browser = self.start(settings_text(FirstRunned=1, home_adress=self.server.url(PAGE)))
        self.answer(browser, "Pokračovat?", "Zrušit")
        self.server.wait_for_request("/confirm?false")

        entry = browser.find_one("text", "Vaše jméno?", showing=True)
        self.assertEqual(kormo_e2e.text_of(entry), "Jana")
        Atspi.EditableText.set_text_contents(entry, "Petr Novák")
        wait_until(lambda: kormo_e2e.text_of(entry) == "Petr Novák", "the answer to be typed")
        self.answer(browser, "Vaše jméno?", "OK")
        self.server.wait_for_request("/prompt?Petr%20Nov%C3%A1k")

        self.answer(browser, "Ještě jednou?", "Zrušit")
        self.server.wait_for_request("/prompt?null")

        browser.find_one("label", DONE, showing=True)
        self.assertEqual(browser.find_all("push button", "Zrušit", showing=True), [],
                         "an alert offers Zrušit")
        self.answer(browser, DONE, "OK")
        self.server.wait_for_request("/done")
        wait_until(lambda: not browser.find_all("label", DONE, showing=True),
                   "the bar to go")
        # The engine opened no window of its own for them.
        self.assertEqual([w.get_name() for w in browser.windows_on_screen()], ["KormoLENS"])

    def test_the_leave_page_question_keeps_or_leaves_the_page(self):
        # A click in the page sends a mark (see kormo_e2e.MARKS).
        self.server.pages[PAGE] = kormo_e2e.page(
            "Rozepsáno", "<p>Rozepsáno</p>" + kormo_e2e.MARKS,
            "window.onbeforeunload = function (e) { e.preventDefault(); e.returnValue = ''; };"
            "addEventListener('click', mark);" + kormo_e2e.MARK)
        browser = self.start(settings_text(FirstRunned=1, home_adress=self.server.url(PAGE)))
        browser.wait_tab_document(0, "Rozepsáno")
        # The engine asks only for a page the user has worked with.
        window = browser.find_one("frame", "KormoLENS")
        box = Atspi.Component.get_extents(window, Atspi.CoordType.SCREEN)
        kormo_e2e.click_at(box.x + box.width // 2, box.y + box.height * 2 // 3)
        kormo_e2e.wait_mark(self.server, 1)
        for answer in ("Zůstat na stránce", "Opustit stránku"):
            with self.subTest(answer=answer):
                asked = time.monotonic()
                browser.enter_address(self.server.url("/away"))
                self.answer(browser, "Opravdu chcete tuto stránku opustit? Co jste na ní změnili, nemusí být uloženo.",
                            answer)
                if answer == "Zůstat na stránce":
                    # The page, held while the user answers, goes on with
                    # the answer before it gets the click.
                    wait_until(lambda: not browser.find_all("push button", answer, showing=True), "the bar to go")
                    kormo_e2e.click_at(box.x + box.width // 2, box.y + box.height * 2 // 3)
                    kormo_e2e.wait_mark(self.server, 2)
                    self.assertNotIn("/away", self.server.paths())
                    self.assertEqual(browser.tab_document(0).get_name(), "Rozepsáno")
                else:
                    self.server.wait_for_request("/away", after=asked)
                    browser.wait_tab_document(0, "/away")


if __name__ == "__main__":
    kormo_e2e.main()
