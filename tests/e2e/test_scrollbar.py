"""The settings dialog's transparency scroll bar worked from the keyboard and
the mouse (XTest): arrow keys, arrow buttons, clicks in the track and a held
press in the track each move it one step at a time and stop at 40 with the
warning; whatever the warning's answer, nothing moves it afterwards."""

import time

import kormo_e2e
from kormo_e2e import KEY, Atspi, settings_text, wait_until

SETTINGS = "Nastavení"
WARNING = "Upozornění"
CONTINUE = "Pokračovat"
SAFER = "Vrátit se na vhodnější hodnotu průhlednosti"
STEP_TIMEOUT = 5.0
# How long the scroll bar is watched for moving on its own after the warning.
STILL = 1.2


class ScrollBarSteps(kormo_e2e.KormoTestCase):

    def setUp(self):
        super().setUp()
        self.browser = self.start(settings_text(FirstRunned=1, alphablend=1, alphablendvalue=45,
                                                home_adress=self.server.url("/start")))
        self.server.wait_for_request("/start")
        self.dialog = self.open_settings()
        # Named by the label beside it.
        self.bar = kormo_e2e.find_all(self.dialog, "scroll bar", "Průhednost")[0]

    def open_settings(self):
        # The menu item opens the dialog modally: clicked with the pointer.
        kormo_e2e.click_widget(self.browser.find_one("menu", "Nástroje"))
        kormo_e2e.click_widget(self.browser.find_one("menu item", SETTINGS, showing=True))
        return self.browser.wait_window(SETTINGS)

    def position(self):
        return int(round(Atspi.Value.get_current_value(self.bar)))

    def set_position(self, value):
        Atspi.Value.set_current_value(self.bar, value)
        wait_until(lambda: self.position() == value, "the scroll bar to be at %d" % value)

    def warning_shown(self):
        return bool(self.browser.showing_windows(WARNING))

    def wait_position(self, value):
        wait_until(lambda: self.position() == value, "the scroll bar to step to %d" % value, STEP_TIMEOUT,
                   describe=lambda: "it is at %d" % self.position())

    def answer(self, name):
        warning = self.browser.showing_windows(WARNING)[0]
        # Both answers whole on their buttons, with no tooltip holding them instead.
        for text in (SAFER, CONTINUE):
            button = kormo_e2e.find_all(warning, "push button", text)[0]
            self.assertEqual(button.get_description(), "", text)
        kormo_e2e.click_widget(kormo_e2e.find_all(warning, "push button", name)[0])
        self.browser.wait_window_closed(WARNING)

    def assert_still(self, value):
        """Nothing moves the scroll bar or opens the warning again."""
        time.sleep(STILL)
        self.assertEqual(self.position(), value, "the scroll bar moved on by itself")
        self.assertFalse(self.warning_shown(), "the warning opened again")

    # Places on the scroll bar: its arrow buttons are squares at its ends,
    # the track lies between them.
    def spot(self, where):
        x, y, width, height = kormo_e2e.extents(self.bar)
        middle = y + height // 2
        return {"back": (x + height // 2, middle),
                "track start": (x + height + 3, middle)}[where]

    def click(self, where, button=1, modifiers=()):
        kormo_e2e.click_at(*self.spot(where), button=button, modifiers=modifiers)

    def focus_by_tab(self):
        for _ in range(10):
            if kormo_e2e.has_state(self.bar, "focused"):
                return
            kormo_e2e.press_key(KEY["Tab"])
            time.sleep(0.2)
        self.fail("Tab never gives the scroll bar the keyboard focus")

    def step_down_to_40(self, step):
        """From 45 one step at a time: no warning before 40, the warning at 40."""
        self.set_position(45)
        for value in (44, 43, 42, 41, 40):
            step()
            self.wait_position(value)
            if value > 40:
                self.assertFalse(self.warning_shown(), "warning at %d" % value)
        wait_until(self.warning_shown, "the warning at 40", STEP_TIMEOUT)

    def press_left(self):
        # With no window manager on the test display, closing the warning
        # leaves no window with the keyboard: bring the dialog back to it.
        if not kormo_e2e.has_state(self.dialog, "active"):
            Atspi.Component.grab_focus(self.bar)
            wait_until(lambda: kormo_e2e.has_state(self.dialog, "active") and
                       kormo_e2e.has_state(self.bar, "focused"), "the scroll bar to have the keyboard focus")
        kormo_e2e.press_key(KEY["Left"])

    def test_steps_through_40(self):
        routes = [
            ("arrow keys", self.focus_by_tab, self.press_left),
            ("arrow button", lambda: None, lambda: self.click("back")),
            ("track click", lambda: None, lambda: self.click("track start")),
        ]
        for name, prepare, step in routes:
            with self.subTest(route=name):
                prepare()
                self.step_down_to_40(step)
                self.answer(CONTINUE)
                self.assert_still(40)
                # On past 40: no second warning.
                step()
                self.wait_position(39)
                self.assert_still(39)

    def test_held_press_ends_at_the_warning(self):
        presses = [
            ("track start", "middle button", 2, (), CONTINUE, 40),
            ("track start", "Shift and left button", 1, (KEY["Shift_L"],), SAFER, 100),
            ("track start", "left button", 1, (), CONTINUE, 40),
            ("back", "left button", 1, (), SAFER, 100),
            ("back", "middle button", 2, (), CONTINUE, 40),
        ]
        for where, name, button, modifiers, answer, after in presses:
            with self.subTest(where=where, press=name, answer=answer):
                self.set_position(45)
                kormo_e2e.move_pointer(*self.spot(where))
                time.sleep(0.2)
                kormo_e2e.press_button(button, modifiers)
                try:
                    wait_until(self.warning_shown, "the warning at 40", STEP_TIMEOUT,
                               describe=lambda: "the scroll bar is at %d" % self.position())
                    self.assertEqual(self.position(), 40)
                finally:
                    kormo_e2e.release_button(button)
                self.answer(answer)
                self.assert_still(after)


if __name__ == "__main__":
    kormo_e2e.main()
