#!/usr/bin/env python3
"""Turns one run of the catalogue's goal benchmarks into the report's table and plot.

Reads the benchmark program's JSON output (--benchmark_out, with repetitions: the medians are
used) and the probes' JSON lines (peak memory, zrpb timings), prints the table of figures as
Markdown, each set against TinyXML's parse or save of the same file in the same run, and
writes an SVG plot of warm and first enumeration (multiples of T_parse) and commit (multiple
of T_save) against N. Only the standard library is used.
"""
import argparse
import json
import math
import sys

GOALS = {"warm": 0.1, "first": 1.5, "commit": 1.5}


def medians(path):
    """{(benchmark, N): real time in ms} from the median aggregates, or the single runs."""
    with open(path) as f:
        data = json.load(f)
    times, singles = {}, {}
    for b in data["benchmarks"]:
        name = b.get("run_name", b["name"]).split("/")
        key = (name[0], int(name[1]))
        scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b.get("time_unit", "ns")]
        value = b["real_time"] * scale
        if b.get("aggregate_name") == "median":
            times[key] = value
        elif b.get("run_type", "iteration") == "iteration":
            singles.setdefault(key, []).append(value)
    for key, values in singles.items():
        if key not in times:
            values.sort()
            times[key] = values[len(values) // 2]
    return times, data.get("context", {})


def probes(path):
    found = []
    if path:
        with open(path) as f:
            for line in f:
                line = line.strip()
                if line.startswith("{"):
                    found.append(json.loads(line))
    return found


def ratio(a, b):
    return a / b if b else float("nan")


def table(times, extra):
    sizes = sorted({n for (_, n) in times})
    rows = []
    for n in sizes:
        parse = times.get(("BM_TinyXmlParse", n))
        save = times.get(("BM_TinyXmlSave", n))
        warm = times.get(("BM_WarmEnumeration", n))
        first = times.get(("BM_FirstEnumeration", n))
        commit = times.get(("BM_CommitFourTexts", n))
        if None in (parse, save, warm, first, commit):
            continue
        rows.append((n, parse, save, warm, first, commit))
    out = ["| N | T_parse | T_save | warm enumeration | / T_parse | first enumeration | / T_parse | commit | / T_save |",
           "|---|---|---|---|---|---|---|---|---|"]
    for n, parse, save, warm, first, commit in rows:
        out.append(f"| {n:,} | {parse:.1f} ms | {save:.1f} ms | {warm:.2f} ms | {ratio(warm, parse):.3f} | "
                   f"{first:.1f} ms | {ratio(first, parse):.2f} | {commit:.1f} ms | {ratio(commit, save):.2f} |")
    lines = ["\n".join(out), ""]
    by_n = {r[0]: r for r in rows}
    if 1000 in by_n and 10000 in by_n:
        lines.append(f"- Warm enumeration grows {ratio(by_n[10000][3], by_n[1000][3]):.1f} times from 1,000 to "
                     "10,000 plugins (goal: at most 11).")
    for p in extra:
        if p.get("probe") == "enumeration":
            lines.append(f"- Peak resident memory after enumerating {p['items']:,} plugins: "
                         f"{p['peak_rss_kib'] / 1024:.0f} MB for a {p['file_bytes'] / 1e6:.1f} MB file, "
                         f"{p['peak_rss_kib'] * 1024 / p['file_bytes']:.1f} times its size (goal: at most 8).")
        elif p.get("probe") == "tinyxml":
            lines.append(f"- TinyXML's document alone: {p['peak_rss_kib'] / 1024:.0f} MB, "
                         f"{p['peak_rss_kib'] * 1024 / p['file_bytes']:.1f} times the file's size.")
        elif p.get("probe") == "tool":
            lines.append(f"- `{p['command']}`: {p['seconds']:.2f} s, peak {p['peak_rss_kib'] / 1024:.0f} MB "
                         f"(goal: at most 0.5 s).")
    return "\n".join(lines), rows


def plot(rows, path):
    """An SVG line chart with a logarithmic N axis and a logarithmic ratio axis."""
    width, height, left, right, top, bottom = 640, 400, 70, 170, 30, 50
    series = [("warm enumeration / T_parse", 3, 1, "#1f77b4", GOALS["warm"]),
              ("first enumeration / T_parse", 4, 1, "#ff7f0e", GOALS["first"]),
              ("commit / T_save", 5, 2, "#2ca02c", GOALS["commit"])]
    points = [(r[0], ratio(r[col], r[base])) for r in rows for _, col, base, _, _ in series]
    values = [v for _, v in points if v > 0] + [g for *_, g in series]
    lo, hi = math.floor(math.log10(min(values))), math.ceil(math.log10(max(values)))
    if hi == lo:
        hi += 1
    ns = [r[0] for r in rows]
    nlo, nhi = math.log10(min(ns)), math.log10(max(ns))
    if nhi == nlo:
        nhi += 1

    def x(n):
        return left + (math.log10(n) - nlo) / (nhi - nlo) * (width - left - right)

    def y(v):
        return top + (hi - math.log10(v)) / (hi - lo) * (height - top - bottom)

    svg = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" font-family="sans-serif" '
           f'font-size="12"><rect width="100%" height="100%" fill="white"/>']
    for e in range(lo, hi + 1):
        svg.append(f'<line x1="{left}" x2="{width - right}" y1="{y(10 ** e):.1f}" y2="{y(10 ** e):.1f}" '
                   f'stroke="#ddd"/><text x="{left - 8}" y="{y(10 ** e) + 4:.1f}" text-anchor="end">{10 ** e:g}</text>')
    for n in ns:
        svg.append(f'<line x1="{x(n):.1f}" x2="{x(n):.1f}" y1="{top}" y2="{height - bottom}" stroke="#eee"/>'
                   f'<text x="{x(n):.1f}" y="{height - bottom + 18}" text-anchor="middle">{n:,}</text>')
    svg.append(f'<text x="{(left + width - right) / 2}" y="{height - 10}" text-anchor="middle">plugins N</text>')
    svg.append(f'<text transform="translate(18,{(top + height - bottom) / 2}) rotate(-90)" text-anchor="middle">'
               'multiple of TinyXML parse / save</text>')
    for i, (label, col, base, colour, goal) in enumerate(series):
        pts = [(x(r[0]), y(ratio(r[col], r[base]))) for r in rows]
        svg.append('<polyline fill="none" stroke-width="2" stroke="%s" points="%s"/>'
                   % (colour, " ".join(f"{a:.1f},{b:.1f}" for a, b in pts)))
        for a, b in pts:
            svg.append(f'<circle cx="{a:.1f}" cy="{b:.1f}" r="3" fill="{colour}"/>')
        svg.append(f'<line x1="{left}" x2="{width - right}" y1="{y(goal):.1f}" y2="{y(goal):.1f}" stroke="{colour}" '
                   'stroke-dasharray="4 4"/>')
        ly = top + 20 + i * 36
        svg.append(f'<line x1="{width - right + 10}" x2="{width - right + 30}" y1="{ly}" y2="{ly}" '
                   f'stroke="{colour}" stroke-width="2"/><text x="{width - right + 34}" y="{ly + 4}">{label}</text>')
        svg.append(f'<text x="{width - right + 34}" y="{ly + 18}" fill="#666">goal {goal:g} (dashed)</text>')
    svg.append("</svg>")
    with open(path, "w") as f:
        f.write("\n".join(svg) + "\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("benchmarks", help="the benchmark program's JSON output")
    parser.add_argument("--probes", help="the probes' JSON lines")
    parser.add_argument("--plot", help="where to write the SVG plot")
    args = parser.parse_args()
    times, context = medians(args.benchmarks)
    text, rows = table(times, probes(args.probes))
    print(text)
    if context:
        print(f"\nRun: {context.get('date', '?')}, {context.get('num_cpus', '?')} CPUs, load average "
              f"{', '.join(f'{v:.1f}' for v in context.get('load_avg', []))}.")
    if args.plot and rows:
        plot(rows, args.plot)
    return 0


if __name__ == "__main__":
    sys.exit(main())
