#!/usr/bin/env python3
"""Joins the benchmark's phases into one table (printed), one JSON file and the tables of docs/benchmarks.md.

Usage: bench_report.py --out=DIR [--dll=TavrinUI.dll] [--phases="plugin crowd ..."] [--readme-tables=docs/benchmarks.md]

Each phase of scripts/bench.sh leaves its JSON in DIR. A phase gives its rows either ready-made (a
"rows" list in its file, as scripts/bench-pages.js and scripts/bench_esc.js do) or through a
function here (PHASES below). A row is a dict:
    path             what was measured (one line)
    unit             of median, p99, worst and baseline_median
    median, p99, worst, baseline, baseline_median, ratio   (None where there is none)
    target, ok       the goal in words, and whether it was met (None: no goal)
    note             what else a reader needs
    table            optional: the table it belongs to (the phase's own unless given)
To add a row, have its phase put it in its file; to add a phase, add it to bench.sh's list and to
PHASES here (its file, the folders whose code it measures, its table titles).

The tables (--readme-tables, Markdown, with the same rows in a .json beside it) hold the
last run of every phase with the commit it was measured on. A phase not run this time keeps its
rows only while the code it measures is as it was: when any file under its folders has changed
since, its rows are dropped and its table says so, so no figure stands for code it was not measured on.
"""
import datetime
import hashlib
import json
import os
import platform
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MEMORY_GROWTH_LIMIT_KB = 256
DEV_RELOAD_LIMIT_MS = 1000
CROWD_P99_RATIO_LIMIT = 2.0
TICK_GOAL_MS = 1.0


def row(path, unit, median, p99, baseline, baseline_median, target, ok, ratio=None, note="", worst=None, table=None):
    if ratio is None and median is not None and baseline_median:
        ratio = median / baseline_median
    r = {"path": path, "unit": unit, "median": median, "p99": p99, "worst": worst, "baseline": baseline,
         "baseline_median": baseline_median, "ratio": ratio, "target": target, "ok": ok, "note": note}
    if table:
        r["table"] = table
    return r


def load(path, error):
    try:
        with open(path) as f:
            return json.load(f)
    except (OSError, ValueError):
        return {"error": error}


# ---- plugin: tick, state document, hook, memory, GET /state --------------------------------------

def check_target(target, median, baseline_median):
    """Whether a row of plugin_bench met a goal by ratio ("ratio <= 1.2"); None for the others."""
    if target.startswith("ratio <="):
        return bool(baseline_median) and median / baseline_median <= float(target.split("<=")[1])
    return None


def timed_rows(plugin):
    rows = []
    for r in plugin.get("rows", []):
        has_baseline = r["baseline"] != "(none)"
        baseline_median = r["baseline_median"] if has_baseline else None
        target = r["target"] if r["target"] != "(none)" else ""
        ok = check_target(target, r["median"], baseline_median)
        ratio, note = None, ""
        if r["path"] == "tick, snapshot rebuild due":
            extra = r["median"] - r["baseline_median"]
            target, ok, note = "extra < 50 us", extra < 50, f"extra {extra:.1f} us"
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
            ticks, delivered = plugin.get("stream_ticks", 0), plugin.get("stream_ticks_delivered", 0)
            median, p99 = (plugin.get("stream_delivery_us") or [0, 0])[:2]
            note = (f"each tick's document on all 8 streams within its frame after {delivered} of {ticks} ticks, "
                    f"median {median:.0f} us after the tick (p99 {p99:.0f}); {events} of {expected} documents sent "
                    f"(a stream sends the latest)")
            if not events:
                ok = False
                note += "; NO EVENT CAME"
        if r["path"].startswith("hook, ") and r.get("baseline_worst") is not None and r["unit"] == "us":
            note = (f"common path p99 {r.get('baseline_p99', 0):.2f}, worst {r['baseline_worst']:.2f} us; "
                    f"{r.get('samples', 0)} calls each")
        rows.append(row(r["path"], r["unit"], r["median"], r["p99"], r["baseline"] if has_baseline else "",
                        baseline_median, target, ok, ratio, note, worst=r.get("worst")))
    return rows


