#!/usr/bin/env python3
"""How long the program takes from its start to its first window, on an X server of the bench's
own (Xvfb) on the null sound device: the question about an unfinished session with a store of
1,000 sessions, against the main window of a start with no session to offer. Goal: the question
comes less than 0.2 s later than the window of today's start-up.

The moment is taken twice: when the X server maps the program's first top-level window (xev on
the root window), and from the program's own mark (SONIVEX_STARTUP_TIMES, on the same monotonic
clock). BASELINE, an earlier build of the program without the store, gives today's start-up by
the X server's moment.

The store of 1,000 sessions is made by sonivex-store-bench, whose write figures are printed too.

Usage: bench/app/startup_bench.py [BUILD_DIR] [RUNS] [BASELINE]"""

import os
import re
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def start_xvfb(work):
    """Xvfb on the first free display; returns its process and the display name."""
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                            pass_fds=[write], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read, 16)
        if not chunk:
            sys.exit("Xvfb did not start")
        number += chunk
    os.close(read)
    return xvfb, ":" + number.decode().strip()


class MapEvents:
    """xev on the root window, read without a buffer in between: each top-level window mapped."""

    def __init__(self, env):
        self.xev = subprocess.Popen(["stdbuf", "-oL", "xev", "-root", "-event", "substructure"], env=env,
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, bufsize=0)
        self.fd = self.xev.stdout.fileno()
        time.sleep(0.5)
        self.drain(0.1)

    def wait(self, deadline):
        """True once a window is mapped before the deadline."""
        while time.monotonic() < deadline:
            if select.select([self.fd], [], [], 0.05)[0] and b"MapNotify" in os.read(self.fd, 1 << 16):
                return True
        return False

    def drain(self, quiet):
        """Reads until nothing has come for `quiet` seconds."""
        while select.select([self.fd], [], [], quiet)[0]:
            os.read(self.fd, 1 << 16)

    def stop(self):
        self.xev.kill()
        self.xev.wait()


def first_window(program, arguments, env, events):
    """Seconds from the program's start to the first top-level window the X server maps, and to
    the program's own mark (None when it prints none)."""
    started = time.monotonic()
    child = subprocess.Popen([program, *arguments], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    mapped = time.monotonic() - started if events.wait(started + 20) else None
    # Its own mark may still be on its way: a moment more before it goes.
    errors = b""
    until = time.monotonic() + 1.0
    while b"sonivex: startup:" not in errors and time.monotonic() < until:
        if select.select([child.stderr], [], [], 0.05)[0]:
            errors += os.read(child.stderr.fileno(), 1 << 16)
    child.kill()
    errors += child.communicate()[1]
    if mapped is None:
        sys.exit(f"{program} {' '.join(arguments)} mapped no window within 20 s: {errors.decode()}")
    mark = re.search(rb"sonivex: startup: [a-z ]+ at ([0-9.]+) ms", errors)
    return mapped, (float(mark.group(1)) / 1000.0 - started) if mark else None


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 9
    baseline = os.path.abspath(sys.argv[3]) if len(sys.argv) > 3 else None
    program = os.path.join(build, "app", "sonivex")
    work = tempfile.mkdtemp(prefix="sonivex-startup-bench-")
    xvfb = events = None
    try:
        env = dict(os.environ, XDG_RUNTIME_DIR=os.path.join(work, "runtime"), XDG_DATA_HOME=os.path.join(work, "data"),
                   XDG_CONFIG_HOME=os.path.join(work, "config"), QT_QPA_PLATFORM="xcb", SONIVEX_STARTUP_TIMES="1")
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)

        print("sonivex-store-bench (the write calls of a made-up study, the store of 1,000 sessions):")
        made = subprocess.run([os.path.join(build, "bench", "sonivex-store-bench"), os.path.join(work, "bench"), "20"],
                              env=env, capture_output=True, text=True, check=True)
        for line in made.stdout.splitlines():
            print("    " + line)
        thousand = os.path.join(work, "bench", "paced.sqlite")

        xvfb, display = start_xvfb(work)
        env["DISPLAY"] = display
        events = MapEvents(env)

        common = ["--audio-device", "null", "--seed", "1"]
        variants = []
        if baseline:
            variants.append(("today's start-up (BASELINE): the main window", baseline, lambda run: common))
        variants += [
            ("a new store: the main window", program,
             lambda run: [*common, "--store", os.path.join(work, f"new-{run}.sqlite")]),
            ("1,000 sessions, --no-resume: the main window", program,
             lambda run: [*common, "--store", copy(thousand, work, run), "--no-resume"]),
            ("1,000 sessions: the question", program, lambda run: [*common, "--store", copy(thousand, work, run)]),
        ]
        times = {name: ([], []) for name, _, _ in variants}
        for run in range(runs):
            for name, binary, arguments in variants:
                mapped, mark = first_window(binary, arguments(run), env, events)
                times[name][0].append(mapped)
                if mark is not None:
                    times[name][1].append(mark)
                events.drain(0.3)  # the rest of that program's windows

        print(f"\nfrom start to the first window, {runs} runs each (median, fastest):")
        for name, (mapped, marks) in times.items():
            line = f"    {name:48} mapped {statistics.median(mapped) * 1000:6.1f} ms ({min(mapped) * 1000:6.1f})"
            if marks:
                line += f"   own mark {statistics.median(marks) * 1000:6.1f} ms ({min(marks) * 1000:6.1f})"
            print(line)
        reference = "today's start-up (BASELINE): the main window" if baseline else "a new store: the main window"
        extra = statistics.median(times["1,000 sessions: the question"][0]) - statistics.median(times[reference][0])
        print(f"\nthe question comes {extra * 1000:.1f} ms after the window of '{reference}' (goal: under 200 ms)")
    finally:
        if events:
            events.stop()
        if xvfb:
            xvfb.kill()
            xvfb.wait()
        shutil.rmtree(work, ignore_errors=True)


def copy(store, work, run):
    """A fresh copy of the store for one start, so that no start sees another's answer."""
    target = os.path.join(work, f"thousand-{run}-{time.monotonic_ns()}.sqlite")
    shutil.copyfile(store, target)
    return target


if __name__ == "__main__":
    main()
