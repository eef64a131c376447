"""Where the page is, read from the window: the tab's bottom panel shows the
real address of the page on show (also after the page moved itself to
another host, while the address box keeps what the user typed), where a link
under the pointer leads, and a sign of how the page came: "Nezabezpečeno" for
HTTP, the lock for HTTPS with a certificate the engine trusts. A form with a password going to
an HTTP address waits for the user's answer in a bar, and is not sent unless
the user says so.

The HTTPS server's certificate is trusted by the engine through a trust file
seen by this script and the program it starts alone: the script runs in a
mount namespace of its own where the system's trust file is the system's
certificates plus the test's own (the file on disk is not touched)."""

import ctypes
import os
import shutil
import subprocess
import tempfile

import kormo_e2e
from kormo_e2e import settings_text, wait_until
from test_loadfailures import self_signed_certificate

SYSTEM_TRUST = "/etc/ssl/certs/ca-certificates.crt"
# The certificate and key the HTTPS server serves, trusted in this script's
# namespace; None where the namespace could not be had.
TRUSTED = None


def trust_test_certificate():
    """Makes a certificate and, in a mount namespace of this process's own,
    lays a trust file of the system's certificates and it over the
    system's. Returns (certificate, key), or None where that is not allowed."""
    folder = tempfile.mkdtemp(prefix="kormo-e2e-trust-")
    cert, key = self_signed_certificate(folder)
    bundle = os.path.join(folder, "trust.crt")
    with open(bundle, "wb") as out:
        if os.path.exists(SYSTEM_TRUST):
            with open(SYSTEM_TRUST, "rb") as system:
                shutil.copyfileobj(system, out)
        with open(cert, "rb") as own:
            out.write(b"\n" + own.read())
    libc = ctypes.CDLL(None, use_errno=True)
    CLONE_NEWNS, MS_REC, MS_PRIVATE, MS_BIND = 0x00020000, 0x4000, 1 << 18, 0x1000
    if (libc.unshare(CLONE_NEWNS) != 0
            or libc.mount(None, b"/", None, MS_REC | MS_PRIVATE, None) != 0
            or libc.mount(bundle.encode(), SYSTEM_TRUST.encode(), None, MS_BIND, None) != 0):
        return None
    return cert, key


def sign(browser, name):
    """The security sign of the tab on show, named as a screen reader hears it."""
    return browser.find_one("push button", name, showing=True)


def submitting_page(title, form):
    """A page that submits its form (HTML) as soon as it has loaded, and then
    sends the mark /mark?n=1 (see kormo_e2e.MARKS); a click in the page sends
    the next mark."""
    return kormo_e2e.page(title, body=form + kormo_e2e.MARKS, script=(
        "addEventListener('load', () => { document.forms[0].submit(); mark(); });"
        "addEventListener('click', mark);" + kormo_e2e.MARK))


PASSWORD_FORM = ('<form method="post" action="%s"><input name="user" value="jan">'
                 '<input type="password" name="heslo" value="tajne"></form>')


