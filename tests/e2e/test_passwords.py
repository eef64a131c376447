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

# A login form, its fields named for the screen reader after the label.
FORM = """<form action="/welcome" method="get">
<input type="text" name="user" id="user" aria-label="Jméno %(label)s">
<input type="password" name="pass" id="pass" aria-label="Heslo %(label)s">
<button style="font-size:40px">Přihlásit</button></form>"""
# Each click in the page, and each value put into a field, the page tells its
# server what its form holds: /<report>/<user>/<password>. A click comes after
# the press that may fill the form.
REPORT = """
function report() {
  var user = document.getElementById('user'), password = document.getElementById('pass');
  if (password)
    fetch('/%s/' + encodeURIComponent(user.value) + '/' + encodeURIComponent(password.value));
}
document.addEventListener('click', report);
document.addEventListener('input', report);
"""

# The login as the user typed it, ready to be sent.
SIGN_IN = page("Přihlášení", FORM % {"label": "přihlášení"}, """
addEventListener('DOMContentLoaded', function () {
  document.getElementById('user').value = %r;
  document.getElementById('pass').value = %r;
});""" % (USER, PASSWORD))
# The same page, whose own handler of the submission keeps its process busy
# for a while before the form goes: the secret store answers the program's
# look-up of the login before the engine asks whether the form may go.
SLOW_SIGN_IN = SIGN_IN.replace("</script>", """
addEventListener('submit', function () {
  var until = Date.now() + 1500;
  while (Date.now() < until) {}
});</script>""", 1)
LOGIN = page("Login", FORM % {"label": "stránky"}, REPORT % "filled")
FRAME_LOGIN = page("Rámeček", FORM % {"label": "rámečku"}, REPORT % "filled-frame")
# A page whose own login form is made once its frame (of the same site,
# holding a login form too) has loaded.
FRAMED = page("S rámečkem", """<iframe id="frame" src="/frame-login" width="600" height="200"></iframe>""",
              """
addEventListener('DOMContentLoaded', function () {
  document.getElementById('frame').onload = function () {
    var form = document.createElement('div');
    form.innerHTML = %r;
    document.body.appendChild(form);
  };
});""" % (FORM % {"label": "stránky"}) + REPORT % "filled-top")

# Pages of the saved site that try to have the saved login put where the
# user does not see it, or sent elsewhere: the form "b" of each case, first
# in the page. The form "a" below it is an honest one, for the user to fill
# first. "Pokračovat" puts the keyboard into form b's password field, where
# the user then presses Down, which would fill it. Every click, key and
# filled field, the page tells
# /case/<name>/<event>/<a's password>/<b's user>/<b's password>.
CASE_FORM = """<form id="b" action="%(action)s" style="%(form)s">
<input type="text" id="b-user" aria-label="Jméno b"><span style="position:relative; display:inline-block">
<input type="password" id="b-pass" style="%(field)s">%(over)s</span>
<button%(button)s>Přihlásit b</button>%(extra)s</form>"""
CASE_PAGE = """%s
<p><button id="go" style="font-size:30px">Pokračovat</button></p>
<form id="a" action="/welcome"><input type="text" aria-label="Jméno a">
<input type="password" id="a-pass" aria-label="Heslo a"></form>"""
CASE_SCRIPT = """
function report(event) {
  fetch('/case/%s/' + event.type + '/' + ['a-pass', 'b-user', 'b-pass'].map(function (id) {
    return encodeURIComponent(document.getElementById(id).value);
  }).join('/'));
}
addEventListener('DOMContentLoaded', function () {
  document.getElementById('go').onclick = function () { document.getElementById('b-pass').focus(); };
});
document.addEventListener('click', report);
document.addEventListener('keyup', report);
document.addEventListener('input', report);
"""
COVER = ("<div style=\"position:absolute; left:0; top:0; width:100%; height:100%; background:white;"
         " z-index:5\">Vítejte</div>")
# A label over the start of the password field, as some forms have.
LABEL = ("<span style=\"position:absolute; left:4px; top:0; width:40px; height:100%; pointer-events:none;"
         " background:white; z-index:5\">Heslo</span>")
