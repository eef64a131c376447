"""A page cannot take the machine's memory. The program runs in a control
group with a small memory limit, and so gives each page's web process a
small share of it; a page that allocates without end is then ended by the
engine with the program's own "out of memory" page, while the other tab's
page, its web process and the program run on. What a page keeps in the
engine's network process is held to the same share: the engine ends that
process when it holds more, and the page that filled it is stopped with the
same Czech page, instead of filling the next one again."""

import errno
import os
import signal
import time
import unittest

import kormo_e2e
from kormo_e2e import process_alive, settings_text, wait_until

GROUP_LIMIT = 1024 * 1024 * 1024
QUIET = "/quiet"
QUIET_TITLE = "Klidná stránka"
RUNAWAY = "/runaway"
# Eight MiB more every 50 ms, each byte written so that it really takes
# memory, and all kept.
RUNAWAY_PAGE = ("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Nenasytná stránka</title></head><body>"
                "<script>var kept = [];"
                "function grow() { var a = new Uint8Array(8 << 20); a.fill(1); kept.push(a); setTimeout(grow, 50); }"
                "grow();</script></body></html>")

# A 16 MiB Blob more every 50 ms, all kept, each a copy of the same bytes:
# the page's own process holds them once, the network process every time.
# The page asks the server each time, and stops adding once it answers
# "dost"; it goes on asking as long as it runs.
BLOBS = "/blobs"
BLOBS_PAGE = ("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Sběratelka</title></head><body>"
              "<script>var kept = []; var bytes = new Uint8Array(16 << 20); bytes.fill(1);"
              "async function grow() { var answer = await (await fetch('/kept?' + kept.length)).text();"
              " if (answer != 'dost') kept.push(new Blob([bytes])); setTimeout(grow, 50); }"
              "grow();</script></body></html>")


def resident_mib(pid):
    try:
        with open("/proc/%d/statm" % pid) as f:
            return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE") / (1 << 20)
    except (OSError, ValueError, IndexError):
        return 0


def _own_group():
    """The folder of this process's memory control group and the name of its
    limit file: cgroup v1's memory controller, else the v2 hierarchy."""
    with open("/proc/self/cgroup") as f:
        lines = [line.rstrip("\n").split(":", 2) for line in f if line.count(":") >= 2]
    for ident, controllers, path in lines:
        if "memory" in controllers.split(","):
            return "/sys/fs/cgroup/memory" + path, "memory.limit_in_bytes"
    for ident, controllers, path in lines:
        if ident == "0" and not controllers and os.path.exists("/sys/fs/cgroup/cgroup.controllers"):
            return "/sys/fs/cgroup" + path, "memory.max"
    return None, None


def small_cgroup(test, limit):
    """A new control group below this process's own, with the memory limit;
    removed when the test ends. Skips the test where none can be made (not
    root, no memory controller, a hierarchy that is read-only here)."""
    base, limit_file = _own_group()
    if base is None:
        raise unittest.SkipTest("no memory control group to make a small one in")
    group = os.path.join(base, "kormo-e2e-%d-%d" % (os.getpid(), time.monotonic_ns()))
    try:
        os.mkdir(group)
    except OSError as e:
        raise unittest.SkipTest("cannot make a control group in %s: %s" % (base, e))
    test.addCleanup(_remove_group, group)
    if not os.path.exists(os.path.join(group, limit_file)):
        # cgroup v2 gives a group the memory controller only when its parent
        # hands it down.
        try:
            with open(os.path.join(base, "cgroup.subtree_control"), "w") as f:
                f.write("+memory")
        except OSError as e:
            raise unittest.SkipTest("the memory controller is not handed down below %s: %s" % (base, e))
    with open(os.path.join(group, limit_file), "w") as f:
        f.write(str(limit))
    return group