class WhereAmI(kormo_e2e.KormoTestCase):

    def trusted_server(self):
        if TRUSTED is None:
            self.skipTest("no mount namespace here to trust the test's certificate in")
        tls = kormo_e2e.LoopbackServer(tls=TRUSTED)
        tls.__enter__()
        self.addCleanup(tls.stop)
        return tls

    def start_on(self, address):
        browser = self.start(settings_text(FirstRunned=1, home_adress="blank"))
        browser.enter_address(address)
        return browser

    def test_a_page_moving_itself_to_another_host_shows_that_host(self):
        there = "http://localhost:%d/there" % self.server.port
        self.server.pages["/start"] = kormo_e2e.page("start", script="location = %r;" % there)
        typed = self.server.url("/start")
        browser = self.start_on(typed)
        self.server.wait_for_request("/there")
        browser.wait_tab_document(0, "/there")
        browser.wait_where(there)
        self.assertEqual(browser.address_text(), typed, "the address box no longer shows what was typed")
        self.assertEqual(browser.tab_labels()[0], typed)

    def test_the_sign_tells_how_the_page_came(self):
        tls = self.trusted_server()
        browser = self.start(settings_text(FirstRunned=1, home_adress="blank"))
        cases = [
            ("HTTP", self.server.url("/plain"), "Nezabezpečeno", "není zabezpečené"),
            ("HTTPS", tls.url("/secure"), "Zabezpečeno", "Zkušební server"),
        ]
        for what, address, name, told in cases:
            with self.subTest(what):
                browser.enter_address(address)
                browser.wait_where(address)
                shown = sign(browser, name)
                self.assertIn(told, shown.get_description())

    def test_a_password_form_to_http_waits_for_the_answer(self):
        self.server.pages["/form"] = submitting_page("form", PASSWORD_FORM % "/login")
        self.server.pages["/plain"] = submitting_page(
            "plain", '<form method="post" action="/search"><input name="q" value="x"></form>')
        browser = self.start_on(self.server.url("/plain"))
        # A form without a password goes as it is.
        self.server.wait_for_request("/search")

        browser.enter_address(self.server.url("/form"))
        refuse = browser.find_one("push button", "Neodesílat", showing=True)
        kormo_e2e.wait_mark(self.server, 1)
        self.assertNotIn("/login", self.server.paths(), "the password was sent before the user answered")
        kormo_e2e.do_click_action(refuse)
        wait_until(lambda: not browser.find_all("push button", "Neodesílat", showing=True), "the bar to go")
        # The click reaches the page after the answer has reached the engine.
        kormo_e2e.click_widget(browser.tab_document(0))
        kormo_e2e.wait_mark(self.server, 2)
        self.assertNotIn("/login", self.server.paths(), "the password was sent after the user refused")
        self.assertEqual(browser.where_text(), self.server.url("/form"))

        browser.enter_address(self.server.url("/form"))
        kormo_e2e.do_click_action(browser.find_one("push button", "Odeslat", showing=True))
        self.server.wait_for_request("/login")
        browser.wait_where(self.server.url("/login"))

    def test_a_password_on_an_https_page_bound_for_http_waits_too(self):
        tls = self.trusted_server()
        tls.pages["/account"] = submitting_page("account", PASSWORD_FORM % self.server.url("/login"))
        browser = self.start_on(tls.url("/account"))
        refuse = browser.find_one("push button", "Neodesílat", showing=True)
        kormo_e2e.wait_mark(tls, 1)
        self.assertNotIn("/login", self.server.paths(), "the password left the HTTPS page unasked")
        kormo_e2e.do_click_action(refuse)
        wait_until(lambda: not browser.find_all("push button", "Neodesílat", showing=True), "the bar to go")
        self.assertNotIn("/login", self.server.paths(), "the password was sent after the user refused")

    def test_a_password_form_an_https_server_redirects_to_http_waits_too(self):
        tls = self.trusted_server()
        browser = self.start(settings_text(FirstRunned=1, home_adress="blank"))
        for status in (307, 308):
            with self.subTest(status):
                login = "/login-%d" % status
                tls.pages["/post-%d" % status] = kormo_e2e.Reply(
                    b"", "text/html", headers=[("Location", self.server.url(login))], status=status)
                tls.pages["/account-%d" % status] = submitting_page(
                    "account", PASSWORD_FORM % tls.url("/post-%d" % status))
                # Kept back: nothing reaches the HTTP address, up to a page
                # loaded after the answer.
                browser.enter_address(tls.url("/account-%d" % status))
                kormo_e2e.do_click_action(browser.find_one("push button", "Neodesílat", showing=True))
                wait_until(lambda: not browser.find_all("push button", "Neodesílat", showing=True), "the bar to go")
                browser.enter_address(self.server.url("/marker-%d" % status))
                self.server.wait_for_request("/marker-%d" % status)
                self.assertNotIn(login, self.server.paths(), "the redirected password was sent in clear")
                # Let go: it is sent on.
                browser.enter_address(tls.url("/account-%d" % status))
                kormo_e2e.do_click_action(browser.find_one("push button", "Odeslat", showing=True))
                self.server.wait_for_request(login)

    def test_pointing_at_a_link_shows_where_it_leads(self):
        link = self.server.url("/far/away?x=1")
        self.server.pages["/links"] = kormo_e2e.page(
            "links", body='<p style="font-size:40px"><a href="/far/away?x=1">odkaz</a></p><p>text</p>')
        browser = self.start_on(self.server.url("/links"))
        page = browser.wait_tab_document(0, "links")
        browser.wait_where(self.server.url("/links"))
        x, y, width, height = kormo_e2e.extents(kormo_e2e.element_with_text(page, "odkaz"))
        kormo_e2e.move_pointer(x + width // 2, y + height // 2)
        # The toolkit passes a lone last move on with the next event.
        kormo_e2e.move_pointer(x + width // 2 + 1, y + height // 2)
        browser.wait_where(link)
        kormo_e2e.move_pointer(x + width // 2, y + height + 200)
        kormo_e2e.move_pointer(x + width // 2 + 1, y + height + 200)
        browser.wait_where(self.server.url("/links"))


if __name__ == "__main__":
    TRUSTED = trust_test_certificate()
    kormo_e2e.main()
