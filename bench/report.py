"""The benchmark's report on one page: compute() works the figures and
ratios out of the runs' results, show() prints them."""

import collections
import random
import statistics

TIME_TARGET = 1.05
PSS_TARGET = 1.10
FULL_PROFILE_TARGET = 1.03
UI_MEMORY_TARGET_MIB = 20
# The process kinds of the breakdown, in the order shown.
KINDS = ("ui", "network", "web", "gpu", "bwrap", "dbus-proxy", "other")
REFERENCE = "bare-sandbox"


def median(values):
    return statistics.median(values) if values else float("nan")


def ratio_interval(a, b, rounds=2000):
    """A 95 % bootstrap interval of median(a) / median(b)."""
    if len(a) < 2 or len(b) < 2:
        return None
    rng = random.Random(7)
    ratios = sorted(statistics.median(rng.choices(a, k=len(a))) / statistics.median(rng.choices(b, k=len(b)))
                    for _ in range(rounds))
    return ratios[int(rounds * 0.025)], ratios[int(rounds * 0.975) - 1]


def ratio_of_medians(a, b):
    """median(a) / median(b), or None when either has no value."""
    if not a or not b:
        return None
    return median(a) / median(b)


def paired_ratio(mine, base, value):
    """The median over the rounds of value(run of mine) / value(run of base),
    both runs of the same round; None when no round has both."""
    rounds = collections.defaultdict(dict)
    for r in mine:
        rounds[r["round"]]["mine"] = r
    for r in base:
        rounds[r["round"]]["base"] = r
    ratios = [value(pair["mine"]) / value(pair["base"]) for pair in rounds.values() if len(pair) == 2]
    return median(ratios) if ratios else None


def ui_memory(runs):
    """Median RSS and PSS (MiB) of the UI process over the runs."""
    parts = [r["by_kind"]["ui"] for r in runs if "ui" in r["by_kind"]]
    return median([p[1] / 1024 for p in parts]), median([p[2] / 1024 for p in parts])


