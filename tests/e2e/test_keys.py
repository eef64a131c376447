"""Keys typed into the address box from the keyboard (XTest): only an Enter
key without Ctrl or Alt loads the address; every letter is typed into the
box, whatever its character code ("č" is U+010D, whose low byte is a
carriage return's)."""

import urllib.parse

import kormo_e2e
from kormo_e2e import KEY, Atspi, settings_text, wait_until

# Name, keysym, modifier keys held, the text it types, whether it loads the address.
KEYS = [
    ("č", KEY["ccaron"], (), "č", False),
    ("Č", KEY["Ccaron"], (), "Č", False),
    ("ř", KEY["rcaron"], (), "ř", False),
    ("š", KEY["scaron"], (), "š", False),
    ("a", KEY["a"], (), "a", False),
    ("Return", KEY["Return"], (), "", True),
    ("KP_Enter", KEY["KP_Enter"], (), "", True),
    ("ISO_Enter", KEY["ISO_Enter"], (), "", True),
    ("Shift+Return", KEY["Return"], (KEY["Shift_L"],), "", True),
    ("Ctrl+Return", KEY["Return"], (KEY["Control_L"],), "", False),
    ("Alt+Return", KEY["Return"], (KEY["Alt_L"],), "", False),
    ("Ctrl+KP_Enter", KEY["KP_Enter"], (KEY["Control_L"],), "", False),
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
                browser.wait_loads_ended()
                seen = len(self.server.requests())

                # The key, then "z" and Enter: what arrives shows whether the
                # key loaded the address and what it typed.
                kormo_e2e.press_key(keysym, modifiers)
                if loads:
                    wait_until(lambda: path in self.server.paths()[seen:], "a request for %s" % path)
                    kormo_e2e.press_key(KEY["z"])
                else:
                    # A load started by the key could be cut short by the
                    # next one before it reached the server; the tab's
                    # progress bar shows it from its start to its end. Read
                    # once the box shows "z" (the program has handled the key
                    # before it), 0 says that the key started no load, or
                    # one that has reached the server already.
                    kormo_e2e.press_key(KEY["z"])
                    wait_until(lambda: kormo_e2e.text_of(box) == prefix + typed + "z",
                               "the box to hold %s" % (prefix + typed + "z"),
                               describe=lambda: "it holds %r" % kormo_e2e.text_of(box))
                    self.assertEqual(browser.load_progress(), 0, "the key started a load")
                kormo_e2e.press_key(KEY["Return"])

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
