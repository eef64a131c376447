"""Saved passwords: a login sent by a page is offered for saving in the bar
above the page, kept in the desktop's secret store (a gnome-keyring of the
test's own, on a session bus of its own) and filled into the login form of a
later page of the same site, also after the program starts again; never into
a page of another site (another port is another site), nor into a frame.
Without a secret store the program says so once and offers nothing."""

import os
import tempfile
import time

import kormo_e2e
from kormo_e2e import Session, page, remove_tree, settings_text, wait_until

USER = "jana.nováková"
PASSWORD = "Tajné heslo 42"

# A login form; when it finds a password in its field without having typed
# one itself, the page tells its server /<report>/<user>/<password>, and
# then what the script's last part adds.
FORM = """<form action="/welcome" method="get">
<input type="text" name="user" id="user"> <input type="password" name="pass" id="pass">
<button style="font-size:40px">Přihlásit</button></form>"""
REPORT = """
var reported = false;
setInterval(function () {
  var user = document.getElementById('user'), password = document.getElementById('pass');
  if (!reported && password && password.value) {
    reported = true;
    fetch('/%s/' + encodeURIComponent(user.value) + '/' + encodeURIComponent(password.value) + %s);
  }
}, 50);
"""

# The login as the user typed it, ready to be sent.
SIGN_IN = page("Přihlášení", FORM, """
addEventListener('DOMContentLoaded', function () {
  document.getElementById('user').value = %r;
  document.getElementById('pass').value = %r;
});""" % (USER, PASSWORD))
LOGIN = page("Login", FORM, REPORT % ("filled", "''"))
FRAME_LOGIN = page("Rámeček", FORM, REPORT % ("filled-frame", "''"))
# A page whose own login form is made once its frame (of the same site,
# holding a login form too) has loaded; filled, it tells what the frame's
# password field holds then: a login for the frame would have been put there
# first, as its form was there first.
FRAMED = page("S rámečkem", """<iframe id="frame" src="/frame-login" width="600" height="200"></iframe>""",
              """
addEventListener('DOMContentLoaded', function () {
  document.getElementById('frame').onload = function () {
    var form = document.createElement('div');
    form.innerHTML = %r;
    document.body.appendChild(form);
  };
});""" % FORM + REPORT % ("filled-top", "'/' + encodeURIComponent("
                          "document.getElementById('frame').contentDocument.getElementById('pass').value)"))


def filled(user=USER, password=PASSWORD, report="filled"):
    from urllib.parse import quote
    return "/%s/%s/%s" % (report, quote(user, safe=""), quote(password, safe=""))


