// The engine's benchmark program: fixed workloads whose counts double as a
// behaviour signature and whose rates are the speed figures we track.
//
//   tavo-bench [perft-depth]   perft from the start and a middlegame position,
//                              then the evaluation section
//   tavo-bench perft [depth]   the perft section alone (depth 6 by default)
//   tavo-bench eval [rounds]   the evaluation section alone (20 rounds by default)
//   tavo-bench qsearch [rounds] the quiescence section alone (1 round by default)
//   tavo-bench facts [rounds]  the move-facts section alone (1 round by default)
//   tavo-bench search [depth]  the search section (depth 6 by default): nodes per
//                              second of each seed and of all, with the share of
//                              quiescence nodes, the checking-sacrifice
//                              verifications with their nodes, then "Bench: N"
//   tavo-bench motifs [rounds] the motif section alone (5 rounds by default)
//   tavo-bench mate [rounds]   the forced-mate section alone (3 rounds by default)
//   tavo-bench recognisers [rounds] the recogniser section alone (1 round by default)
//   tavo-bench heuristic [rounds] the move heuristic and prior section alone
//                              (3 rounds by default, the fastest counts)
//   tavo-bench rootpass [rounds] the root knowledge pass of the search on each
//                              seed, with the full move facts and with the light
//                              ones of a set move time (the fastest round counts)
//   tavo-bench decision [rounds] the final move choice section alone (3 rounds
//                              by default, the fastest counts)
//   tavo-bench stress [rounds] the same timing of the final move choice on
//                              queen endings against two queens (3 rounds)
//   tavo-bench limit [rounds]  the final move choice on the decision and
//                              stress sets against the deadline of a short
//                              clock (3 rounds by default, the fastest counts)
//   tavo-bench tasks [ms]      the search tasks on the seeds: the candidate
//                              searches of the timed task for a fixed time (500
//                              ms by default) with one helper slot and with
//                              four, beside one search of the single task for
//                              the same time; total nodes per second of each
//                              (the searches alone), and the time the tables of
//                              one timed move (first searcher and four slots)
//                              take to be allocated and cleared
//   tavo-bench budget          reads "<position>\t<go line>" lines on standard
//                              input and prints for each the move's time
//                              budget as the engine computes it, with the
//                              go line's own movetime
//   tavo-bench --help          the usage and the list of sections
//
// The evaluation section evaluates a fixed set of positions (the seeds below
// and the positions of fixed pseudo-random games from them) with the
// hand-written evaluation, no cache, and prints evaluations per second and
// the sum of the values, which changes exactly when the evaluation does.
//
// The quiescence section runs a full-window quiescence search from each
// position of the same set and prints quiescence nodes per second, the node
// total and the sum of the scores: together a signature of move ordering,
// quiescence and the evaluation.
//
// The move-facts section builds the MoveFacts of every legal move of every
// position of the same set and prints records per second, the record count
// and the sum of their tactic scores.
//
// The motif section runs the motif detector on every position of the same
// set and on a fixed set of sparse endings (where its ending tests do their
// work) and prints detector calls per second, the motif count and the
// slowest position with its time per call. Its endings include heavy-piece
// endings and attacks on the king, where the back-rank mate in two and the
// forced mate and attack searches run.
//
// The forced-mate section runs find_forced_mate on mates in one to six and
// on near misses (no mate within the length, or none the candidates reach)
// at the root's size (6 moves, 100000 nodes) and the detector's (4 moves,
// 12000 nodes), and prints per position the length found, the nodes, the
// time of the fastest round and the nodes per second.
//
// The recogniser section calls every recogniser of the catalogue on every
// legal move of every position of the evaluation set and prints, per family,
// the calls, the time and the time per call, then the slowest recogniser by
// time per call (a reply replay that goes too deep shows there at once) and
// the sum of all answers, which changes exactly when a recogniser does.
//
// The decision section searches the seeds and a sample of the evaluation set
// once to depth 5, keeps the results, and then times choose_final_move (the
// guard cascade, the main sequence and the "bestmove" line, written to a
// string) on every kept result, a fresh decision each round; it prints the
// time per decision, the slowest position, how many decisions replaced the
// searched move and the lines written, at full strength and at Elo 1200;
// then the time of the explain report's stages 1 to 3 on the same positions.
//
// The stress section times the same decisions on queen endings against two
// enemy queens, where most root moves carry a mate danger and the mate
// defences look for a mate by checks after each of them.
//
// The limit section gives each decision of both sets the deadline of a move
// on a 667 ms clock with a 10 ms increment (the share of the budget the
// search leaves it and the choice's margin, counted from the decision's
// start) and prints the slowest, "within" when the move it ends (its
// search having taken its whole allowance) keeps within its budget and the
// move's margin; then it puts the deadline inside each decision and prints
// the most any ran past it.
//
// The budget section reads lines "<position>\t<go line>" from standard
// input: <position> is what follows "position" in the UCI command
// ("startpos moves e2e4 ..." or "fen <FEN> [moves ...]"), <go line> a UCI
// "go" command. Each position is set by the engine's own "position" command,
// then the limits of the go line are built as for a real "go", and one line
// "budget <ms> movetime <ms>" is printed per input line: the move's time
// budget (tactical stretch included; movetime N gives N-10) and the go
// line's movetime (0 without one). A line whose position the engine refuses,
// or without a tab, prints "budget -1 movetime 0".

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/eval/evaluation.h"
#include "engine/judges/move_facts.h"
#include "engine/board/movegen.h"
#include "engine/board/position.h"
#include "engine/choice/explain.h"
#include "engine/choice/final_move.h"
#include "engine/knowledge/catalogue.h"
#include "engine/knowledge/forced_mate.h"
#include "engine/knowledge/motifs/motifs.h"
#include "engine/knowledge/move_heuristic.h"
#include "engine/search/root/root_search.h"
#include "engine/search/searcher.h"
#include "engine/search/time.h"
#include "engine/uci/uci.h"
#include "engine/tasks/candidate_screen.h"
#include "engine/tasks/timed_task.h"
#include "engine/uci/uci_engine.h"