def bridge_row(bridge):
    if "ours" not in bridge:
        return row("bridge GET /state round trip", "ms", None, None, "bare Winsock server", None,
                   "median ratio <= 1.5", False, note=bridge.get("error", "no result"))
    ours, base = bridge["ours"], bridge["baseline"]
    ratio = ours["median_ms"] / base["median_ms"]
    return row("bridge GET /state round trip", "ms", ours["median_ms"], ours["p99_ms"], "bare Winsock server",
               base["median_ms"], "median ratio <= 1.5", ratio <= 1.5, ratio,
               f"{ours['count']} + {base['count']} requests")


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
    if dll_path and os.path.exists(dll_path):
        rows.append(row("TavrinUI.dll size", "KB", kb(os.path.getsize(dll_path)), None, "", None, "", None))
        rows[-1]["note"] = f"load = {plugin.get('requests', 10000)} GET /state requests + {toggles} menu open/close pairs"
    return rows


def plugin_rows(out, dll_path):
    plugin = load(os.path.join(out, "plugin_bench.json"), "no result from gta_sa.exe plugin_bench.dll")
    bridge = load(os.path.join(out, "bridge.json"), "no bridge result")
    native = load(os.path.join(out, "calibration.json"), "").get("native_calibration_us")
    rows = timed_rows(plugin)
    if "error" in plugin:
        rows.append(row("the plug-in's hot paths", "", None, None, "", None, "", False, note=plugin["error"]))
    emulated = plugin.get("calibration_us")
    slowdown = emulated / native if emulated and native else None
    if slowdown:
        rows.append(row("emulation slow-down (same pure code)", "us", emulated, None, "native x86-64",
                        native, "", None, slowdown, "absolute times here are about this many times a native run's"))
        for r in rows:
            if r["target"] in ("< 50 us", "extra < 50 us") and r["median"] is not None:
                value = r["median"] - (r["baseline_median"] or 0) if r["target"].startswith("extra") else r["median"]
                r["note"] += f"; about {value / slowdown:.1f} us native"
            if r["target"].endswith(" us native") and r["p99"] is not None:
                # A goal in native time: the emulated figure divided by the run's own slow-down.
                limit = float(r["target"].split("<=")[1].split()[0])
                r["ok"] = r["p99"] / slowdown <= limit
                r["note"] += f"; about {r['p99'] / slowdown:.0f} us native at p99, {r['worst'] / slowdown:.0f} at worst"
    rows.append(bridge_row(bridge))
    if "ours" in bridge:
        plugin["requests"] = bridge["ours"]["count"]
    for r in rows:
        r["table"] = "plugin"
    memory = memory_rows(plugin, dll_path)
    for r in memory:
        r["table"] = "memory"
    return rows + memory, {"plugin": plugin, "bridge": bridge, "slowdown": slowdown}


# ---- the other phases ---------------------------------------------------------------------------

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


def crowd_rows(out, _dll):
    """One row per crowd (80 slow clients, 200 idle ones, 16 posting 50 MB bodies; a result from
    before the crowds had names holds one, at its top)."""
    crowd = load(os.path.join(out, "crowd.json"), "no crowd result")
    if "rows" in crowd:
        return crowd["rows"], crowd
    return [crowd_row(one) for one in crowd.get("scenarios", [crowd])], crowd


def ready_made_rows(file, error):
    def rows_of(out, _dll):
        result = load(os.path.join(out, file), error)
        rows = result.pop("rows", None)
        if rows is None:
            rows = [row(error, "", None, None, "", None, "", False, note=result.get("error", "no result"))]
        return rows, result
    return rows_of


def dev_rows(out, _dll):
    dev = load(os.path.join(out, "dev_reload.json"), "no dev loop result")
    path = "dev loop: saved page -> on screen"
    if "median_ms" not in dev:
        return [row(path, "ms", None, None, "", None, f"median <= {DEV_RELOAD_LIMIT_MS} ms", False,
                    note=dev.get("error", "no result"))], dev
    return [row(path, "ms", dev["median_ms"], dev["p99_ms"], "", None, f"median <= {DEV_RELOAD_LIMIT_MS} ms",
                dev["median_ms"] <= DEV_RELOAD_LIMIT_MS,
                note=f"{dev['saves']} saves of pause/pause.css, the menu open; reloaded and in the game window")], dev


def esc_with_slowdown(rows, slowdown):
    """The plug-in's part in its tick, also as a native run would take it, when this run knows the slow-down."""
    for r in rows:
        if "tick_worst_ms" not in r:
            continue
        worst = r.pop("tick_worst_ms")
        in_next_tick = r.pop("in_next_tick", None)
        if slowdown:
            native = worst / slowdown
            r["note"] += f"; the tick's part about {native:.3f} ms native at worst"
            r["ok"] = bool(in_next_tick) and native <= TICK_GOAL_MS
    return rows


