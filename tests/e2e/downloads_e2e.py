"""Shared pieces of the download tests: pages and replies of the loopback
server, the lines the bottom panel shows, and a test case that starts
downloads the ways a user does and answers the save dialog."""

import os
import re

import kormo_e2e
from kormo_e2e import Reply, page, settings_text, wait_until

SAVE_TITLE = "Uložit soubor"
OVERWRITE_TITLE = "Nahradit soubor"


def link_page(title, href, attributes=""):
    """A page with one big link, "Stáhnout", to click with the pointer."""
    return page(title, "<p><a href=\"%s\" %s style=\"font-size:40px\">Stáhnout</a></p>" % (href, attributes))


def attachment(body, disposition, content_type="text/plain"):
    return Reply(body, content_type, [("Content-Disposition", disposition)])


def done(name, folder):
    return "Soubor „%s“ je uložen ve složce %s." % (name, folder)


def refused(url):
    return "Stránka chtěla bez vašeho pokynu stáhnout %s; stahování je odmítnuto." % url


def cancelled(name):
    return "Stahování souboru „%s“ je zrušeno." % name


def folder_contents(folder):
    """Every file in the folder, hidden ones too, with its bytes."""
    contents = {}
    for name in os.listdir(folder):
        with open(os.path.join(folder, name), "rb") as f:
            contents[name] = f.read()
    return contents


class Round:
    """One download: how it is started, what the save dialog offers and what
    the user does there, the bottom panel's line at the end and the files
    it adds to (or changes in) the download folder."""

    def __init__(self, start, status, offered=None, typed=None, overwrite=None, button="Uložit", adds=None):
        self.start = start          # ("type" / "click" / "menu", path): see start_download
        self.status = status        # function of the server and the folder: the line expected
        self.offered = offered      # name the save dialog offers; None: no dialog may open
        self.typed = typed          # name the user types over it
        self.overwrite = overwrite  # the button pressed when asked to replace a file
        self.button = button        # the save dialog's button pressed at the end
        self.adds = adds or {}      # files expected to be new or changed afterwards


def saved(name):
    return lambda server, folder: done(name, folder)


class DownloadCase(kormo_e2e.KormoTestCase):
    """Starting the program on a loopback page, starting downloads the ways
    a user does, answering the save dialog and reading the bottom panel."""

    def start_browser(self, **options):
        """Starts the program on /start (options as for start())."""
        browser = self.start(settings_text(FirstRunned=1, home_adress=self.server.url("/start")), **options)
        self.server.wait_for_request("/start")
        browser.wait_tab_document(0, "/start")
        return browser

    def status_line(self, browser, text, any_count=False):
        """Waits for the bottom panel to show the line; with any_count, as
        the page's repeated tries counted any number of times too."""
        found = []

        def shown():
            browser.assert_running()
            labels = browser.find_all("label", None, showing=True)
            found[:] = [label.get_name() for label in labels]
            return any(name == text or (any_count and re.fullmatch(re.escape(text) + r" \(\d+×\)", name))
                       for name in found)

        wait_until(shown, "the bottom panel to say %r" % text, describe=lambda: "labels: %r" % found)

    def click_button(self, window, name):
        buttons = [b for b in kormo_e2e.find_all(window, "push button", name) if kormo_e2e.has_state(b, "showing")]
        self.assertEqual(len(buttons), 1, "buttons %r in %r" % (name, window.get_name()))
        # With the pointer: a button whose handler opens a modal dialog holds
        # up the accessibility bus until that closes.
        kormo_e2e.click_widget(buttons[0])

    def start_download(self, browser, start):
        """Types the address; with "click", clicks the page's link; with
        "menu", picks the program's download item of the
        link's context menu."""
        how, path = start
        browser.enter_address(self.server.url(path))
        if how == "type":
            return
        document = browser.wait_tab_document(0, path)
        link = wait_until(lambda: kormo_e2e.find_all(document, "link", "Stáhnout"), "the link on %s" % path)[0]
        if how == "click":
            kormo_e2e.click_widget(link)
            return
        kormo_e2e.click_widget(link, button=3)
        items = []

        def menu_shown():
            items[:] = [item.get_name() for item in
                        browser.find_all("menu item", None, showing=True)]
            return "Stáhnout odkaz…" in items

        wait_until(menu_shown, "the context menu", describe=lambda: "items: %r" % items)
        # The engine's own download items, which no one could hold back, are gone.
        self.assertNotIn("Download Linked File", items)
        kormo_e2e.click_widget(browser.find_one("menu item", "Stáhnout odkaz…", showing=True))

    def wait_offered(self, dialog, name):
        """Waits for the save dialog to offer the name; returns its name box."""
        entry = wait_until(lambda: [t for t in kormo_e2e.find_all(dialog, "text", None)
                                    if kormo_e2e.has_state(t, "showing")], "the name box")[0]
        wait_until(lambda: kormo_e2e.text_of(entry) == name, "the dialog to offer %r" % name,
                   describe=lambda: "it offers %r" % kormo_e2e.text_of(entry))
        return entry

    def answer_save_dialog(self, browser, round_):
        dialog = browser.wait_window(SAVE_TITLE)
        entry = self.wait_offered(dialog, round_.offered)
        if round_.typed is not None:
            kormo_e2e.Atspi.EditableText.set_text_contents(entry, round_.typed)
            wait_until(lambda: kormo_e2e.text_of(entry) == round_.typed, "the name box to take %r" % round_.typed)
        if round_.overwrite is not None:
            self.click_button(dialog, "Uložit")
            question = browser.wait_window(OVERWRITE_TITLE)
            self.click_button(question, round_.overwrite)
            browser.wait_window_closed(OVERWRITE_TITLE)
            if round_.overwrite == "Nahradit":
                browser.wait_window_closed(SAVE_TITLE)
                return
        self.click_button(dialog, round_.button)
        browser.wait_window_closed(SAVE_TITLE)

    def hold_download(self, browser, name, path="/held"):
        """Starts a download of 200 kB from the path that the server holds
        half way, and waits for the bottom panel to show it there. Returns
        the server's reply, for resume()."""
        body = bytes(200000)
        reply = attachment(body, "attachment; filename=\"%s\"" % name, "application/octet-stream")
        reply.pause_after = len(body) // 2
        self.server.pages[path] = reply
        self.start_download(browser, ("type", path))
        self.answer_save_dialog(browser, Round(None, None, offered=name))
        self.status_line(browser, "Stahuje se „%s“: 50 %% (100,0 kB z 200,0 kB)" % name)
        return reply

    def run_rounds(self, cases):
        browser = None
        for label, pages, existing, rounds in cases:
            with self.subTest(case=label):
                if browser is None:
                    browser = self.start_browser()
                ok = False
                try:
                    self.server.pages.update(pages)
                    folder = browser.download_dir
                    for name in os.listdir(folder):
                        os.unlink(os.path.join(folder, name))
                    for name, body in existing.items():
                        with open(os.path.join(folder, name), "wb") as f:
                            f.write(body)
                    for round_ in rounds:
                        before = folder_contents(folder)
                        self.start_download(browser, round_.start)
                        if round_.offered is not None:
                            self.answer_save_dialog(browser, round_)
                        self.status_line(browser, round_.status(self.server, folder))
                        self.assertEqual(browser.showing_windows(SAVE_TITLE), [], "a save dialog is open")
                        self.assertEqual(folder_contents(folder), dict(before, **round_.adds))
                    ok = True
                finally:
                    if not ok:
                        browser.stop()
                        browser = None