using namespace tavofish;

namespace {

struct PerftCase {
    const char* name;
    const char* fen;
    int depth_offset;  // subtracted from the requested depth
};

constexpr PerftCase PerftCases[] = {
    {"start", StartFen, 0},
    {"kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 1},
};

// Seeds of the evaluation set: openings, middlegames and endings.
constexpr const char* EvalSeeds[] = {
    StartFen,
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
    "r2q1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 9",
    "2r2rk1/1b2qppp/p3pn2/1p6/3N4/P1B1P3/1P2QPPP/2R2RK1 w - - 0 18",
    "8/5pk1/6p1/3R4/5P2/6PK/r7/8 w - - 0 40",
    "8/8/4k3/3p4/3P4/4K3/8/8 w - - 0 50",
    "6k1/5p2/6p1/8/7P/6P1/5PK1/3b4 b - - 0 45",
    "4k3/8/8/3N4/8/8/2B5/4K3 w - - 0 60",
    "r1b2rk1/2q1bppp/p2ppn2/1p6/3NP3/1BN1BP2/PPPQ2PP/2KR3R w - - 0 12",
};

constexpr int EvalPliesPerSeed = 40;
constexpr int EvalGamesPerSeed = 4;

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void run_perft(int depth) {
    for (const PerftCase& c : PerftCases) {
        Position pos;
        if (!set_fen(pos, c.fen)) std::exit(1);
        int d = depth - c.depth_offset;
        auto t0 = std::chrono::steady_clock::now();
        std::uint64_t leaves = perft(pos, d);
        double s = seconds_since(t0);
        std::printf("perft %-9s depth %d leaves %12llu time %7.3f s  %6.1f Mleaves/s\n", c.name, d,
                    (unsigned long long)leaves, s, leaves / s / 1e6);
    }
}

// The seeds and the positions of fixed games from them: a small linear
// congruential generator picks each legal move, so the set never changes.
std::vector<Position> eval_positions() {
    std::vector<Position> set;
    std::uint64_t state = 0x9E3779B97F4A7C15ULL;
    for (const char* fen : EvalSeeds) {
        Position seed;
        if (!set_fen(seed, fen)) std::exit(1);
        set.push_back(seed);
        for (int game = 0; game < EvalGamesPerSeed; ++game) {
            Position pos = seed;
            for (int ply = 0; ply < EvalPliesPerSeed; ++ply) {
                MoveList moves;
                generate_legal(pos, moves);
                if (moves.empty()) break;
                state = state * 6364136223846793005ULL + 1442695040888963407ULL;
                make_move(pos, moves[int((state >> 33) % std::uint64_t(moves.size()))]);
                set.push_back(pos);
            }
        }
    }
    return set;
}

void run_eval(int rounds) {
    const std::vector<Position> set = eval_positions();
    std::int64_t checksum = 0;
    for (const Position& pos : set) checksum += hand_written_evaluation(pos).value;
    auto t0 = std::chrono::steady_clock::now();
    std::int64_t sink = 0;
    for (int r = 0; r < rounds; ++r)
        for (const Position& pos : set) sink += hand_written_evaluation(pos).value;
    double s = seconds_since(t0);
    const double evals = double(rounds) * double(set.size());
    std::printf("eval  positions %zu rounds %d evaluations %.0f time %7.3f s  %6.3f Mevals/s  checksum %lld\n",
                set.size(), rounds, evals, s, evals / s / 1e6, (long long)checksum);
    if (sink != checksum * rounds) std::printf("eval  values changed between rounds\n");
}

void run_qsearch(int rounds) {
    const std::vector<Position> set = eval_positions();
    // Large and used by one thread only; the evaluation cache is sized so
    // that the figure is the one the search sees.
    auto searcher = std::make_unique<Searcher>();
    searcher->size_empty_tables();
    std::uint64_t nodes = 0;
    std::int64_t checksum = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; ++r) {
        for (const Position& pos : set) {
            searcher->nodes = 0;
            const int score = searcher->quiescence(pos, 1, -32000, 32000, 1, false);
            nodes += searcher->nodes;
            if (r == 0) checksum += score;
        }
    }
    double s = seconds_since(t0);
    std::printf("qsearch positions %zu rounds %d nodes %llu time %7.3f s  %6.3f Mnodes/s  checksum %lld\n",
                set.size(), rounds, (unsigned long long)nodes, s, nodes / s / 1e6, (long long)checksum);
}

// The search section: each seed searched to a fixed depth on one thread with a
// 16 MiB table cleared between positions. The node total is the behaviour
// signature of the search ("Bench: <nodes>"); it is the same on every run.
void run_search(int depth) {
    auto searcher = std::make_unique<Searcher>();
    searcher->set_hash_size(16);
    std::uint64_t nodes = 0, quiescence_nodes = 0, verifications = 0, verification_nodes = 0;
    double total_seconds = 0;
    int index = 0;
    for (const char* fen : EvalSeeds) {
        Position pos;
        if (!set_fen(pos, fen)) std::exit(1);
        // Each figure includes the table clearing, as the total always has.
        const auto t0 = std::chrono::steady_clock::now();
        searcher->clear_search_tables();
        SearchLimits limits;
        limits.depth = depth;
        searcher->search(pos, limits, nullptr, {});
        const double s = seconds_since(t0);
        total_seconds += s;
        nodes += searcher->nodes;
        quiescence_nodes += searcher->quiescence_nodes;
        verifications += searcher->verifications;
        verification_nodes += searcher->verification_nodes;
        std::printf("search    position %2d nodes %9llu (quiescence %5.1f%%) time %7.3f s  %8.0f nps\n", ++index,
                    (unsigned long long)searcher->nodes, 100.0 * searcher->quiescence_nodes / searcher->nodes, s,
                    searcher->nodes / s);
    }
    std::printf("search    depth %d positions %zu nodes %llu (quiescence %.1f%%) time %.3f s  %.0f nps\n", depth,
                sizeof(EvalSeeds) / sizeof(EvalSeeds[0]), (unsigned long long)nodes, 100.0 * quiescence_nodes / nodes,
                total_seconds, nodes / total_seconds);
    std::printf("search    checking-sacrifice verifications %llu, their sub-searches %llu nodes\n",
                (unsigned long long)verifications, (unsigned long long)verification_nodes);
    std::printf("Bench: %llu\n", (unsigned long long)nodes);
}

// The root pass: the work Searcher::search does on every root move before
// its first iteration (facts, assessment, motifs, tactical rules, the
// recognisers and the bonuses), timed per seed. "full" is a search without a
// move time; "light" one with a move time under a 12-20 s clock, whose pass
// must stay well inside the time of one move.
void run_rootpass(int rounds) {
    auto searcher = std::make_unique<Searcher>();
    searcher->set_hash_size(16);
    double total[2] = {0, 0}, worst[2] = {0, 0};
    int index = 0;
    for (const char* fen : EvalSeeds) {
        Position pos;
        if (!set_fen(pos, fen)) std::exit(1);
        const MoveVector legal = legal_moves(pos);
        double best[2] = {1e9, 1e9};
        for (int variant = 0; variant < 2; ++variant)
            for (int r = 0; r < rounds; ++r) {
                SearchLimits limits;
                if (variant == 1) {
                    limits.movetime_ms = 1'000'000;  // set, and never reached here
                    limits.clock_ms = 15'000;
                }
                searcher->clear_search_tables();
                searcher->limits = limits;
                searcher->start_time = steady_clock_ns();
                searcher->stopped = false;
                searcher->nodes = 0;
                searcher->root.clear();
                SearchResult result;
                const auto t0 = std::chrono::steady_clock::now();
                prepare_root_knowledge(*searcher, pos, legal, result, {});
                best[variant] = std::min(best[variant], seconds_since(t0));
            }
        for (int v = 0; v < 2; ++v) {
            total[v] += best[v];
            worst[v] = std::max(worst[v], best[v]);
        }
        std::printf("rootpass  position %2d moves %3zu full %8.2f ms  light %8.2f ms\n", ++index, legal.size(),
                    best[0] * 1e3, best[1] * 1e3);
    }
    const int n = int(sizeof(EvalSeeds) / sizeof(EvalSeeds[0]));
    std::printf("rootpass  positions %d full mean %.2f ms max %.2f ms  light mean %.2f ms max %.2f ms\n", n,
                total[0] * 1e3 / n, worst[0] * 1e3, total[1] * 1e3 / n, worst[1] * 1e3);
}

}  // namespace

