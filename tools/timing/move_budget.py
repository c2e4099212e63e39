#!/usr/bin/env python3
"""Times the engine's moves against their time budgets on game positions.

    move_budget.py --engine PATH --bench PATH --positions FILE
                   [--threads 1,4] [--limit N] [--workers K]
                   [--settings plain20,ponder20-1,...] [--long-positions 50]
                   [--out FILE]

The positions file holds one position a line, as it follows "position" in
the UCI command ("startpos moves e2e4 ..." or "fen <FEN> [moves ...]");
blank lines and lines starting with "#" are skipped.

Each setting is a clock (equal for both sides, increments too) given either
with a plain "go" or with "go ponder" followed, after a fixed pondering
time, by "ponderhit":

    plain20          go wtime 20000 btime 20000 winc 200 binc 200
    plain60          go wtime 60000 btime 60000 winc 600 binc 600
    plain300         go wtime 300000 btime 300000 winc 3000 binc 3000
                     (only the first --long-positions positions)
    ponder20-0.3/-1/-5   go ponder with the 20 s + 0.2 s clocks, ponderhit
                         after 0.3, 1 or 5 s
    ponder60-0.3/-1/-5   the same with 60 s + 0.6 s

Each move's budget is the one the engine computes for that position and go
line, read from "tavo-bench budget" (a fixed movetime counts as the budget
itself). Each measurement starts from a fresh game ("ucinewgame", then
"isready" answered), sets the position and sends the go line; the time runs
from writing the go line (plain) or "ponderhit" (ponder) to the arrival of
the "bestmove" line, every engine line being timestamped by a reader thread
as it arrives. A "bestmove" before "ponderhit" is an early bestmove; an
"info depth" line with "score mate 0" or an empty "pv" is a bad line.

Several engine processes run at once (--workers, by default as many as the
cores allow), each pinned to cores of its own: "Threads T" takes T cores.

Printed per thread count and setting: the measurements, the median budget,
the median, 99th percentile and maximum of the over-run (time to bestmove
less the budget, in ms), the allowed margin of the measurement with the
largest over-run (25 ms + 2% of its budget), how many measurements exceed
their own margin, early bestmoves and bad lines. Exit status 1 when any
measurement exceeds its margin or any bestmove comes early, 2 on an error.
"""

import argparse
import csv
import math
import os
import queue
import statistics
import subprocess
import sys
import threading
import time

CLOCK_20 = "wtime 20000 btime 20000 winc 200 binc 200"
CLOCK_60 = "wtime 60000 btime 60000 winc 600 binc 600"
CLOCK_300 = "wtime 300000 btime 300000 winc 3000 binc 3000"

# name: (go line, pondering seconds before "ponderhit" or None for a plain
# go, whether only the first --long-positions positions are used)
SETTINGS = {
    "plain20": ("go " + CLOCK_20, None, False),
    "plain60": ("go " + CLOCK_60, None, False),
    "plain300": ("go " + CLOCK_300, None, True),
    "ponder20-0.3": ("go ponder " + CLOCK_20, 0.3, False),
    "ponder20-1": ("go ponder " + CLOCK_20, 1.0, False),
    "ponder20-5": ("go ponder " + CLOCK_20, 5.0, False),
    "ponder60-0.3": ("go ponder " + CLOCK_60, 0.3, False),
    "ponder60-1": ("go ponder " + CLOCK_60, 1.0, False),
    "ponder60-5": ("go ponder " + CLOCK_60, 5.0, False),
}

MARGIN_MS = 25.0
MARGIN_SHARE = 0.02


class EngineError(Exception):
    pass


def allowed_margin_ms(budget_ms):
    return MARGIN_MS + MARGIN_SHARE * budget_ms


