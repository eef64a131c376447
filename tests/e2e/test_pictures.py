"""The toolbar's pictures light up when the pointer arrives over them with a
single move and stops there (XTest): GTK holds a lone last motion back until
the next event, so the arrival itself must count as the move. Assistive
technologies see one button a picture, lit or not: the picture on top (the
hover picture, which the keyboard does not reach, while lit)."""

import time

import kormo_e2e
from kormo_e2e import has_state, settings_text, wait_until

PICTURES = ["Domů", "Obnovit stránku", "Stop/ukončit načítání"]


class HoverOnArrival(kormo_e2e.KormoTestCase):

    def test_one_move_onto_a_picture_lights_it(self):
        browser = self.start(settings_text(FirstRunned=1, home_adress=self.server.url("/start")))
        self.server.wait_for_request("/start")

        def lit(name):
            shown = browser.find_all("push button", name, showing=True)
            self.assertEqual(len(shown), 1, "%s shown as %d buttons" % (name, len(shown)))
            return not has_state(shown[0], "focusable")

        for name in PICTURES:
            with self.subTest(picture=name):
                picture = browser.find_one("push button", name, showing=True)
                x, y, width, height = kormo_e2e.extents(picture)
                # The bare toolbar beside the picture puts every hover picture
                # out; two moves, so that the first is not held back.
                kormo_e2e.move_pointer(x + width + 8, y + height // 2)
                kormo_e2e.move_pointer(x + width + 9, y + height // 2)
                wait_until(lambda: not lit(name), "%s to be dark over the bare toolbar" % name)

                kormo_e2e.move_pointer(x + width // 2, y + height // 2)
                wait_until(lambda: lit(name), "%s to light up" % name, timeout=5)
        browser.assert_running()


if __name__ == "__main__":
    kormo_e2e.main()
