#!/usr/bin/env python3
"""The peer of `sonivex-sessions pool FILE.xls... -o pooled.csv`: what a lab writes in pandas to pool
protocol files into the same tidy table (one row per participant and cell, the same columns), with
the parsing a lab would do (no strictness checks), the numbers gathered in arrays and the table
built and written by pandas at once.

Usage: bench/results/pandas_pool.py OUT.csv FILE.xls..."""

import hashlib
import math
import os
import re
import sys

import numpy as np
import pandas as pd

RANGE = re.compile(r": от ([0-9.]+) - до ([0-9.]+)")
COLUMNS = ["participant", "session", "source", "carrier_hz", "width_ms", "cycles", "answer", "matched_hz",
           "semitones", "response_ms", "low_limit_hz", "high_limit_hz", "date", "booth", "order_index"]


def read(path, out):
    data = open(path, "rb").read()
    lines = data.decode("cp1251").split("\n")
    date = lines[1].split(" - ", 1)[1].strip().replace(".", "-") if " - " in lines[1] else ""
    low, high = (float(v) for v in RANGE.search(lines[2]).groups())
    carriers = [float(v) for v in lines[4].split("\t") if v.strip()]
    widths = [float(v) for v in lines[6].split("\t") if v.strip()]
    name = os.path.splitext(os.path.basename(path))[0]
    session = "protocol-" + hashlib.sha256(data).hexdigest()[:16]
    tested = not (low == 0 and high == 0)
    for d in range(8):
        hertz = [float(v) for v in lines[11 + d].split("\t")[1:9]]
        for f in range(8):
            hz = hertz[f]
            out["participant"].append(name)
            out["session"].append(session)
            out["carrier_hz"].append(carriers[f])
            out["width_ms"].append(widths[d])
            out["answer"].append("matched" if hz > 0 else "excluded" if hz < 0 else
                                 "refused" if tested else "untested")
            out["matched_hz"].append(hz if hz > 0 else math.nan)
            out["low_limit_hz"].append(low)
            out["high_limit_hz"].append(high)
            out["date"].append(date)


def main():
    out = {c: [] for c in ["participant", "session", "carrier_hz", "width_ms", "answer", "matched_hz",
                           "low_limit_hz", "high_limit_hz", "date"]}
    for path in sys.argv[2:]:
        read(path, out)
    table = pd.DataFrame(out)
    table["source"] = "protocol"
    table["cycles"] = table["carrier_hz"] * table["width_ms"] / 1000.0
    table["semitones"] = 12.0 * np.log2(table["matched_hz"] / table["carrier_hz"])
    table["response_ms"] = math.nan
    table["booth"] = ""
    table["order_index"] = math.nan
    table = table.drop_duplicates(subset=["session", "carrier_hz", "width_ms"])  # a protocol read twice
    table[COLUMNS].to_csv(sys.argv[1], index=False)


if __name__ == "__main__":
    main()
