#!/usr/bin/env bash
# Plays whole games in XBoard, through PolyGlot, between this engine and a
# peer UCI engine, both pondering ("-ponder": XBoard sends "hard"), without a
# display (xvfb-run).
# Leaves in OUTDIR the games (games.pgn), XBoard's debug log (xboard.debug)
# and both PolyGlot logs, then looks in them for protocol errors, illegal
# moves and forfeits.
#
#   tools/match/xboard_ponder.sh ENGINE PEER OUTDIR [GAMES] [TC] [INC]
#
# ENGINE: this engine's binary; PEER: the peer's command (say
# /usr/games/toga2); GAMES: 2 by default; TC: the base time as XBoard reads
# it, 0:20 by default; INC: the increment in seconds, 0.2 by default.
set -euo pipefail

engine=$(readlink -f "$1")
peer=$2
out=$(mkdir -p "$3" && readlink -f "$3")
games=${4:-2}
tc=${5:-0:20}
inc=${6:-0.2}

cat >"$out/engine.ini" <<INI
[PolyGlot]
EngineCommand = $engine
EngineDir = $out
Log = true
LogFile = $out/polyglot-engine.log
[Engine]
Threads = 1
INI
cat >"$out/peer.ini" <<INI
[PolyGlot]
EngineCommand = $peer
EngineDir = $out
Log = true
LogFile = $out/polyglot-peer.log
[Engine]
INI

cd "$out"
rm -f games.pgn xboard.debug
xvfb-run -a /usr/games/xboard -fcp "/usr/games/polyglot $out/engine.ini" -fd "$out" \
  -scp "/usr/games/polyglot $out/peer.ini" -sd "$out" \
  -tc "$tc" -inc "$inc" -mg "$games" -ponder -testClaims true -autoCallFlag true \
  -sgf "$out/games.pgn" -debug -nameOfDebugFile "$out/xboard.debug" \
  -xexit -noGUI >/dev/null 2>"$out/xboard.stderr" || true

echo "games:"
grep -E '^\[(White|Black|Result) ' games.pgn | paste - - - || true
grep -c '^\[Event' games.pgn || true
echo "results and terminations:"
grep -E '^\{|\{[^}]*\} *(1-0|0-1|1/2-1/2)' games.pgn | tail -n 4 || true
echo "suspect lines in the logs (illegal, error, forfeit, time):"
grep -i -E 'illegal|error|forfeit|loses on time|on time|protocol' xboard.debug polyglot-*.log | head -n 20 || true
echo "pondering seen in the PolyGlot logs (a bestmove while pondering before ponderhit or stop is early):"
python3 - "$out"/polyglot-engine.log "$out"/polyglot-peer.log <<'PY'
import re
import sys
for path in sys.argv[1:]:
    pondering = False
    counts = dict(ponder=0, hits=0, stops=0, early=0)
    for line in open(path, errors="replace"):
        m = re.search(r"(Adapter->Engine|Engine->Adapter): (.*)", line)
        if not m:
            continue
        direction, text = m.groups()
        words = text.split()
        if direction == "Adapter->Engine":
            if words and words[0] == "go" and "ponder" in words:
                pondering = True
                counts["ponder"] += 1
            elif words[:1] == ["ponderhit"]:
                pondering = False
                counts["hits"] += 1
            elif words[:1] == ["stop"]:
                counts["stops"] += pondering
                pondering = False
        elif words[:1] == ["bestmove"] and pondering:
            counts["early"] += 1
    print(f"{path}: go ponder {counts['ponder']}, ponderhit {counts['hits']}, stop {counts['stops']}, "
          f"early bestmoves {counts['early']}")
PY
