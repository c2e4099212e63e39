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
            for (const Motif& m : detect_motifs(edited)) EXPECT_GE(m.kind, 25) << motif_name(m.kind);
        }
}

}  // namespace
}  // namespace tavofish
