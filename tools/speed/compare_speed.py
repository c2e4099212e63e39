#!/usr/bin/env python3
"""Speed of the engine beside peer programs, as two ratios.

1. Nodes per second at one thread, on four positions, against toga2: each
   engine searches each position for a fixed move time on one pinned core
   (one after the other, never at once), and the nodes per second are read
   from the "info" line that reports the most nodes, the earliest of those
   (a line printed after the search repeats its nodes at a later time). The ratio is ours / toga2's, per position and its median.
2. Start-position perft 6 against stockfish's "go perft 6": both count the
   last ply in bulk. Each count is timed inside a running program, from the
   command to its answer, so that neither program's start-up is counted;
   the ratio is ours / stockfish's over pairs, and its median.

usage: tools/speed/compare_speed.py --engine build/bin/tavo-engine-apple-arm64
         [--toga /usr/games/toga2] [--stockfish /usr/games/stockfish]
         [--movetime 4000] [--pairs 5] [--core 0] [--skip-nps] [--skip-perft]

Needs Debian's toga2 and stockfish packages (run only as separate programs).
A ratio of nodes per second at or above 1.0 and a perft ratio at or below
2.0 are the goals; the script prints the figures and exits 0 either way.
"""

import argparse
import re
import statistics
import subprocess
import sys
import time

POSITIONS = [
    ("after 1.e4 e5 2.Nf3 Nc6", "startpos moves e2e4 e7e5 g1f3 b8c6"),
    ("kiwipete", "fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"),
    ("rook endgame", "fen 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1"),
    ("queen's gambit", "fen r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1B1PPP/R2QKB1R w KQ - 0 8"),
]

INFO_NODES = re.compile(r"\bnodes (\d+)\b")
INFO_TIME = re.compile(r"\btime (\d+)\b")


class Uci:
    """One engine process on a pinned core, spoken to line by line."""

    def __init__(self, command, core):
        self.proc = subprocess.Popen(
            ["taskset", "-c", str(core)] + command,
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
            text=True, bufsize=1)

    def send(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()

    def read_until(self, predicate):
        lines = []
        for line in self.proc.stdout:
            line = line.rstrip("\n")
            lines.append(line)
            if predicate(line):
                return lines
        raise RuntimeError("the engine ended before answering")

    def ready(self):
        self.send("isready")
        self.read_until(lambda l: l == "readyok")

    def close(self):
        try:
            self.send("quit")
        except BrokenPipeError:
            pass
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()


def start(command, core, options):
    engine = Uci(command, core)
    engine.send("uci")
    engine.read_until(lambda l: l == "uciok")
    for name, value in options:
        engine.send(f"setoption name {name} value {value}")
    engine.ready()
    return engine


def nodes_per_second(command, core, options, position, movetime):
    engine = start(command, core, options)
    try:
        engine.send("ucinewgame")
        engine.send(f"position {position}")
        engine.ready()
        engine.send(f"go movetime {movetime}")
        lines = engine.read_until(lambda l: l.startswith("bestmove"))
    finally:
        engine.close()
    # The line that reports the most nodes, at the earliest time: a line
    # printed after the search (a final choice's line) repeats the last
    # iteration's nodes at a later time and would understate the speed.
    best = None
    for line in lines:
        if not line.startswith("info"):
            continue
        nodes, ms = INFO_NODES.search(line), INFO_TIME.search(line)
        if not (nodes and ms and int(ms.group(1)) > 0):
            continue
        n, t = int(nodes.group(1)), int(ms.group(1))
        if best is None or n > best[0] or (n == best[0] and t < best[1]):
            best = (n, t)
    if best is None:
        raise RuntimeError("no info line with nodes and time")
    return best[0] * 1000.0 / best[1]


def perft_seconds(engine, command_text, answer):
    engine.send("position startpos")
    engine.ready()
    began = time.perf_counter()
    engine.send(command_text)
    engine.read_until(answer)
    return time.perf_counter() - began


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--engine", required=True)
    ap.add_argument("--toga", default="/usr/games/toga2")
    ap.add_argument("--stockfish", default="/usr/games/stockfish")
    ap.add_argument("--movetime", type=int, default=4000)
    ap.add_argument("--pairs", type=int, default=5)
    ap.add_argument("--core", type=int, default=0)
    ap.add_argument("--skip-nps", action="store_true")
    ap.add_argument("--skip-perft", action="store_true")
    a = ap.parse_args()

    ours_options = [("Threads", 1), ("Hash", 16), ("OwnBook", "false")]
    toga_options = [("Threads", 1), ("Hash", 16), ("OwnBook", "false")]
    nps_ratio = perft_ratio = None

    if not a.skip_nps:
        print(f"nodes per second, Threads 1, go movetime {a.movetime}, core {a.core}")
        ratios = []
        for name, position in POSITIONS:
            ours = nodes_per_second([a.engine], a.core, ours_options, position, a.movetime)
            peer = nodes_per_second([a.toga], a.core, toga_options, position, a.movetime)
            ratios.append(ours / peer)
            print(f"  {name:<24} ours {ours / 1e6:6.3f} M  toga2 {peer / 1e6:6.3f} M  ratio {ours / peer:5.2f}")
        nps_ratio = statistics.median(ratios)
        print(f"  median ratio {nps_ratio:.2f} (goal: at least 1.0)")

    if not a.skip_perft:
        print(f"start-position perft 6, {a.pairs} pairs, core {a.core}")
        ours = start([a.engine], a.core, [])
        peer = start([a.stockfish], a.core, [("Threads", 1)])
        ratios = []
        try:
            for i in range(a.pairs):
                t_ours = perft_seconds(ours, "perft 6", lambda l: l.startswith("info string perft 6 nodes"))
                t_peer = perft_seconds(peer, "go perft 6", lambda l: l.startswith("Nodes searched"))
                ratios.append(t_ours / t_peer)
                print(f"  pair {i + 1}: ours {t_ours:6.3f} s  stockfish {t_peer:6.3f} s  ratio {t_ours / t_peer:5.2f}")
        finally:
            ours.close()
            peer.close()
        perft_ratio = statistics.median(ratios)
        print(f"  median ratio {perft_ratio:.2f} (goal: at most 2.0)")

    if nps_ratio is not None and perft_ratio is not None:
        print(f"summary: nodes per second {nps_ratio:.2f} x toga2, perft 6 {perft_ratio:.2f} x stockfish's time")
    return 0


if __name__ == "__main__":
    sys.exit(main())