def compute(results, contenders, all_contenders):
    """The figures of one page's runs (results as Bench.run returns them),
    for the contenders in the order shown; all_contenders names every
    contender a ratio may refer to. Returns a dict: "rows" (the table, one
    per contender: None for one without a successful run), "kinds" (the
    breakdown by process kind), "verdicts", "web_processes",
    "requests" and "problems" (the runs that failed or left processes)."""
    ok = {c.name: [r for r in results if r["contender"] == c.name and "load_ms" in r and "pss" in r]
          for c in all_contenders}

    def column(name, f):
        return [f(r) for r in ok[name]]

    load = {n: column(n, lambda r: r["load_ms"]) for n in ok}
    first = {n: [r["first_request_ms"] for r in ok[n] if r.get("first_request_ms") is not None] for n in ok}
    cpu = {n: column(n, lambda r: r["cpu_ms"]) for n in ok}
    rss = {n: column(n, lambda r: r["rss"] / 1024) for n in ok}
    pss = {n: column(n, lambda r: r["pss"] / 1024) for n in ok}
    reference = {c.name: ("bare-sandbox" if c.sandbox else "bare-nosandbox") for c in all_contenders}

    rows = []
    for c in contenders:
        n, ref = c.name, reference[c.name]
        if not load[n]:
            rows.append((c.label, None))
            continue
        mine = ref == n
        rows.append((c.label, {
            "runs": len(load[n]), "min": min(load[n]), "median": median(load[n]), "max": max(load[n]),
            "first": median(first[n]), "cpu": median(cpu[n]), "rss": median(rss[n]), "pss": median(pss[n]),
            "processes": median(column(n, lambda r: r["processes"])),
            # None for the contender that is its own reference.
            "load_ratio": None if mine else ratio_of_medians(load[n], load[ref]),
            "cpu_ratio": None if mine else ratio_of_medians(cpu[n], cpu[ref]),
            "pss_ratio": None if mine else ratio_of_medians(pss[n], pss[ref]),
            "reference": mine,
        }))

    # Where the memory and the CPU time go, by process kind (medians over the runs).
    kinds = []
    for c in contenders:
        parts = []
        for kind in KINDS:
            values = [r["by_kind"][kind] for r in ok[c.name] if kind in r["by_kind"]]
            if not values:
                continue
            starts = [r["start_by_kind"][kind] for r in ok[c.name] if kind in r["start_by_kind"]]
            parts.append({"kind": kind, "pss": median([v[2] / 1024 for v in values]),
                          "count": median([v[0] for v in values]),
                          "cpu": median([r["cpu_by_kind"].get(kind, 0.0) for r in ok[c.name]]),
                          "started": median(starts) if kind != "ui" and starts else None})
        kinds.append((c.label, parts))

    verdicts = []
    b = REFERENCE
    for c in contenders:
        k = c.name
        if not c.executable or not load[k] or not load[b]:
            continue
        targets = []
        for what, mine, base, target in (("load time", load[k], load[b], TIME_TARGET),
                                         ("PSS", pss[k], pss[b], PSS_TARGET)):
            r = median(mine) / median(base)
            targets.append({"what": what, "ratio": r, "interval": ratio_interval(mine, base),
                            "target": target, "met": r <= target})
        paired = {what: paired_ratio(ok[k], ok[b], lambda r, what=what: r[what]) for what in ("load_ms", "pss")}
        verdicts.append({"label": c.label, "targets": targets, "paired_load": paired["load_ms"],
                         "paired_pss": paired["pss"], "rss_ratio": median(rss[k]) / median(rss[b]),
                         "cpu_ratio": median(cpu[k]) / median(cpu[b]),
                         "ui": ui_memory(ok[k]), "ui_bare": ui_memory(ok[b])})

    # The full profile against the empty one, in the same rounds.
    full_profile = None
    if ok.get("kormolens-full") and ok["kormolens"]:
        full_profile = (paired_ratio(ok["kormolens-full"], ok["kormolens"], lambda r: r["load_ms"]),
                        median(load["kormolens-full"]) / median(load["kormolens"]))

    sandbox_cost = None
    if load["bare-sandbox"] and load["bare-nosandbox"]:
        sandbox_cost = (median(load["bare-sandbox"]) / median(load["bare-nosandbox"]),
                        median(pss["bare-sandbox"]) / median(pss["bare-nosandbox"]))
    web_processes = None
    if ok["kormolens"]:
        web_processes = (collections.Counter(r["web_processes"] for r in ok["kormolens"]),
                         sum(r["web_namespaced"] for r in ok["kormolens"]))
    return {
        "rows": rows, "kinds": kinds, "verdicts": verdicts, "sandbox_cost": sandbox_cost, "full_profile": full_profile,
        "web_processes": web_processes,
        "requests": collections.Counter(r["requests"] for rs in ok.values() for r in rs),
        "problems": [r for r in results if "load_ms" not in r or "pss" not in r or r.get("left_running")],
    }


def _ratio(value):
    return "   -  " if value is None else "%6.3f" % value


