"""A full profile for the start-up benchmark: what a user's data folder holds
after months of use. 10,000 visited pages with titles and 1,000 sites' zoom
levels in history.sqlite, 3,000 cookies over 500 hosts in cookies.sqlite, in
the layouts the program writes."""

import os
import sqlite3
import time
import unicodedata

HISTORY = """
CREATE TABLE pages (address TEXT PRIMARY KEY, title TEXT NOT NULL DEFAULT '', folded TEXT NOT NULL,
                    visits INTEGER NOT NULL, last_visit INTEGER NOT NULL);
CREATE INDEX pages_by_last_visit ON pages (last_visit);
CREATE TABLE zoom (host TEXT PRIMARY KEY, level REAL NOT NULL, used INTEGER NOT NULL);
"""
COOKIES = ("CREATE TABLE moz_cookies (id INTEGER PRIMARY KEY, name TEXT, value TEXT, host TEXT, path TEXT,"
           " expiry INTEGER, lastAccessed INTEGER, isSecure INTEGER, isHttpOnly INTEGER, sameSite INTEGER)")


def folded(text):
    """The text as the history compares it: without diacritics and case."""
    apart = unicodedata.normalize("NFD", text)
    return "".join(c for c in apart if not unicodedata.combining(c)).casefold()


def make_full_profile(folder, pages=10000, zoom_sites=1000, cookies=3000, hosts=500):
    os.makedirs(folder, exist_ok=True)
    now = int(time.time())
    history = sqlite3.connect(os.path.join(folder, "history.sqlite"))
    history.execute("PRAGMA journal_mode = WAL")
    history.executescript(HISTORY)
    with history:
        for i in range(pages):
            address = "https://www.stranka%d.cz/clanek/%d" % (i % hosts, i)
            title = "Článek číslo %d o žluťoučkém koni a jiných věcech" % i
            history.execute("INSERT INTO pages VALUES (?, ?, ?, ?, ?)",
                            (address, title, folded(address + "\n" + title), 1 + i % 7, now - i * 60))
        for i in range(zoom_sites):
            history.execute("INSERT INTO zoom VALUES (?, ?, ?)", ("www.stranka%d.cz" % i, 1.25, now - i))
    history.close()
    jar = sqlite3.connect(os.path.join(folder, "cookies.sqlite"))
    jar.execute("PRAGMA journal_mode = WAL")
    jar.execute(COOKIES)
    with jar:
        for i in range(cookies):
            jar.execute("INSERT INTO moz_cookies (name, value, host, path, expiry, isSecure, isHttpOnly, sameSite)"
                        " VALUES (?, ?, ?, '/', ?, 1, 0, 1)",
                        ("c%d" % i, "%032x" % (i * 7919), ".stranka%d.cz" % (i % hosts), now + 86400 * 90))
    jar.close()
