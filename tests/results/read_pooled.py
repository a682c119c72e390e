"""Reads pooled.csv as a lab's pandas script would, with read_csv's defaults: every number column
must come out numeric and every code text (object). Prints the columns' kinds and exits 1 on a fault.

    python3 read_pooled.py pooled.csv
"""
import sys

import pandas as pd

NUMBERS = ["carrier_hz", "width_ms", "cycles", "matched_hz", "semitones", "response_ms", "low_limit_hz",
           "high_limit_hz", "order_index"]
CODES = ["participant", "session", "source", "answer", "date", "booth"]

pooled = pd.read_csv(sys.argv[1])
faults = [c for c in NUMBERS if not pd.api.types.is_numeric_dtype(pooled[c])]
faults += [c for c in CODES if pooled[c].dtype != object]
print(" ".join(f"{c}:{pooled[c].dtype}" for c in pooled.columns))
if faults:
    print("not as expected:", ", ".join(faults))
    sys.exit(1)
