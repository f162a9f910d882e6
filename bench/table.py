#!/usr/bin/env python3
"""Prints the figures of the benchmark runs as one table, each beside its floor.

Reads Google Benchmark JSON files; every repetition is one run. Each figure
shows the min and the median over its runs; the ratio and the goal use the
medians.
"""
import json
import statistics
import sys

TIME_UNITS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}


def load(paths):
    runs = {}
    for path in paths:
        # The same benchmarks run again under another setting keep apart.
        prefix = "no_overlay:" if path.endswith("ui_no_overlay.json") else ""
        try:
            with open(path) as f:
                benchmarks = json.load(f)["benchmarks"]
        except (OSError, ValueError, KeyError) as e:
            print(f"table: {path} unreadable ({e}); its figures are missing", file=sys.stderr)
            continue
        for b in benchmarks:
            if b.get("run_type") != "iteration" or b.get("error_occurred") or b.get("failed"):
                continue
            name = prefix + b["run_name"].split("/iterations:")[0].split("/manual_time")[0]
            runs.setdefault(name, []).append(b)
    return runs


def time_ms(runs, name):
    return [b["real_time"] * TIME_UNITS[b["time_unit"]] for b in runs.get(name, [])]


def counter(runs, name, key):
    return [b[key] for b in runs.get(name, []) if key in b]


def fmt(values, unit):
    if not values:
        return "—"
    low, mid = min(values), statistics.median(values)
    if unit == "ms":
        return f"{low:.3g} / {mid:.3g} ms" if mid < 100 else f"{low:.0f} / {mid:.0f} ms"
    if unit == "KiB":
        return f"{low / 1024:.2f} / {mid / 1024:.2f} KiB"
    if unit == "%":
        return f"{low:.2g} / {mid:.2g} %"
    if unit == "MiB":
        return f"{low / 1024:.1f} / {mid / 1024:.1f} MiB"
    return f"{low:.3g} / {mid:.3g}"


