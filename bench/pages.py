"""The benchmark's test pages: a small one (3 files) and a heavy one (about
1 MiB in 201 files), made afresh by code rather than kept as files. Every
address on a page carries the run's query, and the page's load event sends
/loaded with it, so that the server can tell the runs apart."""

import collections
import os
import random
import struct
import urllib.parse
import zlib

from kormo_harness import Reply


def png(width, height, pixel):
    """An RGB PNG whose pixel (x, y) is pixel(x, y) -> (r, g, b)."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(pixel(x, y))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))


WORDS = ("prohlížeč stránka okno záložka adresa obrázek nastavení domů zpět další obnovit "
         "načítání průhlednost nabídka soubor tisk konec nápověda lišta tlačítko").split()

LOADED_SCRIPT = """<script>
addEventListener("load", function () {
  var q = new XMLHttpRequest();
  q.open("GET", "/loaded" + location.search);
  q.send();
});
</script>"""


def prose(rng, words):
    return " ".join(rng.choice(WORDS) for _ in range(words)).capitalize() + "."


class Page:
    """One test page: an index.html whose subresource addresses carry the
    run's query, and the subresources' bodies by path."""

    def __init__(self, name, index_template, files, cookies=False):
        self.name = name
        self.index_template = index_template  # "{q}" stands for the run's query
        self.files = files  # path -> (content type, body)
        # Whether each of its files sets a cookie of its own, kept for a month.
        self.cookies = cookies

    def index(self, query):
        return self.index_template.replace("{q}", query).encode()

    def describe(self):
        kinds = collections.Counter(os.path.splitext(p)[1].lstrip(".") for p in self.files)
        total = len(self.index("?run=0")) + sum(len(body) for _, body in self.files.values())
        parts = ", ".join("%d %s" % (n, kind) for kind, n in sorted(kinds.items()))
        return "%d files (index.html + %s), %.1f KiB" % (len(self.files) + 1, parts, total / 1024)


def small_page(name="small", cookies=False):
    rng = random.Random(1)
    picture = png(160, 100, lambda x, y: (x * 255 // 160, y * 255 // 100, 128))
    css = ("body { font-family: sans-serif; margin: 2em; color: #222; background: #fafafa; }\n"
           "h1 { color: #035; border-bottom: 2px solid #035; }\n"
           "p { line-height: 1.5; max-width: 40em; }\n"
           "img { float: right; margin: 0 0 1em 1em; border: 1px solid #999; }\n")
    paragraphs = "\n".join("<p>%s</p>" % prose(rng, 70) for _ in range(6))
    index = ("<!DOCTYPE html>\n<html lang=\"cs\"><head><meta charset=\"utf-8\">\n"
             "<title>Malá stránka</title>\n<link rel=\"stylesheet\" href=\"/NAME/style.css{q}\">\n"
             "</head><body>\n<h1>Malá stránka</h1>\n"
             "<img src=\"/NAME/picture.png{q}\" width=\"160\" height=\"100\" alt=\"obrázek\">\n"
             + paragraphs + "\n" + LOADED_SCRIPT + "\n</body></html>\n").replace("NAME", name)
    return Page(name, index, {
        "/%s/style.css" % name: ("text/css; charset=utf-8", css.encode()),
        "/%s/picture.png" % name: ("image/png", picture),
    }, cookies)


def heavy_page(images=80, stylesheets=40, scripts=80):
    """About 1 MiB in about 200 files. The pictures are noise, so that they
    keep their size as PNG; the scripts and stylesheets are real code."""
    rng = random.Random(2)
    files = {}
    for i in range(images):
        noise = random.Random(1000 + i)
        files["/heavy/img/%03d.png" % i] = ("image/png", png(
            48, 48, lambda x, y: (noise.randrange(256), noise.randrange(256), noise.randrange(256))))
    for i in range(stylesheets):
        rules = []
        for j in range(48):
            rules.append(".c%d-%d { color: #%06x; margin: %dpx %dpx; padding: %dpx; border: 1px solid #%06x; }"
                         % (i, j, rng.randrange(1 << 24), rng.randrange(9), rng.randrange(9),
                            rng.randrange(5), rng.randrange(1 << 24)))
        files["/heavy/css/%03d.css" % i] = ("text/css; charset=utf-8", ("\n".join(rules) + "\n").encode())
    for i in range(scripts):
        lines = ["(function () {", "  var table%d = [%s];" % (i, ", ".join(str(rng.randrange(100000))
                                                                             for _ in range(120)))]
        for j in range(24):
            lines.append("  function f%d_%d(a, b) { var s = 0; for (var k = 0; k < a.length; k++) "
                         "{ s = (s * 31 + a[k] + b) %% 1000003; } return s; }" % (i, j))
        lines.append("  window.sum%d = f%d_0(table%d, %d);" % (i, i, i, i))
        lines.append("})();")
        files["/heavy/js/%03d.js" % i] = ("text/javascript; charset=utf-8", ("\n".join(lines) + "\n").encode())
    head = "\n".join("<link rel=\"stylesheet\" href=\"/heavy/css/%03d.css{q}\">" % i for i in range(stylesheets))
    body = []
    for i in range(images):
        body.append("<div class=\"c%d-%d\"><img src=\"/heavy/img/%03d.png{q}\" width=\"48\" height=\"48\" alt=\"\">"
                    " %s</div>" % (i % stylesheets, i % 48, i, prose(rng, 8)))
    tail = "\n".join("<script src=\"/heavy/js/%03d.js{q}\"></script>" % i for i in range(scripts))
    index = ("<!DOCTYPE html>\n<html lang=\"cs\"><head><meta charset=\"utf-8\">\n"
             "<title>Těžká stránka</title>\n" + head + "\n</head><body>\n<h1>Těžká stránka</h1>\n"
             + "\n".join(body) + "\n" + tail + "\n" + LOADED_SCRIPT + "\n</body></html>\n")
    return Page("heavy", index, files)


def routes(pages):
    """The loopback server's pages (see LoopbackServer) for the test pages:
    each page's /NAME/index.html and its files, whatever the query, and
    /loaded (no content)."""
    served = {"/loaded": lambda path: Reply(b"", status=204)}
    for page in pages:
        served["/%s/index.html" % page.name] = (
            lambda path, page=page: Reply(page.index("?" + path.partition("?")[2]), "text/html; charset=utf-8",
                                          set_cookie(page, path)))
        for path, (kind, body) in page.files.items():
            served[path] = lambda path, page=page, kind=kind, body=body: Reply(body, kind, set_cookie(page, path))
    return served


def set_cookie(page, path):
    """The header that sets a cookie of the file's own for the run (named
    by the file and the run's query), for a page that sets cookies."""
    if not page.cookies:
        return ()
    parts = urllib.parse.urlsplit(path)
    name = "%s-%s" % (os.path.basename(parts.path).replace(".", "-"), parts.query.replace("=", "-"))
    return (("Set-Cookie", "%s=%s; Max-Age=2592000; Path=/" % (name, "x" * 32)),)


def not_here(path):
    return Reply(b"not here\n", "text/plain", status=404)