void run_facts(int rounds) {
    const std::vector<Position> set = eval_positions();
    std::uint64_t records = 0;
    std::int64_t checksum = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; ++r) {
        for (const Position& pos : set) {
            MoveList moves;
            generate_legal(pos, moves);
            for (const Move& m : moves) {
                const int score = tactic_score(analyse_move_tactics(pos, m));
                if (r == 0) checksum += score;
                ++records;
            }
        }
    }
    double s = seconds_since(t0);
    std::printf("facts positions %zu rounds %d records %llu time %7.3f s  %6.1f krecords/s  %5.2f us/record"
                "  checksum %lld\n",
                set.size(), rounds, (unsigned long long)records, s, records / s / 1e3, s * 1e6 / records,
                (long long)checksum);
}

// Endings for the motif section: king and pawns, knights and bishops.
constexpr const char* MotifEndings[] = {
    "8/8/8/8/4P3/8/8/k3K3 w - - 0 1",
    "8/8/8/6k1/8/8/P7/7K b - - 0 1",
    "8/4k3/8/8/4K3/8/8/1N6 w - - 0 1",
    "4k3/ppp5/8/PPP5/8/8/8/4K3 w - - 0 1",
    "4k3/p6p/8/8/8/8/P2P3P/4K3 w - - 0 1",
    "8/5k2/8/1p1p2pp/1P1P2PP/8/5K2/8 w - - 0 1",
    "7K/8/8/8/p7/8/8/1k2N3 w - - 0 1",
    "7K/8/8/8/3p4/8/8/k5N1 w - - 0 1",
    "6k1/8/8/7P/4B3/2K5/8/8 b - - 0 1",
    "8/1p6/8/P7/8/7k/K3b3/8 w - - 0 1",
    "4k3/2b5/8/7p/p7/6P1/8/4KB2 w - - 0 1",
    "4k3/3b4/8/7p/p7/6P1/8/4KB2 w - - 0 1",
    "n6k/8/3pp3/8/4N3/8/8/K7 w - - 0 1",
    "8/3n1k2/p4p2/1p1p3p/1P1P3P/P4PN1/5K2/8 w - - 0 1",
    "k7/3N4/1K6/8/2B5/8/8/8 w - - 0 1",
    "8/8/8/3k4/8/8/1B1NK3/8 w - - 0 1",
    // Heavy pieces and the king attack: the back-rank mate in two, the
    // mating net and the profitable attack.
    "3q2k1/7p/8/P7/8/8/8/3Q2K1 w - - 0 1",
    "2K5/2P1k3/8/8/8/8/7r/3R4 w - - 0 1",
    "6k1/5ppp/8/3N4/8/8/6Q1/4R1K1 w - - 0 1",
    "6k1/5ppp/8/3Q4/4RN2/8/8/6K1 w - - 0 1",
    "r5k1/5Npp/8/8/2Q5/8/8/6K1 w - - 0 1",
    "r5k1/5ppp/8/4N3/2Q5/8/5PPP/6K1 w - - 0 1",
    "r1bq1rk1/pp3ppp/2n1p3/3pP1N1/3P4/3B4/PP3PPP/R2QK2R w KQ - 0 1",
};

