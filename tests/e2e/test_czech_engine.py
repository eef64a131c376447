"""The engine's own texts in Czech on a desktop set to English: the context
menu of a page, a selection and a text field, words checked and put right
in Czech, the sign-in dialog, and the bar asking whether a page may know the
user's location."""

import base64
import os

import kormo_e2e
from kormo_e2e import KEY, Atspi, has_state, settings_text, wait_until

# The desktop speaks English; the program must not.
os.environ["LANG"] = "C.UTF-8"
os.environ["LANGUAGE"] = "en_US:en"
os.environ.pop("LC_ALL", None)

PAGE = ("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Stránka</title>"
        "<style>p, input { font-size: 40px; margin: 40px; }</style></head><body>"
        "<p id=\"plain\">Obyčejný text stránky</p>"
        "<p id=\"chosen\">Vybraný text</p>"
        "<input id=\"field\" value=\"pole\">"
        "<script>getSelection().selectAllChildren(document.getElementById('chosen'));</script>"
        "</body></html>")

# Every item the menus may hold, by where the menu was opened: the Czech
# label of a command the program keeps.
PAGE_ITEMS = {"Zpět", "Vpřed", "Zastavit", "Obnovit"}
SELECTION_ITEMS = {"Kopírovat"}
FIELD_ITEMS = {"Vyjmout", "Kopírovat", "Vložit", "Vložit jako prostý text", "Smazat", "Vybrat vše", "Vložit emoji"}


def menu_items(browser):
    """The names of the items of the context menu on screen."""
    items = []
    for role in ("menu item", "check menu item", "menu"):
        for item in browser.find_all(role, None, showing=True):
            # The main menu's own items sit in the menu bar.
            parent = item.get_parent()
            if parent is not None and parent.get_role_name() == "menu bar":
                continue
            # The menu itself, holding the items.
            if role == "menu" and not item.get_name():
                continue
            items.append(item.get_name())
    return items


class ContextMenu(kormo_e2e.KormoTestCase):

    def test_no_english_and_no_dead_item(self):
        self.server.pages["/page"] = PAGE
        browser = self.start(settings_text(FirstRunned=1, home_adress=self.server.url("/page")))
        document = browser.wait_tab_document(0, "Stránka")
        # The selection first: a click anywhere on the page would end it.
        for where, text, allowed, required in (
                ("selection", "Vybraný text", SELECTION_ITEMS, {"Kopírovat"}),
                ("page", "Obyčejný text stránky", PAGE_ITEMS, {"Obnovit"}),
                ("text field", "pole", FIELD_ITEMS, {"Vložit", "Vybrat vše"})):
            with self.subTest(where=where):
                target = wait_until(lambda: kormo_e2e.element_with_text(document, text), "%r on the page" % text)
                if where == "text field":
                    kormo_e2e.click_widget(target)
                kormo_e2e.click_widget(target, button=3)
                seen = []

                def shown():
                    seen[:] = menu_items(browser)
                    return seen

                wait_until(lambda: required <= set(shown()), "the context menu with %r" % sorted(required),
                           describe=lambda: "it holds %r" % seen)
                names = menu_items(browser)
                kormo_e2e.press_key(KEY["Escape"])
                wait_until(lambda: not menu_items(browser), "the context menu to close")
                self.assertTrue(set(names) <= allowed, "items other than %r: %r" % (sorted(allowed), names))
                self.assertTrue(required <= set(names), "items %r missing from %r" % (sorted(required), names))


WRITING = ("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Psaní</title>"
           "<style>textarea { font: 40px sans-serif; width: 500px; height: 60px; margin: 40px;"
           " padding: 0; border: 0; }</style></head>"
           "<body><textarea spellcheck=\"true\">slovnik</textarea></body></html>")


