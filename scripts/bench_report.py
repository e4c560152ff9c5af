#!/usr/bin/env python3
"""Joins the benchmark's parts into one table (printed) and one JSON file.

Usage: bench_report.py PLUGIN_BENCH.json BRIDGE.json TavrinUI.dll RESULTS.json [NATIVE_CALIBRATION_US]
                       [--pages=PAGES.json] [--dev=DEV_RELOAD.json] [--crowd=CROWD.json]
       bench_report.py --crowd=CROWD.json --results=RESULTS.json   (the crowd phase alone)

PAGES.json (scripts/bench-pages.js) brings its rows ready-made: the pages' costs in Chromium 72.
DEV_RELOAD.json (scripts/bench_dev_reload.js): the dev loop's saves to reloaded pages.
CROWD.json (scripts/bench_crowd.js): a tool's /state with each crowd open (80 slow clients, 200 idle
ones, 16 posting 50 MB bodies), against it alone: one row per crowd."""
import json
import os
import sys

MEMORY_GROWTH_LIMIT_KB = 256
DEV_RELOAD_LIMIT_MS = 1000
CROWD_P99_RATIO_LIMIT = 2.0


def row(path, unit, median, p99, baseline, baseline_median, target, ok, ratio=None, note=""):
    if ratio is None and median is not None and baseline_median:
        ratio = median / baseline_median
    return {"path": path, "unit": unit, "median": median, "p99": p99, "baseline": baseline,
            "baseline_median": baseline_median, "ratio": ratio, "target": target, "ok": ok, "note": note}


def timed_rows(plugin):
    rows = []
    by_path = {r["path"]: r for r in plugin["rows"]}
    steady = by_path.get("tick, steady state")
    for r in plugin["rows"]:
        ratio = r["median"] / r["baseline_median"] if r["baseline_median"] else None
        target, ok, note = r["target"], None, ""
        if target.startswith("ratio <="):
            ok = ratio is not None and ratio <= float(target.split("<=")[1])
        elif r["path"] == "tick, snapshot rebuild due":
            extra = r["median"] - r["baseline_median"]
            target = "extra < 50 us"
            ok = extra < 50
            note = f"extra {extra:.1f} us"
        elif target == "< 50 us":
            ok = r["median"] < 50
            note = f"{plugin.get('document_bytes', 0)} bytes"
            ratio = None
        before = {"tick, steady state": "windows_before_game",
                  "tick, +200 windows above the game window": "windows_before_game_with_crowd",
                  "tick, +200 windows, game window in front": "windows_before_game_in_front"}.get(r["path"])
        if before:
            note = f"{plugin.get(before)} windows enumerated before the game window"
        if r["path"] == "tick, 8 event streams open":
            # A row with no event measured the tick beside idle sockets, not beside fed streams.
            events, expected = plugin.get("stream_events", 0), plugin.get("stream_events_expected", 0)
            note = f"{events} of {expected} documents received on the streams"
            if not events:
                ok = False
                note += "; NO EVENT CAME"
        rows.append(row(r["path"], r["unit"], r["median"], r["p99"], r["baseline"] if r["baseline"] != "(none)" else "",
                        r["baseline_median"] if r["baseline"] != "(none)" else None,
                        target if target != "(none)" else "", ok, ratio, note))
    return rows, steady


def bridge_row(bridge):
    if "ours" not in bridge:
        return row("bridge GET /state round trip", "ms", None, None, "bare Winsock server", None,
                   "median ratio <= 1.5", False, note=bridge.get("error", "no result"))
    ours, base = bridge["ours"], bridge["baseline"]
    ratio = ours["median_ms"] / base["median_ms"]
    return row("bridge GET /state round trip", "ms", ours["median_ms"], ours["p99_ms"], "bare Winsock server",
               base["median_ms"], "median ratio <= 1.5", ratio <= 1.5, ratio,
               f"{ours['count']} + {base['count']} requests")


def dev_reload_row(dev):
    path = "dev loop: saved page -> on screen"
    if "median_ms" not in dev:
        return row(path, "ms", None, None, "", None, f"median <= {DEV_RELOAD_LIMIT_MS} ms", False,
                   note=dev.get("error", "no result"))
    return row(path, "ms", dev["median_ms"], dev["p99_ms"], "", None, f"median <= {DEV_RELOAD_LIMIT_MS} ms",
               dev["median_ms"] <= DEV_RELOAD_LIMIT_MS,
               note=f"{dev['saves']} saves of pause/pause.css, the menu open; reloaded and in the game window")


def crowd_row(crowd):
    path = crowd.get("row", "bridge /state, 80 slow clients open")
    target = f"p99 ratio <= {CROWD_P99_RATIO_LIMIT:g}"
    if "crowded" not in crowd:
        return row(path, "ms", None, None, "alone (p99)", None, target, False, note=crowd.get("error", "no result"))
    alone, busy = crowd["alone"], crowd["crowded"]
    ratio = crowd["ratio_p99"]
    made = sum(r.get("connections", 0) for r in crowd["crowd"]["rounds"] if r)
    lost = sum(sum(f.values()) for f in crowd["failures"].values())
    members = [f"{crowd['crowd'][key]} {what}" for key, what in (("tricklers", "trickling"), ("silent", "silent"), ("posters", "posting"))
               if crowd["crowd"].get(key)]
    note = (f"{busy['count']} + {alone['count']} requests; median {busy['median_ms']:.2f} vs {alone['median_ms']:.2f}; "
            f"{' + '.join(members)}, {made} connections")
    if lost:
        note += f"; {lost} tool requests not answered 200 ({crowd['failures']['crowded']})"
    stopped = sum(r.get("membersAtTheirLimit", 0) for r in crowd["crowd"]["rounds"] if r)
    if stopped:
        note += f"; {stopped} members reached their connection limit"
    return row(path, "ms", busy["median_ms"], busy["p99_ms"], "alone (p99)", alone["p99_ms"], target,
               ratio <= CROWD_P99_RATIO_LIMIT and not lost, ratio, note)


