#!/usr/bin/env python3
"""The report opened in a real browser: pools and reports protocol files of made-up participants
(and the worked example alone), and a session store of simulated studies with protocols imported
into it; opens each page in a headless Chromium started here, and checks that it renders with no
console error and fetches nothing, that every plot is drawn (each data series' colour is on the
screen), that every map image decodes, that the numbers beside the plots equal those computed
here, independently, from the pooled table, and that the data-quality table shows what the store
holds, read here with SQLite directly."""

import argparse
import csv
import math
import os
import shutil
import sqlite3
import statistics
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from chromium_pipe import Chromium, decode_png  # noqa: E402

ARGS = None


def run(*command):
    done = subprocess.run(command, capture_output=True, text=True)
    if done.returncode != 0:
        raise AssertionError(f"{command} exited with {done.returncode}: {done.stderr}")


def pooled_figures(path):
    """Means, errors, refusal shares and hearing-limit spreads from the pooled CSV alone."""
    shifts, answers, limits = {}, {}, {}
    with open(path, newline="", encoding="utf-8") as f:
        for row in csv.DictReader(f):
            key = (float(row["width_ms"]), float(row["carrier_hz"]))
            if row["answer"] == "matched":
                shifts.setdefault(key, []).append(float(row["semitones"]))
            refused, answered = answers.get(key, (0, 0))
            answers[key] = (refused + (row["answer"] == "refused"),
                            answered + (row["answer"] in ("matched", "refused")))
            limits[(row["participant"], row["session"])] = (float(row["low_limit_hz"]), float(row["high_limit_hz"]))
    pitch = {}
    for key in answers:
        values = shifts.get(key, [])
        pitch[key] = (len(values), statistics.fmean(values) if values else None,
                      statistics.stdev(values) / math.sqrt(len(values)) if len(values) > 1 else None)
    tested = [limit for limit in limits.values() if limit != (0.0, 0.0)]
    spreads = {}
    for name, index in (("lower", 0), ("upper", 1)):
        values = sorted(limit[index] for limit in tested)
        quartiles = statistics.quantiles(values, n=4, method="inclusive") if len(values) > 1 else values * 3
        spreads[name] = [len(values), values[0], *quartiles, values[-1]]
    return pitch, answers, spreads


def close(a, b):
    return a is None and b is None or a is not None and b is not None and math.isclose(a, b, rel_tol=1e-9, abs_tol=1e-12)


def optional(value):
    return None if value is None else float(value)


def pixels_near(rows, colour, tolerance=3):
    r, g, b = colour
    return sum(1 for row in rows for (pr, pg, pb) in row
               if abs(pr - r) <= tolerance and abs(pg - g) <= tolerance and abs(pb - b) <= tolerance)


