#!/usr/bin/env python3
"""Opens a report page in a headless Chromium (started here) several times and prints how long it
takes to open: from the navigation's start to the load event, to the first paint, and until a
screenshot of the window has been rendered. Usage: open_report_timing.py PAGE.html [RUNS]"""

import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "results"))
from chromium_pipe import Chromium  # noqa: E402


def main(page, runs=3):
    page = os.path.abspath(page)
    loads, paints, shown = [], [], []
    for _ in range(runs):
        browser = Chromium()  # a fresh browser and profile each time: nothing cached
        try:
            started = time.monotonic()
            session = browser.open("file://" + page, timeout=120)
            browser.screenshot(session)
            shown.append(time.monotonic() - started)
            timing = browser.evaluate(session, """(() => {
                const n = performance.getEntriesByType('navigation')[0];
                const p = performance.getEntriesByName('first-contentful-paint')[0];
                return [n.loadEventEnd, p ? p.startTime : null];
            })()""")
            loads.append(timing[0] / 1000.0)
            if timing[1] is not None:
                paints.append(timing[1] / 1000.0)
            errors = browser.console_errors(session)
            if errors:
                print("console errors:", errors)
        finally:
            browser.stop()
    size = os.path.getsize(page) / 1e6
    print(f"{os.path.basename(page)} ({size:.1f} MB), median of {runs} fresh browsers: "
          f"load event {statistics.median(loads):.2f} s, first paint "
          f"{statistics.median(paints):.2f} s, open and shown (screenshot done) {statistics.median(shown):.2f} s")


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 3)