def _remove_group(group):
    # The engine's helpers leave the group a moment after the program.
    deadline = time.monotonic() + 10
    while True:
        try:
            os.rmdir(group)
            return
        except OSError as e:
            if e.errno != errno.EBUSY or time.monotonic() > deadline:
                raise
            time.sleep(0.2)


class MemoryLimit(kormo_e2e.KormoTestCase):

    def test_a_runaway_page_ends_with_the_out_of_memory_page_and_the_rest_runs_on(self):
        self.server.pages[QUIET] = ("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%s</title></head>"
                                    "<body><p>%s</p></body></html>" % (QUIET_TITLE, QUIET_TITLE))
        self.server.pages[RUNAWAY] = RUNAWAY_PAGE
        group = small_cgroup(self, GROUP_LIMIT)
        browser = self.start(settings_text(FirstRunned=1, home_adress=self.server.url(QUIET)), cgroup=group)
        browser.wait_tab_document(0, QUIET_TITLE)
        quiet_processes = browser.web_processes()
        self.assertEqual(len(quiet_processes), 1, quiet_processes)

        browser.select_tab("Záložka 2")
        browser.enter_address(self.server.url(RUNAWAY))
        self.server.wait_for_request(RUNAWAY)
        error_page = browser.wait_tab_document(1, "Stránka spadla", timeout=60)
        text = wait_until(lambda: kormo_e2e.document_text(error_page), "the error page's text")
        # Only the engine's own limit gives this reason; the kernel's would
        # have killed the process outright ("Stránka spadla.").
        self.assertIn("Stránce došla paměť.", text)
        self.assertIn(self.server.url(RUNAWAY), text)

        browser.assert_running()
        self.assertTrue(all(process_alive(pid) for pid in quiet_processes), "the other tab's web process ended")
        self.assertEqual(browser.tab_document(0).get_name(), QUIET_TITLE)

    def test_a_page_filling_the_network_process_is_stopped_with_the_out_of_memory_page(self):
        # The page fills the network process to well over half of a page's
        # share (a third of the group's limit) and stops adding; then that
        # process is ended as the kernel's out-of-memory killer ends one, or
        # the engine does it first at the share itself. The program reads
        # what the process holds five times a second: it is given time to
        # see it hold that much (the page adds up to 300 MiB a second, so
        # an end right after the reading would be one a fifth of a second
        # after the program last looked, at a fraction of the share).
        enough = []
        self.server.pages[BLOBS] = BLOBS_PAGE
        self.server.pages["/kept"] = lambda path: "dost" if enough else ""
        group = small_cgroup(self, GROUP_LIMIT)
        browser = self.start(settings_text(FirstRunned=1, home_adress=self.server.url(BLOBS)), cgroup=group)
        self.server.wait_for_request("/kept?1")
        network = browser.engine_processes("WebKitNetworkProcess")
        self.assertEqual(len(network), 1, network)
        pid = network.pop()
        share_mib = GROUP_LIMIT / 3 / (1 << 20)
        wait_until(lambda: resident_mib(pid) >= 0.6 * share_mib or not process_alive(pid),
                   "the network process to fill", timeout=60)
        enough.append(True)
        since = time.monotonic()
        wait_until(lambda: any(p.startswith("/kept?") for p, t in self.server.requests() if t > since),
                   "the page to be told it has kept enough")
        time.sleep(1.5)
        if process_alive(pid):
            os.kill(pid, signal.SIGKILL)
        error_page = browser.wait_tab_document(0, "Stránka spadla", timeout=60)
        text = wait_until(lambda: kormo_e2e.document_text(error_page), "the error page's text")
        self.assertIn("Stránce došla paměť.", text)
        self.assertIn(self.server.url(BLOBS), text)
        # The page is stopped: it asks nothing more.
        asked = len(self.server.paths())
        time.sleep(1)
        self.assertEqual(len(self.server.paths()), asked, "the page runs on")
        browser.assert_running()

if __name__ == "__main__":
    kormo_e2e.main()
