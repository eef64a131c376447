"""The zoom set with Ctrl+plus is kept for the page's host: a page of that
host loaded in the other tab, and the same page after a restart, are shown
at it, a page of another host at its own size; Ctrl+0 forgets it (real keys,
XTest; the pages report their width in CSS pixels, which zooming changes)."""

import kormo_e2e
from kormo_e2e import Atspi, KEY, has_state, press_key, settings_text, wait_until

CONTROL = KEY["Control_L"]
# Reports the page's width when it has loaded, whenever it changes and on a
# click.
WIDTH_PAGE = ("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%s</title></head><body><p>%s</p><script>"
              "const report = () => fetch('/width' + location.pathname + '/' + innerWidth);"
              "addEventListener('load', report); addEventListener('resize', report);"
              "addEventListener('click', report);"
              "</script></body></html>")


class SiteZoom(kormo_e2e.KormoTestCase):

    def setUp(self):
        super().setUp()
        for name in ("a", "b", "c"):
            self.server.pages["/" + name] = WIDTH_PAGE % (name, name)
        self.seen = 0

    def mark(self):
        """Reports from here on are the ones looked at."""
        self.seen = len(self.server.paths())

    def widths(self, name):
        prefix = "/width/%s/" % name
        return [int(p[len(prefix):]) for p in self.server.paths()[self.seen:] if p.startswith(prefix)]

    def wait_width(self, name, expected=None, unlike=None):
        """Waits until the page has reported a width since the mark, the
        last one expected (or any but unlike), and returns it. The zoom
        reaches the page as it starts to show: a small page may have
        reported its width before it, and reports it again then."""
        def shown():
            widths = self.widths(name)
            if not widths or widths[-1] == unlike or expected not in (None, widths[-1]):
                return None
            return widths[-1:]

        return wait_until(shown, "page %s to be %s wide" % (name, expected or "some width"),
                          describe=lambda: "it reported %r" % self.widths(name))[0]

    def zoom_key(self, browser, key):
        document = browser.tab_document(0)
        kormo_e2e.click_widget(document)
        wait_until(lambda: has_state(browser.main_window(), "active"), "the main window to be active")
        press_key(KEY[key], [CONTROL])

    def width_on_a_click(self, browser, tab, name):
        """The width the page in the tab reports on a click: the click
        reaches it after every zoom the program gave it before it."""
        self.mark()
        kormo_e2e.click_widget(browser.tab_document(tab))
        return self.wait_width(name)

    def restart(self, browser):
        Atspi.Action.do_action(browser.find_one("menu item", "Konec"), 0)
        self.assertEqual(browser.wait_ended(), 0)
        browser.restart()

    def test_zoom_is_kept_per_host_and_forgotten_by_ctrl_0(self):
        browser = self.start(settings_text(FirstRunned=1, home_adress=self.server.url("/a")))
        own = self.wait_width("a")
        self.mark()
        self.zoom_key(browser, "plus")
        zoomed = self.wait_width("a", unlike=own)
        self.assertLess(zoomed, own)

        browser.select_tab("Záložka 2")
        self.mark()
        browser.enter_address(self.server.url("/b"))
        self.wait_width("b", zoomed)
        # Another host, the same server.
        self.mark()
        other_host = self.server.url("/c").replace("127.0.0.1", "localhost")
        browser.enter_address(other_host)
        self.wait_width("c", own)
        # The program gives the page its zoom as it takes in the engine's
        # commit, which the address line shows.
        browser.wait_where(other_host)
        self.assertEqual(self.width_on_a_click(browser, 1, "c"), own)

        self.mark()
        self.restart(browser)
        self.wait_width("a", zoomed)
        self.mark()
        self.zoom_key(browser, "0")
        self.wait_width("a", own)
        self.mark()
        self.restart(browser)
        self.wait_width("a", own)
        # Kept zoom levels come to the pages shown when the history opens,
        # a moment after the first page has loaded: the address box offers
        # visited pages only from then on.
        browser.type_in_box("127.0.0.1")
        wait_until(browser.offers, "the history to open")
        press_key(KEY["Escape"])
        wait_until(lambda: not browser.offers(), "the offers to close")
        self.assertEqual(self.width_on_a_click(browser, 0, "a"), own)


if __name__ == "__main__":
    kormo_e2e.main()