class ReportInBrowser(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = ARGS.work
        shutil.rmtree(cls.work, ignore_errors=True)
        protocols = os.path.join(cls.work, "protocols")
        os.makedirs(protocols)
        # 100 made-up participants: with early stops and one saved before the range test.
        run(ARGS.make_protocols, "100", "11", protocols)
        shutil.copy(ARGS.example, os.path.join(protocols, "worked_example.xls"))
        cls.files = sorted(os.path.join(protocols, name) for name in os.listdir(protocols))
        cls.browser = Chromium()

    @classmethod
    def tearDownClass(cls):
        cls.browser.stop()

    def report(self, name, inputs):
        pooled, page = os.path.join(self.work, name + ".csv"), os.path.join(self.work, name + ".html")
        run(ARGS.sessions, "pool", *inputs, "-o", pooled)
        run(ARGS.sessions, "report", *inputs, "-o", page)
        with open(page, encoding="utf-8") as f:
            self.assertNotIn("<script", f.read().lower())
        session = self.browser.open("file://" + page)
        return pooled, "file://" + page, session

    def check_renders(self, url, session, participants):
        browser = self.browser
        self.assertEqual(browser.console_errors(session), [])
        fetched = [u for u in browser.requested_urls(session) if u != url and not u.startswith("data:")]
        self.assertEqual(fetched, [], "the page fetched something beyond itself")
        images = browser.evaluate(session, "[...document.images].map(i => [i.complete, i.naturalWidth])")
        self.assertTrue(images and all(complete and width > 0 for complete, width in images), images)
        # The maps are pieces of one sheet, every participant's map 8 x 8 pixels of it.
        sheet = browser.evaluate(session, """(async () => {
            const maps = document.querySelectorAll('figure.map i');
            const url = getComputedStyle(maps[0]).backgroundImage.slice(5, -2);
            const sheet = new Image();
            sheet.src = url;
            await sheet.decode();
            return [maps.length, sheet.naturalWidth, sheet.naturalHeight];
        })()""")
        columns = min(participants, 100)
        self.assertEqual(sheet, [participants, columns * 8, (participants + columns - 1) // columns * 8])
        rows = browser.evaluate(session, "document.querySelectorAll('table.quality tbody tr').length")
        self.assertEqual(rows, participants)

    def check_example_map(self, session):
        """The worked example's map as the browser draws it: 8 x 8 pixels of the page per cell."""
        index = self.browser.evaluate(session, "[...document.querySelectorAll('figure.map figcaption')]"
                                               ".findIndex(c => c.textContent === 'worked_example')")
        self.assertGreaterEqual(index, 0)
        _, _, pixels = decode_png(self.browser.screenshot_element(session, "figure.map i", index))

        def cell(f, d):
            return pixels[1 + d * 8 + 4][1 + f * 8 + 4]  # inside the one-pixel border

        refused, excluded = (0, 0, 0), (0x8c, 0x8c, 0x8c)
        self.assertEqual(cell(1, 0), refused)
        self.assertEqual(cell(0, 3), refused)
        self.assertTrue(all(cell(7, d) == excluded for d in range(8)))
        self.assertNotIn(cell(0, 0), (refused, excluded, (255, 255, 255)))  # matched at +0.84 semitones

    def check_plots_drawn(self, session, expected_ids, with_points):
        """Every plot is there; those with points show each series' colour on the screen."""
        charts = self.browser.evaluate(session, """[...document.querySelectorAll('figure.chart')].map(f => {
            const svg = f.querySelector('svg'), box = svg ? svg.getBoundingClientRect() : null;
            return {id: f.id, colours: f.dataset.seriesColors, shapes: svg ? svg.querySelectorAll('path, polyline, polygon, line, circle, ellipse, rect').length : 0,
                    box: box && {x: box.left + scrollX, y: box.top + scrollY, width: box.width, height: box.height}};
        })""")
        self.assertEqual([c["id"] for c in charts], expected_ids)
        for chart in charts:
            self.assertGreater(chart["shapes"], 10, chart["id"])
            self.assertGreater(chart["box"]["width"] * chart["box"]["height"], 100 * 100, chart["id"])
            colours = chart["colours"].split()
            self.assertEqual(bool(colours), chart["id"] in with_points, chart["id"])
            if not colours:
                continue
            _, _, pixels = decode_png(self.browser.screenshot_element(session, f"#{chart['id']} svg"))
            for colour in colours:
                rgb = tuple(int(colour[i:i + 2], 16) for i in (1, 3, 5))
                # A legend's marker alone shows about 25 pixels of its colour.
                self.assertGreater(pixels_near(pixels, rgb), 60, f"{chart['id']}: no series drawn in {colour}")

    def check_numbers(self, pooled, session):
        pitch, answers, spreads = pooled_figures(pooled)
        shown = self.browser.evaluate(session, "[...document.querySelectorAll('#pitch ~ .charts tr[data-n]')]"
                                               ".map(r => ({...r.dataset}))")
        self.assertEqual(len(shown), 64)
        for row in shown:
            key = (float(row["widthMs"]), float(row["carrierHz"]))
            n, mean, error = pitch[key]
            self.assertEqual(int(row["n"]), n, key)
            self.assertTrue(close(optional(row.get("mean")), mean), (key, row, mean))
            self.assertTrue(close(optional(row.get("se")), error), (key, row, error))
        cells = self.browser.evaluate(session, "[...document.querySelectorAll('td[data-cycles]')]"
                                               ".map(c => ({...c.dataset}))")
        self.assertEqual(len(cells), 64)
        for cell in cells:
            width, carrier = float(cell["widthMs"]), float(cell["carrierHz"])
            refused, answered = answers[(width, carrier)]
            self.assertEqual((int(cell["refused"]), int(cell["answered"])), (refused, answered))
            self.assertTrue(close(optional(cell.get("share")), refused / answered if answered else None), cell)
            self.assertTrue(close(float(cell["cycles"]), carrier * width / 1000.0), cell)
        limits = self.browser.evaluate(session, "[...document.querySelectorAll('tr[data-limit]')]"
                                                ".map(r => ({...r.dataset}))")
        for row in limits:
            got = [int(row["n"])] + [float(row[k]) for k in ("min", "q1", "median", "q3", "max")]
            want = spreads[row["limit"]]
            self.assertEqual(got[0], want[0])
            self.assertTrue(all(close(a, b) for a, b in zip(got[1:], want[1:])), (row["limit"], got, want))
        self.assertEqual(sorted(r["limit"] for r in limits), ["lower", "upper"])

    def test_many_participants(self):
        pooled, url, session = self.report("many", self.files)
        self.check_renders(url, session, len(self.files))
        self.check_example_map(session)
        plots = ["widths-plot", "cycles-plot"] + [f"pitch-{d}" for d in range(8)] + ["refusals-plot", "limits-plot"]
        self.check_plots_drawn(session, plots, with_points=plots)
        self.check_numbers(pooled, session)

    def expected_quality(self, store):
        """Each session's data-quality cells, from the store's own tables."""
        db = sqlite3.connect(store)
        expected = {}
        for sid, device, underruns, state in db.execute("SELECT id, device_name, underruns, state FROM sessions"):
            facts = {name: (text, number) for name, text, number in db.execute(
                "SELECT name, value_text, value_number FROM session_facts WHERE session_id = ?", (sid,))}
            number = lambda name: facts[name][1] if name in facts else None  # noqa: E731
            sink = [facts["sound.sink"][0]] if "sound.sink" in facts else []
            if number("sound.sink_rate_hz") is not None:
                sink.append("%g Hz" % number("sound.sink_rate_hz"))
            if number("sound.server_latency_ms") is not None:
                sink.append("%.1f ms" % number("sound.server_latency_ms"))
            calibration = " ".join(filter(None, [
                "%.1f dB SPL" % number("calibration.db_spl") if number("calibration.db_spl") is not None else "",
                facts.get("calibration.date", ("", None))[0]]))
            peaks = ("%.1f / %.1f" % (number("level.pip_peak_db_spl"), number("level.tone_peak_db_spl"))
                     if "level.pip_peak_db_spl" in facts else "")
            resumes = db.execute("SELECT COUNT(*) FROM resumes WHERE session_id = ?", (sid,)).fetchone()[0]
            # The last answer of each cell, as the session ended.
            last = {}
            for cell, ms in db.execute("SELECT cell, response_ms FROM answers WHERE session_id = ? ORDER BY seq", (sid,)):
                last[cell] = ms
            times = [ms for ms in last.values() if ms is not None]
            count = lambda name: "" if number(name) is None else str(int(number(name)))  # noqa: E731
            if state == "imported":
                expected[sid] = [""] * 9
            else:
                expected[sid] = [device, " · ".join(sink), calibration, peaks,
                                 "" if underruns is None else str(underruns), count("sound.breaks"),
                                 count("sound.gaps"), str(resumes),
                                 "%.0f" % statistics.median(times) if times else ""]
        db.close()
        return expected

    def test_sessions_from_a_store(self):
        store = os.path.join(self.work, "store.sqlite")
        run(ARGS.make_store, store, "30")
        run(ARGS.sessions, "import", "--store", store, *self.files[:20])
        pooled, url, session = self.report("store", ["--store", store, "--all"])
        expected = self.expected_quality(store)
        self.check_renders(url, session, len(expected))
        plots = ["widths-plot", "cycles-plot"] + [f"pitch-{d}" for d in range(8)] + ["refusals-plot", "limits-plot"]
        self.check_plots_drawn(session, plots, with_points=plots)
        self.check_numbers(pooled, session)
        rows = self.browser.evaluate(session, "[...document.querySelectorAll('table.quality tbody tr')]"
                                              ".map(r => [...r.cells].map(c => c.textContent))")
        self.assertEqual(len(rows), len(expected))
        for row in rows:
            self.assertEqual(row[9:], expected[row[1]], row[:2])
        headings = self.browser.evaluate(session, "[...document.querySelectorAll('table.quality thead th')]"
                                                  ".map(h => h.textContent)")
        self.assertFalse([h for h in headings if "none recorded" in h], headings)

    def test_one_participant(self):
        pooled, url, session = self.report("one", [ARGS.example])
        self.check_renders(url, session, 1)
        self.check_example_map(session)
        # The worked example answered in the widest row only: the other widths' plots have no points.
        self.check_plots_drawn(session, ["widths-plot", "cycles-plot"] + [f"pitch-{d}" for d in range(8)] +
                               ["refusals-plot", "limits-plot"],
                               with_points=["widths-plot", "cycles-plot", "pitch-0", "refusals-plot", "limits-plot"])
        self.check_numbers(pooled, session)
        first = self.browser.evaluate(session, "({...document.querySelector("
                                               "'#pitch ~ .charts tr[data-carrier-hz=\"125\"]').dataset})")
        # The shift from the matched 131.20 Hz, not the protocol's rounded 0.84.
        self.assertEqual((first["n"], first.get("se")), ("1", None))
        self.assertTrue(close(float(first["mean"]), 12 * math.log2(131.2 / 125)), first)

    def test_hostile_names_stay_text(self):
        # Protocol files named as a stranger might name them (a name holds no slash): markup, a
        # formula, quotes, Cyrillic, a tab. The page shows each name as text: no element, attribute or script comes of it.
        names = ['<img src=x onerror="document.title=1">', '=HYPERLINK("x","y")',
                 "O'Brien \"quoted\"", "Иванов\tвторой", "<b>bold"]
        inputs = []
        for i, name in enumerate(names):
            path = os.path.join(self.work, f"hostile-{i}")
            os.makedirs(path, exist_ok=True)
            inputs.append(os.path.join(path, name + ".xls"))
            shutil.copyfile(self.files[i], inputs[-1])  # protocols of their own: each one taken
        _, _, session = self.report("hostile", inputs)
        found = self.browser.evaluate(session, "({images: document.querySelectorAll('img[onerror]').length,"
                                               " bold: document.querySelectorAll('b').length,"
                                               " title: document.title,"
                                               " captions: [...document.querySelectorAll('figure.map figcaption')]"
                                               ".map(c => c.textContent)})")
        self.assertEqual(found["images"], 0, found)
        self.assertEqual(found["bold"], 0, found)
        self.assertTrue(found["title"].startswith("Sonivex results"), found)
        self.assertEqual(sorted(found["captions"]), sorted(names), found)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--sessions", required=True)
    parser.add_argument("--make-protocols", required=True)
    parser.add_argument("--make-store", required=True)
    parser.add_argument("--example", required=True)
    parser.add_argument("--work", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)
