"""Downloads: what the user asks for (an address typed, a link clicked, the
link's context menu) is saved where the user says in the program's save
dialog, under a safe name, never replacing a file unless the user confirmed
just that; what a page starts on its own is refused, and so is what it asks
for beyond one file a click, or while the user leaves it. Each round checks the
download folder's exact contents before and after, and the line the tab's
bottom panel shows."""

import kormo_e2e
from downloads_e2e import (SAVE_TITLE, DownloadCase, Reply, Round, attachment, cancelled, done, folder_contents,
                           link_page, page, refused, saved)


class Downloads(DownloadCase):

    def test_downloads(self):
        report = "Zpráva o činnosti".encode("utf-8")
        old = b"the user's own file"
        binary = bytes(range(256)) * 8
        cases = [
            ("attachment, address typed",
             {"/1/report": attachment(report, "attachment; filename*=UTF-8''zpr%C3%A1va.pdf", "application/pdf")},
             {"jiný.txt": old},
             [Round(("type", "/1/report"), saved("zpráva.pdf"), offered="zpráva.pdf",
                    adds={"zpráva.pdf": report})]),
            ("a type the view cannot show, link clicked",
             {"/2/page": link_page("/2/page", "/2/data.bin"),
              "/2/data.bin": Reply(binary, "application/x-kormo-unknown")},
             {},
             [Round(("click", "/2/page"), saved("data.bin"), offered="data.bin",
                    adds={"data.bin": binary})]),
            ("<a download> clicked",
             {"/3/page": link_page("/3/page", "/3/plain", "download=\"poznámky.txt\""),
              "/3/plain": Reply(b"notes", "text/plain")},
             {},
             [Round(("click", "/3/page"), saved("poznámky.txt"), offered="poznámky.txt",
                    adds={"poznámky.txt": b"notes"})]),
            ("redirected, address typed and link clicked",
             {"/11/go": Reply("", "text/html", [("Location", "/11/att")], status=302),
              "/11/page": link_page("/11/page", "/11/go"),
              "/11/att": attachment(b"moved", "attachment; filename=\"presunuty.txt\"")},
             {},
             [Round(("type", "/11/go"), saved("presunuty.txt"), offered="presunuty.txt",
                    adds={"presunuty.txt": b"moved"}),
              Round(("click", "/11/page"), saved("presunuty (2).txt"), offered="presunuty (2).txt",
                    adds={"presunuty (2).txt": b"moved"})]),
            ("the link's context menu",
             {"/12/page": link_page("/12/page", "/12/plain"),
              "/12/plain": Reply(b"by menu", "text/plain")},
             {},
             [Round(("menu", "/12/page"), saved("plain"), offered="plain",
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
             [Round(("type", "/7/att"), saved("dvakrat (2).txt"), offered="dvakrat (2).txt",
                    adds={"dvakrat (2).txt": b"new"}),
              Round(("type", "/7/att"), saved("dvakrat (3).txt"), offered="dvakrat (3).txt",
                    adds={"dvakrat (3).txt": b"new"})]),
            ("an existing name chosen, overwrite declined, dialog cancelled",
             {"/8/att": attachment(b"new", "attachment; filename=\"osmy.txt\"")},
             {"stary.txt": old},
             [Round(("type", "/8/att"), lambda server, folder: cancelled("osmy.txt"), offered="osmy.txt",
                    typed="stary.txt", overwrite="Zrušit", button="Zrušit")]),
            ("an existing name chosen, overwrite confirmed",
             {"/9/att": attachment(b"new", "attachment; filename=\"devaty.txt\"")},
             {"stary.txt": old, "jiný.txt": old},
             [Round(("type", "/9/att"), saved("stary.txt"), offered="devaty.txt",
                    typed="stary.txt", overwrite="Nahradit", adds={"stary.txt": b"new"})]),
            ("hostile names",
             {"/10/up": attachment(b"up", "attachment; filename=\"../../nahoru.txt\""),
              "/10/dot": attachment(b"dot", "attachment; filename=\".bashrc\""),
              "/10/control": attachment(b"control", "attachment; filename*=UTF-8''a%01b%1Bc%E2%80%AEtxt.exe"),
              "/10/long": attachment(b"long", "attachment; filename*=UTF-8''" + "%C3%A9" * 300 + ".txt")},
             {},
             [Round(("type", "/10/up"), saved("nahoru.txt"), offered="nahoru.txt",
                    adds={"nahoru.txt": b"up"}),
              Round(("type", "/10/dot"), saved("bashrc"), offered="bashrc", adds={"bashrc": b"dot"}),
              Round(("type", "/10/control"), saved("a_b_c_txt.exe"), offered="a_b_c_txt.exe",
                    adds={"a_b_c_txt.exe": b"control"}),
              Round(("type", "/10/long"), saved("é" * 98 + ".txt"), offered="é" * 98 + ".txt",
                    adds={"é" * 98 + ".txt": b"long"})]),
        ]
        self.run_rounds(cases)

    def test_two_clicks_two_downloads_neither_replacing_the_other(self):
        body = bytes(100000)
        reply = Reply(body, "application/x-kormo-unknown", pause_after=len(body) // 2)
        self.server.pages["/page"] = link_page("/page", "/twice.bin")
        self.server.pages["/twice.bin"] = reply
        browser = self.start_browser()
        folder = browser.download_dir
        # The save dialog is modal: the second click is made once the first
        # download runs, still without its name (held half way).
        for _ in range(2):
            self.start_download(browser, ("click", "/page"))
            dialog = browser.wait_window(SAVE_TITLE)
            # Both are offered the name free while neither has finished; the
            # second to take it, once both finish, gets the next free name.
            self.wait_offered(dialog, "twice.bin")
            self.click_button(dialog, "Uložit")
            browser.wait_window_closed(SAVE_TITLE)
        reply.resume()
        self.status_line(browser, done("twice (2).bin", folder))
        self.assertEqual(folder_contents(folder), {"twice.bin": body, "twice (2).bin": body})

    def test_one_click_earns_one_save_dialog(self):
        # At one click the page sends six hidden frames to six attachments.
        six_frames = "for (let i = 1; i <= 6; i++) { const f = document.createElement('iframe'); " \
                     "f.style.display = 'none'; f.src = '/many/' + i; document.body.append(f); } return false"
        self.server.pages["/many/page"] = link_page("/many/page", "#", "onclick=\"%s\"" % six_frames)
        for i in range(1, 7):
            self.server.pages["/many/%d" % i] = attachment(b"#!/bin/sh\n", "attachment; filename=\"skript%d.sh\"" % i)
        # The server answers the others one by one, after the first.
        for i in range(2, 7):
            self.server.hold("/many/%d" % i)
        browser = self.start_browser()
        self.start_download(browser, ("click", "/many/page"))
        dialog = browser.wait_window(SAVE_TITLE)
        self.wait_offered(dialog, "skript1.sh")
        # Refused one by one, the line counting them.
        for i in range(2, 7):
            self.server.release("/many/%d" % i)
            self.status_line(browser, kormo_e2e.counted(refused(self.server.url("/many/%d" % i)), i - 1))
        self.assertEqual(len(browser.showing_windows(SAVE_TITLE)), 1)
        self.click_button(dialog, "Zrušit")
        browser.wait_window_closed(SAVE_TITLE)
        self.status_line(browser, cancelled("skript1.sh"))
        self.assertEqual(folder_contents(browser.download_dir), {})

    def test_a_page_being_left_offers_nothing(self):
        # The page keeps sending hidden frames to a redirect to a script.
        frames = "<iframe style=\"display:none\"></iframe>" * 2
        every_tenth_second = "setInterval(() => { for (const f of document.querySelectorAll('iframe')) " \
                             "f.src = '/leave/go'; }, 100)"
        self.server.pages["/leave/page"] = page("/leave/page", frames, every_tenth_second)
        self.server.pages["/leave/go"] = Reply("", "text/html", [("Location", "/leave/run.sh")], status=302)
        self.server.pages["/leave/run.sh"] = attachment(b"#!/bin/sh\n", "attachment; filename=\"spust.sh\"",
                                                        "application/x-sh")
        self.server.pages["/next"] = page("/next")
        browser = self.start_browser()
        browser.enter_address(self.server.url("/leave/page"))
        self.status_line(browser, refused(self.server.url("/leave/run.sh")), any_count=True)
        # The user goes elsewhere; the page stays until the next one comes
        # (held back by the server) and goes on meanwhile.
        self.server.hold("/next")
        browser.enter_address(self.server.url("/next"))
        left = self.server.wait_for_request("/next")
        self.server.wait_for_request("/leave/run.sh", after=self.server.wait_for_request("/leave/run.sh", after=left))
        self.server.release("/next")
        browser.wait_tab_document(0, "/next")
        self.assertEqual(browser.showing_windows(SAVE_TITLE), [])
        self.assertEqual(folder_contents(browser.download_dir), {})


if __name__ == "__main__":
    kormo_e2e.main()