void run_motifs(int rounds) {
    std::vector<Position> set = eval_positions();
    for (const char* fen : MotifEndings) {
        Position pos;
        if (!set_fen(pos, fen)) std::exit(1);
        set.push_back(pos);
    }
    std::uint64_t calls = 0, motifs = 0;
    double slowest = 0;
    std::size_t slowest_index = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < set.size(); ++i) {
        // A position's time is its fastest call, so that an interruption of
        // the process does not name a cheap position the slowest.
        double per_call = 1e9;
        for (int r = 0; r < rounds; ++r) {
            auto t1 = std::chrono::steady_clock::now();
            const std::vector<Motif> found = detect_motifs(set[i]);
            per_call = std::min(per_call, seconds_since(t1));
            if (r == 0) motifs += found.size();
            ++calls;
        }
        if (per_call > slowest) {
            slowest = per_call;
            slowest_index = i;
        }
    }
    const double s = seconds_since(t0);
    std::printf("motifs positions %zu rounds %d calls %llu time %7.3f s  %8.1f kcalls/s  motifs %llu\n", set.size(),
                rounds, (unsigned long long)calls, s, calls / s / 1e3, (unsigned long long)motifs);
    std::printf("motifs slowest %.1f us/call  %s\n", slowest * 1e6, position_to_fen(set[slowest_index]).c_str());
}

// Mates in one to six and near misses for the forced-mate section.
constexpr const char* MatePositions[] = {
    "6k1/5ppp/8/8/8/8/8/3R2K1 w - - 0 1",             // mate in 1
    "7k/8/8/8/8/8/R7/1R4K1 w - - 0 1",                // 2
    "r5k1/5Npp/8/8/2Q5/8/8/6K1 w - - 0 1",            // 3
    "r6k/6pp/8/4N3/2Q5/8/8/6K1 w - - 0 1",            // 4
    "8/8/8/8/7k/8/R7/1RK5 w - - 0 1",                 // 5
    "8/3k4/8/8/8/8/R7/1R4K1 w - - 0 1",               // 6
    "8/8/8/8/8/4k3/R7/1R4K1 w - - 0 1",               // mate in 6 by quiet moves
    "r5k1/5ppp/8/4N3/2Q5/8/5PPP/6K1 w - - 0 1",       // checks win material, no mate
    "r3k3/8/8/8/8/8/8/4K2Q w - - 0 1",                // queen against rook
    "r1bq1rk1/pp3ppp/2n1p3/3pP1N1/3P4/3B4/PP3PPP/R2QK2R w KQ - 0 1",  // the bishop sacrifice
};

void run_mate(int rounds) {
    const struct {
        const char* name;
        int moves;
        std::uint64_t budget;
    } sizes[] = {{"root", 6, 100000}, {"detector", 4, 12000}};
    for (const auto& size : sizes) {
        std::uint64_t total_nodes = 0;
        double total_time = 0, slowest = 0;
        for (const char* fen : MatePositions) {
            Position pos;
            if (!set_fen(pos, fen)) std::exit(1);
            double best = 1e9;
            MateSearchResult r;
            for (int i = 0; i < std::max(1, rounds); ++i) {
                auto t0 = std::chrono::steady_clock::now();
                r = find_forced_mate(pos, size.moves, size.budget);
                best = std::min(best, seconds_since(t0));
            }
            total_nodes += r.nodes;
            total_time += best;
            slowest = std::max(slowest, best);
            std::printf("mate %-8s length %d%s nodes %7llu time %8.3f ms  %7.0f knodes/s  %s\n", size.name, r.value,
                        r.aborted ? " aborted" : "", (unsigned long long)r.nodes, best * 1e3,
                        best > 0 ? r.nodes / best / 1e3 : 0.0, fen);
        }
        std::printf("mate %-8s positions %zu nodes %llu time %8.3f ms  %7.0f knodes/s  slowest %.3f ms\n", size.name,
                    std::size(MatePositions), (unsigned long long)total_nodes, total_time * 1e3,
                    total_time > 0 ? total_nodes / total_time / 1e3 : 0.0, slowest * 1e3);
    }
}

void run_recognisers(int rounds) {
    const std::vector<Position> set = eval_positions();
    std::vector<std::vector<Move>> moves;
    std::size_t move_count = 0;
    for (const Position& pos : set) {
        moves.push_back(legal_moves(pos));
        move_count += moves.back().size();
    }
    long long checksum = 0;
    double slowest = 0, total = 0;
    const char* slowest_name = "";
    for (const RecogniserFamily& family : recogniser_families()) {
        double family_time = 0;
        std::uint64_t family_calls = 0;
        for (const RecogniserEntry& r : family.members) {
            // A recogniser's time is its fastest round over the whole set.
            double best = 1e9;
            for (int round = 0; round < rounds; ++round) {
                long long sum = 0;
                auto t0 = std::chrono::steady_clock::now();
                for (std::size_t i = 0; i < set.size(); ++i)
                    for (const Move& m : moves[i]) sum += r.judge(set[i], m);
                best = std::min(best, seconds_since(t0));
                if (round == 0) checksum += sum;
            }
            family_time += best;
            family_calls += move_count;
            if (best / double(move_count) > slowest) {
                slowest = best / double(move_count);
                slowest_name = r.name;
            }
        }
        total += family_time;
        std::printf("recognisers %-20s %2zu recognisers calls %8llu time %7.3f s  %7.2f us/call\n", family.name,
                    family.members.size(), (unsigned long long)family_calls, family_time,
                    family_time / double(std::max<std::uint64_t>(family_calls, 1)) * 1e6);
    }
    std::printf("recognisers positions %zu moves %zu rounds %d time %7.3f s  checksum %lld\n", set.size(), move_count,
                rounds, total, checksum);
    std::printf("recognisers slowest %.2f us/call  %s\n", slowest * 1e6, slowest_name);
}

