"""The package as a user gets it: the archive unpacked into a folder whose
path has spaces and Czech letters, added to a throwaway home's menu with the
README's own commands, and run from that menu entry.

Run as:  /usr/bin/python3 tests/package/test_package.py ARCHIVE README BUILD_DIR
(BUILD_DIR: where the build's own kormolens and its data.dat are, which the
packaged program must leave alone).
"""

import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

import kormo_e2e  # noqa: E402
from kormo_e2e import wait_until  # noqa: E402

import gi  # noqa: E402

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf, Gio, GLib  # noqa: E402

WELCOME = "Vítejte!"
ENTRY_GROUP = "Desktop Entry"


def readme_block(readme, word):
    """The shell commands of the fenced block in the README's "Download and
    run" section that holds the word."""
    with open(readme, encoding="utf-8") as f:
        text = f.read()
    section = text.split("## Download and run", 1)[1].split("\n## ", 1)[0]
    blocks = re.findall(r"```sh\n(.*?)```", section, re.S)
    found = [b for b in blocks if word in b]
    if len(found) != 1:
        raise AssertionError("the README's Download and run should have one block with %r, it has %d" % (
            word, len(found)))
    # The blocks are indented under their list items.
    return "\n".join(line.strip() for line in found[0].splitlines())


def desktop_entry(path):
    entry = GLib.KeyFile()
    entry.load_from_file(path, GLib.KeyFileFlags.NONE)
    return entry


def icon_pixels(pixbuf):
    """The picture as _NET_WM_ICON holds it: one ARGB number a pixel."""
    rgba = pixbuf.get_pixels()
    stride, n = pixbuf.get_rowstride(), pixbuf.get_n_channels()
    out = []
    for y in range(pixbuf.get_height()):
        row = rgba[y * stride:]
        for x in range(pixbuf.get_width()):
            r, g, b = row[x * n:x * n + 3]
            a = row[x * n + 3] if n == 4 else 255
            out.append(a << 24 | r << 16 | g << 8 | b)
    return out


def shipped_icons(folder):
    """The unpacked folder's PNG icons as {size: pixels}, smallest first,
    each checked to be as big as the folder it is in says."""
    hicolor = os.path.join(folder, "icons", "hicolor")
    icons = {}
    for size in sorted(os.listdir(hicolor), key=lambda s: int(s.split("x")[0]) if "x" in s else 0):
        if size == "scalable":
            continue
        picture = GdkPixbuf.Pixbuf.new_from_file(os.path.join(hicolor, size, "apps", "kormolens.png"))
        if "%dx%d" % (picture.get_width(), picture.get_height()) != size:
            raise AssertionError("the icon in %s is %d x %d" % (size, picture.get_width(), picture.get_height()))
        icons[picture.get_width()] = icon_pixels(picture)
    return icons


def window_icons(window):
    """_NET_WM_ICON of an X window as {size: pixels}."""
    values = kormo_e2e.window_cardinals(window, "_NET_WM_ICON")
    icons = {}
    while values:
        width, height = values[0], values[1]
        if width != height:
            raise AssertionError("an icon of %d x %d pixels is not square" % (width, height))
        icons[width] = values[2:2 + width * height]
        values = values[2 + width * height:]
    return icons


def snapshot(path):
    """What a file holds and when it was written, or None when it is missing."""
    try:
        with open(path, "rb") as f:
            return os.stat(path).st_mtime_ns, f.read()
    except FileNotFoundError:
        return None


def mapped_files(pid):
    """The files a process has mapped into its memory (the fonts it draws with, among them)."""
    with open("/proc/%d/maps" % pid, encoding="utf-8", errors="replace") as f:
        return {line.split(None, 5)[5].rstrip("\n") for line in f if len(line.split(None, 5)) == 6}


def files_named(name, *roots):
    """The paths of every file with the name in the folders and below them."""
    return sorted(os.path.join(d, name) for root in roots for d, _, files in os.walk(root) if name in files)


