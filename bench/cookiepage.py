#!/usr/bin/python3
"""Enter to load: a page that sets cookies against one that does not, with
a full profile and with an empty one.

    /usr/bin/python3 bench/cookiepage.py --build BUILD_DIR [--variant LABEL=BUILD_DIR] [--starts 4] [--pairs 6]

Each start cold-starts a build's kormolens on the small page of the
start-up benchmark (bench/pages.py), on a full profile (bench/fullprofile.py:
10,000 visited pages, 1,000 zoom levels, 3,000 cookies over 500 hosts) or on
an empty one, on an X server and session bus of the script's own. Once the
home page has loaded and the program has settled, the address of a page is
put into the address box as a user's paste would put it and Enter is
pressed (XTest); the time runs from the Enter to the arrival of the page's
`/loaded` request (sent from its load event). A pair is the plain small
page and the same page whose three files each set a new cookie kept for a
month (a fresh name each time, as a user's new sites set theirs), one after
the other, the first of the pair taking turns; between loads the program is
given a second to finish what the last load started. The contenders take
turns, start after start. It prints, per contender, the median load of
either page and the median of the pairs' ratios (cookie page over plain)
with a bootstrap interval of the ratio of medians. The bare engine has no
address box to press Enter in, so it is not among the contenders: the plain
page is its measure. Nothing leaves 127.0.0.1 (as root the whole run is in
a network of its own holding only the loopback device).
"""

import argparse
import os
import shutil
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
sys.path.insert(0, os.path.join(HERE, "..", "tools", "harness"))
from kormo_e2e import Browser, ensure_session  # noqa: E402
from kormo_harness import LoopbackServer, isolate_network, remove_tree, settings_text  # noqa: E402
from fullprofile import make_full_profile  # noqa: E402
from pages import not_here, routes, small_page  # noqa: E402
from report import median, ratio_interval  # noqa: E402

# From the home page's load until the first Enter: the program gives the
# engine the rest of the profile's cookies then, and the history opens.
SETTLE_SECONDS = 3.0
# Between one page's load and the next Enter.
BETWEEN_SECONDS = 1.0
TIMEOUT = 60.0


class Contender:
    def __init__(self, label, executable, profile):
        self.label = label
        self.executable = executable
        self.profile = profile  # a folder whose files start in the data folder, or None
        self.pairs = []  # (plain ms, cookie ms)


def start(contender, server, number, pairs):
    """One cold start of the contender and its pairs of loads."""
    home = "/small/index.html?run=home%d" % number

    def copy_profile(_):
        if contender.profile:
            shutil.copytree(contender.profile, os.path.join(browser.home, "data", "kormolens"), dirs_exist_ok=True)

    browser = Browser(contender.executable, settings_text(home_adress=server.url(home), FirstRunned=1),
                      prepare=copy_profile)
    with browser:
        browser.app(TIMEOUT)
        server.wait_for_request("/loaded?run=home%d" % number, TIMEOUT)
        time.sleep(SETTLE_SECONDS)
        for pair in range(pairs):
            times = {}
            order = ("plain", "cookie") if (number + pair) % 2 == 0 else ("cookie", "plain")
            for kind in order:
                query = "?run=%d-%d-%s" % (number, pair, kind)
                browser.enter_address(server.url("/%s/index.html%s" % ("small" if kind == "plain" else "cookie",
                                                                      query)))
                pressed = time.monotonic()
                times[kind] = (server.wait_for_request("/loaded" + query, TIMEOUT) - pressed) * 1000
                time.sleep(BETWEEN_SECONDS)
            contender.pairs.append((times["plain"], times["cookie"]))
            print("  start %-3d %-24s plain %6.1f ms, cookies %6.1f ms" % (number, contender.label, times["plain"],
                                                                        times["cookie"]), flush=True)


def show(contenders):
    print("\n%-24s %5s %12s %12s %11s %16s" % ("contender", "pairs", "plain med", "cookies med", "pairs med",
                                               "ratio 95 %"))
    for c in contenders:
        if not c.pairs:
            print("%-24s no pair finished" % c.label)
            continue
        plain = [p for p, _ in c.pairs]
        cookie = [k for _, k in c.pairs]
        interval = ratio_interval(cookie, plain)
        print("%-24s %5d %9.1f ms %9.1f ms %10.3f× %16s" % (
            c.label, len(c.pairs), median(plain), median(cookie), statistics.median(k / p for p, k in c.pairs),
            "%.3f–%.3f" % interval if interval else "-"))
    print("target: the cookie page within 1.10× the plain one, full profile")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", required=True, help="CMake build directory (holds kormolens)")
    parser.add_argument("--variant", action="append", default=[], metavar="LABEL=BUILD_DIR",
                        help="also run the kormolens of another build (full profile)")
    parser.add_argument("--starts", type=int, default=4, help="cold starts per contender (4)")
    parser.add_argument("--pairs", type=int, default=6, help="pairs of loads per start (6)")
    parser.add_argument("--no-empty", action="store_true", help="leave out the empty profile")
    parser.add_argument("--nice", type=int, default=0, metavar="N", help="niceness of the whole run (root for < 0)")
    args = parser.parse_args()
    if args.nice:
        os.setpriority(os.PRIO_PROCESS, 0, args.nice)
    isolate_network()
    ensure_session()
    workdir = tempfile.mkdtemp(prefix="kormo-cookiepage-")
    full = os.path.join(workdir, "full-profile")
    make_full_profile(full)
    builds = [("", os.path.abspath(args.build))] + [
        (" " + label, os.path.abspath(build)) for label, _, build in (v.partition("=") for v in args.variant)]
    contenders = [Contender("KormoLENS%s, full" % label, os.path.join(build, "kormolens"), full)
                  for label, build in builds]
    if not args.no_empty:
        contenders.append(Contender("KormoLENS, empty", contenders[0].executable, None))
    pages = [small_page(), small_page("cookie", cookies=True)]
    server = LoopbackServer(routes(pages), protocol="HTTP/1.1", default=not_here)
    server.__enter__()
    print("Enter to load, cookie page against plain: %d starts × %d pairs each, %d CPUs, load average %s"
          % (args.starts, args.pairs, os.cpu_count(), " ".join(open("/proc/loadavg").read().split()[:3])))
    try:
        for number in range(args.starts):
            for offset, contender in enumerate(contenders):
                start(contender, server, number * len(contenders) + offset, args.pairs)
    finally:
        server.stop()
        remove_tree(workdir)
    show(contenders)
    print("load average at the end: %s" % " ".join(open("/proc/loadavg").read().split()[:3]))


if __name__ == "__main__":
    main()