def show(page, figures, settle_seconds, out):
    """Prints compute()'s figures of the page."""
    print("\n== page %s: %s ==" % (page.name, page.describe()), file=out)
    print("%-18s %4s | %7s %7s %7s %6s | %7s | %7s %6s | %7s %7s %6s | %5s" % (
        "contender", "runs", "min ms", "median", "max ms", "ratio*", "1st req", "CPU ms", "ratio*",
        "RSS MiB", "PSS MiB", "ratio*", "procs"), file=out)
    for label, row in figures["rows"]:
        if row is None:
            print("%-18s %4d | no successful run" % (label, 0), file=out)
            continue
        ratio = (lambda value: " (ref)") if row["reference"] else _ratio
        print("%-18s %4d | %7.0f %7.0f %7.0f %6s | %7.0f | %7.0f %6s | %7.1f %7.1f %6s | %5g" % (
            label, row["runs"], row["min"], row["median"], row["max"], ratio(row["load_ratio"]),
            row["first"], row["cpu"], ratio(row["cpu_ratio"]), row["rss"], row["pss"], ratio(row["pss_ratio"]),
            row["processes"]), file=out)
    print("  ms: spawn -> arrival of /loaded; 1st req: spawn -> arrival of the page's own request;"
          " CPU: user+system time of the tree at load;\n  memory: whole tree %.0f s after load;"
          " * ratio of medians to the bare browser with the same sandbox setting (KormoLENS: on)"
          % settle_seconds, file=out)

    print("  by process, medians: PSS MiB (count) / CPU ms at load / started ms after the UI process:", file=out)
    for label, parts in figures["kinds"]:
        shown = []
        for part in parts:
            text = "%s %.1f (%g) / %.0f" % (part["kind"], part["pss"], part["count"], part["cpu"])
            if part["started"] is not None:
                text += " / +%.0f" % part["started"]
            shown.append(text)
        print("    %-18s %s" % (label, ", ".join(shown)), file=out)

    lines = []
    for verdict in figures["verdicts"]:
        for t in verdict["targets"]:
            span = " (95%% bootstrap %.3f-%.3f)" % t["interval"] if t["interval"] else ""
            lines.append("%s: %s ratio %.3f%s, target <= %.2f: %s"
                         % (verdict["label"], t["what"], t["ratio"], span, t["target"], "met" if t["met"] else "MISSED"))
        lines.append("%s: same-round pairs' median ratio: load time %.3f, PSS %.3f; "
                     "RSS ratio %.3f, CPU time ratio %.3f (no targets)"
                     % (verdict["label"], verdict["paired_load"], verdict["paired_pss"], verdict["rss_ratio"],
                        verdict["cpu_ratio"]))
        (rss, pss), (bare_rss, bare_pss) = verdict["ui"], verdict["ui_bare"]
        lines.append("%s: window process RSS %.1f MiB, PSS %.1f MiB; the bare browser's %.1f, %.1f: +%.1f MiB RSS,"
                     " +%.1f MiB PSS, target <= +%d: %s" % (verdict["label"], rss, pss, bare_rss, bare_pss,
                                                           rss - bare_rss, pss - bare_pss, UI_MEMORY_TARGET_MIB,
                                                           "met" if rss - bare_rss <= UI_MEMORY_TARGET_MIB else "MISSED"))
    if figures["full_profile"] is not None:
        pairs, medians = figures["full_profile"]
        lines.append("full profile against the empty one: same-round pairs' median load ratio %.3f, ratio of medians"
                     " %.3f, target <= %.2f: %s" % (pairs, medians, FULL_PROFILE_TARGET,
                                                   "met" if pairs <= FULL_PROFILE_TARGET else "MISSED"))
    if figures["sandbox_cost"] is not None:
        lines.append("the sandbox in the bare browser costs: load time x%.3f, PSS x%.3f" % figures["sandbox_cost"])
    if figures["web_processes"] is not None:
        web, namespaced = figures["web_processes"]
        lines.append("KormoLENS web processes after load: %s (expected 1)%s" % (
            ", ".join("%d in %d run%s" % (n, m, "s" if m != 1 else "") for n, m in sorted(web.items())),
            "; the web process runs in a PID namespace of its own, found through our /proc"
            if namespaced else ""))
    lines.append("requests per run (index + subresources): %s" % (
        ", ".join("%d in %d runs" % (n, m) for n, m in sorted(figures["requests"].items()))))
    for line in lines:
        print("  " + line, file=out)
    for r in figures["problems"]:
        if "load_ms" not in r or "pss" not in r:
            print("  FAILED run %d (%s): %s\n%s" % (r["run"], r["contender"], r.get("error"), r.get("log_tail", "")),
                  file=out)
        if r.get("left_running"):
            print("  run %d (%s) left processes running: %s" % (r["run"], r["contender"], r["left_running"]), file=out)