def crowd_rows(crowd):
    """One row per crowd (a result from before the crowds had names holds one, at its top)."""
    return [crowd_row(one) for one in crowd.get("scenarios", [crowd])]


def memory_rows(plugin, dll_path):
    memory = plugin.get("memory", {})
    kb = lambda value: value / 1024.0
    rows = []
    toggles = plugin.get("menu_toggles")
    for key, name in (("heap_in_use", "heap in use"), ("committed_private", "committed private"),
                      ("private_usage", "PrivateUsage")):
        values = memory.get(key, [0, 0, 0])
        if not any(values):
            rows.append(row(f"memory: {name}", "KB", None, None, "", None, "", None, note="Wine reports 0"))
            continue
        start, half, after = (kb(v) for v in values)
        growth = after - start
        rows.append(row(f"memory: {name}, start-up", "KB", start, None, "", None, "", None))
        rows.append(row(f"memory: {name}, after load", "KB", after, None, "after start-up", start,
                        f"growth <= {MEMORY_GROWTH_LIMIT_KB} KB", growth <= MEMORY_GROWTH_LIMIT_KB,
                        note=f"growth {growth:+.1f} KB (half-way {half - start:+.1f} KB)"))
    rows.append(row("TavrinUI.dll size", "KB", kb(os.path.getsize(dll_path)), None, "", None, "", None))
    rows[-1]["note"] = f"load = {plugin.get('requests', 10000)} GET /state requests + {toggles} menu open/close pairs"
    return rows


def cell(value, digits=2):
    if value is None:
        return "-"
    return f"{value:.{digits}f}"


def pages_part(pages_path):
    if not pages_path:
        return [], None
    try:
        pages = json.load(open(pages_path))
    except (OSError, ValueError):
        return [row("pages in Chromium 72", "", None, None, "", None, "", False, note="no result")], {"error": "no result"}
    return pages.pop("rows"), pages


def load(path, error):
    try:
        return json.load(open(path))
    except (OSError, ValueError):
        return {"error": error}


def print_table(rows):
    header = (f"{'path':<42} {'unit':<4} {'median':>10} {'p99':>10}  {'baseline':<20} {'base median':>11} {'ratio':>6}  "
              f"{'target':<20} ok   note")
    print(header)
    print("-" * len(header))
    for r in rows:
        ok = "" if r["ok"] is None else ("yes" if r["ok"] else "NO")
        print(f"{r['path']:<42} {r['unit']:<4} {cell(r['median']):>10} {cell(r['p99']):>10}  {r['baseline']:<20} "
              f"{cell(r['baseline_median']):>11} {cell(r['ratio']):>6}  {r['target']:<20} {ok:<4} {r['note']}")


def main():
    options = dict(a[2:].split("=", 1) for a in sys.argv[1:] if a.startswith("--") and "=" in a)
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    pages_path = options.get("pages")
    dev_path = options.get("dev")
    crowd = load(options["crowd"], "no crowd result") if "crowd" in options else None
    if not args:
        # The crowd phase alone (./scripts/bench.sh --crowd).
        rows = crowd_rows(crowd or {"error": "no crowd result"})
        print_table(rows)
        with open(options["results"], "w") as f:
            json.dump({"rows": rows, "crowd": crowd}, f, indent=1)
        print(f"written: {options['results']}")
        return 0
    plugin_path, bridge_path, dll_path, results_path = args[0:4]
    native_calibration = float(args[4]) if len(args) > 4 and args[4] else None
    plugin = json.load(open(plugin_path)) if os.path.exists(plugin_path) else {"rows": []}
    try:
        bridge = json.load(open(bridge_path))
    except (OSError, ValueError):
        bridge = {"error": "no bridge result"}
    rows, _ = timed_rows(plugin)
    emulated = plugin.get("calibration_us")
    slowdown = emulated / native_calibration if emulated and native_calibration else None
    if slowdown:
        rows.append(row("emulation slow-down (same pure code)", "us", emulated, None, "native x86-64",
                        native_calibration, "", None, slowdown,
                        "absolute times here are about this many times a native run's"))
        for r in rows:
            if r["target"] in ("< 50 us", "extra < 50 us") and r["median"] is not None:
                value = r["median"] - (r["baseline_median"] or 0) if r["target"].startswith("extra") else r["median"]
                r["note"] += f"; about {value / slowdown:.1f} us native"
    rows.append(bridge_row(bridge))
    if "ours" in bridge:
        plugin["requests"] = bridge["ours"]["count"]
    rows += memory_rows(plugin, dll_path)
    page_rows, pages = pages_part(pages_path)
    rows += page_rows
    dev = None
    if dev_path:
        try:
            dev = json.load(open(dev_path))
        except (OSError, ValueError):
            dev = {"error": "no dev loop result"}
        rows.append(dev_reload_row(dev))
    if crowd is not None:
        at = rows.index(next(r for r in rows if r["path"] == "bridge GET /state round trip")) + 1
        rows[at:at] = crowd_rows(crowd)

    print_table(rows)
    results = {"rows": rows, "plugin": plugin, "bridge": bridge}
    if pages is not None:
        results["pages"] = pages
    if dev is not None:
        results["dev_reload"] = dev
    if crowd is not None:
        results["crowd"] = crowd
    with open(results_path, "w") as f:
        json.dump(results, f, indent=1)
    print(f"written: {results_path}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
