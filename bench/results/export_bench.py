#!/usr/bin/env python3
"""`sonivex-sessions export --all` of COUNT recorded sessions (20001 by default): a store of 50
simulated studies made as the program records them, copied under new ids until it holds COUNT
sessions (recording 20001 studies one by one would take an hour), then exported with every
format and with the trial tables alone, on one core: wall time, CPU time and peak memory.
Goal: all three formats of 20001 sessions under 10 s.

Usage: bench/results/export_bench.py [BUILD_DIR] [COUNT] [SESSIONS_BINARY]
(SESSIONS_BINARY: an earlier build's sonivex-sessions to compare with.)"""

import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
TEMPLATES = 50


def make_store(build, path, count):
    """A store of `count` sessions: TEMPLATES recorded, the rest copies of them under new ids."""
    subprocess.run([os.path.join(build, "tests/results/results_make_store"), path, str(TEMPLATES)], check=True)
    db = sqlite3.connect(path)
    tables = [row[0] for row in db.execute("SELECT name FROM sqlite_master WHERE type = 'table'")]
    keyed = {}
    for table in tables:
        columns = [row[1] for row in db.execute(f"PRAGMA table_info({table})")]
        key = "id" if table == "sessions" else "session_id" if "session_id" in columns else None
        if key:
            keyed[table] = (key, columns)
    templates = [row[0] for row in db.execute("SELECT id FROM sessions ORDER BY id")]
    copies = count - len(templates)
    with db:
        db.execute("CREATE TEMP TABLE copies (original TEXT, id TEXT)")
        db.executemany("INSERT INTO copies VALUES (?, ?)",
                       ((templates[k % len(templates)], templates[k % len(templates)][:24] + "%012x" % (k + 1))
                        for k in range(copies)))
        for table in ["sessions"] + [t for t in keyed if t != "sessions"]:
            key, columns = keyed[table]
            chosen = ", ".join("c.id" if c == key else f"t.{c}" for c in columns)
            db.execute(f"INSERT INTO {table} ({', '.join(columns)}) SELECT {chosen} FROM {table} t "
                       f"JOIN copies c ON c.original = t.{key}")
    db.close()


def measure(name, command, core):
    started = time.monotonic()
    with open(os.devnull, "wb") as out, tempfile.TemporaryFile() as err:
        child = subprocess.Popen(command, stdout=out, stderr=err, preexec_fn=lambda: os.sched_setaffinity(0, {core}))
        _, status, usage = os.wait4(child.pid, 0)
        seconds = time.monotonic() - started
        err.seek(0)
        errors = err.read().decode(errors="replace")
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{name} failed: {errors}")
    print(f"{name:24} {seconds:7.2f} s wall  {usage.ru_utime + usage.ru_stime:7.2f} s CPU  "
          f"{usage.ru_maxrss / 1024:7.1f} MB")


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "build"))
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 20001
    sessions = sys.argv[3] if len(sys.argv) > 3 else os.path.join(build, "results/sonivex-sessions")
    core = max(os.sched_getaffinity(0))
    work = tempfile.mkdtemp(prefix="sonivex-export-bench-")
    try:
        store = os.path.join(work, "sessions.sqlite")
        started = time.monotonic()
        make_store(build, store, count)
        print(f"made a store of {count} sessions in {time.monotonic() - started:.1f} s")
        for name, formats in (("export --all", []), ("export --all --format csv", ["--format", "csv"])):
            folder = os.path.join(work, "out")
            shutil.rmtree(folder, ignore_errors=True)
            measure(name, [sessions, "export", "--all", *formats, "-o", folder, "--store", store], core)
        print("(goal: every format under 10 s)")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
