"""Keys typed into the address box from the keyboard (XTest): only an Enter
key without Ctrl or Alt loads the address; every letter is typed into the
box, whatever its character code ("č" is U+010D, whose low byte is a
carriage return's)."""

import time
import urllib.parse

import kormo_e2e
from kormo_e2e import ALT_L, CONTROL_L, SHIFT_L, Atspi, settings_text, wait_until

RETURN = 0xFF0D
KP_ENTER = 0xFF8D
ISO_ENTER = 0xFE34
LETTER_Z = 0x7A
# How long a key that must not load anything is given to show that it does.
QUIET = 0.7

# Name, keysym, modifier keys held, the text it types, whether it loads the address.
KEYS = [
    ("č", 0x1E8, (), "č", False),
    ("Č", 0x1C8, (), "Č", False),
    ("ř", 0x1F8, (), "ř", False),
    ("š", 0x1B9, (), "š", False),
    ("a", 0x61, (), "a", False),
    ("Return", RETURN, (), "", True),
    ("KP_Enter", KP_ENTER, (), "", True),
    ("ISO_Enter", ISO_ENTER, (), "", True),
    ("Shift+Return", RETURN, (SHIFT_L,), "", True),
    ("Ctrl+Return", RETURN, (CONTROL_L,), "", False),
    ("Alt+Return", RETURN, (ALT_L,), "", False),
    ("Ctrl+KP_Enter", KP_ENTER, (CONTROL_L,), "", False),
]


class AddressBoxKeys(kormo_e2e.KormoTestCase):

    def test_only_enter_loads(self):
        browser = self.start(settings_text(FirstRunned=1, home_adress=self.server.url("/start")))
        self.server.wait_for_request("/start")
        box = browser.find_one("text", "Adresa")
        for number, (name, keysym, modifiers, typed, loads) in enumerate(KEYS, 1):
            with self.subTest(key=name):
                path = "/k%d-" % number
                prefix = self.server.url(path)
                browser.focus_address_box()
                Atspi.EditableText.set_text_contents(box, prefix)
                Atspi.Text.set_caret_offset(box, len(prefix))
                wait_until(lambda: kormo_e2e.text_of(box) == prefix and Atspi.Text.get_caret_offset(box) == len(prefix),
                           "the address box to hold %s with the caret at its end" % prefix)
                seen = len(self.server.requests())

                # The key; once it has had time to load the address (a load
                # started at once is cut short by the next), "z" and Enter:
                # what arrives shows whether the key loaded the address and
                # what it typed.
                kormo_e2e.press_key(keysym, modifiers)
                if loads:
                    wait_until(lambda: path in self.server.paths()[seen:], "a request for %s" % path)
                else:
                    wait_until(lambda: kormo_e2e.text_of(box) == prefix + typed,
                               "the box to hold %s" % (prefix + typed),
                               describe=lambda: "it holds %r" % kormo_e2e.text_of(box))
                    time.sleep(QUIET)
                kormo_e2e.press_key(LETTER_Z)
                kormo_e2e.press_key(RETURN)

                last = path + typed + "z"
                expected = ([path] if loads else []) + [last]
                wait_until(lambda: any(urllib.parse.unquote(p) == last for p in self.server.paths()[seen:]),
                           "a request for %s" % last,
                           describe=lambda: "requests: %r, the box holds %r" % (
                               [urllib.parse.unquote(p) for p in self.server.paths()[seen:]], kormo_e2e.text_of(box)))
                self.assertEqual([urllib.parse.unquote(p) for p in self.server.paths()[seen:]], expected)
                self.assertEqual(kormo_e2e.text_of(box), prefix + typed + "z")
                self.assertEqual(browser.tab_labels()[0], prefix + typed + "z")
        browser.assert_running()


if __name__ == "__main__":
    kormo_e2e.main()