// The root pass of a search, position by position: the heuristic of every
// legal move, the motif list built once and the prior of every move with
// that list. Prints the time per position of the scores and of the motif
// detector apart, the slowest position of each, the cost of the single-move
// prior (one detector run per move) on a sample, and a checksum of the
// scores.
void run_heuristic(int rounds) {
    const std::vector<Position> set = eval_positions();
    long long checksum = 0;
    double scores_total = 0, detect_total = 0, scores_slowest = 0, detect_slowest = 0;
    std::size_t scores_slowest_at = 0, detect_slowest_at = 0, move_count = 0;
    for (std::size_t i = 0; i < set.size(); ++i) {
        const std::vector<Move> moves = legal_moves(set[i]);
        move_count += moves.size();
        double scores_best = 1e9, detect_best = 1e9;
        for (int round = 0; round < rounds; ++round) {
            auto t0 = std::chrono::steady_clock::now();
            const std::vector<Motif> motifs = detect_motifs(set[i]);
            detect_best = std::min(detect_best, seconds_since(t0));
            long long sum = 0;
            t0 = std::chrono::steady_clock::now();
            for (const Move& m : moves) sum += move_heuristic_score(set[i], m) + 1000LL * move_prior_score(set[i], m, motifs);
            scores_best = std::min(scores_best, seconds_since(t0));
            if (round == 0) checksum += sum;
        }
        scores_total += scores_best;
        detect_total += detect_best;
        if (scores_best > scores_slowest) {
            scores_slowest = scores_best;
            scores_slowest_at = i;
        }
        if (detect_best > detect_slowest) {
            detect_slowest = detect_best;
            detect_slowest_at = i;
        }
    }
    // The single-move form runs the detector for every move: a sample of
    // every 16th position's moves.
    long long single = 0;
    std::size_t single_moves = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < set.size(); i += 16)
        for (const Move& m : legal_moves(set[i])) {
            single += move_prior_with_motifs(set[i], m);
            ++single_moves;
        }
    const double single_time = seconds_since(t0);

    const double n = double(std::max<std::size_t>(set.size(), 1));
    std::printf("heuristic positions %zu moves %zu rounds %d  checksum %lld\n", set.size(), move_count, rounds, checksum);
    std::printf("heuristic scores of all moves  %7.3f ms/position  slowest %7.3f ms  %s\n", scores_total / n * 1e3,
                scores_slowest * 1e3, position_to_fen(set[scores_slowest_at]).c_str());
    std::printf("heuristic motif list once      %7.3f ms/position  slowest %7.3f ms  %s\n", detect_total / n * 1e3,
                detect_slowest * 1e3, position_to_fen(set[detect_slowest_at]).c_str());
    std::printf("heuristic prior with its own motifs %7.2f us/move over %zu moves  checksum %lld\n",
                single_time / double(std::max<std::size_t>(single_moves, 1)) * 1e6, single_moves, single);
}

// Positions where the final choice is slowest: queen endings against two
// enemy queens, the own king on its first ranks, so that most root moves
// carry a mate danger and the last mate defence looks for a mate by checks
// after each of them.
constexpr const char* DecisionStressFens[] = {
    "6k1/5ppp/8/8/2q5/8/q4PPP/3Q2K1 w - - 0 1",
    "7k/6pp/8/3q4/4q3/8/6PP/5QK1 w - - 0 1",
    "2q3k1/5ppp/8/8/8/5q2/5P1P/4Q1K1 w - - 0 1",
    "3q2k1/5ppp/Q7/8/8/8/5PPP/4Q1K1 b - - 0 1",
    "6k1/6p1/7p/8/8/1q6/q5PP/4Q2K w - - 0 1",
    "6k1/pp3ppp/8/8/1q6/8/5PPP/2qQ2K1 w - - 0 1",
    "4q1k1/5ppp/8/8/8/8/q4PPP/2Q3K1 w - - 0 1",
    "r5k1/5ppp/8/8/8/2q5/3q1PPP/4QRK1 w - - 0 1",
};

// Times choose_final_move on each kept result of `set` (searched once to a
// fixed depth) as a complete search at full strength, at Elo 1200 and as a
// search cut short by the clock; one line per mode, headed by `label`.
// The results the final choice is timed on: each position searched once to
// a fixed depth on a fresh table.
std::vector<SearchResult> decision_results(const std::vector<Position>& set) {
    constexpr int SearchDepth = 5;
    auto searcher = std::make_unique<Searcher>();
    searcher->set_hash_size(16);
    std::vector<SearchResult> results;
    for (const Position& pos : set) {
        searcher->clear_search_tables();
        SearchLimits limits;
        limits.depth = SearchDepth;
        results.push_back(searcher->search(pos, limits, nullptr, {}));
    }
    return results;
}