class Package(kormo_e2e.KormoTestCase):

    def setUp(self):
        super().setUp()
        self.archive = self.paths["archive"]
        self.readme = self.paths["readme"]
        self.root = tempfile.mkdtemp(prefix="kormo-package-")
        self.addCleanup(shutil.rmtree, self.root, True)
        # Where a user might unpack it: spaces and Czech letters in the path.
        self.place = os.path.join(self.root, "Stažené soubory", "můj prohlížeč")
        os.makedirs(self.place)
        self.home = os.path.join(self.root, "domov uživatele")
        os.makedirs(self.home)
        self.folder = os.path.join(self.place, "kormolens")
        self.program = os.path.join(self.folder, "kormolens")
        self.menu_entry = os.path.join(self.home, ".local", "share", "applications", "kormolens.desktop")

    def unpack(self):
        """Unpacks the archive as the README says, downloaded beside where it goes."""
        downloaded = os.path.join(self.place, os.path.basename(self.archive))
        os.symlink(self.archive, downloaded)
        self.run_readme("tar -xzf")
        os.unlink(downloaded)

    def run_readme(self, word):
        """Runs the README's block holding the word, from the folder the
        archive was unpacked in, as the throwaway home's user."""
        env = dict(os.environ, HOME=self.home)
        done = subprocess.run(["sh", "-euc", readme_block(self.readme, word)], cwd=self.place, env=env,
                              capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, "the README's %s command failed:\n%s%s" % (
            word, done.stdout, done.stderr))

    def assert_valid(self, entry_path):
        done = subprocess.run(["desktop-file-validate", entry_path], capture_output=True, text=True)
        self.assertEqual((done.returncode, done.stdout + done.stderr), (0, ""),
                         "desktop-file-validate %s" % entry_path)

    def test_archive_unpacks_to_one_folder_that_joins_and_leaves_the_menu(self):
        name = os.path.basename(self.archive)
        self.assertRegex(name, r"^kormolens-\d+(\.\d+)+-linux-[a-z0-9_]+\.tar\.gz$")
        with tarfile.open(self.archive) as tar:
            members = {m.name.rstrip("/"): m for m in tar.getmembers()}
        self.assertTrue(all(n == "kormolens" or n.startswith("kormolens/") for n in members),
                        "everything in one folder kormolens/: %r" % sorted(members))
        self.assertNotIn("data.dat", [os.path.basename(n) for n in members], "a data.dat is shipped")

        self.unpack()
        self.assertEqual(sorted(os.listdir(self.folder)), ["fonts", "icons", "kormolens", "kormolens.desktop"])
        # The windows' font, plain and bold, with its licence.
        fonts = os.path.join(self.folder, "fonts")
        self.assertEqual(sorted(os.listdir(fonts)), ["LGPL-2.1", "copyright", "tahoma.ttf", "tahomabd.ttf"])
        for face in ("tahoma.ttf", "tahomabd.ttf"):
            with open(os.path.join(fonts, face), "rb") as f:
                self.assertEqual(f.read(4), b"\x00\x01\x00\x00", "%s is no TrueType font" % face)
        self.assertTrue(os.access(self.program, os.X_OK))
        # The icon at the hicolor theme's sizes, each picture as big as its folder says, and a scalable one.
        hicolor = os.path.join(self.folder, "icons", "hicolor")
        self.assertEqual(sorted(os.listdir(hicolor)), sorted(["16x16", "22x22", "24x24", "32x32", "48x48", "64x64",
                                                              "128x128", "256x256", "scalable"]))
        shipped_icons(self.folder)
        self.assertTrue(os.path.isfile(os.path.join(hicolor, "scalable", "apps", "kormolens.svg")))

        shipped = os.path.join(self.folder, "kormolens.desktop")
        self.assert_valid(shipped)
        entry = desktop_entry(shipped)
        for key, value in (("Type", "Application"), ("Name", "KormoLENS"), ("Categories", "Network;WebBrowser;"),
                           ("StartupWMClass", "kormolens"), ("Icon", "kormolens"), ("Exec", "kormolens")):
            self.assertEqual(entry.get_string(ENTRY_GROUP, key), value, key)
        comment = entry.get_string(ENTRY_GROUP, "Comment")
        self.assertRegex(comment, "[ěščřžýáíéůú]", "the comment should be Czech: %r" % comment)

        # Into the menu: an entry naming the unpacked program and its icon by
        # their full paths, which a menu (GLib's, here) can start.
        self.run_readme("desktop-file-install")
        self.assert_valid(self.menu_entry)
        entry = desktop_entry(self.menu_entry)
        ok, argv = GLib.shell_parse_argv(entry.get_string(ENTRY_GROUP, "Exec"))
        self.assertTrue(ok)
        self.assertEqual(argv, [self.program])
        icon = entry.get_string(ENTRY_GROUP, "Icon")
        self.assertTrue(os.path.isabs(icon) and os.path.isfile(icon) and icon.startswith(self.folder + os.sep),
                        "Icon=%s" % icon)
        self.assertIsNotNone(Gio.DesktopAppInfo.new_from_filename(self.menu_entry),
                             "GLib does not take the entry as a program it can start")

        self.run_readme("rm -r")
        self.assertFalse(os.path.exists(self.folder))
        self.assertFalse(os.path.exists(self.menu_entry))

    def test_first_start_from_the_menu(self):
        build_settings = os.path.join(self.paths["build"], "data.dat")
        before = snapshot(build_settings)
        self.unpack()
        self.run_readme("desktop-file-install")
        entry = desktop_entry(self.menu_entry)
        _, argv = GLib.shell_parse_argv(entry.get_string(ENTRY_GROUP, "Exec"))

        browser = self.start(None, executable=argv[0])
        dialog = browser.wait_window(WELCOME)

        # Both windows carry the entry's WM class and the shipped icon in every size.
        wm_class = entry.get_string(ENTRY_GROUP, "StartupWMClass")
        shipped = shipped_icons(self.folder)
        for title in ("KormoLENS", WELCOME):
            window = browser.x_window(title)
            self.assertEqual(kormo_e2e.window_class(window), (wm_class, wm_class), title)
            # The icon is given a moment after the windows appear.
            icons = kormo_e2e.wait_until(lambda: window_icons(window), "the icon of %s" % title)
            self.assertEqual(sorted(icons), sorted(shipped), "icon sizes of %s" % title)
            for size in shipped:
                self.assertTrue(icons[size] == shipped[size], "the %d pixel icon of %s differs from the shipped one"
                                % (size, title))

        # Its windows are drawn in the font it carries.
        shipped_font = os.path.join(self.folder, "fonts", "tahoma.ttf")
        wait_until(lambda: shipped_font in mapped_files(browser.process.pid),
                   "the program to draw its texts in the font in its folder")

        ok = kormo_e2e.find_all(dialog, "push button", "OK")
        self.assertEqual(len(ok), 1, "the welcome dialog should have one OK button")
        kormo_e2e.do_click_action(ok[0])
        wait_until(lambda: browser.read_settings() == "[Setting]\nFirstRunned=1\n",
                   "data.dat beside the unpacked program to record the first run",
                   describe=lambda: "it holds %r" % (browser.read_settings(),))
        browser.assert_running()
        # Beside that executable and nowhere else: not in the home, the
        # working directory, the menu, nor the build's own folder.
        self.assertEqual(files_named("data.dat", self.root, browser.dir), [browser.settings_path])
        self.assertEqual(snapshot(build_settings), before, "the build's data.dat changed")


if __name__ == "__main__":
    kormo_e2e.main(("archive", "readme", "build"))
