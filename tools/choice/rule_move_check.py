#!/usr/bin/env python3
"""Checks the moves the final move choice plays in place of the searched move.

Two steps, each a sub-command:

  play   Plays games of the engine against a Debian engine with tavo-referee,
         logging the engine's side of every game, and writes the positions
         in which the engine was to move in the games it lost, one
         "startpos moves ..." per line.

  judge  Asks the engine again (one thread, a fresh table per position) in
         each position of such a file, finds the answers in which a rule of
         the final choice replaced the searched move, and has Debian's
         stockfish judge them: the loss of the played move against
         stockfish's best, at a fixed depth. Prints one line per replaced
         move and a summary; exits with 1 when a replaced move loses the
         threshold or more from a position that was not lost already.

Examples:

  tools/choice/rule_move_check.py play --engine build/bin/tavo-engine-apple-arm64 \\
      --referee build/bin/tavo-referee --opponent /usr/games/toga2 --games 20 --movetime 200 \\
      --out /tmp/games-toga2
  tools/choice/rule_move_check.py judge --engine build/bin/tavo-engine-apple-arm64 \\
      --positions /tmp/games-toga2/positions.txt

The engines are only run as separate programs.
"""

import argparse
import glob
import os
import re
import subprocess
import sys

MOVE = re.compile(r"^[a-h][1-8][a-h][1-8][qrbn]?$")
# Lines of the engine that end with a move but announce no replacement.
NOT_RULES = ("info string reflexion", "info string tavo_book_moves", "info string candidats",
             "info string profondeurs", "info string livre")


class Uci:
    def __init__(self, command, options):
        self.p = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
        self.send("uci")
        self.until(lambda l: l == "uciok")
        for name, value in options:
            self.send(f"setoption name {name} value {value}")
        self.ready()

    def send(self, line):
        self.p.stdin.write(line + "\n")
        self.p.stdin.flush()

    def until(self, done):
        lines = []
        while True:
            line = self.p.stdout.readline()
            if not line:
                raise RuntimeError("the engine ended")
            line = line.rstrip("\n")
            lines.append(line)
            if done(line):
                return lines

    def ready(self):
        self.send("isready")
        self.until(lambda l: l == "readyok")

    def go(self, position, go):
        self.send(f"position {position}")
        self.send(go)
        return self.until(lambda l: l.startswith("bestmove"))

    def close(self):
        try:
            self.send("quit")
            self.p.wait(timeout=5)
        except Exception:
            self.p.kill()


# ---------------------------------------------------------------------------
# play
# ---------------------------------------------------------------------------

WRAPPER = """#!/bin/sh
# One log per game: what the referee told the engine.
exec tee "{dir}/game.$(date +%s%N).$$.in" | "{engine}"
"""


def play(args):
    os.makedirs(args.out, exist_ok=True)
    logs = os.path.join(args.out, "logs")
    os.makedirs(logs, exist_ok=True)
    wrapper = os.path.join(args.out, "engine.sh")
    with open(wrapper, "w") as f:
        f.write(WRAPPER.format(dir=logs, engine=os.path.abspath(args.engine)))
    os.chmod(wrapper, 0o755)
    command = [args.referee, "--first", wrapper, "--second", args.opponent, "--games", str(args.games),
               "--first-option", "Threads=1"]
    command += ["--movetime", str(args.movetime)] if args.movetime else ["--time", str(args.time), "--inc", str(args.inc)]
    for option in args.opponent_option:
        command += ["--second-option", option]
    verdicts = subprocess.run(command, stdout=subprocess.PIPE, text=True).stdout
    with open(os.path.join(args.out, "referee.txt"), "w") as f:
        f.write(verdicts)
    games = [l for l in verdicts.splitlines() if l.startswith("game ")]
    files = sorted(glob.glob(os.path.join(logs, "game.*.in")))
    kept = []
    for line, path in zip(games, files):
        # "first" is our engine: it lost when the second mates or it broke a rule.
        lost = "second mates" in line or ("first" in line and ("lost on time" in line or "illegal" in line))
        if not lost:
            continue
        with open(path) as f:
            kept += [l.strip()[len("position "):] for l in f if l.startswith("position ")]
    out = os.path.join(args.out, "positions.txt")
    with open(out, "w") as f:
        f.write("".join(p + "\n" for p in kept))
    print(verdicts, end="")
    print(f"{len(kept)} positions of lost games in {out}")


