"""What the program keeps for each site on the user's word, through the real
program: a location answer given with Zapamatovat ticked answers the site's
question after a restart with no question shown, until Oprávnění webů
forgets it and the site is asked again; a saved login deleted in the same
dialog (a gnome-keyring of the test's own) is no longer filled; without a
secret store the dialog says so."""

import time

import kormo_e2e
import test_passwords
from kormo_e2e import settings_text, wait_until
from test_prompts import WHERE

DIALOG = "Oprávnění webů"
# The saved passwords' login page, with a button that empties its form.
EMPTIED_LOGIN = test_passwords.LOGIN.replace("</form>", """</form><p><button type="button" style="font-size:40px"
 onclick="document.querySelector('form').reset()">Vyprázdnit</button></p>""", 1)


class SiteAnswers(kormo_e2e.KormoTestCase):

    # The saved passwords' own steps: a session bus with a keyring of its own, a sign-in.
    own_session = test_passwords.Passwords.own_session
    sign_in = test_passwords.Passwords.sign_in
    in_page = test_passwords.Passwords.in_page
    press_in_page = test_passwords.Passwords.press_in_page
    click_field = test_passwords.Passwords.click_field

    def setUp(self):
        super().setUp()
        self.server.pages.update({"/where": WHERE, "/signin": test_passwords.SIGN_IN, "/login": test_passwords.LOGIN,
                                  "/emptied-login": EMPTIED_LOGIN,
                                  "/welcome": lambda path: kormo_e2e.page("Přihlášen")})

    def question(self):
        return "Stránka %s chce znát vaši polohu." % self.server.url("")

    def open_dialog(self, browser):
        kormo_e2e.click_widget(browser.find_one("menu", "Nástroje"))
        kormo_e2e.click_widget(browser.find_one("menu item", DIALOG, showing=True))
        return browser.wait_window(DIALOG)

    def close_dialog(self, browser, dialog):
        kormo_e2e.do_click_action(kormo_e2e.find_all(dialog, "push button", "Zavřít")[0])
        browser.wait_window_closed(DIALOG)

    def remove_row(self, dialog, cell, button):
        """Selects the list's row of the cell with the pointer and presses the
        button; waits until the row has gone."""
        found = lambda: kormo_e2e.find_all(dialog, "table cell", cell, showing=True) or None
        kormo_e2e.click_widget(wait_until(found, "the row of %r in the dialog" % cell)[0])
        remove = kormo_e2e.find_all(dialog, "push button", button)[0]
        wait_until(lambda: kormo_e2e.has_state(remove, "sensitive"), "%s to be offered" % button)
        kormo_e2e.do_click_action(remove)
        wait_until(lambda: not kormo_e2e.find_all(dialog, "table cell", cell), "the row of %r to go" % cell)

    def signed_in(self, answer):
        """The program on a keyring of the test's own, signed in on the
        test's site, the offer to save the login answered."""
        browser = self.start(settings_text(FirstRunned=1), environment=self.own_session("heslo klíčenky"))
        self.sign_in(browser, self.server)
        browser.find_one("label", "Uložit heslo pro 127.0.0.1?", showing=True)
        kormo_e2e.click_widget(browser.find_one("push button", answer, showing=True))
        wait_until(lambda: not browser.find_all("push button", answer, showing=True), "the bar to go")
        return browser

    def saved_logins_page(self, browser):
        dialog = self.open_dialog(browser)
        kormo_e2e.click_widget(kormo_e2e.find_all(dialog, "page tab", "Uložená hesla")[0])
        return dialog

    def test_a_remembered_answer_is_given_after_a_restart_until_forgotten(self):
        browser = self.start(settings_text(FirstRunned=1, home_adress=self.server.url("/where")))
        browser.find_one("label", self.question(), showing=True)
        kormo_e2e.click_widget(browser.find_one("check box", "Zapamatovat", showing=True))
        kormo_e2e.click_widget(browser.find_one("push button", "Zakázat", showing=True))
        self.server.wait_for_request("/answer/1")

        # The next run's page has its answer with no one to click it.
        restarted = time.monotonic()
        browser.quit_and_restart()
        self.server.wait_for_request("/answer/1", after=restarted)
        self.assertFalse(browser.find_all("label", self.question(), showing=True))
        self.assertFalse(browser.find_all("check box", "Zapamatovat", showing=True))

        dialog = self.open_dialog(browser)
        for cell in ("Poloha", "Zakázáno"):
            self.assertTrue(kormo_e2e.find_all(dialog, "table cell", cell, showing=True), cell)
        self.remove_row(dialog, self.server.url(""), "Zapomenout")
        self.close_dialog(browser, dialog)
        forgotten = time.monotonic()
        browser.enter_address(self.server.url("/where"))
        browser.find_one("label", self.question(), showing=True)
        self.assertIsNone(self.server.arrival("/answer/1", 0, after=forgotten))

    def test_a_login_deleted_in_the_dialog_is_no_longer_filled(self):
        browser = self.signed_in("Uložit")
        first = browser.tab_labels()[0]

        # A page on show in the other tab has been given the login (it fills
        # it), and its form is emptied again.
        browser.select_tab("Záložka 2")
        browser.enter_address(self.server.url("/emptied-login"))
        browser.wait_tab_document(1, "Login")
        clicked = self.click_field(browser, "Heslo stránky", tab=1)
        self.server.wait_for_request(test_passwords.filled(), after=clicked)
        emptied = time.monotonic()
        self.press_in_page(browser, "Vyprázdnit", tab=1)
        # The fill's own reports may come after the press: the emptied form's is awaited.
        test_passwords.next_report(self.server, "/filled/", emptied, lambda parts: parts == ["", ""])

        dialog = self.saved_logins_page(browser)
        wait_until(lambda: kormo_e2e.find_all(dialog, "table cell", test_passwords.USER, showing=True) or None,
                   "the saved login to be listed")
        self.assertFalse([cell for cell in kormo_e2e.find_all(dialog, "table cell", None)
                          if test_passwords.PASSWORD in (cell.get_name() or "")], "the dialog shows the password")
        self.remove_row(dialog, test_passwords.USER, "Smazat")
        self.close_dialog(browser, dialog)

        # Neither that page nor one loaded since fills it.
        clicked = self.click_field(browser, "Heslo stránky", tab=1)
        self.assertEqual(test_passwords.next_report(self.server, "/filled/", clicked), ["", ""],
                         "the deleted login was filled into the page on show")
        browser.select_tab(first)
        browser.enter_address(self.server.url("/login"))
        browser.wait_tab_document(0, "Login")
        clicked = self.click_field(browser, "Heslo stránky")
        self.assertEqual(test_passwords.next_report(self.server, "/filled/", clicked), ["", ""],
                         "the deleted login was filled")

    def test_a_sites_never_mark_deleted_in_the_dialog_lets_saving_be_offered_again(self):
        browser = self.signed_in("Nikdy pro tento web")

        dialog = self.saved_logins_page(browser)
        self.remove_row(dialog, self.server.url(""), "Zrušit „Nikdy“")
        self.close_dialog(browser, dialog)
        self.sign_in(browser, self.server)
        browser.find_one("label", "Uložit heslo pro 127.0.0.1?", showing=True)

    def test_without_a_secret_store_the_dialog_says_so(self):
        browser = self.start(settings_text(FirstRunned=1), environment=self.own_session(False))
        dialog = self.saved_logins_page(browser)
        notice = "V systému neběží úložiště hesel (Secret Service): uložená hesla nelze zobrazit ani smazat."
        wait_until(lambda: kormo_e2e.find_all(dialog, "label", notice, showing=True) or None, "the notice")


if __name__ == "__main__":
    kormo_e2e.main()
