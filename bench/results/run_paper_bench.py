#!/usr/bin/env python3
"""COUNT made-up participants (10000 by default), their protocols written by the program's own
protocol code and imported into a new session store; then, each under /usr/bin/time -v on one core:
the pool to CSV and to xlsx from the store, the report with --figures from the store, and, side by
side in this one run, the pool to CSV from the protocol files against pandas_pool.py doing the same
from the same files. Prints wall time and peak memory of each. Goals: each under 30 s and 500 MB,
and the CSV pool at least 2x faster than pandas.

Usage: bench/results/run_paper_bench.py [BUILD_DIR] [COUNT]"""

import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))


def measure(name, command, core):
    """Runs command on one core under GNU time; prints and returns its wall time (s) and peak memory (MB)."""
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    result = subprocess.run(["/usr/bin/time", "-v", *command], capture_output=True, text=True, env=env,
                            preexec_fn=lambda: os.sched_setaffinity(0, {core}))
    if result.returncode != 0:
        sys.exit(f"{name} failed ({result.returncode}): {result.stderr[:2000]}")
    wall = re.search(r"Elapsed \(wall clock\) time \(h:mm:ss or m:ss\): (?:(\d+):)?(\d+):([\d.]+)", result.stderr)
    seconds = int(wall.group(1) or 0) * 3600 + int(wall.group(2)) * 60 + float(wall.group(3))
    peak = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", result.stderr).group(1)) / 1024
    print(f"{name:26} {seconds:7.2f} s  {peak:7.1f} MB   (goal: 30 s, 500 MB)", flush=True)
    return seconds, peak


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "build"))
    count = sys.argv[2] if len(sys.argv) > 2 else "10000"
    core = max(os.sched_getaffinity(0))
    work = tempfile.mkdtemp(prefix="sonivex-paper-bench-")
    try:
        protocols = os.path.join(work, "protocols")
        os.mkdir(protocols)
        subprocess.run([os.path.join(build, "tests/results/results_make_protocols"), count, "2011", protocols],
                       check=True)
        files = sorted(glob.glob(os.path.join(protocols, "*.xls")))
        sessions = os.path.join(build, "results/sonivex-sessions")
        store = os.path.join(work, "sessions.sqlite")
        subprocess.run([sessions, "import", "--store", store, *files], check=True, capture_output=True)
        print(f"{count} participants imported into {store}", flush=True)
        out = lambda name: os.path.join(work, name)  # noqa: E731
        measure("pool store -> csv", [sessions, "pool", "--store", store, "-o", out("pooled.csv")], core)
        measure("pool store -> xlsx", [sessions, "pool", "--store", store, "-o", out("pooled.xlsx")], core)
        measure("report --figures", [sessions, "report", "--store", store, "-o", out("report.html"),
                                     "--figures", out("figures")], core)
        ours, _ = measure("pool files -> csv", [sessions, "pool", *files, "-o", out("files.csv")], core)
        theirs, _ = measure("pandas files -> csv", [sys.executable, os.path.join(here, "pandas_pool.py"),
                                                    out("pandas.csv"), *files], core)
        print(f"the CSV pool is {theirs / ours:.1f}x as fast as pandas (goal: 2x)")
        sizes = {n: os.path.getsize(out(n)) / 1e6 for n in ("pooled.csv", "pooled.xlsx", "report.html")}
        print("  ".join(f"{n} {mb:.1f} MB" for n, mb in sizes.items()),
              f"figures/: {len(os.listdir(out('figures')))} files")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