# ---------------------------------------------------------------------------
# judge
# ---------------------------------------------------------------------------

def replaced_move(lines):
    """(searched move, played move, rule line) when a rule replaced the searched move, else None."""
    searched, played, rule = None, None, None
    for line in lines:
        if line.startswith("info string livre"):
            return None
        words = line.split()
        if line.startswith("info depth") and "pv" in words[:-1] and rule is None:
            searched = words[words.index("pv") + 1]
        elif line.startswith("info string") and not line.startswith(NOT_RULES) and MOVE.match(words[-1]):
            rule = rule or line
        elif line.startswith("bestmove"):
            played = words[1]
    if searched is None or played is None or rule is None or played == searched:
        return None
    for line in lines:
        if line.startswith("info string") and not line.startswith(NOT_RULES) and line.split()[-1] == played:
            rule = line
    return searched, played, rule


def centipawns(lines):
    score = None
    for line in lines:
        words = line.split()
        if line.startswith("info") and "score" in words:
            i = words.index("score")
            value = int(words[i + 2])
            score = value if words[i + 1] == "cp" else (10000 - abs(value)) * (1 if value > 0 else -1)
    return score


def judge(args):
    with open(args.positions) as f:
        positions = [l.strip() for l in f if l.strip()]
    engine = Uci([args.engine], [("Threads", "1")])
    judge = Uci([args.stockfish], [("Threads", "1"), ("Hash", "64")])
    rows, worst = [], 0
    for n, position in enumerate(positions):
        engine.send("ucinewgame")
        engine.ready()
        found = replaced_move(engine.go(position, args.go))
        if not found:
            continue
        searched, played, rule = found
        best = centipawns(judge.go(position, f"go depth {args.depth}"))
        sep = " " if " moves " in position else " moves "
        after = centipawns(judge.go(position + sep + played, f"go depth {args.depth}"))
        after_searched = centipawns(judge.go(position + sep + searched, f"go depth {args.depth}"))
        if best is None or after is None or after_searched is None:
            continue
        loss, searched_loss = best + after, best + after_searched
        counted = best > -args.lost
        if counted:
            worst = max(worst, loss)
        rows.append(loss)
        flag = " !" if counted and loss >= args.threshold else ""
        text = rule[len("info string "):]
        print(f"{n + 1}: played {played} loses {loss} cp (searched {searched} loses {searched_loss}){flag}: {text}")
        sys.stdout.flush()
    engine.close()
    judge.close()
    bad = sum(1 for r in rows if r >= args.threshold)
    print(f"{len(positions)} positions, {len(rows)} moves replaced by a rule, {bad} losing {args.threshold} cp "
          f"or more, largest loss from a position not lost: {worst} cp")
    return 1 if worst >= args.threshold else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="step", required=True)
    p = sub.add_parser("play", help="play games and keep the positions of the lost ones")
    p.add_argument("--engine", required=True)
    p.add_argument("--referee", required=True)
    p.add_argument("--opponent", required=True, help="a Debian engine, e.g. /usr/games/toga2")
    p.add_argument("--opponent-option", action="append", default=[], help="NAME=VALUE, may repeat")
    p.add_argument("--games", type=int, default=20)
    p.add_argument("--movetime", type=int, default=0, help="ms per move; else the clock below")
    p.add_argument("--time", type=int, default=20000)
    p.add_argument("--inc", type=int, default=200)
    p.add_argument("--out", required=True)
    j = sub.add_parser("judge", help="judge the moves rules played in place of the searched move")
    j.add_argument("--engine", required=True)
    j.add_argument("--positions", required=True, help='one "startpos moves ..." or "fen ..." per line')
    j.add_argument("--go", default="go movetime 200")
    j.add_argument("--stockfish", default="/usr/games/stockfish")
    j.add_argument("--depth", type=int, default=16)
    j.add_argument("--threshold", type=int, default=150)
    j.add_argument("--lost", type=int, default=500, help="a position below minus this many cp counts as lost")
    args = parser.parse_args()
    if args.step == "play":
        play(args)
        return 0
    return judge(args)


if __name__ == "__main__":
    sys.exit(main())
