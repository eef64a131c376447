"""Windows the pages open go to the other tab, the window set being fixed:
window.open() from a click gives the opener a window it can read and close,
a target="_blank" link and the context menu's "open link in new window" open
in the other tab and make it the active one, Back there returns to the tab's
own page, a pop-up without a click stays blocked with a line in the bottom
panel, and a middle click or Ctrl+click opens a link in the other tab behind
the page."""

import sys
import time
import urllib.parse

import kormo_e2e
from kormo_e2e import counted, has_state, page, settings_text, wait_until


OPENER = page("Otvírač", """
<p><button onclick="openWindow()">Otevřít okno</button> <button onclick="closeWindow()">Zavřít okno</button></p>
<p><a href="/target" target="_blank">Na nové kartě</a></p>
<p><a href="/behind/middle">Prostředním tlačítkem</a> <a href="/behind/control">S klávesou Ctrl</a></p>
""", """
var w = null;
function openWindow() {
  w = window.open('/popup', 'okno');
  if (!w) { fetch('/opened?null'); return; }
  var timer = setInterval(function () {
    if (w.document.readyState == 'complete' && w.document.title == 'Okno') {
      clearInterval(timer);
      fetch('/seen?' + encodeURIComponent(w.document.title + ' ' + w.answer));
    }
  }, 100);
}
function closeWindow() {
  w.close();
  setTimeout(function () { fetch('/closed?' + w.closed); }, 300);
}
""")

POPUP = page("Okno", "<p><button onclick=\"window.close()\">Hotovo</button></p>", "var answer = 42;")

PUSHY = page("Dotěrná", "<p>Otevírá okno sama.</p>", """
window.onload = function () { var w = window.open('/unwanted'); fetch('/opened?' + (w === null)); };
""")

MANY = 300
FLOOD = page("Záplava", "<p><button onclick=\"openMany()\">Otevřít mnoho oken</button></p>", """
function openMany() {
  var opened = 0;
  for (var i = 0; i < %d; i++)
    if (window.open('/flood/' + i)) opened++;
  fetch('/opened?' + opened);
}
""" % MANY)


