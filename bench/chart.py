#!/usr/bin/env python3
"""Draws the ratios of the benchmarks as one chart.

    bench/chart.py OUT.png RESULTS.json [RESULTS.json ...]

Reads what bench/transfers.py (--json) and bench_codecs (--json) wrote: every
entry's ratio Tarvex time / peer time, min, median and max over the runs.
One bar per entry at the median, a line from min to max; left of 1 Tarvex
is faster. Needs matplotlib (Debian: python3-matplotlib).
"""
import json
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402


def label(kind, entry):
    if kind == "transfers":
        return f"{entry['case']} {entry['size']}\nvs {entry['peer']}"
    return f"{entry['case']}\nvs {entry['peer']}"


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    rows = []
    for path in sys.argv[2:]:
        with open(path) as f:
            data = json.load(f)
        for kind in ("transfers", "codecs"):
            for entry in data.get(kind, []):
                if entry["peer"].startswith("memcpy"):
                    continue  # the limit of the memory, not a peer: in the tables
                rows.append((label(kind, entry), entry["ratio_min"], entry["ratio_median"], entry["ratio_max"]))
    rows.reverse()  # the first entry on top
    fig, ax = plt.subplots(figsize=(9, 0.55 * len(rows) + 1.4))
    y = range(len(rows))
    medians = [r[2] for r in rows]
    colours = ["#2e7d32" if m <= 1.0 else ("#f9a825" if m <= 1.2 else "#c62828") for m in medians]
    ax.barh(y, medians, color=colours, height=0.6)
    ax.errorbar(medians, y, xerr=[[m - r[1] for m, r in zip(medians, rows)], [r[3] - m for m, r in zip(medians, rows)]],
                fmt="none", ecolor="black", capsize=3, linewidth=1)
    for yi, m in zip(y, medians):
        ax.text(m, yi + 0.32, f" {m:.2f}", va="center", fontsize=8)
    ax.axvline(1.0, color="black", linewidth=1)
    ax.axvline(1.2, color="grey", linewidth=0.8, linestyle="--")
    ax.set_yticks(list(y))
    ax.set_yticklabels([r[0] for r in rows], fontsize=8)
    ax.set_xlabel("Tarvex time / peer time (median; line: min to max).  < 1: Tarvex faster;  dashed: 1.2")
    ax.set_title("Tarvex against its peers, measured in the same run")
    ax.set_xlim(0, max(2.0, max(r[3] for r in rows) * 1.1))
    fig.tight_layout()
    fig.savefig(sys.argv[1], dpi=110)
    return 0


if __name__ == "__main__":
    sys.exit(main())
