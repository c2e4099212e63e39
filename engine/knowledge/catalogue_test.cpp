// Robustness of the catalogue and the motif detector: over positions of
// random games (from the start and from sparse endings, so that the ending
// tests run) and over boards that lack a king, every recogniser and
// detect_motifs answer without reading off the board (the sanitizer build
// checks that) and give the same answer when asked twice.

#include "engine/knowledge/catalogue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/board/judge_test_support.h"
#include "engine/board/movegen.h"
#include "engine/knowledge/motifs.h"
#include "engine/knowledge/move_words.h"

namespace tavofish {
namespace {

using namespace testing_support;

constexpr const char* Seeds[] = {
    StartFen,
    "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
    "8/8/4k3/8/2P5/8/3K4/8 w - - 0 1",
    "8/5k2/8/1p1p4/1P1P4/8/5K2/8 w - - 0 1",
    "4k3/ppp5/8/PPP5/8/8/8/4K3 w - - 0 1",
    "7K/8/8/8/p7/8/8/1k2N3 w - - 0 1",
    "6k1/8/8/7P/4B3/2K5/8/8 b - - 0 1",
    "8/1p6/8/P7/8/7k/K3b3/8 w - - 0 1",
    "4k3/2b5/8/7p/p7/6P1/8/4KB2 w - - 0 1",
    "4k3/3b4/8/7p/p7/6P1/8/4KB2 w - - 0 1",
    "n6k/8/3pp3/8/4N3/8/8/K7 w - - 0 1",
    "k7/3N4/1K6/8/2B5/8/8/8 w - - 0 1",
    "3rk3/3q4/8/8/8/3Q4/8/3R2K1 w - - 0 1",
    // Queen endings, heavy piece against lighter, rook endings, king attack.
    "3q2k1/7p/8/P7/8/8/8/3Q2K1 w - - 0 1",
    "8/8/4k3/8/3r4/8/8/4K2Q w - - 0 1",
    "8/8/4k3/2n5/8/8/8/R3K3 b - - 0 1",
    "7K/7Q/8/8/8/8/2p5/1k6 b - - 0 1",
    "2K5/2P1k3/8/8/8/8/7r/3R4 w - - 0 1",
    "7r/4k3/8/4P3/4K3/8/8/R7 b - - 0 1",
    "R7/6k1/P7/3K4/8/8/8/7r b - - 0 1",
    "6k1/5ppp/8/3N4/8/8/6Q1/4R1K1 w - - 0 1",
    "r5k1/5ppp/8/4N3/2Q5/8/5PPP/6K1 w - - 0 1",
};

// One position per motif kind or two: together they make every step of
// the detector speak.
constexpr const char* EveryKind[] = {
    "8/8/8/8/4P3/8/8/k3K3 w - - 0 1",            // 0, 2
    "k7/8/8/8/4P3/8/8/4K3 w - - 0 1",            // 1
    "8/4k3/8/8/4K3/8/8/1N6 w - - 0 1",           // 3
    "4k3/ppp5/8/PPP5/8/8/8/4K3 w - - 0 1",       // 4
    "4k3/p6p/8/8/8/8/P2P3P/4K3 w - - 0 1",       // 5
    "7K/8/8/8/p7/8/8/1k2N3 w - - 0 1",           // 6
    "7K/8/8/8/3p4/8/8/k5N1 w - - 0 1",           // 7
    "6k1/8/8/7P/4B3/2K5/8/8 b - - 0 1",          // 8
    "4k3/2b5/8/7p/p7/6P1/8/4KB2 w - - 0 1",      // 9
    "4k3/3b4/8/7p/p7/6P1/8/4KB2 w - - 0 1",      // 10, 12
    "n6k/8/3pp3/8/4N3/8/8/K7 w - - 0 1",         // 11
    "k7/3N4/1K6/8/2B5/8/8/8 w - - 0 1",          // 13
    "3q2k1/8/8/8/8/8/8/1Q4K1 w - - 0 1",         // 14
    "6k1/8/8/8/8/8/8/1Q1q2K1 w - - 0 1",         // 15
    "8/8/4k3/8/3r4/8/8/4K2Q w - - 0 1",          // 16
    "8/8/4k3/2n5/8/8/8/R3K3 w - - 0 1",          // 17
    "8/8/4k3/2b5/8/8/8/R3K3 w - - 0 1",          // 18
    "8/8/8/8/8/8/3pk3/6QK w - - 0 1",            // 19
    "7K/7Q/8/8/8/8/2p5/1k6 b - - 0 1",           // 20
    "2K5/2P1k3/8/8/8/8/7r/3R4 w - - 0 1",        // 21, 25, 26
    "7r/4k3/8/4P3/4K3/8/8/R7 b - - 0 1",         // 22, 27
    "R7/6k1/P7/3K4/8/8/8/7r b - - 0 1",          // 23
    "6k1/R7/8/4r3/4P3/4K3/8/8 b - - 0 1",        // 24
    "6k1/5ppp/8/3Q4/4RN2/8/8/6K1 w - - 0 1",     // 28, 29, 31
    "6k1/5ppp/8/8/8/8/8/3R2K1 w - - 0 1",        // 30
    "6k1/5ppp/8/3N4/8/8/6Q1/4R1K1 w - - 0 1",    // 32
    "r5k1/5Npp/8/8/2Q5/8/8/6K1 w - - 0 1",       // 33
    "r5k1/5ppp/8/4N3/2Q5/8/5PPP/6K1 w - - 0 1",  // 34
};

std::vector<Position> random_positions() {
    std::vector<Position> out;
    std::uint64_t state = 0x2545F4914F6CDD1DULL;
    for (const char* fen : Seeds) {
        const Position seed = from_fen(fen);
        out.push_back(seed);
        for (int game = 0; game < 6; ++game) {
            Position pos = seed;
            for (int ply = 0; ply < 24; ++ply) {
                MoveList moves;
                generate_legal(pos, moves);
                if (moves.empty()) break;
                state ^= state << 13;
                state ^= state >> 7;
                state ^= state << 17;
                make_move(pos, moves[int(state % std::uint64_t(moves.size()))]);
                if (ply % 3 == 2) out.push_back(pos);
            }
        }
    }
    return out;
}

// The position without one side's king: the letter removed and the king
// field cleared, as a board edited by hand would be.
Position without_king(Position pos, bool white) {
    for (char& p : pos.board)
        if (p == (white ? 'K' : 'k')) p = 0;
    (white ? pos.white_king : pos.black_king) = -1;
    return pos;
}

// Moves that are not moves of the position: squares off the board, a move
// from an empty square, a move of the side not to move.
std::vector<Move> foreign_moves(const Position& pos) {
    std::vector<Move> out = {Move(64, 12), Move(12, 64), Move(-1, 12), Move(12, -1), Move(100, 200)};
    for (int sq = 0; sq < 64; ++sq)
        if (!pos.board[sq]) {
            out.emplace_back(sq, (sq + 9) & 63);
            break;
        }
    for (int sq = 0; sq < 64; ++sq)
        if (pos.board[sq] && piece_is_side(pos.board[sq], !pos.white_to_move)) {
            out.emplace_back(sq, sq ^ 8);
            out.emplace_back(sq, sq ^ 1, 'q', MoveCapture);
            break;
        }
    return out;
}

std::string motif_summary(const std::vector<Motif>& motifs) {
    std::string s;
    for (const Motif& m : motifs) {
        s += std::to_string(m.kind) + "/" + std::to_string(m.side) + "/" + std::to_string(m.confidence) + ":";
        for (const Move& mv : m.moves) s += move_to_uci(mv) + " ";
        s += ";";
    }
    return s;
}

void check_position(const Position& pos) {
    SCOPED_TRACE(position_to_fen(pos));
    const std::string fen_before = position_to_fen(pos);
    EXPECT_EQ(motif_summary(detect_motifs(pos)), motif_summary(detect_motifs(pos)));

    std::vector<Move> moves = legal_moves(pos);
    const std::vector<Move> foreign = foreign_moves(pos);
    moves.insert(moves.end(), foreign.begin(), foreign.end());
    for (const RecogniserEntry& r : recogniser_catalogue())
        for (const Move& m : moves) {
            const int first = r.judge(pos, m);
            EXPECT_EQ(r.judge(pos, m), first) << r.name << " " << m.from << "-" << m.to;
            if (!is_real_move(m)) {
                EXPECT_EQ(first, 0) << r.name << " " << m.from << "-" << m.to;
            }
        }
    EXPECT_EQ(position_to_fen(pos), fen_before);
}

TEST(CatalogueRobustness, NamesAreUnique) {
    std::set<std::string> names;
    for (const RecogniserEntry& r : recogniser_catalogue()) EXPECT_TRUE(names.insert(r.name).second) << r.name;
    EXPECT_GE(names.size(), 29u);
}

TEST(CatalogueRobustness, FamiliesCoverTheIndexInOrder) {
    const std::span<const RecogniserEntry> rows = recogniser_catalogue();
    std::size_t next = 0;
    for (const RecogniserFamily& f : recogniser_families()) {
        SCOPED_TRACE(f.name);
        ASSERT_FALSE(f.members.empty());
        EXPECT_EQ(f.members.data(), rows.data() + next);
        next += f.members.size();
    }
    EXPECT_EQ(next, rows.size());
}

TEST(CatalogueRobustness, RandomPositionsAndMissingKings) {
    const std::vector<Position> positions = random_positions();
    int endings_with_motifs = 0;
    for (const Position& pos : positions) {
        check_position(pos);
        endings_with_motifs += !detect_motifs(pos).empty();
    }
    // The sparse seeds keep the ending tests busy.
    EXPECT_GT(endings_with_motifs, 20);

    for (std::size_t i = 0; i < positions.size(); i += 4)
        for (const bool white : {true, false}) {
            const Position edited = without_king(positions[i], white);
            check_position(edited);
            // The ending tests read both kings: without one they add nothing.
            // The active rook reads the enemy king alone, the king attack
            // tests the king they attack.
            for (const Motif& m : detect_motifs(edited))
                EXPECT_TRUE(m.kind == MotifActiveRookCutsKing || m.kind >= MotifKingAttackConcentration)
                    << motif_name(m.kind);
        }
}

TEST(CatalogueRobustness, EveryStepOfTheDetectorSpeaks) {
    std::set<int> kinds;
    for (const char* fen : EveryKind) {
        const Position pos = from_fen(fen);
        check_position(pos);
        for (const Motif& m : detect_motifs(pos)) kinds.insert(m.kind);
        for (const bool white : {true, false}) check_position(without_king(pos, white));
    }
    for (int kind = 0; kind < MotifKindCount; ++kind) EXPECT_TRUE(kinds.count(kind)) << kind << " " << motif_name(kind);
}

}  // namespace
}  // namespace tavofish
