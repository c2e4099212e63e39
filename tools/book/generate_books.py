#!/usr/bin/env python3
"""Regenerates the engine's two built-in opening books.

The repertoires are grown here, on this machine, from analysis: a chess
engine from Debian's packages (stockfish) scores candidate moves at a fixed
node budget, and the repository's own book writer (tavo-book-writer) checks
every move with the engine's board code and writes the images. Nothing is
downloaded and no game collection is used, so the books carry no third-party
data. The analysing engine is only run as a separate program; it is never
shipped with, copied into or linked to our engine.

The tree is grown best first: each position carries the share of simulated
games that reach it, and the position with the largest share is analysed
next, until a fixed number of positions has been analysed. In positions of
the repertoire's own side, the book keeps up to three moves close to the best
that lose no material; in the opponent's positions up to five plausible
replies are followed. A move's book count is the expected number of games,
out of GAMES simulated games, that play it.

Usage:
  tools/book/generate_books.py --writer build/bin/tavo-book-writer \\
      [--stockfish /usr/games/stockfish] [--jobs 7] [--out engine/book/images]

Run time is bounded by the fixed node budget and position count (under
half an hour with seven analysing processes on eight cores). CI never runs this script: it
embeds the committed images.
"""

import argparse
import concurrent.futures
import heapq
import math
import os
import subprocess
import sys
import tempfile
import threading

START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"

# Analysis of one position: the analysing engine's settings.
NODES_PER_POSITION = 250_000
MULTI_PV = 5
HASH_MB = 32

# Growth of each book. Positions are analysed in batches of a fixed size,
# whatever the number of workers, so that the books depend only on these
# settings and on the analysis itself.
BATCH_SIZE = 28
POSITIONS_PER_BOOK = 7_000   # positions analysed per book
MAX_PLIES = 30               # no position deeper than this is analysed
GAMES = 1_000_000            # simulated games that the counts are taken from

# The repertoire's own moves: near the best, few, and never losing material.
OWN_MARGIN_CP = 25           # at most this far below the best move
OWN_MAX_MOVES = 3
OWN_TEMPERATURE_CP = 10.0    # weight exp(-(best - score) / T)
OWN_MIN_SHARE = 0.05         # rarer own moves are dropped
MATERIAL_LOSS_LIMIT = 50     # the writer's own guard: loss below half a pawn

# The opponent's replies: the plausible ones, weighted by their scores.
OPP_MARGIN_CP = 60
OPP_MAX_MOVES = 5
OPP_TEMPERATURE_CP = 25.0
OPP_MIN_SHARE = 0.02

# First moves are fixed rather than analysed: the white book opens with the
# five usual first moves, and the black book must meet the four main ones
# (and a few sidelines) whatever the analysis would rank first. The numbers
# are shares of the simulated games, roughly as often as they are played.
WHITE_FIRST_MOVES = {"e2e4": 40, "d2d4": 35, "g1f3": 12, "c2c4": 10, "g2g3": 3}
BLACK_FACES_FIRST_MOVES = {"e2e4": 40, "d2d4": 35, "c2c4": 10, "g1f3": 9,
                           "g2g3": 2, "b2b3": 1, "f2f4": 1, "e2e3": 1, "b1c3": 1}

MATE_SCORE = 30_000


