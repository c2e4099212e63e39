#!/usr/bin/env python3
"""Plays games between two UCI engines with pondering and checks it.

    ponder_match.py --first CMD --second CMD [--games N] [--time MS] [--inc MS]
                    [--first-ponder] [--second-ponder] [--first-option NAME=VALUE]...
                    [--second-option NAME=VALUE]... [--jobs N] [--compare-plain]
                    [--checker CMD] [--log DIR] [--bench TAVO_BENCH]

An engine marked to ponder gets "setoption name Ponder value true" and, after
each of its moves that names a ponder move, "go ponder" on the position after
that move with the clocks of the moment. When the opponent plays the
predicted move it gets "ponderhit" and its clock runs from then; otherwise it
gets "stop" (its answer is read and dropped) and a plain "go".

Counted per engine: bestmoves written while pondering before "ponderhit" or
"stop" (a protocol fault), time losses, illegal moves, hits and misses of the
predicted move. For the first engine's hit moves, the depth and nodes of the
last info line before its bestmove (since its "go ponder") are kept; with --compare-plain each such
position is searched again by a fresh process of the first engine with a
plain "go" carrying the same clock values, and the medians of both are given.

Lines of the first engine that say what no search found are counted too:
an "info" line with "score mate 0" (mated now: no game goes on after it) or
with nothing after "pv". With --bench (this repository's tavo-bench), each
move of the first engine is timed against the budget the engine gives it
("tavo-bench budget" on its position and go line), from "ponderhit" for a
hit and from "go" otherwise: the medians and maxima of the time past the
budget, and the moves past it by more than 25 ms + 2% of the budget.

Legality and the end of a game (mate, stalemate, draw by rule) are judged by
the checker, a process of this repository's engine: "position ..." then
"status" (an illegal move makes it answer "info string position UCI
invalide"). Games over 400 plies are scored as draws.
"""

import argparse
import os
import queue
import shlex
import statistics
import subprocess
import sys
import threading
import time
from concurrent.futures import ThreadPoolExecutor

OPENINGS = [
    "e2e4 e7e5 g1f3 b8c6",
    "d2d4 d7d5 c2c4 e7e6",
    "e2e4 c7c5 g1f3 d7d6",
    "d2d4 g8f6 c2c4 g7g6",
    "e2e4 e7e6 d2d4 d7d5",
    "c2c4 e7e5 b1c3 g8f6",
    "e2e4 c7c6 d2d4 d7d5",
    "g1f3 d7d5 g2g3 g8f6",
    "d2d4 d7d5 g1f3 g8f6 c2c4 c7c6",
    "e2e4 e7e5 f1c4 g8f6",
    "d2d4 g8f6 c2c4 e7e6 b1c3 f8b4",
    "e2e4 d7d6 d2d4 g8f6 b1c3 g7g6",
]