class NewWindows(kormo_e2e.KormoTestCase):

    def setUp(self):
        super().setUp()
        self.server.pages.update({"/opener": OPENER, "/popup": POPUP, "/pushy": PUSHY, "/flood": FLOOD})

    def start_with_both_tabs_in_use(self):
        """The opener page in the first tab, /before typed in the second, the
        first tab active."""
        browser = self.start(settings_text(FirstRunned=1, home_adress=self.server.url("/opener")))
        browser.wait_tab_document(0, "Otvírač")
        browser.select_tab("Záložka 2")
        browser.enter_address(self.server.url("/before"))
        browser.wait_tab_document(1, "/before")
        self.select_tab(browser, 0)
        return browser

    def select_tab(self, browser, index):
        browser.select_tab(browser.tab_labels()[index])

    def wait_active_tab(self, browser, index):
        tabs = browser.find_one("page tab list", None)
        wait_until(lambda: has_state(tabs.get_child_at_index(index), "selected"),
                   "tab %d to be the active one" % (index + 1),
                   describe=lambda: "selected: %r" % [has_state(tabs.get_child_at_index(i), "selected")
                                                      for i in range(tabs.get_child_count())])

    def click_in_page(self, browser, tab_index, role, name, button=1, modifiers=()):
        def found():
            document = browser.tab_document(tab_index)
            hits = kormo_e2e.find_all(document, role, name) if document is not None else []
            return hits[0] if hits else None

        kormo_e2e.click_widget(wait_until(found, "the %s %r in tab %d" % (role, name, tab_index + 1)),
                               button, modifiers)

    def assert_labels_kept(self, browser):
        """The tabs' captions and the address box follow only what is typed."""
        labels = browser.tab_labels()
        self.assertEqual(labels, [self.server.url("/opener"), self.server.url("/before")])
        tabs = browser.find_one("page tab list", None)
        active = [i for i in range(2) if has_state(tabs.get_child_at_index(i), "selected")]
        box = browser.find_one("text", "Adresa")
        self.assertEqual(kormo_e2e.text_of(box), labels[active[0]])

    def test_window_open_gives_the_opener_a_window_it_reads_and_closes(self):
        browser = self.start_with_both_tabs_in_use()

        self.click_in_page(browser, 0, "push button", "Otevřít okno")
        self.wait_active_tab(browser, 1)
        browser.wait_tab_document(1, "Okno")
        self.server.wait_for_request("/seen?" + urllib.parse.quote("Okno 42"))
        self.assert_labels_kept(browser)

        # The opener closes it: the second tab shows its own page again.
        self.select_tab(browser, 0)
        self.click_in_page(browser, 0, "push button", "Zavřít okno")
        self.server.wait_for_request("/closed?true")
        browser.wait_tab_document(1, "/before")
        self.wait_active_tab(browser, 0)

        # A window closing itself hands the user back to its opener's tab.
        self.click_in_page(browser, 0, "push button", "Otevřít okno")
        self.wait_active_tab(browser, 1)
        browser.wait_tab_document(1, "Okno")
        self.click_in_page(browser, 1, "push button", "Hotovo")
        self.wait_active_tab(browser, 0)
        browser.wait_tab_document(1, "/before")
        self.assert_labels_kept(browser)
        self.assertNotIn("/opened?null", self.server.paths())

    def test_blank_link_opens_in_the_other_tab_and_back_returns_to_its_page(self):
        browser = self.start_with_both_tabs_in_use()

        self.click_in_page(browser, 0, "link", "Na nové kartě")
        self.wait_active_tab(browser, 1)
        browser.wait_tab_document(1, "/target")
        browser.wait_tab_document(0, "Otvírač")
        self.assert_labels_kept(browser)

        back = browser.find_one("push button", "Zpět", showing=True)
        wait_until(lambda: has_state(back, "sensitive"), "the second tab's back picture to be enabled")
        kormo_e2e.click_widget(back)
        browser.wait_tab_document(1, "/before")
        self.assert_labels_kept(browser)

    def test_links_clicked_with_the_middle_button_or_control_open_behind(self):
        browser = self.start_with_both_tabs_in_use()
        for name, path, button, keys in (("Prostředním tlačítkem", "/behind/middle", 2, ()),
                                         ("S klávesou Ctrl", "/behind/control", 1, (kormo_e2e.KEY["Control_L"],))):
            with self.subTest(link=name):
                self.click_in_page(browser, 0, "link", name, button, keys)
                browser.wait_tab_document(1, path)
                self.wait_active_tab(browser, 0)
                browser.wait_tab_document(0, "Otvírač")
                self.assert_labels_kept(browser)

    def test_context_menu_opens_a_link_in_the_other_tab(self):
        browser = self.start_with_both_tabs_in_use()
        self.click_in_page(browser, 0, "link", "Prostředním tlačítkem", button=3)
        item = wait_until(lambda: [i for i in browser.find_all("menu item", None, showing=True)
                                   if i.get_name() == "Otevřít odkaz na druhé kartě"],
                          "the context menu's item opening the link in the other tab")[0]
        kormo_e2e.click_widget(item)
        self.wait_active_tab(browser, 1)
        browser.wait_tab_document(1, "/behind/middle")
        browser.wait_tab_document(0, "Otvírač")
        self.assert_labels_kept(browser)

    def test_pop_up_without_a_click_is_blocked_with_a_line_in_the_panel(self):
        browser = self.start(settings_text(FirstRunned=1, home_adress=self.server.url("/pushy")))
        self.server.wait_for_request("/opened?true")
        note = "Zablokováno vyskakovací okno: " + self.server.url("/unwanted")
        browser.find_one("label", note, showing=True)
        self.assertNotIn("/unwanted", self.server.paths())
        self.wait_active_tab(browser, 0)
        self.assertIsNone(browser.tab_document(1), "the second tab was used")

        # The line is about that page: the next one clears it.
        browser.enter_address(self.server.url("/next"))
        browser.wait_tab_document(0, "/next")
        wait_until(lambda: not browser.find_all("label", note),
                   "the blocked pop-up's line to go")

    def test_one_click_opens_one_window_however_many_the_page_asks_for(self):
        browser = self.start(settings_text(FirstRunned=1, home_adress=self.server.url("/flood")))
        browser.wait_tab_document(0, "Záplava")
        self.click_in_page(browser, 0, "push button", "Otevřít mnoho oken")
        clicked = time.monotonic()
        browser.wait_tab_document(1, "/flood/0")
        # The window answers right away: an address typed goes to the active
        # tab, the one the window went to.
        browser.enter_address(self.server.url("/typed"))
        loaded = self.server.wait_for_request("/typed")
        print("the window took %.2f s to load an address typed after the click" % (loaded - clicked),
              file=sys.stderr)
        browser.wait_tab_document(1, "/typed")
        self.server.wait_for_request("/opened?1")
        self.assertEqual([p for p in self.server.paths() if p.startswith("/flood/")], ["/flood/0"])

        # The others are told of once, counted, in the opener's tab.
        note = counted("Zablokováno vyskakovací okno: " + self.server.url("/flood/%d" % (MANY - 1)), MANY - 1)
        self.select_tab(browser, 0)
        wait_until(lambda: [label.get_name() for label in browser.find_all("label", None, showing=True)
                            if label.get_name().startswith("Zablokováno")] == [note],
                   "the bottom panel to count the blocked windows",
                   describe=lambda: "labels: %r" % [label.get_name()
                                                    for label in browser.find_all("label", None, showing=True)])

        # The next click earns a window again.
        self.click_in_page(browser, 0, "push button", "Otevřít mnoho oken")
        self.server.wait_for_request("/opened?1", after=loaded)
        flood = []

        def opened_again():
            flood[:] = [p for p in self.server.paths() if p.startswith("/flood/")]
            return flood == ["/flood/0", "/flood/0"]

        wait_until(opened_again, "the second click's one window", describe=lambda: "asked for: %r" % flood)


if __name__ == "__main__":
    kormo_e2e.main()
