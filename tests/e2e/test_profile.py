"""What lasts between starts: a one-day cookie set by a page is sent again
after Konec and a new start, local storage keeps what the page stored, and a
file the server allows to be cached for a day is taken from the disk cache
instead of being asked for again. A damaged cookie file does not lose the
cookies: it is moved aside, kept, the user is told, and a fresh one keeps
them. A cookie file another program holds while the program starts is not
damaged: it is waited for, and nothing either of them wrote is lost. Cookies
set while the disk is full are told of once, kept, and written when there
is room. Two
copies of the program running at once in one profile keep every cookie
either of them was given."""

import glob
import os
import sqlite3
import subprocess
import urllib.parse

import kormo_e2e
from kormo_e2e import Atspi, Reply, settings_text, wait_until

HOME = "/login"
STYLE = "/style.css"
# The page tells the server what local storage held before it stored a name.
HOME_PAGE = ("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Přihlášení</title>"
             "<link rel=\"stylesheet\" href=\"%s\"></head><body><p>Přihlášení</p><script>"
             "var before = localStorage.getItem('jmeno'); localStorage.setItem('jmeno', 'Jana');"
             "var x = new XMLHttpRequest(); x.open('GET', '/stored?' + before, false); x.send();"
             "</script></body></html>" % STYLE)


MOVED_ASIDE = ("Soubor s cookies byl poškozený nebo nešel zapisovat, a proto byl odložen jako "
               "„cookies.sqlite.poškozený-1“. Cookies se ukládají do nového souboru.")

COOKIE_TABLE = ("CREATE TABLE moz_cookies (id INTEGER PRIMARY KEY, name TEXT, value TEXT, host TEXT, path TEXT,"
                " expiry INTEGER, lastAccessed INTEGER, isSecure INTEGER, isHttpOnly INTEGER, sameSite INTEGER)")
DISK_FULL = "Disk je plný, cookies proto zatím nelze uložit. Uloží se, jakmile bude na disku místo."


def kept_cookies(rows):
    """What prepares a run's home with a cookie file holding the rows (name, host)."""
    def prepare(directory):
        folder = os.path.join(directory, "home", "data", "kormolens")
        os.makedirs(folder, exist_ok=True)
        jar = sqlite3.connect(os.path.join(folder, "cookies.sqlite"))
        jar.execute(COOKIE_TABLE)
        jar.executemany("INSERT INTO moz_cookies (name, value, host, path, expiry) VALUES (?, '1', ?, '/', 4000000000)",
                        rows)
        jar.commit()
        jar.close()
    return prepare


def cookie_names(folder):
    """The names of the cookies in the folder's cookie file, as another program reads them."""
    database = sqlite3.connect(os.path.join(folder, "cookies.sqlite"))
    try:
        return {row[0] for row in database.execute("SELECT name FROM moz_cookies")}
    finally:
        database.close()