void time_decisions(const char* label, const std::vector<Position>& set, front::UciEngine& engine_ref,
                    std::ostringstream& out, int rounds) {
    front::UciEngine* engine = &engine_ref;
    const std::vector<SearchResult> results = decision_results(set);

    // The same results read as complete searches (the guard cascade, then
    // at full strength or as a human of 1200), and as searches cut short by
    // the clock (the clock-pressure rules instead of the cascade).
    std::vector<SearchResult> cut_short = results;
    for (SearchResult& r : cut_short) r.interrupted = true;
    enum Mode { Full, Limited, Clock };
    for (const Mode mode : {Full, Limited, Clock}) {
        const bool limited = mode == Limited;
        const std::vector<SearchResult>& decided = mode == Clock ? cut_short : results;
        engine->limit_strength = limited;
        engine->elo = limited ? 1200 : 2600;
        double total = 0, slowest = 0;
        std::size_t slowest_at = 0, replaced = 0, lines = 0;
        for (std::size_t i = 0; i < set.size(); ++i) {
            double best = 1e9;
            for (int round = 0; round < std::max(1, rounds); ++round) {
                out.str("");
                engine->rng.seed(round + 1);
                const auto t0 = std::chrono::steady_clock::now();
                engine->send_bestmove(choose_final_move(engine->choice_io(), set[i], decided[i], NoMove));
                best = std::min(best, seconds_since(t0));
                if (round == 0) {
                    const std::string text = out.str();
                    lines += std::size_t(std::count(text.begin(), text.end(), '\n'));
                    const std::size_t last = text.rfind("bestmove ");
                    if (last != std::string::npos &&
                        text.compare(last + 9, 4, move_to_uci(results[i].best_move)) != 0)
                        ++replaced;
                }
            }
            total += best;
            if (best > slowest) {
                slowest = best;
                slowest_at = i;
            }
        }
        std::printf("%s %s positions %zu  %7.3f ms/decision  slowest %7.3f ms  replaced %zu  lines %zu  %s\n", label,
                    mode == Full ? "full    " : mode == Limited ? "elo 1200" : "clock   ", set.size(),
                    total / double(set.size()) * 1e3, slowest * 1e3, replaced, lines,
                    position_to_fen(set[slowest_at]).c_str());
    }
}

// The positions of the decision section: the seeds and a sample of the
// evaluation set.
std::vector<Position> decision_set() {
    constexpr std::size_t SampleStep = 24;
    std::vector<Position> set;
    for (const char* fen : EvalSeeds) {
        Position pos;
        if (!set_fen(pos, fen)) std::exit(1);
        set.push_back(pos);
    }
    const std::vector<Position> eval_set = eval_positions();
    for (std::size_t i = SampleStep / 2; i < eval_set.size(); i += SampleStep)
        if (!legal_moves(eval_set[i]).empty()) set.push_back(eval_set[i]);
    return set;
}

// The positions of the stress section.
std::vector<Position> stress_set() {
    std::vector<Position> set;
    for (const char* fen : DecisionStressFens) {
        Position pos;
        if (!set_fen(pos, fen)) std::exit(1);
        set.push_back(pos);
    }
    return set;
}

// The final move choice over kept search results.
void run_decision(int rounds) {
    const std::vector<Position> set = decision_set();

    std::istringstream in;
    std::ostringstream out;
    auto engine = std::make_unique<front::UciEngine>(in, out);
    time_decisions("decision", set, *engine, out, rounds);

    // The explain report's stages 1 to 3, written before the search clock
    // starts: their time is what the option costs each move.
    engine->limit_strength = false;
    engine->explain = true;
    double total = 0, slowest = 0;
    std::size_t slowest_at = 0;
    for (std::size_t i = 0; i < set.size(); ++i) {
        double best = 1e9;
        for (int round = 0; round < std::max(1, rounds); ++round) {
            out.str("");
            const auto t0 = std::chrono::steady_clock::now();
            explain_before_search(engine->choice_io(), set[i]);
            best = std::min(best, seconds_since(t0));
        }
        total += best;
        if (best > slowest) {
            slowest = best;
            slowest_at = i;
        }
    }
    engine->explain = false;
    std::printf("decision explain stages 1-3  %7.3f ms/position  slowest %7.3f ms  %s\n",
                total / double(set.size()) * 1e3, slowest * 1e3, position_to_fen(set[slowest_at]).c_str());
}

// The final move choice on the stress set alone.
void run_decision_stress(int rounds) {
    const std::vector<Position> set = stress_set();
    std::istringstream in;
    std::ostringstream out;
    auto engine = std::make_unique<front::UciEngine>(in, out);
    time_decisions("stress  ", set, *engine, out, rounds);
}

// Hands `text` to the engine's own command loop, which reads its input
// stream to the end: the stream is refilled for each call, and the output
// emptied first.
void feed(front::UciEngine& engine, std::istringstream& in, std::ostringstream& out, const std::string& text) {
    in.clear();
    in.str(text);
    out.str("");
    engine.run();
}

