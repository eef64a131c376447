"""Stažené soubory: a file downloaded in one run is on the list in the next,
with its name, size and how it ended; Otevřít hands it to the desktop's
application for its type; Odebrat ze seznamu takes it off the list and
leaves the file where it is. A running download shows its progress there
and Zrušit stops it; one still running when the program ends is listed as
interrupted in the next run."""

import os
import shutil
import tempfile

import kormo_e2e
from downloads_e2e import DownloadCase, Round, attachment, cancelled, done, folder_contents
from kormo_e2e import KEY, wait_until

WINDOW = "Stažené soubory"
KEY_Y = 0x79


class DownloadsWindow(DownloadCase):

    def labels(self, window):
        return [label.get_name() for label in kormo_e2e.find_all(window, "label", None, showing=True)]

    def open_window(self, browser):
        """Ctrl+Shift+Y, as real keys: the shortcut that wants Shift."""
        browser.focus_address_box()
        kormo_e2e.press_key(KEY_Y, (KEY["Control_L"], KEY["Shift_L"]))
        return browser.wait_window(WINDOW)

    def wait_labels(self, window, *texts):
        wait_until(lambda: all(text in self.labels(window) for text in texts), "the window to show %r" % (texts,),
                   describe=lambda: "labels: %r" % self.labels(window))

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
        window = self.open_window(browser)
        self.wait_labels(window, "zprava.txt", "4,2 kB", "Dokončeno", downloads)

        kormo_e2e.click_widget(browser.find_one("push button", "Otevřít", showing=True))
        path = os.path.join(downloads, "zprava.txt")
        wait_until(lambda: os.path.exists(opened), "the desktop's application to be started")
        # The desktop gives a local file's path to an application that takes addresses.
        wait_until(lambda: open(opened, encoding="utf-8").read() == path + "\n",
                   "the application to be handed the file",
                   describe=lambda: "it was handed %r" % open(opened, encoding="utf-8").read())

        kormo_e2e.do_click_action(browser.find_one("push button", "Odebrat ze seznamu", showing=True))
        self.wait_labels(window, "Seznam stažených souborů je prázdný.")
        self.assertNotIn("zprava.txt", self.labels(window))
        self.assertEqual(folder_contents(downloads), {"zprava.txt": body})

    def test_zrusit_in_the_window_and_a_download_running_at_the_end(self):
        browser = self.start_browser()
        self.hold_download(browser, "zruseny.bin", "/prvni")
        window = self.open_window(browser)
        self.wait_labels(window, "zruseny.bin", "100,0 kB z 200,0 kB", "Stahuje se")
        # The window's Zrušit, not the bottom panel's.
        buttons = kormo_e2e.find_all(window, "push button", "Zrušit", showing=True)
        self.assertEqual(len(buttons), 1)
        kormo_e2e.do_click_action(buttons[0])
        self.wait_labels(window, "Zrušeno")
        self.status_line(browser, cancelled("zruseny.bin"))

        self.hold_download(browser, "preruseny.bin", "/druhy")
        self.wait_labels(window, "preruseny.bin", "Stahuje se")
        browser.quit_and_restart()
        browser.wait_tab_document(0, "/start")
        window = self.open_window(browser)
        self.wait_labels(window, "preruseny.bin", "Přerušeno", "zruseny.bin", "Zrušeno")
        self.assertEqual(folder_contents(browser.download_dir), {})


if __name__ == "__main__":
    kormo_e2e.main()
