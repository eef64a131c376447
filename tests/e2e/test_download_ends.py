"""How downloads end: the file takes its name only when complete, with the
progress shown meanwhile; Zrušit in the bottom panel stops it; closing the
program mid-download, cancelling it, the engine's network process dying
under it or a full disk leaves nothing behind in the download folder."""

import os
import signal
import subprocess

import kormo_e2e
from downloads_e2e import DownloadCase, Round, attachment, cancelled, done, folder_contents


class DownloadEnds(DownloadCase):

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

    def start_held_download(self, name):
        """Starts the program and a download the server holds half way (see
        hold_download). Returns the browser."""
        browser = self.start_browser()
        self.hold_download(browser, name)
        self.assertEqual(len(os.listdir(browser.download_dir)), 2)
        return browser

    def quit(self, browser):
        item = browser.find_one("menu item", "Konec")
        kormo_e2e.Atspi.Action.do_action(item, 0)
        self.assertEqual(browser.wait_ended(), 0)

    def test_closing_the_program_mid_download_leaves_nothing_behind(self):
        browser = self.start_held_download("rozpracovany.bin")
        folder = browser.download_dir
        self.quit(browser)
        self.assertEqual(folder_contents(folder), {})

    def test_zrusit_in_the_bottom_panel_cancels_a_running_download(self):
        browser = self.start_held_download("zruseny.bin")
        kormo_e2e.click_widget(browser.find_one("push button", "Zrušit", showing=True))
        self.status_line(browser, cancelled("zruseny.bin"))
        self.assertEqual(browser.find_all("push button", "Zrušit", showing=True), [])
        self.assertEqual(folder_contents(browser.download_dir), {})

    def test_a_download_whose_network_process_died_fails_and_leaves_nothing_behind(self):
        browser = self.start_held_download("preruseny.bin")
        folder = browser.download_dir
        network = browser.engine_processes("WebKitNetworkProcess")
        self.assertEqual(len(network), 1, network)
        os.kill(network.pop(), signal.SIGKILL)
        self.status_line(browser, "Soubor „preruseny.bin“ se nepodařilo stáhnout: spojení se serverem selhalo.")
        self.assertEqual(folder_contents(folder), {})
        self.quit(browser)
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