// The final move choice against the deadline of a short clock, over the
// decision and stress sets, each result read as a complete search and as a
// search cut short. First each decision runs with the deadline a clocked
// move gives it, counted from the decision's own start (the search's time
// left out): the slowest decision against the limit. Then the deadline is
// put inside each decision, at a quarter, a half and three quarters of its
// time without one: the most any decision ran past it, which is how far the
// choice can overrun the limit when the search leaves it little time.
void run_decision_limit(int rounds) {
    constexpr std::int64_t ClockMs = 667;
    constexpr std::int64_t IncrementMs = 10;
    const std::int64_t budget_ms = time_budget_ms(ClockMs, IncrementMs, 30, false, 0);
    // What the choice has of the move once the search took its allowance.
    SearchLimits clocked;
    clocked.clock_ms = ClockMs;
    clocked.movetime_ms = budget_ms;
    const std::int64_t share_ms = budget_ms - search_allowance_ms(clocked);
    const std::int64_t limit_ms = final_choice_deadline_ns(0, clocked) / 1'000'000 - search_allowance_ms(clocked);

    std::vector<Position> set = decision_set();
    const std::vector<Position> stress = stress_set();
    set.insert(set.end(), stress.begin(), stress.end());
    const std::vector<SearchResult> complete = decision_results(set);
    std::vector<SearchResult> cut_short = complete;
    for (SearchResult& r : cut_short) r.interrupted = true;

    std::istringstream in;
    std::ostringstream out;
    auto engine = std::make_unique<front::UciEngine>(in, out);
    // The main table is ready before the first decision ("isready" sizes it,
    // as a "go" does before its search): a search of the choice must not pay
    // for it.
    feed(*engine, in, out, "isready\n");
    // One decision with its deadline `deadline_after_ns` after its start (0:
    // none): the fastest of the rounds, in seconds.
    auto decide = [&](const Position& pos, const SearchResult& result, std::int64_t deadline_after_ns) {
        double best = 1e9;
        for (int round = 0; round < std::max(1, rounds); ++round) {
            out.str("");
            engine->rng.seed(round + 1);
            const std::int64_t start_ns = steady_clock_ns();
            engine->choice_deadline_ns = deadline_after_ns ? start_ns + deadline_after_ns : 0;
            engine->send_bestmove(choose_final_move(engine->choice_io(), pos, result, NoMove));
            best = std::min(best, double(steady_clock_ns() - start_ns) * 1e-9);
        }
        return best;
    };

    const std::vector<SearchResult>* const modes[] = {&complete, &cut_short};
    double slowest = 0, most_past = 0;
    std::size_t slowest_at = 0, most_past_at = 0;
    for (std::size_t i = 0; i < set.size(); ++i) {
        for (const std::vector<SearchResult>* results : modes) {
            const SearchResult& result = (*results)[i];
            const double limited = decide(set[i], result, limit_ms * 1'000'000);
            if (limited > slowest) {
                slowest = limited;
                slowest_at = i;
            }
            const double free = decide(set[i], result, 0);
            for (const double share : {0.25, 0.5, 0.75}) {
                const std::int64_t inside_ns = std::max<std::int64_t>(std::int64_t(free * share * 1e9), 1);
                const double past = decide(set[i], result, inside_ns) - double(inside_ns) * 1e-9;
                if (past > most_past) {
                    most_past = past;
                    most_past_at = i;
                }
            }
        }
    }
    engine->choice_deadline_ns = 0;
    std::printf("limit    clock %lld+%lld budget %lld ms  deadline %lld ms  move margin %lld ms  positions %zu  slowest %7.3f ms  %s  %s\n",
                (long long)ClockMs, (long long)IncrementMs, (long long)budget_ms, (long long)limit_ms,
                (long long)move_overrun_margin_ms(budget_ms), set.size(),
                slowest * 1e3, slowest * 1e3 <= double(share_ms + move_overrun_margin_ms(budget_ms)) ? "within" : "OVER",
                position_to_fen(set[slowest_at]).c_str());
    std::printf("limit    deadline inside each decision  positions %zu  most past it %7.3f ms  %s\n", set.size(),
                most_past * 1e3, position_to_fen(set[most_past_at]).c_str());
}

// The search tasks: how the candidate searches of a timed move scale with
// helper threads, against one search on one thread for the same time.
void run_tasks(int ms) {
    std::istringstream in;
    std::ostringstream out;
    auto engine = std::make_unique<front::UciEngine>(in, out);
    double tables_total = 0;
    std::size_t tables_count = 0;
    struct Rate {
        std::uint64_t nodes = 0;
        double seconds = 0;
    };
    Rate single, timed[2];
    const int slot_counts[2] = {1, 4};
    for (const char* fen : EvalSeeds) {
        Position pos;
        if (!set_fen(pos, fen)) std::exit(1);
        const MoveVector legal = legal_moves(pos);
        if (legal.size() < 2) continue;
        SearchLimits limits;
        limits.movetime_ms = ms;

        // One search of the single task.
        engine->searcher.clear_search_tables();
        auto t0 = std::chrono::steady_clock::now();
        const SearchResult alone = engine->searcher.search(pos, limits, nullptr, {});
        single.seconds += seconds_since(t0);
        single.nodes += alone.info.nodes;

        // The timed task's first search and screen, then its candidates.
        t0 = std::chrono::steady_clock::now();
        auto first_searcher = std::make_unique<Searcher>();
        first_searcher->set_hash_size(std::max(engine->hash_mb / 2, 8));
        const double first_tables = seconds_since(t0);
        SearchResult first = first_searcher->search(pos, front::timed_first_search_limits(limits), nullptr, {});
        front::repair_first_result(*first_searcher, pos, legal, first);
        const MoveVector candidates = front::screen_candidates(engine->choice_io(), *first_searcher, pos, legal, first.root_moves);
        if (candidates.size() < 2) continue;
        for (int variant = 0; variant < 2; ++variant) {
            engine->threads = slot_counts[variant];
            front::TimedTask task{engine->task_io(), pos, limits, legal};
            // The slots' tables are timed apart (with four slots: the rest of
            // one timed move's tables); the rate is the searches' own.
            t0 = std::chrono::steady_clock::now();
            std::vector<front::HelperSlot> slots = task.make_slots(candidates, ms);
            if (variant == 1) {
                tables_total += first_tables + seconds_since(t0);
                ++tables_count;
            }
            const auto t1 = std::chrono::steady_clock::now();
            front::run_helper_slots(slots, pos, &engine->stop, front::start_search_thread, {});
            timed[variant].seconds += seconds_since(t1);
            for (const front::HelperSlot& slot : slots) timed[variant].nodes += slot.result.info.nodes;
        }
    }
    auto rate = [](const Rate& r) { return r.seconds > 0 ? double(r.nodes) / r.seconds : 0.0; };
    std::printf("tasks single search %d ms   nodes %llu  %9.0f nps\n", ms, (unsigned long long)single.nodes,
                rate(single));
    for (int variant = 0; variant < 2; ++variant)
        std::printf("tasks timed, %d slot%s %d ms  nodes %llu  %9.0f nps\n", slot_counts[variant],
                    variant ? "s" : " ", ms, (unsigned long long)timed[variant].nodes, rate(timed[variant]));
    std::printf("tasks four slots / one slot  %.2f\n", rate(timed[0]) > 0 ? rate(timed[1]) / rate(timed[0]) : 0.0);
    std::printf("tasks tables of one timed move (Hash %d MB)  %.1f ms\n", engine->hash_mb,
                tables_count ? tables_total / double(tables_count) * 1e3 : 0.0);
}