class Analyser:
    """One analysing-engine process, used by one worker thread at a time."""

    def __init__(self, path):
        self.proc = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True, bufsize=1)
        self.send("uci")
        self.name = "unknown"
        for line in self.read_until("uciok"):
            if line.startswith("id name "):
                self.name = line[len("id name "):]
        self.send("setoption name Threads value 1")
        self.send(f"setoption name Hash value {HASH_MB}")
        self.send(f"setoption name MultiPV value {MULTI_PV}")
        self.send("isready")
        list(self.read_until("readyok"))

    def send(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()

    def read_until(self, prefix):
        while True:
            line = self.proc.stdout.readline()
            if not line:
                raise RuntimeError("analysing engine ended unexpectedly")
            line = line.strip()
            yield line
            if line.startswith(prefix):
                return

    def analyse(self, fen):
        """Returns [(uci, score for the side to move)] best first."""
        # A cleared hash makes every analysis depend on its position alone,
        # so the books come out the same whatever order the workers run in.
        self.send("ucinewgame")
        self.send("isready")
        list(self.read_until("readyok"))
        self.send(f"position fen {fen}")
        self.send(f"go nodes {NODES_PER_POSITION}")
        lines = {}
        for line in self.read_until("bestmove"):
            words = line.split()
            if not words or words[0] != "info" or "pv" not in words or "multipv" not in words:
                continue
            if "lowerbound" in words or "upperbound" in words:
                continue
            index = int(words[words.index("multipv") + 1])
            at = words.index("score")
            kind, value = words[at + 1], int(words[at + 2])
            if kind == "mate":
                score = MATE_SCORE - abs(value) if value > 0 else -MATE_SCORE + abs(value)
            else:
                score = value
            lines[index] = (words[words.index("pv") + 1], score)
        # A search stopped inside an iteration can report one move on two
        # lines; the better score stands.
        result = sorted((lines[i] for i in sorted(lines)), key=lambda item: -item[1])
        seen = set()
        return [item for item in result if not (item[0] in seen or seen.add(item[0]))]

    def close(self):
        try:
            self.send("quit")
            self.proc.wait(timeout=10)
        except Exception:
            self.proc.kill()


class Prober:
    """The book writer in probe mode: legality, material loss, next FEN."""

    def __init__(self, writer):
        self.proc = subprocess.Popen([writer, "probe"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     text=True, bufsize=1)

    def probe(self, fen, uci):
        self.proc.stdin.write(f"{fen}\t{uci}\n")
        self.proc.stdin.flush()
        answer = self.proc.stdout.readline().rstrip("\n").split("\t")
        if answer[0] != "ok":
            return None
        return int(answer[1]), answer[2]

    def close(self):
        self.proc.stdin.close()
        self.proc.wait()


def node_id(fen, ply):
    # Clocks do not change what can be played; the ply keeps the graph acyclic.
    return " ".join(fen.split()[:4]) + f" #{ply}"


def softmax_shares(scored, temperature, min_share):
    best = scored[0][1]
    weights = [math.exp(-(best - score) / temperature) for _, score in scored]
    total = sum(weights)
    kept = [(move, w / total) for (move, _), w in zip(scored, weights) if w / total >= min_share]
    total = sum(share for _, share in kept)
    return [(move, share / total) for move, share in kept]


class Node:
    __slots__ = ("fen", "ply", "flow", "children", "expanded")

    def __init__(self, fen, ply):
        self.fen, self.ply = fen, ply
        self.flow = 0.0
        self.children = []  # (uci, share, child id)
        self.expanded = False


class BookGrower:
    def __init__(self, side, analysers, probers):
        self.side = side  # "w" or "b": whose repertoire this is
        self.analysers, self.probers = analysers, probers
        self.nodes = {}
        self.heap = []
        self.analysed = 0
        self.raw_pairs = 0

    def add_flow(self, key, amount):
        node = self.nodes[key]
        node.flow += amount
        if node.expanded:
            for _, share, child in node.children:
                self.add_flow(child, amount * share)
        elif node.ply < MAX_PLIES:
            heapq.heappush(self.heap, (-node.flow, key))

    def child(self, fen, ply):
        key = node_id(fen, ply)
        if key not in self.nodes:
            self.nodes[key] = Node(fen, ply)
        return key

    def work(self, key):
        """Runs on a worker thread: analysis and probes of one position."""
        slot = threading.get_ident()
        analyser, prober = self.analysers[slot], self.probers[slot]
        node = self.nodes[key]
        probes = {}
        scored = analyser.analyse(node.fen)
        moves = [move for move, _ in scored]
        fixed = self.fixed_moves(node)
        if fixed:
            moves = list(fixed)
        for move in moves:
            probes[move] = prober.probe(node.fen, move)
        return key, scored, probes

    def fixed_moves(self, node):
        if node.ply != 0:
            return None
        return WHITE_FIRST_MOVES if self.side == "w" else BLACK_FACES_FIRST_MOVES

    def choose(self, node, scored, probes):
        own = node.fen.split()[1] == self.side
        fixed = self.fixed_moves(node)
        if fixed:
            total = sum(fixed.values())
            return [(m, c / total) for m, c in fixed.items() if probes.get(m)
                    and (not own or probes[m][0] < MATERIAL_LOSS_LIMIT)]
        if not scored:
            return []
        best = scored[0][1]
        if own:
            candidates = [(m, s) for m, s in scored
                          if s >= best - OWN_MARGIN_CP and probes.get(m)
                          and probes[m][0] < MATERIAL_LOSS_LIMIT][:OWN_MAX_MOVES]
            temperature, min_share = OWN_TEMPERATURE_CP, OWN_MIN_SHARE
        else:
            candidates = [(m, s) for m, s in scored
                          if s >= best - OPP_MARGIN_CP and probes.get(m)][:OPP_MAX_MOVES]
            temperature, min_share = OPP_TEMPERATURE_CP, OPP_MIN_SHARE
        if not candidates:
            return []
        return softmax_shares(candidates, temperature, min_share)

    def integrate(self, key, scored, probes):
        node = self.nodes[key]
        self.raw_pairs += len(scored)
        node.expanded = True
        for move, share in self.choose(node, scored, probes):
            child = self.child(probes[move][1], node.ply + 1)
            node.children.append((move, share, child))
        for _, share, child in node.children:
            self.add_flow(child, node.flow * share)

    def next_batch(self, size):
        batch = []
        while self.heap and len(batch) < size:
            _, key = heapq.heappop(self.heap)
            node = self.nodes[key]
            if node.expanded or key in batch or node.ply >= MAX_PLIES:
                continue
            batch.append(key)
        return batch

    def grow(self, pool):
        root = self.child(START_FEN, 0)
        self.add_flow(root, 1.0)
        while self.analysed < POSITIONS_PER_BOOK and self.heap:
            size = min(BATCH_SIZE, POSITIONS_PER_BOOK - self.analysed)
            batch = self.next_batch(size)
            if not batch:
                break
            for key, scored, probes in pool.map(self.work, batch):
                self.integrate(key, scored, probes)
            self.analysed += len(batch)
            if self.analysed % 500 < len(batch):
                print(f"  {self.side}: {self.analysed} positions analysed", file=sys.stderr, flush=True)

    def book_lines(self):
        """Writer input lines of the repertoire side's positions, and the deepest ply."""
        lines, deepest = [], 0
        for node in self.nodes.values():
            if not node.expanded or node.fen.split()[1] != self.side:
                continue
            for move, share, _ in node.children:
                games = round(GAMES * node.flow * share)
                if games >= 1:
                    lines.append(f"{node.fen}\t{move}\t{games}")
                    deepest = max(deepest, node.ply)
        lines.sort()
        return lines, deepest


def main():
    global POSITIONS_PER_BOOK, NODES_PER_POSITION
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--writer", required=True, help="path of tavo-book-writer")
    parser.add_argument("--stockfish", default="/usr/games/stockfish")
    parser.add_argument("--jobs", type=int, default=max(1, (os.cpu_count() or 2) - 1))
    parser.add_argument("--positions", type=int, default=POSITIONS_PER_BOOK,
                        help="positions analysed per book (smaller for a quick trial)")
    parser.add_argument("--nodes", type=int, default=NODES_PER_POSITION,
                        help="analysis nodes per position (smaller for a quick trial)")
    parser.add_argument("--keep-source", metavar="DIR",
                        help="also keep the writer's input (one line per book move) in DIR, for review")
    parser.add_argument("--out", default=os.path.join(os.path.dirname(__file__), "..", "..",
                                                      "engine", "book", "images"))
    args = parser.parse_args()
    POSITIONS_PER_BOOK, NODES_PER_POSITION = args.positions, args.nodes

    analysers, probers = {}, {}
    lock = threading.Lock()

    def start_worker():
        with lock:
            analysers[threading.get_ident()] = Analyser(args.stockfish)
            probers[threading.get_ident()] = Prober(args.writer)

    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs, initializer=start_worker) as pool:
        try:
            books = {}
            for side in ("w", "b"):
                grower = BookGrower(side, analysers, probers)
                grower.grow(pool)
                books[side] = grower
        finally:
            analyser_name = next(iter(analysers.values())).name if analysers else "unknown"
            for a in analysers.values():
                a.close()
            for p in probers.values():
                p.close()

    for side, grower in books.items():
        white = side == "w"
        lines, deepest = grower.book_lines()
        with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as source:
            source.write("\n".join(lines) + "\n")
        output = os.path.join(args.out, "tavobook-white.bkl" if white else "tavobook-black.bkl")
        first_moves = WHITE_FIRST_MOVES if white else BLACK_FACES_FIRST_MOVES
        meta = {
            "source": ("Repertoire grown on the project's own machine by tools/book/generate_books.py: "
                       f"every position analysed by {analyser_name} (Debian package 'stockfish') used only "
                       "as an outside analysis program; no game collection and no third-party book data"),
            "licence": ("Generated data of this project, shipped under the engine's own terms. It contains "
                        "no third-party data; the analysing program (GPL-3.0-or-later) is neither shipped "
                        "nor linked, and the moves and counts it helped choose are not part of it"),
            "downloadAddresses": "none: the data is generated locally and nothing is downloaded",
            "analysis": (f"{analyser_name}, Threads 1, Hash {HASH_MB} MB, MultiPV {MULTI_PV}, "
                         f"go nodes {NODES_PER_POSITION}, hash cleared before every position"),
            "selection": (f"best-first growth to {POSITIONS_PER_BOOK} analysed positions, at most {MAX_PLIES} "
                          f"plies; own moves at most {OWN_MARGIN_CP} cp below the best, at most "
                          f"{OWN_MAX_MOVES}, share at least {OWN_MIN_SHARE}, material loss below "
                          f"{MATERIAL_LOSS_LIMIT} cp by static exchange and capture search; opponent replies "
                          f"at most {OPP_MARGIN_CP} cp below the best, at most {OPP_MAX_MOVES}; weights "
                          f"exp(-delta/T) with T {OWN_TEMPERATURE_CP:g} cp own and {OPP_TEMPERATURE_CP:g} cp "
                          "opponent"),
            "firstMoves": ", ".join(f"{m} {c}%" for m, c in first_moves.items()),
            "countMeaning": f"expected number of games, out of {GAMES} simulated games, that play the move",
        }
        command = [args.writer, "write", "--side", "white" if white else "black",
                   "--name", "TavoBook Blancs intégré" if white else "TavoBook Noirs intégré",
                   "--input", source.name, "--output", output, "--edition", "1",
                   "--max-plies", str(deepest), "--games", str(GAMES), "--raw", str(grower.raw_pairs)]
        for name, value in meta.items():
            command += ["--meta", f"{name}={value}"]
        try:
            subprocess.run(command, check=True)
            if args.keep_source:
                os.makedirs(args.keep_source, exist_ok=True)
                kept = os.path.join(args.keep_source, "white.txt" if white else "black.txt")
                with open(kept, "w") as out:
                    out.write("\n".join(lines) + "\n")
        finally:
            os.unlink(source.name)


if __name__ == "__main__":
    main()
