#!/usr/bin/env python3
"""COUNT made-up participants (10000 by default), their protocols written by the program's own
protocol code: imported into a new session store, then pooled and reported from that store, each
step pinned to one core: wall time and peak memory; then the report page opened in a headless
Chromium. Goals: import, pool and report under 30 s and 500 MB each; the page open in the browser
under 3 s.

Usage: bench/results/run_results_bench.py [BUILD_DIR] [COUNT]"""

import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
import open_report_timing  # noqa: E402


def measure(name, command, core):
    """Runs command on one core; prints its wall time and peak resident memory; returns its stderr."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        started = time.monotonic()
        child = subprocess.Popen(command, stdout=out, stderr=err, preexec_fn=lambda: os.sched_setaffinity(0, {core}))
        _, status, usage = os.wait4(child.pid, 0)
        seconds = time.monotonic() - started
        child.returncode = os.waitstatus_to_exitcode(status)
        out.seek(0)
        err.seek(0)
        output, errors = out.read().decode(), err.read().decode()
    if child.returncode != 0:
        sys.exit(f"{name} failed ({child.returncode}): {errors}")
    print(f"{name:7} {seconds:6.2f} s  {usage.ru_maxrss / 1024:7.1f} MB   (goal: 30 s, 500 MB)")
    for line in output.splitlines():
        print("        " + line)
    # Participants saved before the range test on the same day wrote equal files, taken once.
    same = len(re.findall("the same protocol as", errors))
    if same:
        print(f"        {same} files equal to an earlier one, taken once")


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "build"))
    count = sys.argv[2] if len(sys.argv) > 2 else "10000"
    core = max(os.sched_getaffinity(0))
    work = tempfile.mkdtemp(prefix="sonivex-results-bench-")
    try:
        protocols = os.path.join(work, "protocols")
        os.mkdir(protocols)
        started = time.monotonic()
        subprocess.run([os.path.join(build, "tests/results/results_make_protocols"), count, "2011", protocols],
                       check=True)
        print(f"generated {count} protocols in {time.monotonic() - started:.1f} s")
        files = sorted(glob.glob(os.path.join(protocols, "*.xls")))
        sessions = os.path.join(build, "results/sonivex-sessions")
        store = os.path.join(work, "sessions.sqlite")
        measure("import", [sessions, "import", "--store", store, *files], core)
        pooled, page = os.path.join(work, "pooled.csv"), os.path.join(work, "report.html")
        measure("pool", [sessions, "pool", "--store", store, "-o", pooled], core)
        measure("report", [sessions, "report", "--store", store, "-o", page], core)
        print(f"sessions.sqlite {os.path.getsize(store) / 1e6:.1f} MB, pooled.csv {os.path.getsize(pooled) / 1e6:.1f} MB, "
              f"report.html {os.path.getsize(page) / 1e6:.1f} MB")
        open_report_timing.main(page, 3)
        print("(goal: the page open in under 3 s)")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