class Passwords(kormo_e2e.KormoTestCase):

    def own_session(self, secrets):
        """A session bus of the test's own on the same display, with the given
        secret service (see Session), and the variables that put the program
        on it."""
        workdir = tempfile.mkdtemp(prefix="kormo-e2e-secrets-")
        session = Session(workdir, os.environ["DISPLAY"], secrets=secrets)
        self.addCleanup(remove_tree, workdir)
        self.addCleanup(session.stop)
        return {"DBUS_SESSION_BUS_ADDRESS": session.bus_address,
                "AT_SPI_BUS_ADDRESS": kormo_e2e.accessibility_bus}

    def setUp(self):
        super().setUp()
        self.other = self.another_server()
        for server in (self.server, self.other):
            server.pages.update({"/signin": SIGN_IN, "/login": LOGIN, "/framed": FRAMED,
                                 "/frame-login": FRAME_LOGIN, "/welcome": lambda path: page("Přihlášen")})

    def press_in_page(self, browser, name, tab=0):
        def found():
            document = browser.tab_document(tab)
            return (kormo_e2e.find_all(document, "push button", name) if document is not None else None) or None

        kormo_e2e.click_widget(wait_until(found, "the page's button %r" % name)[0])

    def sign_in(self, browser, server, answer="Odeslat", tab=0):
        """Signs in on the site in the tab (the one on show)."""
        browser.enter_address(server.url("/signin"))
        browser.wait_tab_document(tab, "Přihlášení")
        self.press_in_page(browser, "Přihlásit", tab)
        # The test's sites are plain HTTP: a password bound for one waits
        # for the user to let it go (or to keep it back).
        kormo_e2e.do_click_action(browser.find_one("push button", answer, showing=True))

    def offer(self, browser):
        return browser.find_one("label", "Uložit heslo pro 127.0.0.1?", showing=True)

    def test_a_saved_login_is_filled_on_its_own_site_only(self):
        env = self.own_session("heslo klíčenky")
        browser = self.start(settings_text(FirstRunned=1), environment=env)
        self.sign_in(browser, self.server)
        self.offer(browser)
        kormo_e2e.click_widget(browser.find_one("push button", "Uložit", showing=True))
        wait_until(lambda: not browser.find_all("push button", "Uložit", showing=True), "the bar to go")

        # Another port is another site: its form stays empty, while the
        # next page of the saved site, loaded after it, is filled.
        browser.enter_address(self.other.url("/login"))
        browser.wait_tab_document(0, "Login")
        browser.enter_address(self.server.url("/login"))
        self.server.wait_for_request(filled())
        self.assertFalse([p for p in self.other.paths() if p.startswith("/filled")],
                         "the login was filled into another site")

        # The form of the page is filled; the one in its frame, though of
        # the same site, is not.
        browser.enter_address(self.server.url("/framed"))
        top = wait_until(lambda: [p for p in self.server.paths() if p.startswith(filled(report="filled-top"))],
                         "the page's form to be filled")
        self.assertEqual(top, [filled(report="filled-top") + "/"], "the frame's form was filled first")
        self.assertNotIn(filled(report="filled-frame"), self.server.paths())

        # The login outlasts the program.
        started = time.monotonic()
        browser.quit_and_restart()
        browser.app()
        browser.enter_address(self.server.url("/login"))
        self.server.wait_for_request(filled(), after=started)

    def test_never_for_this_site_is_kept(self):
        env = self.own_session("heslo klíčenky")
        browser = self.start(settings_text(FirstRunned=1), environment=env)
        self.sign_in(browser, self.other)
        self.offer(browser)
        kormo_e2e.click_widget(browser.find_one("push button", "Nikdy pro tento web", showing=True))
        wait_until(lambda: not browser.find_all("push button", "Nikdy pro tento web", showing=True), "the bar to go")
        # The refused site is not offered again; another one still is.
        self.sign_in(browser, self.other)
        browser.wait_tab_document(0, "Přihlášen")
        self.assert_offered_in_the_other_tab_only(browser)

    def assert_offered_in_the_other_tab_only(self, browser):
        """Signs in on the test's first site in the second tab, where saving
        is offered, and checks that the first tab offers nothing: the second
        tab's login is looked up in the secret store after the first tab's,
        and the store answers in turn."""
        first = browser.tab_labels()[0]
        browser.select_tab("Záložka 2")
        self.sign_in(browser, self.server, tab=1)
        self.offer(browser)
        browser.select_tab(first)
        self.assertFalse(browser.find_all("label", "Uložit heslo pro 127.0.0.1?", showing=True))

    def test_without_a_secret_store_it_says_so_once_and_offers_nothing(self):
        env = self.own_session(False)
        browser = self.start(settings_text(FirstRunned=1), environment=env)
        notice = "Hesla se neukládají ani nevyplňují: v systému neběží úložiště hesel (Secret Service)."
        self.sign_in(browser, self.server)
        browser.find_one("label", notice, showing=True)
        browser.wait_tab_document(0, "Přihlášen")
        browser.enter_address(self.server.url("/login"))
        browser.wait_tab_document(0, "Login")
        time.sleep(1)
        self.assertFalse(browser.find_all("label", "Uložit heslo pro 127.0.0.1?", showing=True))
        self.assertEqual(len(browser.find_all("label", notice)), 1)

    def test_a_login_kept_back_is_not_offered(self):
        env = self.own_session("heslo klíčenky")
        browser = self.start(settings_text(FirstRunned=1), environment=env)
        self.sign_in(browser, self.server, answer="Neodesílat")
        wait_until(lambda: not browser.find_all("push button", "Neodesílat", showing=True), "the bar to go")
        self.assertFalse([p for p in self.server.paths() if p.startswith("/welcome")], "the login was sent")
        # The same login, sent, is offered; the one kept back is not.
        self.assert_offered_in_the_other_tab_only(browser)
        self.assertEqual(len([p for p in self.server.paths() if p.startswith("/welcome")]), 1)


if __name__ == "__main__":
    kormo_e2e.main()