# The game-shaped process and the runnable host without its browser side.
GAME = ["gamehost/gamesim.cpp", "gamehost/gta_sa.cpp", "gamehost/host", "gamehost/runner"]
# name -> (rows function, folders and files whose code the phase measures, {table: title})
PHASES = {
    "plugin": (plugin_rows, ["src", "tests/bench", "gamehost/gamesim.cpp", "gamehost/gta_sa.cpp", "scripts/bench_client.py"],
               {"plugin": "The plug-in's hot paths (gta_sa.exe plugin_bench.dll)",
                "memory": "Memory after start-up and after the load"}),
    "crowd": (crowd_rows, ["src", *GAME, "scripts/bench_crowd.js"],
              {"crowd": "The bridge among other clients (scripts/bench_crowd.js)"}),
    "pages": (ready_made_rows("pages.json", "pages in Chromium 72"), ["src", "pages", *GAME, "scripts/bench-pages.js",
                                                                      "tests/pages/support"],
              {"pages-stream": "What the pages cost the game: through the event stream (Chromium 72)",
               "pages-polling": "What the pages cost the game: polling (as with a plug-in without the stream), first paint, "
                                "bytes (Chromium 72)",
               "pages": "What the pages cost the game (Chromium 72)"}),
    "esc": (ready_made_rows("esc.json", "ESC to the menu"), ["src", "pages", "gamehost", "scripts/bench_esc.js"],
            {"esc": "ESC to the menu, where the player feels it (the runnable host)"}),
    "dev": (dev_rows, ["src", "pages", "gamehost", "scripts/bench_dev_reload.js"],
            {"dev": "The dev loop (run.sh dev)"}),
}
PHASE_ORDER = ["plugin", "crowd", "pages", "esc", "dev"]


# ---- where the figures come from ------------------------------------------------------------------

