"""How downloads end: the file takes its name only when complete, with the
progress shown meanwhile; closing the program mid-download or a full disk
leaves nothing behind in the download folder."""

import os
import subprocess

import kormo_e2e
from downloads_e2e import DownloadCase, Round, attachment, done, folder_contents
from kormo_e2e import wait_until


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
        item = browser.find_one("menu item", "Konec")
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
