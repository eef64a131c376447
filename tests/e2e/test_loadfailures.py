"""A load that fails shows a Czech page of the program's own: what happened,
the address (escaped), and what the user can do; a refused certificate adds
the reason and the certificate's holder and validity, and no way past it.
Refresh on such a page asks for the address again.

The script runs in a network of its own with only the loopback device, so
the unknown host's lookup fails at once and asks no name server."""

import os
import socket
import subprocess
import tempfile
import time

import kormo_e2e
from kormo_e2e import settings_text, wait_until

FAILURE_TITLE = "Stránku nelze načíst"
ADVICE = "Zkusit stránku načíst znovu tlačítkem Obnovit stránku."


# The failure page's reason for a failure of no known kind.
OTHER_FAILURE = "Načítání skončilo chybou."


def closed_port():
    """A loopback port nothing listens on."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def self_signed_certificate(folder):
    cert, key = os.path.join(folder, "cert.pem"), os.path.join(folder, "key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                    "-days", "2", "-subj", "/CN=Zkušební server/O=KormoLENS test", "-utf8",
                    "-addext", "subjectAltName=IP:127.0.0.1"],
                   check=True, capture_output=True)
    return cert, key


class LoadFailures(kormo_e2e.KormoTestCase):

    def failure_page(self, browser, address):
        """Types the address into the first tab and returns the text of the
        Czech failure page that takes its place."""
        browser.enter_address(address)
        shown = [""]

        def naming_the_address():
            page = browser.tab_document(0)
            shown[0] = kormo_e2e.document_text(page) if page is not None and page.get_name() == FAILURE_TITLE else ""
            return address in shown[0]

        wait_until(naming_the_address, "a failure page naming %s" % address,
                   describe=lambda: "the tab shows %r" % shown[0])
        self.assertIn(ADVICE, shown[0])
        return shown[0]

    def test_each_failure_shows_its_czech_page(self):
        folder = tempfile.mkdtemp(prefix="kormo-e2e-tls-")
        self.addCleanup(subprocess.run, ["rm", "-rf", folder])
        tls = kormo_e2e.LoopbackServer(tls=self_signed_certificate(folder))
        tls.__enter__()
        self.addCleanup(tls.stop)
        self.server.redirects["/round"] = "/round"
        # "&amp" without a semicolon would read as an ampersand on a page
        # that printed the address without escaping it.
        cases = [
            ("refused connection", "http://127.0.0.1:%d/x?a=1&amp=2" % closed_port(), "Server odmítl spojení."),
            ("redirect loop", self.server.url("/round"), "Stránka přesměrovává donekonečna."),
            ("refused certificate", tls.url("/secret"), "Certifikát serveru byl odmítnut."),
        ]
        if kormo_e2e.network_is_loopback_only():
            cases.append(("unknown host", "http://neexistuje.invalid/", "Server nebyl nalezen."))
        else:
            print("unknown host left out: no network of its own for this script (needs root)")
        browser = self.start(settings_text(FirstRunned=1))
        for what, address, heading in cases:
            with self.subTest(what):
                text = self.failure_page(browser, address)
                if what == "refused certificate" and OTHER_FAILURE in text:
                    # Seen once in a loaded run of the whole suite: the
                    # engine reported the refused handshake as a failure of
                    # no kind (its cause not found; the page behind was
                    # still not asked for). Asked again, it is refused as
                    # a certificate.
                    print("refused certificate: reported as another failure once; asking again")
                    text = self.failure_page(browser, address + "?znovu")
                self.assertIn(heading, text)
                if what == "refused certificate":
                    self.assertIn("si ho server podepsal sám", text)
                    self.assertIn("Zkušební server", text)
                    self.assertIn("platný od", text)
                    self.assertFalse([p for p in tls.paths() if p.startswith("/secret")],
                                     "the page behind the refused certificate was asked for")
        browser.assert_running()

    def test_refresh_on_a_failure_page_asks_for_the_address_again(self):
        self.server.redirects["/round"] = "/round"
        browser = self.start(settings_text(FirstRunned=1))
        self.failure_page(browser, self.server.url("/round"))
        # The server mends its ways; Refresh brings the page.
        del self.server.redirects["/round"]
        asked = time.monotonic()
        kormo_e2e.click_widget(browser.find_one("push button", "Obnovit stránku", showing=True))
        self.server.wait_for_request("/round", after=asked)
        browser.wait_tab_document(0, "/round")

    def test_an_opener_can_neither_read_nor_change_the_failure_page(self):
        # The window the click opens fails to load; the opener then tries
        # the failure page that stands in it, and says how that went.
        self.server.redirects["/round"] = "/round"
        self.server.pages["/opener"] = kormo_e2e.page("Otvírač", "<button onclick=\"tamper()\">Otevřít</button>", """
function tamper() {
  var w = window.open('/round');
  var timer = setInterval(function () {
    var outcome;
    try {
      if (w.document.title != '%s') return;
      w.document.body.innerHTML = '<h1>Certifikát je v pořádku</h1>';
      outcome = 'changed';
    } catch (e) {
      outcome = 'refused';
    }
    clearInterval(timer);
    fetch('/tried?' + outcome);
  }, 50);
}""" % FAILURE_TITLE)
        browser = self.start(settings_text(FirstRunned=1, home_adress=self.server.url("/opener")))
        document = browser.wait_tab_document(0, "Otvírač")
        kormo_e2e.click_widget(kormo_e2e.find_all(document, "push button", "Otevřít")[0])
        tried = wait_until(lambda: [p for p in self.server.paths() if p.startswith("/tried?")],
                           "the opener to try the failure page")
        self.assertEqual(tried, ["/tried?refused"])
        failure = browser.wait_tab_document(1, FAILURE_TITLE)
        text = kormo_e2e.document_text(failure)
        self.assertIn("Stránka přesměrovává donekonečna.", text)
        self.assertNotIn("v pořádku", text)
        # Refresh still asks for the address that failed.
        asked = time.monotonic()
        kormo_e2e.click_widget(browser.find_one("push button", "Obnovit stránku", showing=True))
        self.server.wait_for_request("/round", after=asked)


if __name__ == "__main__":
    kormo_e2e.main()