def git(*args):
    try:
        return subprocess.run(["git", "-C", ROOT, *args], capture_output=True, text=True, check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return ""


def fingerprint(paths):
    """The content of the files a phase measures, as the working tree has them now."""
    files = git("ls-files", "-co", "--exclude-standard", "--", *paths).splitlines()
    digest = hashlib.sha256()
    for name in sorted(files):
        full = os.path.join(ROOT, name)
        digest.update(name.encode() + b"\0")
        try:
            with open(full, "rb") as f:
                digest.update(hashlib.sha256(f.read()).digest())
        except OSError:
            digest.update(b"(gone)")
    return digest.hexdigest()


def measured_on(paths):
    commit = git("rev-parse", "--short", "HEAD") or "unknown"
    changed = git("status", "--porcelain", "--", *paths)
    return commit + (" with uncommitted changes" if changed else "")


def machine():
    cores = os.cpu_count()
    wine = ""
    try:
        wine = subprocess.run(["wine", "--version"], capture_output=True, text=True, timeout=30).stdout.strip()
    except (OSError, subprocess.SubprocessError):
        pass
    return f"{cores} cores, {platform.machine()}, {wine or 'Wine'}"


# ---- output --------------------------------------------------------------------------------------

def cell(value, digits=2):
    if value is None:
        return "-"
    return f"{value:.{digits}f}"


def figure(value):
    if value is None:
        return "-"
    size = abs(value)
    if size >= 100:
        return f"{value:,.1f}"
    if size >= 1:
        return f"{value:.2f}"
    return f"{value:.3f}"


def print_table(rows):
    header = (f"{'path':<46} {'unit':<4} {'median':>10} {'p99':>10} {'worst':>10}  {'baseline':<22} {'base median':>11} "
              f"{'ratio':>6}  {'target':<24} ok   note")
    print(header)
    print("-" * len(header))
    for r in rows:
        ok = "" if r.get("ok") is None else ("yes" if r["ok"] else "NO")
        print(f"{r['path']:<46} {r['unit']:<4} {cell(r.get('median')):>10} {cell(r.get('p99')):>10} {cell(r.get('worst')):>10}  "
              f"{r.get('baseline') or '':<22} {cell(r.get('baseline_median')):>11} {cell(r.get('ratio')):>6}  "
              f"{r.get('target') or '':<24} {ok:<4} {r.get('note') or ''}")


def markdown_cell(text):
    return str(text).replace("|", "\\|").replace("\n", " ")


def markdown_table(rows):
    lines = ["| What | Unit | Median | p99 | Worst | Baseline | Baseline median | Ratio | Goal | Met | Note |",
             "|---|---|---|---|---|---|---|---|---|---|---|"]
    for r in rows:
        met = "" if r.get("ok") is None else ("yes" if r["ok"] else "**no**")
        cells = [r["path"], r.get("unit", ""), figure(r.get("median")), figure(r.get("p99")), figure(r.get("worst")),
                 r.get("baseline") or "", figure(r.get("baseline_median")),
                 "-" if r.get("ratio") is None else f"{r['ratio']:.2f}×", r.get("target") or "", met, r.get("note") or ""]
        lines.append("| " + " | ".join(markdown_cell(c) for c in cells) + " |")
    return lines


def write_readme_tables(path, ran):
    """Rewrites the Markdown tables (and the .json beside them) with this run's phases and the earlier
    phases whose code has not changed since they were measured."""
    state_path = os.path.splitext(path)[0] + ".json"
    state = load(state_path, "none")
    phases = state.get("phases", {}) if "error" not in state else {}
    phases.update(ran)
    lines = ["# Benchmark figures", "",
             "Written by `./scripts/bench.sh` from the last run of each of its phases; not edited by hand. What each",
             "row measures, and how to read the figures, is in [performance.md](performance.md). A phase's rows stand",
             "only while the code it measures is the code they were measured on: once a file it measures has",
             "changed, they are dropped until the phase runs again.", "",
             "| Phase | Measured on | When | Machine |", "|---|---|---|---|"]
    sections = []
    for name in PHASE_ORDER:
        if name not in phases:
            continue
        phase = phases[name]
        _, paths, titles = PHASES[name]
        fresh = fingerprint(paths) == phase["fingerprint"]
        when = phase["date"]
        lines.append(f"| {name} | {phase['commit']} | {when} | {phase['machine']} |" if fresh else
                     f"| {name} | {phase['commit']}: **stale**, the code it measures has changed since | {when} | {phase['machine']} |")
        if not fresh:
            sections += ["", f"## {titles[next(iter(titles))]}", "",
                         f"Not measured on the code as it is now (last run on {phase['commit']}): run `./scripts/bench.sh {name}`."]
            continue
        by_table = {}
        for r in phase["rows"]:
            by_table.setdefault(r.get("table") or name, []).append(r)
        for table, rows in by_table.items():
            sections += ["", f"## {titles.get(table, table)}", ""] + markdown_table(rows)
    with open(path, "w") as f:
        f.write("\n".join(lines + sections) + "\n")
    with open(state_path, "w") as f:
        json.dump({"phases": {k: v for k, v in phases.items() if k in PHASES}}, f, indent=1)
        f.write("\n")
    print(f"written: {path}")


def main():
    options = dict(a[2:].split("=", 1) for a in sys.argv[1:] if a.startswith("--") and "=" in a)
    out = options["out"]
    ran_names = [name for name in options.get("phases", " ".join(PHASE_ORDER)).split() if name in PHASES]
    all_rows, raw, ran = [], {}, {}
    slowdown = None
    for name in PHASE_ORDER:
        if name not in ran_names:
            continue
        rows_of, paths, titles = PHASES[name]
        rows, details = rows_of(out, options.get("dll"))
        if name == "plugin":
            slowdown = details.get("slowdown")
        if name == "esc":
            rows = esc_with_slowdown(rows, slowdown)
        if name == "pages":
            for r in rows:
                r.setdefault("table", "pages-stream" if "(stream)" in r["path"] else "pages-polling")
        raw[name] = details
        all_rows += rows
        ran[name] = {"commit": measured_on(paths), "fingerprint": fingerprint(paths),
                     "date": datetime.date.today().isoformat(), "machine": machine(), "rows": rows}
    print_table(all_rows)
    results_path = os.path.join(out, "results.json")
    with open(results_path, "w") as f:
        json.dump({"rows": all_rows, "phases": raw}, f, indent=1)
    print(f"written: {results_path}")
    if "readme-tables" in options:
        write_readme_tables(options["readme-tables"], ran)
    return 0


if __name__ == "__main__":
    sys.exit(main())
