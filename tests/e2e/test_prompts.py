"""What pages ask the user, against pages that abuse it: a location question
names the site that really asks (an about:blank window asks as its opener)
and its answer holds for that site only; a question goes with its page; a
sign-in cancelled is not asked again by the same page until the user goes
to a page, and the dialog shows a server's realm cut and unable to turn
round, its buttons on the screen."""

import kormo_e2e
from kormo_e2e import has_state, page, settings_text, wait_until

# Asks for the location; the answer comes to the page's server as
# /answer/<error code>, 1 when refused, 0 when the position came.
ASK = ("navigator.geolocation.getCurrentPosition(function () { %(fetch)s('/answer/0'); },"
       " function (e) { %(fetch)s('/answer/' + e.code); });")

# A window opened empty, its page filled in by its opener (document.write
# would give it the opener's address): it asks when its button is clicked.
OPENER = page("Otvírač", "<p><button style=\"font-size:40px\" onclick=\"openBlank()\">Otevřít prázdné okno</button></p>",
              """
function openBlank() {
  var w = window.open('');
  w.document.title = 'Prázdné';
  w.document.body.innerHTML = '<button style="font-size:40px">Kde jsem</button>';
  w.document.querySelector('button').onclick = function () { var navigator = w.navigator; %s };
}
""" % (ASK % {"fetch": "fetch"}))

WHERE = page("Kde jsem", script=ASK % {"fetch": "fetch"})


def answers(server):
    return [p for p in server.paths() if p.startswith("/answer/")]


class Location(kormo_e2e.KormoTestCase):

    def setUp(self):
        super().setUp()
        self.other = self.another_server()
        for server in (self.server, self.other):
            server.pages.update({"/opener": OPENER, "/where": WHERE})

    def question(self, browser, server):
        return browser.find_one("label", "Stránka %s chce znát vaši polohu." % server.url(""), showing=True)

    def click_in_page(self, browser, tab_index, role, name):
        def found():
            document = browser.tab_document(tab_index)
            return (kormo_e2e.find_all(document, role, name) if document is not None else None) or None

        kormo_e2e.click_widget(wait_until(found, "the %s %r in tab %d" % (role, name, tab_index + 1))[0])

    def test_an_empty_window_asks_as_its_opener_and_the_answer_stays_with_it(self):
        browser = self.start(settings_text(FirstRunned=1, home_adress=self.server.url("/opener")))
        browser.wait_tab_document(0, "Otvírač")
        self.click_in_page(browser, 0, "push button", "Otevřít prázdné okno")
        browser.wait_tab_document(1, "Prázdné")
        self.click_in_page(browser, 1, "push button", "Kde jsem")
        self.question(browser, self.server)
        kormo_e2e.click_widget(browser.find_one("push button", "Povolit", showing=True))
        wait_until(lambda: answers(self.server), "the first site's window to have its answer")
        self.assertNotIn("/answer/1", answers(self.server))

        # Another site's empty window is asked, with that site's name.
        browser.select_tab(browser.tab_labels()[0])
        browser.enter_address(self.other.url("/opener"))
        browser.wait_tab_document(0, "Otvírač")
        self.click_in_page(browser, 0, "push button", "Otevřít prázdné okno")
        browser.wait_tab_document(1, "Prázdné")
        self.click_in_page(browser, 1, "push button", "Kde jsem")
        self.question(browser, self.other)
        self.assertEqual(answers(self.other), [], "the other site's window was answered without a question")
        kormo_e2e.click_widget(browser.find_one("push button", "Zakázat", showing=True))
        self.other.wait_for_request("/answer/1")

    def test_a_question_goes_with_its_page(self):
        browser = self.start(settings_text(FirstRunned=1, home_adress=self.server.url("/where")))
        allow = browser.find_one("push button", "Povolit", showing=True)
        self.question(browser, self.server)

        # Left unanswered, it is not the next site's to answer.
        browser.enter_address(self.other.url("/page"))
        browser.wait_tab_document(0, "/page")
        wait_until(lambda: not has_state(allow, "showing"), "the question to go with its page")

        # Nothing was answered for the site: it is asked again.
        browser.enter_address(self.server.url("/where"))
        self.question(browser, self.server)
        self.assertEqual(answers(self.server), [])


# Asks its server for a sign-in again and again, each time it is refused.
ASKS_AGAIN = page("Ptá se", script="""
var refused = 0;
function again() { refused++; fetch('/refused/' + refused); setTimeout(ask, 50); }
function ask() { fetch('/login').then(again, again); }
ask();
""")

# A realm that turns itself round (a right-to-left override), one word far
# longer than a dialog, sent in the header's bytes as UTF-8.
REALM = "\u202emoc.evil" + "Ú" * 5000


class SignIn(kormo_e2e.KormoTestCase):

    def test_a_page_asking_after_each_cancel_is_refused_until_the_user_goes_on(self):
        self.server.logins["/login"] = REALM.encode("utf-8").decode("latin-1")
        self.server.pages["/asks"] = ASKS_AGAIN
        browser = self.start(settings_text(FirstRunned=1, home_adress=self.server.url("/asks")))
        dialog = browser.wait_window("Přihlášení")
        text = kormo_e2e.document_text(dialog)
        self.assertIn("Server uvádí: „\ufffdmoc.evilÚÚÚ", text)
        self.assertNotIn("\u202e", text)
        self.assertLess(len(text), 1000, "the realm is shown whole")
        width, height = kormo_e2e.screen_size()
        for name in ("Zrušit", "Přihlásit"):
            x, y, w, h = kormo_e2e.extents(kormo_e2e.find_all(dialog, "push button", name)[0])
            self.assertTrue(0 <= x and x + w <= width and 0 <= y and y + h <= height,
                            "%s at %r, off the screen of %dx%d" % (name, (x, y, w, h), width, height))

        kormo_e2e.click_widget(kormo_e2e.find_all(dialog, "push button", "Zrušit")[0])
        browser.wait_window_closed("Přihlášení")
        # The page goes on asking and is refused each time without the dialog.
        self.server.wait_for_request("/refused/4")
        self.assertFalse(browser.showing_windows("Přihlášení"))

        # Once the user goes to a page, its server may ask again.
        browser.enter_address(self.server.url("/asks"))
        browser.wait_window("Přihlášení")


if __name__ == "__main__":
    kormo_e2e.main()