def main(paths):
    runs = load(paths)
    t = lambda name: (time_ms(runs, name), "ms")
    c = lambda name, key, unit: (counter(runs, name, key), unit)
    none = ([], "")
    # figure, ours, floor, goal text, test of (ours median, floor median)
    figures = [
        ("catalogue reader, 1,951 families (1.8 MB)", t("reader/1951"),
         t("rapidjson_sax/1951"), "≤ 1.1×", lambda o, f: o / f <= 1.1),
        ("catalogue reader, 19,510 families", t("reader/19510"),
         t("rapidjson_sax/19510"), "≤ 1.1×", lambda o, f: o / f <= 1.1),
        ("catalogue reader, 195,100 families", t("reader/195100"),
         t("rapidjson_sax/195100"), "≤ 1.1×", lambda o, f: o / f <= 1.1),
        ("RapidJSON SAX validating UTF-8, 1,951 (floor: plain SAX)",
         t("rapidjson_sax_validating/1951"), t("rapidjson_sax/1951"), "—", None),
        ("RapidJSON SAX validating UTF-8, 19,510 (floor: plain SAX)",
         t("rapidjson_sax_validating/19510"), t("rapidjson_sax/19510"), "—", None),
        ("RapidJSON SAX validating UTF-8, 195,100 (floor: plain SAX)",
         t("rapidjson_sax_validating/195100"), t("rapidjson_sax/195100"), "—", None),
        ("obtain over loopback HTTPS, 1,951", t("obtain_catalogue/1951"),
         t("bare_curl_get/1951"), "≤ 1.2×", lambda o, f: o / f <= 1.2),
        ("obtain over loopback HTTPS, 19,510", t("obtain_catalogue/19510"),
         t("bare_curl_get/19510"), "≤ 1.2×", lambda o, f: o / f <= 1.2),
        ("install, 4 × 1 MB", t("install/1"), t("curl_and_fsync/1/0"), "≤ 1.1×",
         lambda o, f: o / f <= 1.1),
        ("install, 4 × 50 MB", t("install/50"), t("curl_and_fsync/50/0"), "≤ 1.1×",
         lambda o, f: o / f <= 1.1),
        ("install, 4 × 1 MB (floor: curl with a connection per file)", t("install/1"),
         t("curl_and_fsync/1/1"), "—", None),
        ("install peak memory: 4 × 50 MB (floor: 4 × 1 MB)",
         c("install/50", "peak_rss_kib", "MiB"), c("install/1", "peak_rss_kib", "MiB"),
         "flat (≤ 1.1×)", lambda o, f: o / f <= 1.1),
        ("curl peak memory: 4 × 50 MB (floor: 4 × 1 MB)",
         c("curl_and_fsync/50/0", "peak_rss_kib", "MiB"),
         c("curl_and_fsync/1/0", "peak_rss_kib", "MiB"), "—", None),
        ("start-up, exec to first frame with the list, 1,951 (floor: empty catalogue)",
         t("startup/1951"), t("startup/empty"), "≤ 1.2×", lambda o, f: o / f <= 1.2),
        ("start-up, exec to first frame with the list, 19,510 (floor: empty catalogue)",
         t("startup/19510"), t("startup/empty"), "≤ 2 s", lambda o, f: o <= 2000),
        ("start-up growth: 19,510 families (floor: 1,951)", t("startup/19510"),
         t("startup/1951"), "≤ 11×", lambda o, f: o / f <= 11),
        ("start-up through the desktop launcher, 1,951 (floor: the program alone)",
         t("startup/1951_launcher"), t("startup/1951"), "—", None),
        ("start-up, exec to window mapped, 1,951 (floor: empty catalogue)",
         c("startup/1951", "map_ms", "ms"), c("startup/empty", "map_ms", "ms"), "—", None),
        ("start-up, exec to window mapped, 19,510 (floor: empty catalogue)",
         c("startup/19510", "map_ms", "ms"), c("startup/empty", "map_ms", "ms"), "—", None),
        ("start-up in process: App::create, show, first paint, 1,951 (floor: empty)",
         t("startup_in_process/1951"), t("startup_in_process/0"), "—", None),
        ("start-up in process: App::create, show, first paint, 19,510 (floor: empty)",
         t("startup_in_process/19510"), t("startup_in_process/0"), "—", None),
        ("start-up in process: App::create alone, 1,951 (floor: empty)",
         c("startup_in_process/1951", "create_ms", "ms"),
         c("startup_in_process/0", "create_ms", "ms"), "—", None),
        ("start-up in process: App::create alone, 19,510 (floor: empty)",
         c("startup_in_process/19510", "create_ms", "ms"),
         c("startup_in_process/0", "create_ms", "ms"), "—", None),
        ("start-up, exec to first frame with the list, 1,951 (floor: a bare GtkListBox of the same names)",
         t("startup/1951"), t("startup_bare_list/1951"), "—", None),
        ("start-up, exec to first frame with the list, 19,510 (floor: a bare GtkListBox of the same names)",
         t("startup/19510"), t("startup_bare_list/19510"), "—", None),
    ]
    # The program and its WebKit processes apart: right after the first page
    # (the web process's transient) and at rest.
    for size, text in [("1951", "1,951"), ("19510", "19,510")]:
        for when, key in [("in the 2 s after the first page settled", "first_page"),
                          ("6 s after the first page, at rest", "idle")]:
            for who, suffix in [("the program", ""), ("its WebKit processes", "_children")]:
                name = f"{key}{suffix}_cpu_percent"
                figures.append(
                    (f"CPU {when}, {text}: {who}, % of one CPU (floor: empty catalogue)",
                     c(f"startup/{size}", name, "%"), c("startup/empty", name, "%"), "—", None))
    for case, text, goal, test in [
            ("installed_off", "\"Installed\" off", "≤ 1.5× and < 16 ms",
             lambda o, f: o / f <= 1.5 and o < 16),
            ("search", "search \"an\"", "< 16 ms", lambda o, f: o < 16),
            ("category", "one category", "< 16 ms", lambda o, f: o < 16),
            ("hide_all", "hiding every row", "< 16 ms", lambda o, f: o < 16),
            ("back_to_all", "every row back after all were hidden", "< 16 ms",
             lambda o, f: o < 16)]:
        figures += [
            (f"filter, {text}, 1,951: call and the next frame's work", t(f"filter/{case}/1951"),
             t(f"filter_floor/{case}/1951"), goal, test),
            (f"filter, {text}, 1,951: the call alone", c(f"filter/{case}/1951", "call_ms", "ms"),
             c(f"filter_floor/{case}/1951", "call_ms", "ms"), "—", None),
            (f"filter, {text}, 19,510: call and the next frame's work (floor: 1,951)",
             t(f"filter/{case}/19510"), t(f"filter/{case}/1951"), "≤ 11×",
             lambda o, f: o / f <= 11),
        ]
    figures += [
        ("re-sort (App::sort) to the next frame, 1,951 (floor: the same fetch and a bare GtkListBox of the same rows rebuilt in a shown window)",
         t("sort/1951"), t("sort_floor/1951"), "≤ 250 ms; ≤ 1.3×",
         lambda o, f: "; ".join(["met" if o <= 250 else "missed",
                                 "met" if o / f <= 1.3 else "missed"])),
        ("re-sort (App::sort) to the next frame, 19,510 (floor: the same, bare)", t("sort/19510"),
         t("sort_floor/19510"), "≤ 1.5 s", lambda o, f: o <= 1500),
        ("re-sort to the next frame, 1,951 (floor: the same fetch, the rows built into a list in no window)",
         t("sort/1951"), t("sort_unshown/1951"), "—", None),
        ("re-sort to the next frame, 19,510 (floor: the same fetch, the rows built into a list in no window)",
         t("sort/19510"), t("sort_unshown/19510"), "—", None),
        ("re-sort growth: 19,510 families (floor: 1,951)", t("sort/19510"), t("sort/1951"),
         "≤ 11×", lambda o, f: o / f <= 11),
        ("re-sort: the App::sort call alone, 1,951", c("sort/1951", "call_ms", "ms"), none, "—",
         None),
        ("re-sort: the App::sort call alone, 19,510", c("sort/19510", "call_ms", "ms"), none,
         "—", None),
        ("re-sort behind a filter that hid every row, 19,510 (floor: none hidden)",
         t("sort_hidden_rows/19510"), t("sort/19510"), "—", None),
        ("memory, parsed catalogue per family, 1,951 (floor: JSON per family)",
         c("catalogue_memory/1951", "heap_per_family", "KiB"),
         c("catalogue_memory/1951", "json_per_family", "KiB"), "≤ 1.1 KiB",
         lambda o, f: o <= 1.1 * 1024),
        ("memory, parsed catalogue per family, 19,510 (floor: JSON per family)",
         c("catalogue_memory/19510", "heap_per_family", "KiB"),
         c("catalogue_memory/19510", "json_per_family", "KiB"), "≤ 1.1 KiB",
         lambda o, f: o <= 1.1 * 1024),
        ("memory per list row", c("row_memory", "heap_per_row", "KiB"), none, "≤ 6 KiB",
         lambda o, f: o <= 6 * 1024),
        ("preview load after selection, real faces, a real catalogue's spread of styles (floor: a bare web view loading the same page)",
         t("preview/real_faces"), t("preview_bare_view"), "≤ 3×", lambda o, f: o / f <= 3),
        ("preview load after selection, real faces (floor: an empty page in the same view)",
         t("preview/real_faces"), t("preview_floor"), "—", None),
        ("preview: the App::select_row call alone", c("preview/real_faces", "call_ms", "ms"),
         none, "—", None),
        ("the preview page loaded alone, real faces, no selection (floor: an empty page)",
         t("preview_page_alone"), t("preview_floor"), "—", None),
        ("preview with an empty stylesheet, every style a fallback (floor: an empty page)",
         t("preview/empty_stylesheet"), t("preview_floor"), "—", None),
        ("bare page linking a new stylesheet (floor: an empty page)",
         t("preview_bare_page_with_stylesheet"), t("preview_floor"), "—", None),
        ("web process CPU in the 3 s after a preview page taller than the view, % of one CPU (floor: a page that fits)",
         c("preview_cpu/overflowing", "webkit_cpu_percent", "%"),
         c("preview_cpu/fitting", "webkit_cpu_percent", "%"), "≤ 2×",
         lambda o, f: o <= 2 * f),
        ("web process CPU in the 3 s after a preview page taller than the view, % of one CPU (floor: the same with GTK_OVERLAY_SCROLLING=0 for the whole program)",
         c("preview_cpu/overflowing", "webkit_cpu_percent", "%"),
         c("no_overlay:preview_cpu/overflowing", "webkit_cpu_percent", "%"), "—", None),
        ("the program's own CPU in the same 3 s (floor: a page that fits)",
         c("preview_cpu/overflowing", "ui_cpu_percent", "%"),
         c("preview_cpu/fitting", "ui_cpu_percent", "%"), "—", None),
        ("selection, Down key in the list to the painted preview, 1,951 families",
         t("selection/1951"), none, "—", None),
        ("selection, Down key in the list to the painted preview, 19,510 (floor: 1,951)",
         t("selection/19510"), t("selection/1951"), "≤ 1.5×", lambda o, f: o / f <= 1.5),
        ("selection, Down key to the painted list, 1,951 (floor: a bare GtkListBox of the same names)",
         c("selection/1951", "list_ms", "ms"), t("selection_bare_list/1951"), "—", None),
        ("selection, Down key to the painted list, 19,510 (floor: a bare GtkListBox of the same names)",
         c("selection/19510", "list_ms", "ms"), t("selection_bare_list/19510"), "—", None),
        ("selection, Down key to the painted list, 19,510 (floor: 1,951)",
         c("selection/19510", "list_ms", "ms"), c("selection/1951", "list_ms", "ms"), "—", None),
        ("selection in a bare GtkListBox of the same names, Down key to the painted list, 19,510 (floor: 1,951): the list's own floor",
         t("selection_bare_list/19510"), t("selection_bare_list/1951"), "—", None),
        ("selection: CPU of the program and its WebKit processes until settled, 19,510 (floor: 1,951)",
         c("selection/19510", "cpu_ms", "ms"), c("selection/1951", "cpu_ms", "ms"), "—", None),
    ]
    print("| figure | ours (min / median) | floor (min / median) | ratio | goal | |")
    print("|---|---|---|---|---|---|")
    for label, (ours, unit), (floor, floor_unit), goal, test in figures:
        ratio, verdict = "—", ""
        if ours and floor and statistics.median(floor) > 0:
            ratio = f"{statistics.median(ours) / statistics.median(floor):.2f}×"
        if test and ours and (floor or floor_unit == ""):
            o = statistics.median(ours)
            f = statistics.median(floor) if floor else 0
            result = test(o, f)
            verdict = result if isinstance(result, str) else "met" if result else "missed"
        elif test:
            verdict = "not measured"
        print(f"| {label} | {fmt(ours, unit)} | {fmt(floor, floor_unit)} | {ratio} | {goal} | {verdict} |")


if __name__ == "__main__":
    main(sys.argv[1:])