class Spelling(kormo_e2e.KormoTestCase):

    def test_misspelt_word_offers_the_czech_word(self):
        self.server.pages["/write"] = WRITING
        browser = self.start(settings_text(FirstRunned=1, home_adress=self.server.url("/write")))
        document = browser.wait_tab_document(0, "Psaní")
        field = wait_until(lambda: [node for node, text in kormo_e2e.text_pieces(document) if text == "slovnik"],
                           "the text field")[-1]
        x, y, width, height = kormo_e2e.extents(field)
        # Into the field, then the menu on its word.
        kormo_e2e.click_at(x + 40, y + height // 2)
        kormo_e2e.click_at(x + 40, y + height // 2, button=3)
        kormo_e2e.click_widget(browser.find_one("menu", "Návrhy", showing=True))
        kormo_e2e.click_widget(browser.find_one("menu item", "slovník", showing=True))
        wait_until(lambda: "slovník" in kormo_e2e.document_text(document), "the word put right")


    def test_the_dictionary_is_read_only_once_a_text_field_is_used(self):
        # The page puts the keyboard into its field itself, which is not
        # the user's use of it; the dictionary's module would then be in the
        # program's memory by the time a second page has loaded.
        self.server.pages["/write"] = WRITING.replace("<textarea", "<textarea autofocus")
        self.server.pages["/next"] = kormo_e2e.page("Další")
        browser = self.start(settings_text(FirstRunned=1, home_adress=self.server.url("/write")))

        def dictionary_read():
            with open("/proc/%d/maps" % browser.process.pid) as maps:
                return "enchant_hunspell" in maps.read()

        document = browser.wait_tab_document(0, "Psaní")
        browser.enter_address(self.server.url("/next"))
        browser.wait_tab_document(0, "Další")
        self.assertFalse(dictionary_read(), "the dictionary was read before any text field was used")
        browser.enter_address(self.server.url("/write"))
        document = browser.wait_tab_document(0, "Psaní")
        field = wait_until(lambda: [node for node, text in kormo_e2e.text_pieces(document) if text == "slovnik"],
                           "the text field")[-1]
        kormo_e2e.click_widget(field)
        wait_until(dictionary_read, "the dictionary to be read")


class SignIn(kormo_e2e.KormoTestCase):

    def test_czech_dialog_answers_the_servers_basic_sign_in(self):
        self.server.logins["/secret"] = "Intranet"
        self.server.pages["/secret"] = "<!DOCTYPE html><html><head><title>Tajné</title></head><body></body></html>"
        browser = self.start(settings_text(FirstRunned=1))
        browser.enter_address(self.server.url("/secret"))
        dialog = browser.wait_window("Přihlášení")
        text = kormo_e2e.document_text(dialog)
        self.assertIn("Server 127.0.0.1:%d žádá uživatelské jméno a heslo." % self.server.port, text)
        self.assertIn("Server uvádí: „Intranet“", text)
        for role, name in (("label", "Uživatelské jméno:"), ("label", "Heslo:"),
                           ("push button", "Zrušit"), ("push button", "Přihlásit")):
            self.assertEqual(len(kormo_e2e.find_all(dialog, role, name)), 1, "%s %r" % (role, name))
        user = kormo_e2e.find_all(dialog, "text", "Uživatelské jméno:")[0]
        # The password is typed into a field that hides it.
        password = kormo_e2e.find_all(dialog, "password text", "Heslo:")[0]
        Atspi.EditableText.set_text_contents(user, "jan")
        Atspi.EditableText.set_text_contents(password, "tajne-heslo")
        kormo_e2e.click_widget(kormo_e2e.find_all(dialog, "push button", "Přihlásit")[0])

        browser.wait_tab_document(0, "Tajné")
        expected = "Basic " + base64.b64encode("jan:tajne-heslo".encode("utf-8")).decode("ascii")
        self.assertEqual(self.server.authorizations, [expected])
        self.assertFalse(browser.showing_windows("Přihlášení"))
        self.assertNotIn("tajne-heslo", browser.log())


WHERE = ("<!DOCTYPE html><html><head><title>Kde jsem</title></head><body><script>"
         "navigator.geolocation.getCurrentPosition(() => fetch('/allowed'),"
         " (e) => fetch('/refused/' + e.code));"
         "</script></body></html>")


class PermissionBar(kormo_e2e.KormoTestCase):

    def test_location_request_asks_in_the_tab_and_the_answer_lasts(self):
        self.server.pages["/where"] = WHERE
        browser = self.start(settings_text(FirstRunned=1, home_adress=self.server.url("/where")))
        browser.wait_tab_document(0, "Kde jsem")
        refuse = browser.find_one("push button", "Zakázat", showing=True)
        browser.find_one("push button", "Povolit", showing=True)
        question = "Stránka %s chce znát vaši polohu." % self.server.url("")
        browser.find_one("label", question, showing=True)
        self.assertNotIn("/refused/1", self.server.paths(), "refused before the user answered")

        kormo_e2e.click_widget(refuse)
        self.server.wait_for_request("/refused/1")
        wait_until(lambda: not has_state(refuse, "showing"), "the bar to go")

        # Asked again in this run, the page has its answer at once.
        since = kormo_e2e.time.monotonic()
        browser.enter_address(self.server.url("/where"))
        self.server.wait_for_request("/refused/1", after=since)
        self.assertFalse(browser.find_all("push button", "Zakázat", showing=True))


class FileChooser(kormo_e2e.KormoTestCase):

    def test_file_field_opens_a_czech_chooser(self):
        self.server.pages["/form"] = ("<!DOCTYPE html><html><head><title>Formulář</title>"
                                      "<style>input { font-size: 40px; margin: 40px; }</style></head>"
                                      "<body><input type=\"file\"></body></html>")
        browser = self.start(settings_text(FirstRunned=1, home_adress=self.server.url("/form")))
        document = browser.wait_tab_document(0, "Formulář")
        field = wait_until(lambda: kormo_e2e.find_all(document, "push button", None), "the file field")[0]
        # The page's own controls are drawn by the sandboxed web process: it speaks Czech too.
        self.assertEqual(field.get_name(), "Vybrat soubor")
        kormo_e2e.click_widget(field)
        chooser = browser.wait_window("Vybrat soubor")
        self.assertEqual(len(kormo_e2e.find_all(chooser, "push button", "Zrušit")), 1)
        kormo_e2e.press_key(KEY["Escape"])
        browser.wait_window_closed("Vybrat soubor")


if __name__ == "__main__":
    kormo_e2e.main()
