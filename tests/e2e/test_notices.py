"""Lines of the bottom panel about what a page did without the user: the
address a page chooses is shown cut to a line, however many megabytes it
has, and the same thing done again and again is one line that counts it.
Three pages each try one thing three times as they load, with an address of
a megabyte: a download in a hidden frame, a pop-up, and an address for
another program in a hidden frame; the address typed next still opens."""

import kormo_e2e
from downloads_e2e import refused
from kormo_e2e import counted, page, settings_text, wait_until

BIG = 1 << 20
# As many characters of an address as a line shows.
SHOWN = 200
TIMES = 3

# Each page's script: big(i) is the i-th big address, the same but for its
# end.
SCRIPT = "function big(i, start) { return start + 'A'.repeat(%d) + i; }\n" % BIG
# Hidden frames, each its own navigation: none cuts another short.
FRAMES = SCRIPT + """function frames(start) {
  for (var i = 0; i < %d; i++) {
    var frame = document.createElement('iframe');
    frame.style.display = 'none';
    frame.src = big(i, start);
    document.body.appendChild(frame);
  }
}""" % TIMES
DOWNLOADS = FRAMES + "\nwindow.onload = function () { frames('data:application/octet-stream,'); };"
POPUPS = SCRIPT + """window.onload = function () {
  for (var i = 0; i < %d; i++)
    window.open(big(i, 'data:text/html,'));
};""" % TIMES
ELSEWHERE = FRAMES + "\nwindow.onload = function () { frames('kormo-nothing:'); };"


def cut(start):
    """How a line shows a big address beginning with start."""
    return (start + "A" * BIG)[:SHOWN] + "…"


class Notices(kormo_e2e.KormoTestCase):

    def test_a_page_s_long_addresses_make_one_short_counted_line(self):
        self.server.pages.update({"/frames": page("Rámy", script=DOWNLOADS), "/popups": page("Okna", script=POPUPS),
                                  "/elsewhere": page("Jinam", script=ELSEWHERE)})
        browser = self.start(settings_text(FirstRunned=1, home_adress="blank"))
        for path, line in (
                ("/frames", refused(cut("data:application/octet-stream,"))),
                ("/popups", "Zablokováno vyskakovací okno: " + cut("data:text/html,")),
                ("/elsewhere", "Zablokováno otevření adresy %s v jiné aplikaci" % cut("kormo-nothing:"))):
            with self.subTest(page=path):
                browser.enter_address(self.server.url(path))
                expected = counted(line, TIMES)
                shown = []

                def seen():
                    shown[:] = [label.get_name()[:300] for label in browser.find_all("label", None, showing=True)
                                if label.get_name().startswith(line[:20])]
                    return shown == [expected]

                wait_until(seen, "one line counting the page's %d tries" % TIMES,
                           describe=lambda: "lines (their first 300 characters): %r" % shown)
                self.assertIsNone(browser.tab_document(1), "the second tab was used")

        browser.enter_address(self.server.url("/after"))
        browser.wait_tab_document(0, "/after")
        self.assertFalse([label for label in browser.find_all("label", None, showing=True)
                          if label.get_name().startswith("Zablokováno")])


if __name__ == "__main__":
    kormo_e2e.main()