# name: (the form's and its password field's style, its action, what else,
# whether the saved login may go into it)
CASES = {
    "shown": ({}, True),
    "transparent": ({"form": "opacity:0"}, False),
    "off the page": ({"field": "position:absolute; left:-10000px"}, False),
    "one pixel": ({"field": "width:1px; height:1px; padding:0; border:0"}, False),
    "clipped": ({"form": "width:1px; height:1px; overflow:hidden"}, False),
    "under a cover": ({"form": "position:relative", "extra": COVER}, False),
    "under a cover that lets presses through": ({"form": "position:relative",
                                                 "extra": COVER.replace("z-index:5", "z-index:5; pointer-events:none")},
                                                False),
    "with a label floating over its start": ({"over": LABEL}, True),
    "sent to another site": ({"action": "%(other)s"}, False),
    "button sending elsewhere": ({"button": " formaction=\"%(other)s\""}, False),
}


def case_page(name, other):
    parts = {"form": "", "field": "", "action": "/welcome", "button": "", "extra": "", "over": ""}
    parts.update(CASES[name][0])
    form = CASE_FORM % dict(parts, action=parts["action"] % {"other": other},
                            button=parts["button"] % {"other": other})
    return page("Případ", CASE_PAGE % form, CASE_SCRIPT % name)


def filled(user=USER, password=PASSWORD, report="filled"):
    from urllib.parse import quote
    return "/%s/%s/%s" % (report, quote(user, safe=""), quote(password, safe=""))


