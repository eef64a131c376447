"""The error report of the real program: a message box with the stop icon,
captioned with the executable's name as it was at start, even after the
executable has been replaced (as an upgrade does) while the program runs.
The error: the first run's record cannot be written (data.dat is a folder)."""

import os
import shutil

import kormo_e2e
from kormo_e2e import wait_until

WELCOME = "Vítejte!"


class ErrorReport(kormo_e2e.KormoTestCase):

    def test_report_after_the_executable_was_replaced(self):
        browser = self.start(None, prepare=lambda folder: os.mkdir(os.path.join(folder, "data.dat")))
        dialog = browser.wait_window(WELCOME)

        program = os.path.join(browser.dir, "kormolens")
        shutil.copy2(program, program + ".new")
        os.replace(program + ".new", program)

        windows_before = len(kormo_e2e.x_windows(browser.process.pid, "kormolens"))
        kormo_e2e.click_widget(kormo_e2e.find_all(dialog, "push button", "OK")[0])
        report = wait_until(lambda: next(iter(browser.find_all("alert", None, showing=True)),
                                         None), "the error report")
        with self.subTest("caption"):
            # The report window's title on the screen (the toolkit keeps a
            # hidden window or two of that name besides).
            self.assertEqual(len(kormo_e2e.x_windows(browser.process.pid, "kormolens")), windows_before + 1,
                             "no report window captioned kormolens")
            self.assertEqual(kormo_e2e.x_windows(browser.process.pid, "kormolens (deleted)"), [])
        with self.subTest("text"):
            texts = [kormo_e2e.text_of(label) for label in kormo_e2e.find_all(report, "label", None)]
            self.assertIn("Unable to write to %s." % browser.settings_path, texts)
        with self.subTest("icon"):
            icons = kormo_e2e.find_all(report, "icon", None, showing=True)
            self.assertEqual(len(icons), 1, "the report shows no icon")

        kormo_e2e.click_widget(kormo_e2e.find_all(report, "push button", None)[0])
        wait_until(lambda: not browser.find_all("alert", None, showing=True),
                   "the report to close")
        browser.assert_running()


if __name__ == "__main__":
    kormo_e2e.main()