class Engine:
    """One engine process pinned to `cores`; a reader thread puts every line
    it writes, with its arrival time, on a queue."""

    def __init__(self, path, cores):
        self.cores = cores
        # The affinity is set in the child before the engine starts, so that
        # every thread it creates inherits it.
        self.proc = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, preexec_fn=lambda: os.sched_setaffinity(0, cores))
        self.lines = queue.Queue()
        self.reader = threading.Thread(target=self._read, daemon=True)

    def start(self, threads):
        self.reader.start()
        self.send("uci")
        self.wait_for("uciok", 30)
        self.send("setoption name Threads value %d" % threads)
        self.send("setoption name Ponder value true")

    def _read(self):
        for raw in self.proc.stdout:
            self.lines.put((time.monotonic(), raw.decode("utf-8", "replace").rstrip("\r\n")))
        self.lines.put((time.monotonic(), None))

    def send(self, line):
        try:
            self.proc.stdin.write((line + "\n").encode())
            self.proc.stdin.flush()
        except OSError as e:
            raise EngineError("engine gone while sending %r: %s" % (line, e))

    def get(self, timeout):
        """The next (time, line), or None when none comes within `timeout` s."""
        try:
            stamp, line = self.lines.get(timeout=max(timeout, 0))
        except queue.Empty:
            return None
        if line is None:
            raise EngineError("engine ended (exit status %s)" % self.proc.poll())
        return stamp, line

    def wait_for(self, first_word, timeout):
        deadline = time.monotonic() + timeout
        while True:
            item = self.get(deadline - time.monotonic())
            if item is None:
                raise EngineError("no %r within %d s" % (first_word, timeout))
            if item[1].split(" ", 1)[0] == first_word:
                return item

    def close(self):
        try:
            self.send("quit")
            self.proc.stdin.close()
        except (EngineError, OSError):
            pass
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.reader.join(timeout=5)


def is_bad_line(line):
    if not line.startswith("info") or " depth " not in line:
        return False
    return " score mate 0 " in line + " " or line.rstrip().endswith(" pv")


def measure(engine, position, go_line, ponder_s, budget_ms):
    """One move: the time from the go line (or "ponderhit") to "bestmove" in
    ms (None for an early bestmove), whether it came early, the bad lines
    and the bestmove line."""
    engine.send("ucinewgame")
    engine.send("isready")
    engine.wait_for("readyok", 60)
    engine.send("position " + position)
    bad = 0
    if ponder_s is not None:
        engine.send(go_line)
        hit_at = time.monotonic() + ponder_s
        while True:
            item = engine.get(hit_at - time.monotonic())
            if item is None:
                break
            bad += is_bad_line(item[1])
            if item[1].startswith("bestmove"):
                return None, True, bad, item[1]
        start = time.monotonic()
        engine.send("ponderhit")
    else:
        start = time.monotonic()
        engine.send(go_line)
    # A move far past its budget is stopped, and its late answer measured.
    deadline = start + 3 * budget_ms / 1000.0 + 30
    stopped = False
    while True:
        item = engine.get(deadline - time.monotonic())
        if item is None:
            if stopped:
                raise EngineError("no bestmove after stop: position %s, %s" % (position, go_line))
            engine.send("stop")
            stopped = True
            deadline = time.monotonic() + 30
            continue
        stamp, line = item
        bad += is_bad_line(line)
        if line.startswith("bestmove"):
            if stamp < start:  # arrived before "ponderhit" was written
                return None, True, bad, line
            return (stamp - start) * 1000.0, False, bad, line


def read_positions(path):
    positions = []
    with open(path) as f:
        for line in f:
            line = line.strip()
            if line and not line.startswith("#"):
                positions.append(line)
    return positions


def read_budgets(bench, positions, go_line):
    """The budget of each position for `go_line`, from "tavo-bench budget":
    the go line's movetime when it has one, else the engine's budget; None
    for a position the engine refuses."""
    text = "".join("%s\t%s\n" % (p, go_line) for p in positions)
    out = subprocess.run([bench, "budget"], input=text, capture_output=True, text=True, check=True).stdout
    lines = out.splitlines()
    if len(lines) != len(positions):
        raise EngineError("tavo-bench budget answered %d lines for %d" % (len(lines), len(positions)))
    budgets = []
    for line in lines:
        words = line.split()
        if len(words) != 4 or words[0] != "budget" or words[2] != "movetime":
            raise EngineError("unexpected tavo-bench budget line %r" % line)
        budget, movetime = int(words[1]), int(words[3])
        budgets.append(None if budget < 0 else (movetime if movetime > 0 else budget))
    return budgets


