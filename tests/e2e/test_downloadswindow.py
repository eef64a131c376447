"""Stažené soubory: a file downloaded in one run is on the list in the next,
with its name, size and how it ended; Otevřít hands it to the desktop's
application for its type; Odebrat ze seznamu takes it off the list and
leaves the file where it is."""

import os
import shutil
import tempfile

import kormo_e2e
from downloads_e2e import DownloadCase, Round, attachment, done, folder_contents
from kormo_e2e import KEY, wait_until

WINDOW = "Stažené soubory"
KEY_Y = 0x79


class DownloadsWindow(DownloadCase):

    def labels(self, window):
        return [label.get_name() for label in kormo_e2e.find_all(window, "label", None, showing=True)]

    def test_a_download_is_listed_after_a_restart_and_removing_it_keeps_the_file(self):
        folder = tempfile.mkdtemp(prefix="kormo-e2e-handler-")
        self.addCleanup(shutil.rmtree, folder, True)
        # The desktop's application for text files: a script that notes each
        # address it is given.
        opened = os.path.join(folder, "opened")
        body = ("Zpráva o stažení.\n" * 200).encode("utf-8")
        self.server.pages["/zprava"] = attachment(body, "attachment; filename=\"zprava.txt\"")
        editor = kormo_e2e.stand_in_application("text/plain", os.path.join(folder, "editor"), opened)

        browser = self.start_browser(home_files=editor)
        downloads = browser.download_dir
        self.start_download(browser, ("type", "/zprava"))
        self.answer_save_dialog(browser, Round(None, None, offered="zprava.txt"))
        self.status_line(browser, done("zprava.txt", downloads))

        browser.quit_and_restart()
        browser.wait_tab_document(0, "/start")
        # Ctrl+Shift+Y, as real keys: the shortcut that wants Shift.
        browser.focus_address_box()
        kormo_e2e.press_key(KEY_Y, (KEY["Control_L"], KEY["Shift_L"]))
        window = browser.wait_window(WINDOW)
        wait_until(lambda: "zprava.txt" in self.labels(window), "the download on the list",
                   describe=lambda: "labels: %r" % self.labels(window))
        shown = self.labels(window)
        self.assertIn("4,2 kB", shown)
        self.assertIn("Dokončeno", shown)
        self.assertIn(downloads, shown)

        kormo_e2e.click_widget(browser.find_one("push button", "Otevřít", showing=True))
        path = os.path.join(downloads, "zprava.txt")
        wait_until(lambda: os.path.exists(opened), "the desktop's application to be started")
        # The desktop gives a local file's path to an application that takes addresses.
        wait_until(lambda: open(opened, encoding="utf-8").read() == path + "\n",
                   "the application to be handed the file",
                   describe=lambda: "it was handed %r" % open(opened, encoding="utf-8").read())

        kormo_e2e.do_click_action(browser.find_one("push button", "Odebrat ze seznamu", showing=True))
        wait_until(lambda: "zprava.txt" not in self.labels(window), "the download to leave the list",
                   describe=lambda: "labels: %r" % self.labels(window))
        self.assertIn("Seznam stažených souborů je prázdný.", self.labels(window))
        self.assertEqual(folder_contents(downloads), {"zprava.txt": body})


if __name__ == "__main__":
    kormo_e2e.main()