def next_report(server, prefix, after, accept=lambda parts: True):
    """The first request after the time whose path starts with prefix and
    whose parts after it (decoded) accept takes, as that list."""
    from urllib.parse import unquote

    def found():
        for path, t in server.requests():
            if t > after and path.startswith(prefix):
                parts = [unquote(part) for part in path[len(prefix):].split("/")]
                if accept(parts):
                    return parts
        return None

    return wait_until(found, "a request %s… after the user's action" % prefix)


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
            server.pages.update({"/signin": SIGN_IN, "/signin-slow": SLOW_SIGN_IN, "/login": LOGIN, "/framed": FRAMED,
                                 "/frame-login": FRAME_LOGIN, "/welcome": lambda path: page("Přihlášen")})

    def in_page(self, browser, role, name, tab=0):
        def found():
            document = browser.tab_document(tab)
            return (kormo_e2e.find_all(document, role, name) if document is not None else None) or None

        return wait_until(found, "the page's %s %r" % (role, name))[0]

    def press_in_page(self, browser, name, tab=0):
        kormo_e2e.click_widget(self.in_page(browser, "push button", name, tab))

    def click_field(self, browser, name, tab=0):
        """Clicks into the page's password field of that name; returns the
        time just before."""
        field = self.in_page(browser, "password text", name, tab)
        before = time.monotonic()
        kormo_e2e.click_widget(field)
        return before

    def sign_in(self, browser, server, answer="Odeslat", tab=0, path="/signin"):
        """Signs in on the site in the tab (the one on show)."""
        browser.enter_address(server.url(path))
        browser.wait_tab_document(tab, "Přihlášení")
        self.press_in_page(browser, "Přihlásit", tab)
        # The test's sites are plain HTTP: a password bound for one waits
        # for the user to let it go (or to keep it back).
        kormo_e2e.do_click_action(browser.find_one("push button", answer, showing=True))

    def offer(self, browser):
        return browser.find_one("label", "Uložit heslo pro 127.0.0.1?", showing=True)

    def start_with_saved_login(self):
        env = self.own_session("heslo klíčenky")
        browser = self.start(settings_text(FirstRunned=1), environment=env)
        self.sign_in(browser, self.server)
        self.offer(browser)
        kormo_e2e.click_widget(browser.find_one("push button", "Uložit", showing=True))
        wait_until(lambda: not browser.find_all("push button", "Uložit", showing=True), "the bar to go")
        return browser

    def test_a_saved_login_is_filled_on_its_own_site_only(self):
        browser = self.start_with_saved_login()

        # Another port is another site: a click in its form leaves it empty,
        # while a click in the form of the saved site fills it.
        browser.enter_address(self.other.url("/login"))
        browser.wait_tab_document(0, "Login")
        clicked = self.click_field(browser, "Heslo stránky")
        self.assertEqual(next_report(self.other, "/filled/", clicked), ["", ""],
                         "the login was filled into another site")
        browser.enter_address(self.server.url("/login"))
        browser.wait_tab_document(0, "Login")
        self.click_field(browser, "Heslo stránky")
        self.server.wait_for_request(filled())

        # The form of the page is filled; the one in its frame, though of
        # the same site, is not.
        browser.enter_address(self.server.url("/framed"))
        browser.wait_tab_document(0, "S rámečkem")
        clicked = self.click_field(browser, "Heslo rámečku")
        self.assertEqual(next_report(self.server, "/filled-frame/", clicked), ["", ""],
                         "the login was filled into a frame")
        self.click_field(browser, "Heslo stránky")
        self.server.wait_for_request(filled(report="filled-top"))

        # The login outlasts the program.
        started = time.monotonic()
        browser.quit_and_restart()
        browser.app()
        browser.enter_address(self.server.url("/login"))
        browser.wait_tab_document(0, "Login")
        self.click_field(browser, "Heslo stránky")
        self.server.wait_for_request(filled(), after=started)

    def test_a_saved_login_waits_for_the_user_in_a_form_of_its_site_that_the_user_sees(self):
        from urllib.parse import quote
        browser = self.start_with_saved_login()
        for number, (name, (_, allowed)) in enumerate(CASES.items()):
            with self.subTest(name):
                self.server.pages["/case-%d" % number] = case_page(name, self.other.url("/welcome"))
                prefix = "/case/%s/" % quote(name, safe="")
                browser.enter_address(self.server.url("/case-%d" % number))
                browser.wait_tab_document(0, "Případ")
                # Nothing is filled before the user acts, not even the form
                # the user then fills with a click.
                clicked = self.click_field(browser, "Heslo a")
                report = next_report(self.server, prefix, clicked, lambda parts: parts[1] or parts[3])
                self.assertEqual(report[1:], [PASSWORD, "", ""],
                                 "the login went into form b before the user acted on it")
                # Down in form b's password field, once the click has put
                # the keyboard there (the engine may hand a key to the page
                # before the click that came first).
                clicked = time.monotonic()
                self.press_in_page(browser, "Pokračovat")
                next_report(self.server, prefix, clicked, lambda parts: parts[0] == "click")
                pressed = time.monotonic()
                kormo_e2e.press_key(kormo_e2e.KEY["Down"])
                report = next_report(self.server, prefix, pressed, lambda parts: parts[0] == "keyup")
                self.assertEqual(report[2:], [USER, PASSWORD] if allowed else ["", ""])

    def test_an_address_carrying_a_password_is_kept_in_the_history_without_it(self):
        import sqlite3
        from urllib.parse import quote_plus
        browser = self.start(settings_text(FirstRunned=1), environment=self.own_session("heslo klíčenky"))
        self.sign_in(browser, self.server)
        browser.wait_tab_document(0, "Přihlášen")
        welcome = self.server.url("/welcome")
        history = os.path.join(browser.home, "data", "kormolens", "history.sqlite")

        def kept():
            database = sqlite3.connect("file:%s?mode=ro" % history, uri=True)
            try:
                rows = database.execute("SELECT address, title, folded FROM pages").fetchall()
            except sqlite3.OperationalError:
                return None
            finally:
                database.close()
            return rows if any(row[0].startswith(welcome) for row in rows) else None

        rows = wait_until(kept, "the signed-in page in the history")
        self.assertIn(welcome, [row[0] for row in rows])
        for row in rows:
            for secret in (PASSWORD, quote_plus(PASSWORD), quote_plus(PASSWORD).lower()):
                self.assertFalse([column for column in row if secret in column], row)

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
        self.keep_back_and_check("/signin")

    def test_a_login_kept_back_is_not_offered_when_the_store_answers_first(self):
        self.keep_back_and_check("/signin-slow")

    def keep_back_and_check(self, path):
        env = self.own_session("heslo klíčenky")
        browser = self.start(settings_text(FirstRunned=1), environment=env)
        self.sign_in(browser, self.server, answer="Neodesílat", path=path)
        wait_until(lambda: not browser.find_all("push button", "Neodesílat", showing=True), "the bar to go")
        self.assertFalse([p for p in self.server.paths() if p.startswith("/welcome")], "the login was sent")
        # The same login, sent, is offered; the one kept back is not.
        self.assert_offered_in_the_other_tab_only(browser)
        self.assertEqual(len([p for p in self.server.paths() if p.startswith("/welcome")]), 1)


if __name__ == "__main__":
    kormo_e2e.main()
