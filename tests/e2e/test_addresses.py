"""Odd things typed into the address box and sent with Enter: the program
keeps running and answering, the tab is labelled with exactly what the box
took, pages that exist are shown, words are searched for, and an address
typed next still loads. A link dragged from a page onto the box (XTest)
takes the place of what the box held."""

import os
import shutil
import tempfile
import time
import urllib.parse

import kormo_e2e
from kormo_e2e import page, settings_text, wait_until

LONG = "x" * 100000
# What a tab is to show after an address, besides a page by its title: an
# empty page, a page other than the one it showed before (the engine's own
# page for what it cannot load), the search server's page for the words
# typed, or the page shown before (an address handed to the desktop).
BLANK = object()
ANOTHER_PAGE = object()
SEARCH = object()
STAYS = object()
SEARCH_PATH = "/hledat?q="


def short(text):
    return "%.60r%s" % (text, " (%d characters)" % len(text) if len(text) > 60 else "")


def all_of_it(typed):
    return lambda held: held == typed


def long_start(held):
    # GTK's entry keeps the first 64 Ki characters or so and drops the rest.
    return len(held) >= 60000 and LONG.startswith(held)


class OddAddresses(kormo_e2e.KormoTestCase):

    def setUp(self):
        super().setUp()
        self.files = tempfile.mkdtemp(prefix="kormo-e2e-pages-")
        self.addCleanup(shutil.rmtree, self.files, True)

    def local_page(self, name, title):
        path = os.path.join(self.files, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(page(title))
        return path

    def start_on_loopback_page(self, search=None):
        home = self.server.url("/start")
        browser = self.start(settings_text(FirstRunned=1, home_adress=home,
                                           search_adress=search or self.server.url(SEARCH_PATH + "%s")))
        self.server.wait_for_request("/start")
        browser.wait_tab_document(0, "/start")
        return browser

    def test_odd_addresses(self):
        file_page = self.local_page("soubor.html", "Stránka ze souboru")
        path_page = self.local_page("stránka s mezerou.html", "Stránka z cesty")
        # What is typed; how much of it the address box takes (None: all of
        # it); what the tab then shows: the title of a page, BLANK,
        # ANOTHER_PAGE, SEARCH or STAYS; None where no page is to be loaded.
        cases = [
            ("", None, ANOTHER_PAGE),
            ("   ", None, ANOTHER_PAGE),
            (LONG, long_start, ANOTHER_PAGE),
            ("\x01\x02abc", None, SEARCH),
            ("a\tb", None, SEARCH),
            # The engine reads all these as javascript: addresses, to be run
            # in the page shown (each case starts on a loaded page). An alert
            # from one must not keep the address typed next from loading.
            ("javascript:alert(1)", None, None),
            ("JavaScript:alert(2)", None, None),
            # Not addresses to this program: words, searched for.
            (" \x01javascript:alert(3)", None, SEARCH),
            ("java\tscript:alert(4)", None, SEARCH),
            ("file://" + urllib.parse.quote(file_page), None, "Stránka ze souboru"),
            # A bare path is a file: address, spaces and all.
            (path_page, None, "Stránka z cesty"),
            ("foo://bar", None, STAYS),
            ("blank", None, BLANK),
        ]
        browser = None
        for number, (typed, takes, shows) in enumerate(cases, 1):
            with self.subTest(typed=short(typed)):
                # A case that went wrong must not take the next ones with it.
                if browser is None:
                    browser = self.start_on_loopback_page()
                    before = "/start"
                ok = False
                try:
                    self.check_address(browser, number, typed, takes or all_of_it(typed), shows, before)
                    before = "/after/%d" % number
                    ok = True
                finally:
                    if not ok:
                        browser.stop()
                        browser = None

    def test_a_link_dropped_on_the_address_box_replaces_its_text(self):
        target = self.server.url("/dropped")
        self.server.pages["/links"] = page("Odkazy", '<p><a href="%s" style="font-size: 40px">Přetáhni mě</a></p>'
                                           % target)
        browser = self.start(settings_text(FirstRunned=1, home_adress=self.server.url("/links")))
        browser.wait_tab_document(0, "Odkazy")
        browser.wait_loads_ended()
        before = browser.address_text()
        self.assertTrue(before and before != target, before)
        link = wait_until(lambda: kormo_e2e.find_all(browser.tab_document(0), "link", "Přetáhni mě"), "the link")[0]
        x, y, width, height = kormo_e2e.extents(link)
        box_x, box_y, box_width, box_height = kormo_e2e.extents(browser.address_box())
        start = (x + width // 2, y + height // 2)
        # Dropped in the middle of the old text.
        end = (box_x + box_width // 2, box_y + box_height // 2)
        kormo_e2e.move_pointer(*start)
        time.sleep(0.2)
        kormo_e2e.press_button(1)
        try:
            steps = 12
            for i in range(1, steps + 1):
                kormo_e2e.move_pointer(start[0] + (end[0] - start[0]) * i // steps,
                                       start[1] + (end[1] - start[1]) * i // steps)
                time.sleep(0.05)
            time.sleep(0.3)
            kormo_e2e.move_pointer(end[0] + 1, end[1])
            time.sleep(0.3)
        finally:
            kormo_e2e.release_button(1)
        wait_until(lambda: browser.address_text() == target, "the address box to hold the dropped link",
                   describe=lambda: "it holds %r" % browser.address_text())
        # Dropping is no Enter: the tab stays on its page. A load would show
        # on the progress bar as the program took the drop.
        self.assertEqual(browser.load_progress(), 0, "the drop loaded the link")
        self.assertNotIn("/dropped", self.server.paths())
        browser.assert_running()

    def test_words_are_not_put_into_a_search_address_that_is_no_web_one(self):
        self.local_page("hledane.html", "Nalezený soubor")
        refused = "Adresa hledání v nastavení není http ani https, slova se nehledají."
        # The search address, and the title of the page it would show for
        # the word "hledane".
        cases = [
            ("file://" + urllib.parse.quote(self.files) + "/%s.html", "Nalezený soubor"),
            ("DATA:text/html,<title>%s</title><img src='" + self.server.url("/ran") + "'>", "hledane"),
            ("javascript:document.title='%s'", "hledane"),
        ]
        for search, searched in cases:
            with self.subTest(search=search):
                browser = self.start_on_loopback_page(search)
                try:
                    browser.enter_address("hledane")
                    labels = []

                    def said():
                        browser.assert_running()
                        labels[:] = [label.get_name() for label in browser.find_all("label", None, showing=True)]
                        return refused in labels

                    wait_until(said, "the bottom panel to say the words are not searched",
                               describe=lambda: "labels: %r" % labels)
                    self.assertEqual(labels.count(refused), 1, "labels: %r" % labels)
                    # The engine's page for "hledane" taken as an address.
                    wait_until(lambda: browser.tab_document(0).get_name() != "/start",
                               "tab 1 to leave its page")
                    self.assertNotEqual(browser.tab_document(0).get_name(), searched)
                    self.assertNotIn("/ran", self.server.paths())
                    browser.enter_address(self.server.url("/after"))
                    browser.wait_tab_document(0, "/after")
                    self.assertNotIn("/ran", self.server.paths())
                finally:
                    browser.stop()

    def check_address(self, browser, number, typed, takes, shows, before):
        browser.wait_loads_ended()
        held = browser.enter_address(typed, takes)
        box = browser.find_one("text", "Adresa")
        labels = []

        def labelled():
            browser.assert_running()
            labels[:] = browser.tab_labels()
            return labels[0] == held and kormo_e2e.text_of(box) == held

        wait_until(labelled, "the first tab and the address box to show %s" % short(held),
                   describe=lambda: "tab labels %s, address box %s" % (
                       [short(label) for label in labels], short(kormo_e2e.text_of(box))))
        self.assertEqual(labels[1], "Záložka 2", "the second tab's label changed")

        # Waiting for the page also lets the engine finish with the address
        # (its error page for one it failed on comes a moment after).
        if shows is BLANK:
            document = browser.wait_tab_document(0, "")
            self.assertEqual(kormo_e2e.document_text(document), "", "not an empty page")
        elif shows is SEARCH:
            words = urllib.parse.quote(held.strip(" \t\n\r\f\v"), safe="")
            browser.wait_tab_document(0, SEARCH_PATH + words)
        elif shows is STAYS:
            # A load shows on the tab's progress bar as the program starts
            # it, in the same handling of the key as the tab's label.
            self.assertEqual(browser.load_progress(), 0, "the address was loaded")
            self.assertEqual(browser.tab_document(0).get_name(), before)
        elif shows is ANOTHER_PAGE:
            wait_until(lambda: browser.tab_document(0).get_name() != before,
                       "tab 1 to leave the page %r" % before)
        elif shows is not None:
            browser.wait_tab_document(0, shows)
        # Nothing stands in the way: no dialog or other window of its own.
        windows = [(w.get_role_name(), w.get_name()) for w in browser.windows_on_screen()]
        self.assertEqual(windows, [("frame", "KormoLENS")], "windows on screen")

        # The next address typed still loads, in the same tab.
        after = "/after/%d" % number
        asked_before = len(self.server.requests())
        browser.enter_address(self.server.url(after))
        try:
            self.server.wait_for_request(after, timeout=15)
        except kormo_e2e.Timeout as e:
            raise AssertionError("the address typed after %s was not loaded: %s" % (short(typed), e)) from None
        browser.wait_tab_document(0, after)
        self.assertEqual(browser.tab_labels(), [self.server.url(after), "Záložka 2"])
        self.assertEqual(self.server.paths()[asked_before:], [after])
        browser.assert_running()


if __name__ == "__main__":
    kormo_e2e.main()