def percentile(sorted_values, share):
    """Nearest-rank percentile of a sorted, non-empty list."""
    rank = max(1, math.ceil(share * len(sorted_values)))
    return sorted_values[rank - 1]


def run_thread_count(args, threads, jobs, results, lock):
    """Runs `jobs` (setting, position index, position, budget) on engines of
    `threads` threads, appending one row per measurement to `results`."""
    cores = sorted(os.sched_getaffinity(0))
    if args.workers:
        workers = args.workers
        if workers * threads > len(cores):
            raise EngineError("%d workers of %d threads need %d cores, %d available"
                              % (workers, threads, workers * threads, len(cores)))
    else:
        workers = max(1, len(cores) // threads)
    workers = min(workers, max(1, len(jobs)))
    if threads > len(cores):
        print("warning: %d threads on %d cores: one worker shares them all" % (threads, len(cores)),
              file=sys.stderr)
        core_sets = [set(cores)]
    else:
        core_sets = [set(cores[i * threads:(i + 1) * threads]) for i in range(workers)]
    print("threads %d: %d measurements, %d worker(s) on cores %s"
          % (threads, len(jobs), len(core_sets), " ".join(",".join(map(str, sorted(s))) for s in core_sets)),
          file=sys.stderr)

    # All processes are started before any thread of this script runs.
    engines = [Engine(args.engine, s) for s in core_sets]
    pending = queue.Queue()
    for job in jobs:
        pending.put(job)
    errors = []

    def work(engine):
        try:
            engine.start(threads)
            while not errors:
                try:
                    setting, index, position, budget = pending.get_nowait()
                except queue.Empty:
                    return
                go_line, ponder_s, _ = SETTINGS[setting]
                elapsed, early, bad, bestmove = measure(engine, position, go_line, ponder_s, budget)
                with lock:
                    results.append({"threads": threads, "setting": setting, "position": index, "budget": budget,
                                    "elapsed": elapsed, "early": early, "bad": bad, "bestmove": bestmove,
                                    "fen": position})
        except EngineError as e:
            errors.append(str(e))

    workers_threads = [threading.Thread(target=work, args=(e,)) for e in engines]
    for t in workers_threads:
        t.start()
    for t in workers_threads:
        t.join()
    for e in engines:
        e.close()
    if errors:
        raise EngineError(errors[0])


def summarise(rows):
    timed = [r for r in rows if r["elapsed"] is not None]
    overs = sorted(r["elapsed"] - r["budget"] for r in timed)
    worst = max(timed, key=lambda r: r["elapsed"] - r["budget"]) if timed else None
    return {
        "count": len(rows),
        "budget_median": statistics.median(r["budget"] for r in rows) if rows else float("nan"),
        "over_median": statistics.median(overs) if overs else float("nan"),
        "over_p99": percentile(overs, 0.99) if overs else float("nan"),
        "over_max": overs[-1] if overs else float("nan"),
        "margin_at_max": allowed_margin_ms(worst["budget"]) if worst else float("nan"),
        "exceed": sum(1 for r in timed if r["elapsed"] - r["budget"] > allowed_margin_ms(r["budget"])),
        "early": sum(1 for r in rows if r["early"]),
        "bad": sum(r["bad"] for r in rows),
    }


def main():
    parser = argparse.ArgumentParser(description="Times the engine's moves against their time budgets.")
    parser.add_argument("--engine", required=True, help="the engine program")
    parser.add_argument("--bench", required=True, help="tavo-bench, for the budgets")
    parser.add_argument("--positions", required=True, help="one position a line, as after \"position\"")
    parser.add_argument("--threads", default="1,4", help="comma list of Threads values (default 1,4)")
    parser.add_argument("--limit", type=int, default=0, help="use only the first N positions")
    parser.add_argument("--workers", type=int, default=0,
                        help="engine processes at once (default: as many as the cores allow)")
    parser.add_argument("--settings", default=",".join(SETTINGS),
                        help="comma list among: " + ", ".join(SETTINGS) + " (default all)")
    parser.add_argument("--long-positions", type=int, default=50,
                        help="positions of the 5 min + 3 s setting (default 50)")
    parser.add_argument("--out", help="CSV file of every measurement")
    args = parser.parse_args()

    try:
        thread_counts = [int(t) for t in args.threads.split(",") if t.strip()]
    except ValueError:
        parser.error("--threads takes a comma list of integers")
    if not thread_counts or any(t < 1 for t in thread_counts):
        parser.error("--threads takes thread counts of 1 or more")
    settings = [s.strip() for s in args.settings.split(",") if s.strip()]
    unknown = [s for s in settings if s not in SETTINGS]
    if unknown or not settings:
        parser.error("unknown setting(s) %s; choose among %s" % (", ".join(unknown), ", ".join(SETTINGS)))
    if args.workers < 0:
        parser.error("--workers takes a positive count")

    positions = read_positions(args.positions)
    if args.limit > 0:
        positions = positions[:args.limit]
    if not positions:
        print("no positions in %s" % args.positions, file=sys.stderr)
        return 2

    try:
        # The jobs of each setting, with their budgets.
        jobs = []
        for setting in settings:
            go_line, _, long_only = SETTINGS[setting]
            used = positions[:args.long_positions] if long_only else positions
            for index, (position, budget) in enumerate(zip(used, read_budgets(args.bench, used, go_line)), 1):
                if budget is None:
                    print("warning: position %d refused by the engine, skipped: %s" % (index, position),
                          file=sys.stderr)
                    continue
                jobs.append((setting, index, position, budget))

        results = []
        lock = threading.Lock()
        for threads in thread_counts:
            run_thread_count(args, threads, jobs, results, lock)
    except (EngineError, subprocess.CalledProcessError, OSError) as e:
        print("error: %s" % e, file=sys.stderr)
        return 2

    if args.out:
        with open(args.out, "w", newline="") as f:
            out = csv.writer(f)
            out.writerow(["threads", "setting", "position", "budget_ms", "elapsed_ms", "over_ms", "allowed_ms",
                          "exceeds", "early", "bad_lines", "bestmove", "fen"])
            for r in sorted(results, key=lambda r: (r["threads"], settings.index(r["setting"]), r["position"])):
                over = r["elapsed"] - r["budget"] if r["elapsed"] is not None else None
                allowed = allowed_margin_ms(r["budget"])
                out.writerow([r["threads"], r["setting"], r["position"], r["budget"],
                              "" if over is None else "%.1f" % r["elapsed"],
                              "" if over is None else "%.1f" % over, "%.1f" % allowed,
                              int(over is not None and over > allowed), int(r["early"]), r["bad"], r["bestmove"],
                              r["fen"]])

    header = ("threads", "setting", "count", "budget med", "over med", "over p99", "over max", "margin@max",
              "exceed", "early", "bad lines")
    widths = (7, 12, 5, 10, 8, 8, 8, 10, 6, 5, 9)
    print("  ".join(h.rjust(w) for h, w in zip(header, widths)))
    failed = False
    for threads in thread_counts:
        for setting in settings:
            rows = [r for r in results if r["threads"] == threads and r["setting"] == setting]
            s = summarise(rows)
            failed |= s["exceed"] > 0 or s["early"] > 0
            cells = (str(threads), setting, str(s["count"]), "%.0f" % s["budget_median"], "%.1f" % s["over_median"],
                     "%.1f" % s["over_p99"], "%.1f" % s["over_max"], "%.1f" % s["margin_at_max"], str(s["exceed"]),
                     str(s["early"]), str(s["bad"]))
            print("  ".join(c.rjust(w) for c, w in zip(cells, widths)))
    print("margin: %.0f ms + %.0f%% of the budget; %s" % (MARGIN_MS, MARGIN_SHARE * 100,
                                                        "FAILED" if failed else "all within"))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