class Profile(kormo_e2e.KormoTestCase):

    def test_cookies_local_storage_and_the_disk_cache_outlast_konec(self):
        self.server.pages[HOME] = HOME_PAGE
        self.server.headers[HOME] = [("Set-Cookie", "prihlasen=ano; Max-Age=86400; Path=/; HttpOnly")]
        self.server.pages[STYLE] = "p { color: #333 }"
        self.server.headers[STYLE] = [("Cache-Control", "max-age=86400")]
        browser = self.start(settings_text(FirstRunned=1, home_adress=self.server.url(HOME)))
        self.server.wait_for_request("/stored?null")
        self.assertIsNone(self.server.request_headers(HOME)[0].get("Cookie"))

        # The engine writes its disk cache a moment after a load; a file
        # loaded just before quitting is not kept.
        records = os.path.join(browser.dir, "home", "cache", "kormolens", "WebKitCache", "*", "Records", "*",
                               "Resource", "*")
        wait_until(lambda: glob.glob(records), "the style sheet to reach the disk cache")
        browser.quit_and_restart()
        self.server.wait_for_request("/stored?Jana")
        cookies = [headers.get("Cookie") for headers in self.server.request_headers(HOME)]
        self.assertEqual(len(cookies), 2, cookies)
        self.assertIn("prihlasen=ano", cookies[1] or "", "the cookie was not sent after a new start")
        wait_until(lambda: browser.tab_document(0).get_name() == "Přihlášení", "the page to show again")
        self.assertEqual(self.server.paths().count(STYLE), 1, "the style sheet was not taken from the disk cache")
        browser.assert_running()

    def test_a_damaged_cookie_file_is_moved_aside_and_cookies_are_kept(self):
        garbage = "Tohle není databáze.\n" * 300
        self.server.pages[HOME] = kormo_e2e.page("Přihlášení")
        self.server.headers[HOME] = [("Set-Cookie", "prihlasen=ano; Max-Age=86400; Path=/")]
        browser = self.start(settings_text(FirstRunned=1, home_adress=self.server.url(HOME)),
                             home_files={"data/kormolens/cookies.sqlite": garbage})
        browser.wait_tab_document(0, "Přihlášení")
        browser.find_one("label", MOVED_ASIDE, showing=True)
        with open(os.path.join(browser.home, "data", "kormolens", "cookies.sqlite.poškozený-1"),
                  encoding="utf-8") as f:
            self.assertEqual(f.read(), garbage)

        browser.quit_and_restart()
        wait_until(lambda: len(self.server.request_headers(HOME)) == 2, "the home page asked for again")
        self.assertIn("prihlasen=ano", self.server.request_headers(HOME)[1].get("Cookie") or "",
                      "the cookie was not kept")
        # Told once: the fresh file needs no word.
        browser.wait_tab_document(0, "Přihlášení")
        self.assertEqual(browser.find_all("label", MOVED_ASIDE), [])

    def test_a_cookie_file_another_program_holds_is_waited_for(self):
        self.server.pages[HOME] = kormo_e2e.page("Přihlášení")
        self.server.headers[HOME] = [("Set-Cookie", "prihlasen=ano; Max-Age=86400; Path=/")]
        held = []

        def hold(directory):
            folder = os.path.join(directory, "home", "data", "kormolens")
            os.makedirs(folder, exist_ok=True)
            other = sqlite3.connect(os.path.join(folder, "cookies.sqlite"), isolation_level=None)
            other.execute("PRAGMA journal_mode = WAL")
            other.execute(COOKIE_TABLE)
            other.execute("BEGIN IMMEDIATE")
            other.execute("INSERT INTO moz_cookies (name, value, host, path, expiry)"
                          " VALUES ('jinde', '1', 'b.example', '/', 4000000000)")
            held.append(other)

        browser = self.start(settings_text(FirstRunned=1, home_adress=self.server.url(HOME)), prepare=hold)
        browser.wait_tab_document(0, "Přihlášení")
        held[0].execute("COMMIT")
        held[0].close()
        browser.quit_and_restart()
        wait_until(lambda: len(self.server.request_headers(HOME)) == 2, "the home page asked for again")
        self.assertIn("prihlasen=ano", self.server.request_headers(HOME)[1].get("Cookie") or "",
                      "the cookie was not kept")
        folder = os.path.join(browser.home, "data", "kormolens")
        self.assertEqual(glob.glob(os.path.join(folder, "cookies.sqlite.*")), [])
        self.assertEqual(cookie_names(folder), {"jinde", "prihlasen"})

    def test_every_site_gets_its_cookies_also_those_given_after_the_first_page(self):
        # The first page's site gets its cookies before the page; the others
        # come a moment later.
        self.server.pages[HOME] = kormo_e2e.page("Přihlášení")
        self.server.pages["/druhy"] = kormo_e2e.page("Druhý web")
        browser = self.start(settings_text(FirstRunned=1, home_adress=self.server.url(HOME)),
                             prepare=kept_cookies([("prvni", "127.0.0.1"), ("druhy", "localhost")]))
        browser.wait_tab_document(0, "Přihlášení")
        self.assertEqual(self.server.request_headers(HOME)[0].get("Cookie"), "prvni=1")
        browser.enter_address(self.server.url("/druhy").replace("127.0.0.1", "localhost"))
        browser.wait_tab_document(0, "Druhý web")
        self.assertEqual(self.server.request_headers("/druhy")[0].get("Cookie"), "druhy=1")

    def test_cookies_the_first_page_sets_are_written_while_the_others_are_given(self):
        # The engine gets the other sites' cookies after the first page, and
        # tells each of them back as a change; a change of the page's own,
        # made before them or among them, is still to reach the file, and
        # none of the others is to leave it.
        others = [("jinde%d" % n, "web%d.example" % n) for n in range(1000)]
        ways = {
            "the page's answer": ([("Set-Cookie", "odpoved=1; Max-Age=86400; Path=/")], None, "odpoved"),
            "its script at the load": ([], "addEventListener('load', function () {"
                                           " document.cookie = 'skript=1; max-age=86400; path=/'; });", "skript"),
        }
        for way, (headers, script, name) in ways.items():
            with self.subTest(way):
                self.server.pages[HOME] = kormo_e2e.page("Přihlášení", script=script)
                self.server.headers[HOME] = headers
                browser = self.start(settings_text(FirstRunned=1, home_adress=self.server.url(HOME)),
                                     prepare=kept_cookies(others))
                folder = os.path.join(browser.home, "data", "kormolens")
                wait_until(lambda: name in cookie_names(folder), "the page's cookie to be written")
                self.assertEqual(cookie_names(folder), {name} | {n for n, _ in others})
                browser.stop()

    def test_cookies_set_while_the_disk_is_full_are_told_kept_and_written_later(self):
        if os.geteuid() != 0:
            self.skipTest("a small file system of the test's own needs root")
        mounted = []

        def small_folder(directory):
            folder = os.path.join(directory, "home", "data", "kormolens")
            os.makedirs(folder, exist_ok=True)
            subprocess.run(["mount", "-t", "tmpfs", "-o", "size=8m", "tmpfs", folder], check=True)
            mounted.append(folder)

        # All of them go back with each request: they stay under the
        # server's longest header line.
        each = 200
        self.server.pages[HOME] = kormo_e2e.page("Přihlášení")
        self.server.headers[HOME] = [("Set-Cookie", "prihlasen=ano; Max-Age=86400; Path=/")]
        self.server.pages["/set"] = lambda path: Reply("", "text/plain", headers=[
            ("Set-Cookie", "%s=%s; Max-Age=86400; Path=/" % (urllib.parse.urlsplit(path).query, "x" * 100))])
        self.server.pages["/many"] = kormo_e2e.page("Mnoho", script=(
            "(async function () { for (var i = 0; i < %d; i++) await fetch('/set?c' + i);"
            " fetch('/done'); })();" % each))
        browser = self.start(settings_text(FirstRunned=1, home_adress=self.server.url(HOME)), prepare=small_folder)
        # Undone before the run's folder is removed.
        self.addCleanup(lambda: [subprocess.run(["umount", "-l", folder], check=True) for folder in mounted])
        browser.wait_tab_document(0, "Přihlášení")
        folder = mounted[0]
        wait_until(lambda: "prihlasen" in cookie_names(folder), "the first cookie to be written")

        filler = os.path.join(folder, "filler")
        # Unbuffered: what a write short of room leaves is not written again
        # when the file is closed.
        with open(filler, "wb", buffering=0) as f:
            try:
                while True:
                    f.write(b"x" * 65536)
                    f.flush()
            except OSError:
                pass
        browser.enter_address(self.server.url("/many"))
        self.server.wait_for_request("/done", timeout=120)
        browser.find_one("label", DISK_FULL, showing=True)
        self.assertNotIn("c%d" % (each - 1), cookie_names(folder))

        os.unlink(filler)
        wanted = {"c%d" % i for i in range(each)}
        wait_until(lambda: wanted <= cookie_names(folder), "the cookies to be written once there is room",
                   describe=lambda: "%d of them written" % len(wanted & cookie_names(folder)))
        Atspi.Action.do_action(browser.find_one("menu item", "Konec"), 0)
        self.assertEqual(browser.wait_ended(), 0)

    def test_a_cookie_set_by_a_page_that_never_ends_loading_is_written(self):
        # The cookies are fetched from the engine once its pages have
        # loaded; one whose picture never comes must not hold them back.
        self.server.pages["/endless"] = kormo_e2e.page("Nekonečná", body="<img src=\"/never.png\">")
        self.server.headers["/endless"] = [("Set-Cookie", "cekam=1; Max-Age=86400; Path=/")]
        self.server.hold("/never.png")
        browser = self.start(settings_text(FirstRunned=1, home_adress=self.server.url("/endless")))
        self.server.wait_for_request("/never.png")
        folder = os.path.join(browser.home, "data", "kormolens")

        def written():
            try:
                return "cekam" in cookie_names(folder)
            except sqlite3.Error:  # the file or its table not there yet
                return False

        wait_until(written, "the cookie to be written while the page loads")
        self.assertNotEqual(browser.load_progress(), 0, "the page was to be still loading")
        self.server.release("/never.png")

    def test_two_copies_in_one_profile_keep_every_cookie(self):
        # Each copy's page has the server set one cookie after another, both
        # copies at once, so that their writes to the one cookie file meet.
        each = 150
        self.server.pages["/set"] = lambda path: Reply("", "text/plain", headers=[
            ("Set-Cookie", "%s=1; Max-Age=86400; Path=/" % urllib.parse.urlsplit(path).query)])
        self.server.pages["/go"] = ""
        script = ("(async function () { await fetch('/ready?%(c)s');"
                  " while (!(await (await fetch('/go')).text())) ;"
                  " for (var i = 0; i < " + str(each) + "; i++) await fetch('/set?%(c)s' + i);"
                  " fetch('/done?%(c)s'); })();")
        copies = []
        for copy in ("a", "b"):
            self.server.pages["/" + copy] = kormo_e2e.page("Kopie " + copy, script=script % {"c": copy})
            copies.append(self.start(settings_text(FirstRunned=1, home_adress=self.server.url("/" + copy)),
                                     home_of=copies[0] if copies else None))
            self.server.wait_for_request("/ready?" + copy)
        self.server.pages["/go"] = "1"
        for copy in ("a", "b"):
            self.server.wait_for_request("/done?" + copy, timeout=120)
        for browser in copies:
            Atspi.Action.do_action(browser.find_one("menu item", "Konec"), 0)
            self.assertEqual(browser.wait_ended(), 0)

        kept = cookie_names(os.path.join(copies[0].home, "data", "kormolens"))
        lost = sorted({copy + str(i) for copy in ("a", "b") for i in range(each)} - kept)
        self.assertEqual(lost, [], "cookies lost")


if __name__ == "__main__":
    kormo_e2e.main()