// The time budget of each "<position>\t<go line>" line of standard input, as
// the engine computes it for that "go".
void run_budget() {
    std::istringstream in;
    std::ostringstream out;
    auto engine = std::make_unique<front::UciEngine>(in, out);
    // No search runs here, only the limits are built: the smallest table.
    feed(*engine, in, out, "setoption name Hash value 1\n");
    std::string line;
    while (std::getline(std::cin, line)) {
        const std::size_t tab = line.find('\t');
        bool ok = tab != std::string::npos;
        if (ok) {
            feed(*engine, in, out, "position " + line.substr(0, tab) + "\n");
            // The position command writes nothing when it takes the position.
            ok = out.str().empty();
        }
        if (!ok) {
            std::printf("budget -1 movetime 0\n");
            std::fflush(stdout);
            continue;
        }
        std::vector<std::string> words;
        std::istringstream go_line(line.substr(tab + 1));
        for (std::string w; go_line >> w;) words.push_back(w);
        const SearchLimits limits = engine->build_search_limits(words);
        // The go line's movetime as the limits read it: the last one given,
        // 0 when its value is missing or unreadable.
        std::int64_t movetime = 0;
        for (std::size_t i = 1; i < words.size(); ++i)
            if (words[i] == "movetime") {
                const bool read = i + 1 < words.size() && front::read_leading_integer(words[i + 1], movetime);
                if (!read) movetime = 0;
            }
        std::printf("budget %lld movetime %lld\n", (long long)limits.movetime_ms,
                    (long long)std::max<std::int64_t>(movetime, 0));
        std::fflush(stdout);
    }
}

// The text of "tavo-bench --help": how to call the program and its sections.
constexpr const char* Usage =
    "usage: tavo-bench [section] [argument]\n"
    "\n"
    "Without a section: perft to the given depth (6 by default), then the\n"
    "evaluation and quiescence sections.\n"
    "\n"
    "sections:\n"
    "  perft [depth]         perft from the start and a middlegame position (depth 6)\n"
    "  eval [rounds]         static evaluation of a fixed position set (20 rounds)\n"
    "  qsearch [rounds]      full-window quiescence search of each position (1 round)\n"
    "  facts [rounds]        the move facts of every legal move (1 round)\n"
    "  search [depth]        fixed-depth searches of the seeds (depth 6), then \"Bench: N\"\n"
    "  motifs [rounds]       the motif detector (5 rounds)\n"
    "  mate [rounds]         the forced-mate search on mates in one to six (3 rounds)\n"
    "  recognisers [rounds]  every recogniser of the catalogue (1 round)\n"
    "  heuristic [rounds]    the move heuristic and prior (3 rounds)\n"
    "  rootpass [rounds]     the root knowledge pass of the search (1 round)\n"
    "  decision [rounds]     the final move choice (3 rounds)\n"
    "  stress [rounds]       the final move choice on queen endings against two queens (3 rounds)\n"
    "  limit [rounds]        the final move choice against a short clock's deadline (3 rounds)\n"
    "  tasks [ms]            the search tasks for a fixed time (500 ms)\n"
    "  budget                the time budget of each \"<position>\\t<go line>\" line of\n"
    "                        standard input: \"budget <ms> movetime <ms>\" per line\n"
    "\n"
    "  --help, -h            this text\n";

int main(int argc, char** argv) {
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(Usage, stdout);
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "perft") == 0) {
        run_perft(argc > 2 ? std::atoi(argv[2]) : 6);
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "eval") == 0) {
        run_eval(argc > 2 ? std::max(1, std::atoi(argv[2])) : 20);
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "search") == 0) {
        run_search(argc > 2 ? std::max(1, std::atoi(argv[2])) : 6);
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "qsearch") == 0) {
        run_qsearch(argc > 2 ? std::max(1, std::atoi(argv[2])) : 1);
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "facts") == 0) {
        run_facts(argc > 2 ? std::max(1, std::atoi(argv[2])) : 1);
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "motifs") == 0) {
        run_motifs(argc > 2 ? std::max(1, std::atoi(argv[2])) : 5);
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "recognisers") == 0) {
        run_recognisers(argc > 2 ? std::max(1, std::atoi(argv[2])) : 1);
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "heuristic") == 0) {
        run_heuristic(argc > 2 ? std::max(1, std::atoi(argv[2])) : 3);
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "rootpass") == 0) {
        run_rootpass(argc > 2 ? std::max(1, std::atoi(argv[2])) : 1);
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "tasks") == 0) {
        run_tasks(argc > 2 ? std::max(100, std::atoi(argv[2])) : 500);
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "decision") == 0) {
        run_decision(argc > 2 ? std::max(1, std::atoi(argv[2])) : 3);
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "stress") == 0) {
        run_decision_stress(argc > 2 ? std::max(1, std::atoi(argv[2])) : 3);
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "limit") == 0) {
        run_decision_limit(argc > 2 ? std::max(1, std::atoi(argv[2])) : 3);
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "budget") == 0) {
        run_budget();
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "mate") == 0) {
        run_mate(argc > 2 ? std::max(1, std::atoi(argv[2])) : 3);
        return 0;
    }
    run_perft(argc > 1 ? std::atoi(argv[1]) : 6);
    run_eval(20);
    run_qsearch(1);
    return 0;
}
