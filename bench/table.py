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
        try:
            with open(path) as f:
                benchmarks = json.load(f)["benchmarks"]
        except (OSError, ValueError, KeyError) as e:
            print(f"table: {path} unreadable ({e}); its figures are missing", file=sys.stderr)
            continue
        for b in benchmarks:
            if b.get("run_type") != "iteration" or b.get("error_occurred") or b.get("failed"):
                continue
            name = b["run_name"].split("/iterations:")[0].split("/manual_time")[0]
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
         t("rapidjson_sax/1951"), "≤ 1.3×", lambda o, f: o / f <= 1.3),
        ("catalogue reader, 19,510 families", t("reader/19510"),
         t("rapidjson_sax/19510"), "≤ 1.3×", lambda o, f: o / f <= 1.3),
        ("catalogue reader, 195,100 families", t("reader/195100"),
         t("rapidjson_sax/195100"), "≤ 1.5×", lambda o, f: o / f <= 1.5),
        ("RapidJSON SAX validating UTF-8, 1,951 (floor: plain SAX)",
         t("rapidjson_sax_validating/1951"), t("rapidjson_sax/1951"), "—", None),
        ("RapidJSON SAX validating UTF-8, 19,510 (floor: plain SAX)",
         t("rapidjson_sax_validating/19510"), t("rapidjson_sax/19510"), "—", None),
        ("RapidJSON SAX validating UTF-8, 195,100 (floor: plain SAX)",
         t("rapidjson_sax_validating/195100"), t("rapidjson_sax/195100"), "—", None),
        ("obtain over loopback HTTPS, 1,900", t("obtain_catalogue/1900"),
         t("bare_curl_get/1900"), "≤ 1.2×", lambda o, f: o / f <= 1.2),
        ("obtain over loopback HTTPS, 19,000", t("obtain_catalogue/19000"),
         t("bare_curl_get/19000"), "≤ 1.2×", lambda o, f: o / f <= 1.2),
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
        ("start-up, exec to first frame with the list (floor: empty catalogue)",
         t("startup/full"), t("startup/empty"), "≤ 1.2×", lambda o, f: o / f <= 1.2),
        ("start-up, exec to window mapped (floor: empty catalogue)",
         c("startup/full", "map_ms", "ms"), c("startup/empty", "map_ms", "ms"), "—", None),
        ("start-up in process: App::create, show, first paint (floor: empty)",
         t("startup_in_process/full"), t("startup_in_process/empty"), "—", None),
        ("start-up in process: App::create alone (floor: empty)",
         c("startup_in_process/full", "create_ms", "ms"),
         c("startup_in_process/empty", "create_ms", "ms"), "—", None),
        ("filter, \"Installed\" off", t("filter/installed_off"),
         t("filter_floor/installed_off"), "≤ 1.5× and < 16 ms",
         lambda o, f: o / f <= 1.5 and o < 16),
        ("filter, search \"an\"", t("filter/search"), t("filter_floor/search"), "< 16 ms",
         lambda o, f: o < 16),
        ("filter, one category", t("filter/category"), t("filter_floor/category"), "< 16 ms",
         lambda o, f: o < 16),
        ("filter, hiding every row", t("filter/hide_all"), t("filter_floor/hide_all"),
         "< 16 ms", lambda o, f: o < 16),
        ("filter, \"Installed\" off, to the next frame",
         c("filter/installed_off", "to_frame_ms", "ms"),
         c("filter_floor/installed_off", "to_frame_ms", "ms"), "—", None),
        ("filter, hiding every row, to the next frame",
         c("filter/hide_all", "to_frame_ms", "ms"),
         c("filter_floor/hide_all", "to_frame_ms", "ms"), "—", None),
        ("re-sort (App::sort) to the next frame", t("sort"), t("sort_floor"), "≤ 1.3×",
         lambda o, f: o / f <= 1.3),
        ("re-sort: the App::sort call alone", c("sort", "call_ms", "ms"), none, "—", None),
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
        ("preview load after selection", t("preview"), t("preview_floor"), "≤ 3×",
         lambda o, f: o / f <= 3),
        ("preview: the App::select_row call alone", c("preview", "call_ms", "ms"), none, "—",
         None),
        ("the preview page loaded alone, no selection (floor: bare page)",
         t("preview_page_alone"), t("preview_floor"), "—", None),
        ("bare page linking a new stylesheet (floor: bare page)",
         t("preview_bare_page_with_stylesheet"), t("preview_floor"), "—", None),
    ]
    print("| figure | ours (min / median) | floor (min / median) | ratio | goal | |")
    print("|---|---|---|---|---|---|")
    for label, (ours, unit), (floor, floor_unit), goal, test in figures:
        ratio, verdict = "—", ""
        if ours and floor:
            ratio = f"{statistics.median(ours) / statistics.median(floor):.2f}×"
        if test and ours and (floor or floor_unit == ""):
            o = statistics.median(ours)
            f = statistics.median(floor) if floor else 0
            verdict = "met" if test(o, f) else "missed"
        elif test:
            verdict = "not measured"
        print(f"| {label} | {fmt(ours, unit)} | {fmt(floor, floor_unit)} | {ratio} | {goal} | {verdict} |")


if __name__ == "__main__":
    main(sys.argv[1:])
