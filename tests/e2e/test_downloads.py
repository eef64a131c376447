"""Downloads: what the user asks for (an address typed, a link clicked) is
saved where the user says in the program's save dialog, under a safe name,
never replacing a file unless the user confirmed just that; what a page
starts on its own is refused. Each round checks the download folder's exact
contents before and after, and the line the tab's bottom panel shows."""

import os
import subprocess

import kormo_e2e
from kormo_e2e import Reply, settings_text, wait_until

SAVE_TITLE = "Uložit soubor"
OVERWRITE_TITLE = "Nahradit soubor"


def page(title, body=""):
    return ("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%s</title></head>"
            "<body>%s</body></html>" % (title, body))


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
        self.start = start          # ("type", path) or ("click", page path)
        self.status = status        # function of the server and the folder: the line expected
        self.offered = offered      # name the save dialog offers; None: no dialog may open
        self.typed = typed          # name the user types over it
        self.overwrite = overwrite  # the button pressed when asked to replace a file
        self.button = button        # the save dialog's button pressed at the end
        self.adds = adds or {}      # files expected to be new or changed afterwards


def saved(name, body):
    return lambda server, folder: done(name, folder)


class Downloads(kormo_e2e.KormoTestCase):

    def start_browser(self):
        browser = self.start(settings_text(FirstRunned=1, home_adress=self.server.url("/start")))
        self.server.wait_for_request("/start")
        kormo_e2e.wait_tab_document(browser, 0, "/start")
        return browser

    def status_line(self, browser, text):
        found = []

        def shown():
            browser.assert_running()
            labels = kormo_e2e.find_controls(browser.app(), "label", None, showing=True)
            found[:] = [label.get_name() for label in labels]
            return text in found

        wait_until(shown, "the bottom panel to say %r" % text, describe=lambda: "labels: %r" % found)

    def one_window(self, browser, title):
        return wait_until(lambda: (browser.showing_windows(title) + [None])[0] if len(
            browser.showing_windows(title)) == 1 else None, "one window %r on screen" % title)

    def click_button(self, window, name):
        buttons = [b for b in kormo_e2e.find_all(window, "push button", name) if kormo_e2e.has_state(b, "showing")]
        self.assertEqual(len(buttons), 1, "buttons %r in %r" % (name, window.get_name()))
        # With the pointer: a button whose handler opens a modal dialog holds
        # up the accessibility bus until that closes.
        kormo_e2e.click_widget(buttons[0])

    def start_download(self, browser, start):
        """Types the address; with "click", clicks the page's link; with
        "menu", picks the program's download item of the link's context menu."""
        how, path = start
        kormo_e2e.enter_address_in(browser, self.server.url(path))
        if how == "type":
            return
        document = kormo_e2e.wait_tab_document(browser, 0, path)
        link = wait_until(lambda: kormo_e2e.find_all(document, "link", "Stáhnout"), "the link on %s" % path)[0]
        if how == "click":
            kormo_e2e.click_widget(link)
            return
        kormo_e2e.click_widget(link, button=3)
        items = []

        def menu_shown():
            items[:] = [item.get_name() for item in
                        kormo_e2e.find_controls(browser.app(), "menu item", None, showing=True)]
            return "Stáhnout odkaz…" in items

        wait_until(menu_shown, "the context menu", describe=lambda: "items: %r" % items)
        # The engine's own download items, which no one could hold back, are gone.
        self.assertNotIn("Download Linked File", items)
        kormo_e2e.click_widget(kormo_e2e.find_one_control(browser, "menu item", "Stáhnout odkaz…", showing=True))

    def answer_save_dialog(self, browser, round_):
        dialog = self.one_window(browser, SAVE_TITLE)
        entry = wait_until(lambda: [t for t in kormo_e2e.find_all(dialog, "text", None)
                                    if kormo_e2e.has_state(t, "showing")], "the name box")[0]
        wait_until(lambda: kormo_e2e.text_of(entry) == round_.offered, "the dialog to offer %r" % round_.offered,
                   describe=lambda: "it offers %r" % kormo_e2e.text_of(entry))
        if round_.typed is not None:
            kormo_e2e.Atspi.EditableText.set_text_contents(entry, round_.typed)
            wait_until(lambda: kormo_e2e.text_of(entry) == round_.typed, "the name box to take %r" % round_.typed)
        if round_.overwrite is not None:
            self.click_button(dialog, "Uložit")
            question = self.one_window(browser, OVERWRITE_TITLE)
            self.click_button(question, round_.overwrite)
            wait_until(lambda: not browser.showing_windows(OVERWRITE_TITLE), "the question to close")
            if round_.overwrite == "Nahradit":
                wait_until(lambda: not browser.showing_windows(SAVE_TITLE), "the save dialog to close")
                return
        self.click_button(dialog, round_.button)
        wait_until(lambda: not browser.showing_windows(SAVE_TITLE), "the save dialog to close")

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

    def test_downloads(self):
        report = "Zpráva o činnosti".encode("utf-8")
        old = b"the user's own file"
        binary = bytes(range(256)) * 8
        cases = [
            ("attachment, address typed",
             {"/1/report": attachment(report, "attachment; filename*=UTF-8''zpr%C3%A1va.pdf", "application/pdf")},
             {"jiný.txt": old},
             [Round(("type", "/1/report"), saved("zpráva.pdf", report), offered="zpráva.pdf",
                    adds={"zpráva.pdf": report})]),
            ("a type the view cannot show, link clicked",
             {"/2/page": link_page("/2/page", "/2/data.bin"),
              "/2/data.bin": Reply(binary, "application/x-kormo-unknown")},
             {},
             [Round(("click", "/2/page"), saved("data.bin", binary), offered="data.bin",
                    adds={"data.bin": binary})]),
            ("<a download> clicked",
             {"/3/page": link_page("/3/page", "/3/plain", "download=\"poznámky.txt\""),
              "/3/plain": Reply(b"notes", "text/plain")},
             {},
             [Round(("click", "/3/page"), saved("poznámky.txt", b"notes"), offered="poznámky.txt",
                    adds={"poznámky.txt": b"notes"})]),
            ("redirected, address typed and link clicked",
             {"/11/go": Reply("", "text/html", [("Location", "/11/att")], status=302),
              "/11/page": link_page("/11/page", "/11/go"),
              "/11/att": attachment(b"moved", "attachment; filename=\"presunuty.txt\"")},
             {},
             [Round(("type", "/11/go"), saved("presunuty.txt", b"moved"), offered="presunuty.txt",
                    adds={"presunuty.txt": b"moved"}),
              Round(("click", "/11/page"), saved("presunuty (2).txt", b"moved"), offered="presunuty (2).txt",
                    adds={"presunuty (2).txt": b"moved"})]),
            ("the link's context menu",
             {"/12/page": link_page("/12/page", "/12/plain"),
              "/12/plain": Reply(b"by menu", "text/plain")},
             {},
             [Round(("menu", "/12/page"), saved("plain", b"by menu"), offered="plain",
                    adds={"plain": b"by menu"})]),
            ("hidden iframe",
             {"/4/page": page("/4/page", "<iframe style=\"display:none\" src=\"/4/att\"></iframe>"),
              "/4/att": attachment(b"sneaked", "attachment; filename=\"doklady.txt\"")},
             {"doklady.txt": old},
             [Round(("type", "/4/page"), lambda server, folder: refused(server.url("/4/att")))]),
            ("script click on an <a download> on load",
             {"/5/page": page("/5/page", "<a id=\"a\" href=\"/5/file\" download=\"x.txt\">x</a>"
                                         "<script>document.getElementById('a').click()</script>"),
              "/5/file": Reply(b"sneaked", "text/plain")},
             {},
             [Round(("type", "/5/page"), lambda server, folder: refused(server.url("/5/file")))]),
            ("script navigation on load",
             {"/6/page": page("/6/page", "<script>location.href = '/6/att'</script>"),
              "/6/att": attachment(b"sneaked", "attachment; filename=\"y.txt\"")},
             {},
             [Round(("type", "/6/page"), lambda server, folder: refused(server.url("/6/att")))]),
            ("the same address twice, a name taken",
             {"/7/att": attachment(b"new", "attachment; filename=\"dvakrat.txt\"")},
             {"dvakrat.txt": old},
             [Round(("type", "/7/att"), saved("dvakrat (2).txt", b"new"), offered="dvakrat (2).txt",
                    adds={"dvakrat (2).txt": b"new"}),
              Round(("type", "/7/att"), saved("dvakrat (3).txt", b"new"), offered="dvakrat (3).txt",
                    adds={"dvakrat (3).txt": b"new"})]),
            ("an existing name chosen, overwrite declined, dialog cancelled",
             {"/8/att": attachment(b"new", "attachment; filename=\"osmy.txt\"")},
             {"stary.txt": old},
             [Round(("type", "/8/att"), lambda server, folder: cancelled("osmy.txt"), offered="osmy.txt",
                    typed="stary.txt", overwrite="Zrušit", button="Zrušit")]),
            ("an existing name chosen, overwrite confirmed",
             {"/9/att": attachment(b"new", "attachment; filename=\"devaty.txt\"")},
             {"stary.txt": old, "jiný.txt": old},
             [Round(("type", "/9/att"), saved("stary.txt", b"new"), offered="devaty.txt",
                    typed="stary.txt", overwrite="Nahradit", adds={"stary.txt": b"new"})]),
            ("hostile names",
             {"/10/up": attachment(b"up", "attachment; filename=\"../../nahoru.txt\""),
              "/10/dot": attachment(b"dot", "attachment; filename=\".bashrc\""),
              "/10/control": attachment(b"control", "attachment; filename*=UTF-8''a%01b%1Bc%E2%80%AEtxt.exe"),
              "/10/long": attachment(b"long", "attachment; filename*=UTF-8''" + "%C3%A9" * 300 + ".txt")},
             {},
             [Round(("type", "/10/up"), saved("nahoru.txt", b"up"), offered="nahoru.txt",
                    adds={"nahoru.txt": b"up"}),
              Round(("type", "/10/dot"), saved("bashrc", b"dot"), offered="bashrc", adds={"bashrc": b"dot"}),
              Round(("type", "/10/control"), saved("a_b_c_txt.exe", b"control"), offered="a_b_c_txt.exe",
                    adds={"a_b_c_txt.exe": b"control"}),
              Round(("type", "/10/long"), saved("é" * 98 + ".txt", b"long"), offered="é" * 98 + ".txt",
                    adds={"é" * 98 + ".txt": b"long"})]),
        ]
        self.run_rounds(cases)

    def test_the_file_takes_its_name_only_when_complete(self):
        body = bytes(range(256)) * 800
        reply = attachment(body, "attachment; filename*=UTF-8''pomal%C3%BD.bin", "application/octet-stream")
        reply.pause_after = len(body) // 2
        self.server.pages["/slow"] = reply
        browser = self.start_browser()
        folder = browser.download_dir
        self.assertEqual(folder_contents(folder), {})
        self.start_download(browser, ("type", "/slow"))
        self.answer_save_dialog(browser, Round(None, None, offered="pomalý.bin"))
        self.status_line(browser, "Stahuje se „pomalý.bin“: 50 % (102,4 kB z 204,8 kB)")
        # Meanwhile only the program's own temporary files are there.
        names = sorted(os.listdir(folder))
        self.assertEqual(len(names), 2, names)
        self.assertRegex(names[0], r"^\.kormolens-[a-z0-9]{8}\.part$")
        self.assertEqual(names[1], names[0] + ".wkdownload")
        reply.resume()
        self.status_line(browser, done("pomalý.bin", folder))
        self.assertEqual(folder_contents(folder), {"pomalý.bin": body})

    def test_closing_the_program_mid_download_leaves_nothing_behind(self):
        body = bytes(200000)
        reply = attachment(body, "attachment; filename=\"rozpracovany.bin\"", "application/octet-stream")
        reply.pause_after = len(body) // 2
        self.server.pages["/paused"] = reply
        browser = self.start_browser()
        folder = browser.download_dir
        self.start_download(browser, ("type", "/paused"))
        self.answer_save_dialog(browser, Round(None, None, offered="rozpracovany.bin"))
        self.status_line(browser, "Stahuje se „rozpracovany.bin“: 50 % (100,0 kB z 200,0 kB)")
        self.assertEqual(len(os.listdir(folder)), 2)
        item = kormo_e2e.find_one_control(browser, "menu item", "Konec")
        kormo_e2e.Atspi.Action.do_action(item, 0)
        wait_until(lambda: browser.process.poll() is not None, "the program to end")
        self.assertEqual(browser.process.returncode, 0)
        self.assertEqual(folder_contents(folder), {})

    def test_a_full_disk_leaves_nothing_behind(self):
        if os.geteuid() != 0:
            self.skipTest("mounting a small tmpfs needs root")
        self.server.pages["/big"] = attachment(bytes(1 << 20), "attachment; filename=\"velky.bin\"",
                                               "application/octet-stream")
        browser = self.start_browser()
        folder = browser.download_dir
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k", "tmpfs", folder],
                                 capture_output=True, text=True)
        if mounted.returncode != 0:
            self.skipTest("cannot mount a tmpfs here: %s" % mounted.stderr.strip())
        self.addCleanup(subprocess.run, ["umount", "-l", folder])
        with open(os.path.join(folder, "malý.txt"), "wb") as f:
            f.write(b"kept")
        self.start_download(browser, ("type", "/big"))
        self.answer_save_dialog(browser, Round(None, None, offered="velky.bin"))
        self.status_line(browser, "Soubor „velky.bin“ se nepodařilo stáhnout: na disku došlo místo.")
        self.assertEqual(folder_contents(folder), {"malý.txt": b"kept"})


if __name__ == "__main__":
    kormo_e2e.main()