class Engine:
    def __init__(self, command, name, log):
        self.name = name
        self.proc = subprocess.Popen(shlex.split(command), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True, bufsize=1)
        self.lines = queue.Queue()
        self.log = log
        self.stderr = []
        threading.Thread(target=self._read, daemon=True).start()
        threading.Thread(target=self._read_err, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            now = time.monotonic()
            line = line.rstrip("\n")
            if self.log:
                self.log.write(f"{now:.3f} {self.name} < {line}\n")
            self.lines.put((now, line))
        self.lines.put((time.monotonic(), None))

    def _read_err(self):
        for line in self.proc.stderr:
            self.stderr.append(line.rstrip("\n"))

    def send(self, line):
        now = time.monotonic()
        if self.log:
            self.log.write(f"{now:.3f} {self.name} > {line}\n")
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()
        return now

    def read(self, timeout):
        """(time, line), or (None, None) on timeout; line None at end of output."""
        try:
            return self.lines.get(timeout=max(timeout, 0.0))
        except queue.Empty:
            return None, None

    def wait_for(self, prefix, timeout):
        deadline = time.monotonic() + timeout
        seen = []
        while True:
            t, line = self.read(deadline - time.monotonic())
            if t is None or line is None:
                return None, seen
            seen.append((t, line))
            if line.startswith(prefix):
                return t, seen

    def pending(self):
        out = []
        while True:
            try:
                out.append(self.lines.get_nowait())
            except queue.Empty:
                return out

    def close(self):
        try:
            self.send("quit")
            self.proc.wait(timeout=5)
        except Exception:
            self.proc.kill()


def start_engine(command, name, options, ponder, log):
    e = Engine(command, name, log)
    e.send("uci")
    if e.wait_for("uciok", 10)[0] is None:
        raise RuntimeError(f"{name}: no uciok")
    for opt in options:
        k, _, v = opt.partition("=")
        e.send(f"setoption name {k} value {v}")
    if ponder:
        e.send("setoption name Ponder value true")
    e.send("isready")
    if e.wait_for("readyok", 30)[0] is None:
        raise RuntimeError(f"{name}: no readyok")
    return e


class Checker:
    def __init__(self, command):
        self.e = Engine(command, "checker", None)
        self.e.send("uci")
        self.e.wait_for("uciok", 10)

    def status(self, moves):
        """(legal, legal_moves_count, check, draw) of startpos + moves."""
        self.e.send("position startpos moves " + " ".join(moves) if moves else "position startpos")
        self.e.send("status")
        t, seen = self.e.wait_for("info string status", 10)
        invalid = any("position UCI invalide" in l for _, l in seen)
        words = seen[-1][1].split() if seen else []
        legal = int(words[4]) if len(words) > 8 else -1
        check = words[6] == "1" if len(words) > 8 else False
        draw = words[8] == "1" if len(words) > 8 else False
        return not invalid, legal, check, draw

    def close(self):
        self.e.close()


def last_info(lines):
    """(depth, nodes) of the last "info depth" line."""
    depth = nodes = None
    for _, l in lines:
        w = l.split()
        if len(w) > 2 and w[0] == "info" and w[1] == "depth" and "nodes" in w:
            depth = int(w[2])
            nodes = int(w[w.index("nodes") + 1])
    return depth, nodes


def play_game(args, index, stats_lock, stats):
    opening = OPENINGS[(index // 2) % len(OPENINGS)].split()
    first_white = index % 2 == 0
    log = open(os.path.join(args.log, f"game{index:03d}.log"), "w") if args.log else None
    A = start_engine(args.first, "first", args.first_option, args.first_ponder, log)
    B = start_engine(args.second, "second", args.second_option, args.second_ponder, log)
    checker = Checker(args.checker)
    engines = {True: A, False: B} if first_white else {True: B, False: A}
    ponders = {id(A): args.first_ponder, id(B): args.second_ponder}
    key = {id(A): "first", id(B): "second"}
    for e in (A, B):
        e.send("ucinewgame")
    moves = list(opening)
    clock = {True: float(args.time), False: float(args.time)}
    inc = float(args.inc)
    pondering = {}  # id(engine) -> predicted move
    local = {k: dict(early=0, time_losses=0, illegal=0, hits=0, misses=0, no_answer=0, bad_lines=0)
             for k in ("first", "second")}
    hit_records = []
    timed_moves = []
    result = None
    reason = ""

    def go_words():
        return f"wtime {int(clock[True])} btime {int(clock[False])} winc {int(inc)} binc {int(inc)}"

    def drain_early(e):
        # The lines written while pondering: a bestmove among them is early;
        # the others count for the move when the pondering is hit.
        e.ponder_lines = e.pending()
        for t, l in e.ponder_lines:
            if l is not None and l.startswith("bestmove"):
                local[key[id(e)]]["early"] += 1

    while True:
        ok, legal, check, draw = checker.status(moves)
        if legal == 0:
            result = ("0-1" if len(moves) % 2 == 0 else "1-0") if check else "1/2-1/2"
            reason = "mate" if check else "stalemate"
            break
        if draw:
            result, reason = "1/2-1/2", "draw by rule"
            break
        if len(moves) >= 400:
            result, reason = "1/2-1/2", "adjudicated"
            break
        white = len(moves) % 2 == 0
        e = engines[white]
        k = key[id(e)]
        hit = False
        if id(e) in pondering:
            predicted = pondering.pop(id(e))
            drain_early(e)
            if predicted == moves[-1]:
                hit = True
                local[k]["hits"] += 1
                go_line = e.ponder_go_line
                t0 = e.send("ponderhit")
            else:
                local[k]["misses"] += 1
                e.send("stop")
                t, seen = e.wait_for("bestmove", 10)
                if t is None:
                    local[k]["no_answer"] += 1
                    result, reason = ("0-1" if white else "1-0"), f"{k} gave no answer to stop"
                    break
                e.send("position startpos moves " + " ".join(moves))
                go_line = "go " + go_words()
                t0 = e.send(go_line)
        else:
            e.send("position startpos moves " + " ".join(moves))
            go_line = "go " + go_words()
            t0 = e.send(go_line)
        t1, seen = e.wait_for("bestmove", clock[white] / 1000.0 + 5.0)
        if t1 is None:
            local[k]["no_answer"] += 1
            local[k]["time_losses"] += 1
            result, reason = ("0-1" if white else "1-0"), f"{k} no bestmove"
            break
        used = (t1 - t0) * 1000.0
        clock[white] -= used
        if clock[white] < 0:
            local[k]["time_losses"] += 1
            result, reason = ("0-1" if white else "1-0"), f"{k} lost on time"
            break
        clock[white] += inc
        words = seen[-1][1].split()
        move = words[1] if len(words) > 1 else ""
        ponder_move = words[3] if len(words) > 3 and words[2] == "ponder" else None
        if k == "first":
            lines = (e.ponder_lines if hit else []) + seen
            local[k]["bad_lines"] += sum(1 for _, l in lines if l is not None and bad_line(l))
            timed_moves.append(dict(position="startpos moves " + " ".join(moves),
                                    go=go_line.replace("go ponder", "go"), hit=hit, used=used))
        if hit and k == "first":
            depth, nodes = last_info(e.ponder_lines + seen)
            if depth is not None:
                hit_records.append(dict(moves=list(moves), go=go_line.replace("go ponder", "go"), depth=depth,
                                        nodes=nodes))
        ok, _, _, _ = checker.status(moves + [move])
        if not ok:
            local[k]["illegal"] += 1
            result, reason = ("0-1" if white else "1-0"), f"{k} illegal move {move}"
            break
        moves.append(move)
        if ponders[id(e)] and ponder_move:
            ok, legal_after, _, _ = checker.status(moves + [ponder_move])
            if ok and legal_after != 0:
                e.send("position startpos moves " + " ".join(moves + [ponder_move]))
                e.ponder_go_line = "go ponder " + go_words()
                e.send(e.ponder_go_line)
                pondering[id(e)] = ponder_move
    # End of the game: a pondering engine is stopped and its answer dropped.
    for e in (A, B):
        if id(e) in pondering:
            drain_early(e)
            e.send("stop")
            e.wait_for("bestmove", 10)
    for e in (A, B):
        if e.stderr:
            reason += f" [{key[id(e)]} stderr: {e.stderr[:3]}]"
        e.close()
    checker.close()
    first_score = {"1-0": 1.0, "0-1": 0.0}.get(result, 0.5)
    if not first_white:
        first_score = 1.0 - first_score
    with stats_lock:
        for k in local:
            for f, v in local[k].items():
                stats[k][f] += v
        stats["score"] += first_score
        stats["games"] += 1
        stats["hit_records"].extend(hit_records)
        stats["timed_moves"].extend(timed_moves)
        print(f"game {index}: first {'white' if first_white else 'black'} {result} ({reason}), "
              f"{len(moves)} plies, first score {first_score}", flush=True)
    if log:
        log.close()


def bad_line(line):
    """An info line claiming the side to move is mated now, or with no move after "pv"."""
    if not line.startswith("info"):
        return False
    words = line.split()
    return " score mate 0 " in line or words[-1] == "pv"


def budgets(bench, moves):
    """The budget the engine gives each move, read from "tavo-bench budget"."""
    text = "".join(f"{m['position']}\t{m['go']}\n" for m in moves)
    out = subprocess.run([bench, "budget"], input=text, stdout=subprocess.PIPE, text=True, check=True).stdout
    return [int(l.split()[1]) for l in out.splitlines()]


def report_budgets(bench, moves):
    """Prints the time past the budget of the hit moves and of the others; the count past the margin."""
    past_margin = 0
    for label, kept in (("after ponderhit", [m for m in moves if m["hit"]]),
                        ("after go", [m for m in moves if not m["hit"]])):
        if not kept:
            continue
        over = []
        for m, budget in zip(kept, budgets(bench, kept)):
            if budget < 1:
                continue
            over.append(m["used"] - budget)
            past_margin += m["used"] - budget > 25 + budget / 50
        if over:
            print(f"first engine {label} ({len(over)} moves): time past the budget median {statistics.median(over):.1f} ms, "
                  f"max {max(over):.1f} ms")
    print(f"first engine moves past their budget by more than 25 ms + 2%: {past_margin}")
    return past_margin


def plain_search(args, records):
    e = start_engine(args.first, "plain", args.first_option, False, None)
    out = []
    for r in records:
        e.send("ucinewgame")
        e.send("position startpos moves " + " ".join(r["moves"]))
        e.send("isready")
        e.wait_for("readyok", 30)
        e.send(r["go"])
        t, seen = e.wait_for("bestmove", 60)
        out.append(last_info(seen))
    e.close()
    return out


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--first", required=True)
    p.add_argument("--second", required=True)
    p.add_argument("--checker", default=None, help="engine used to judge moves (default: --first)")
    p.add_argument("--games", type=int, default=20)
    p.add_argument("--time", type=int, default=20000)
    p.add_argument("--inc", type=int, default=200)
    p.add_argument("--first-ponder", action="store_true")
    p.add_argument("--second-ponder", action="store_true")
    p.add_argument("--first-option", action="append", default=[])
    p.add_argument("--second-option", action="append", default=[])
    p.add_argument("--jobs", type=int, default=2)
    p.add_argument("--compare-plain", action="store_true")
    p.add_argument("--log", default=None)
    p.add_argument("--bench", default=None, help="tavo-bench, to time the first engine's moves against their budgets")
    args = p.parse_args()
    if args.checker is None:
        args.checker = args.first
    if args.log:
        os.makedirs(args.log, exist_ok=True)
    fields = dict(early=0, time_losses=0, illegal=0, hits=0, misses=0, no_answer=0, bad_lines=0)
    stats = {"first": dict(fields), "second": dict(fields), "score": 0.0, "games": 0, "hit_records": [],
             "timed_moves": []}
    lock = threading.Lock()
    with ThreadPoolExecutor(max_workers=args.jobs) as pool:
        futures = [pool.submit(play_game, args, i, lock, stats) for i in range(args.games)]
        for f in futures:
            f.result()
    print(f"games {stats['games']}, first engine scored {stats['score']} "
          f"({100.0 * stats['score'] / max(stats['games'], 1):.1f}%)")
    for k in ("first", "second"):
        s = stats[k]
        print(f"{k}: early bestmoves while pondering {s['early']}, time losses {s['time_losses']}, "
              f"illegal moves {s['illegal']}, missing answers {s['no_answer']}, "
              f"ponder hits {s['hits']}, misses {s['misses']}")
    print(f"first: info lines with \"score mate 0\" or an empty pv {stats['first']['bad_lines']}")
    recs = stats["hit_records"]
    if recs:
        print(f"first engine on hit moves ({len(recs)}): median depth {statistics.median(r['depth'] for r in recs)}, "
              f"median nodes {statistics.median(r['nodes'] for r in recs)}")
    if args.compare_plain and recs:
        plain = [x for x in plain_search(args, recs) if x[0] is not None]
        if plain:
            print(f"same positions by a plain go ({len(plain)}): median depth {statistics.median(d for d, _ in plain)}, "
                  f"median nodes {statistics.median(n for _, n in plain)}")
    bad = sum(stats[k][f] for k in ("first", "second") for f in ("early", "time_losses", "illegal", "no_answer"))
    bad += stats["first"]["bad_lines"]
    if args.bench and stats["timed_moves"]:
        bad += report_budgets(args.bench, stats["timed_moves"])
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
