/*
 * Checks move generation and move making on whole positions: the fixed order of generated moves,
 * en passant, castling, promotions, matching UCI text, the forced-move flag, the null move and the
 * ring of past keys. Two pseudo-random playouts use a xorshift generator. After every move they
 * compare the incremental Zobrist key and the bitboards with values rebuilt from scratch, and they
 * require every move kind to appear. Further tests check that the clocks stay out of the key, that
 * transposed move orders share a key, and that the key table is the SplitMix64 output and stays
 * the same when initialised from several threads at once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>

#include "engine/board/attacks.h"
#include "engine/board/movegen.h"
#include "engine/board/zobrist.h"
#include "engine/judges/judge_test_support.h"

namespace tavofish {
namespace {

using testing_support::from_fen;
using testing_support::sq;
using testing_support::uci_list;

// Searches the UCI texts of the full legal list, so a move counts only if legal generation offers
// it; a pseudo-legal move that leaves the king attacked is not found.
bool has_move(const Position& pos, const std::string& text) {
    auto list = uci_list(legal_moves(pos));
    return std::find(list.begin(), list.end(), text) != list.end();
}

TEST(MoveGen, StartPositionOrder) {
    Position pos;
    auto list = uci_list(legal_moves(pos));
    ASSERT_EQ(list.size(), 20u);
    // The knights come first because b1 and g1 precede a2..h2 in a1..h8 order; each knight tries
    // the same offset first, giving c3 before a3 and h3 before f3.
    const std::vector<std::string> head = {"b1c3", "b1a3", "g1h3", "g1f3", "a2a3", "a2a4", "b2b3", "b2b4"};
    EXPECT_EQ(std::vector<std::string>(list.begin(), list.begin() + 8), head);
    EXPECT_EQ(list[18], "h2h3");
    EXPECT_EQ(list[19], "h2h4");
    // Index 5 is a2a4 in the head above, a double push, and it carries MoveDoublePush alone.
    EXPECT_EQ(legal_moves(pos)[5].flags, MoveDoublePush);
}

TEST(MoveGen, PseudoLegalCapturesOnly) {
    Position pos = from_fen("4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1");
    auto caps = uci_list(pseudo_legal_moves(pos, true));
    EXPECT_EQ(caps, std::vector<std::string>{"e4d5"});
    // A plain capture carries MoveCapture alone; captures_only leaves out e4e5 and the king's
    // steps.
    EXPECT_EQ(pseudo_legal_moves(pos, true)[0].flags, MoveCapture);
}

TEST(MoveGen, EnPassantSquareAndKey) {
    Position pos;
    ASSERT_TRUE(apply_uci_move(pos, "e2e4"));
    EXPECT_EQ(pos.en_passant, 20);  // e3, although no black pawn can take
    // pos.key is the incremental key from the move; compute_key rebuilds it from the whole
    // position.
    EXPECT_EQ(pos.key, compute_key(pos));
    Position no_ep = pos;
    no_ep.en_passant = -1;
    // The en passant square is part of the key even when no capture onto it exists.
    EXPECT_NE(compute_key(no_ep), pos.key);

    Position knight;
    ASSERT_TRUE(apply_uci_move(knight, "g1f3"));
    // Only a pawn's double step sets the square; a knight move leaves it at -1.
    EXPECT_EQ(knight.en_passant, -1);
}

TEST(MoveGen, EnPassantOnlyWithAPawnBehind) {
    // The FEN names d6 but no black pawn stands on d5: no capture onto d6.
    Position pos = from_fen("4k3/8/8/4P3/8/8/8/4K3 w - d6 0 1");
    EXPECT_FALSE(has_move(pos, "e5d6"));
    // A real one is generated with both flags and removes the pawn.
    pos = from_fen("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
    Move ep = NoMove;
    for (const Move& m : legal_moves(pos))
        if (move_to_uci(m) == "e5d6") ep = m;
    ASSERT_FALSE(ep.is_none());
    EXPECT_EQ(ep.flags, MoveCapture | MoveEnPassant);
    Position after = position_after_move(pos, ep);
    // 35 is d5, where the taken pawn stood, and 43 is d6, where the capturing pawn lands, one rank
    // away from the pawn it removes.
    EXPECT_EQ(after.board[35], 0);
    EXPECT_EQ(after.board[43], 'P');
    EXPECT_EQ(after.key, compute_key(after));
    // The capture resets the fifty-move clock.
    EXPECT_EQ(after.halfmove_clock, 0);
}

TEST(MoveGen, CastlingRules) {
    struct Case {
        const char* label;
        const char* fen;
        const char* move;
        bool offered;
    };
    // Each FEN isolates one condition. The squares the king starts on, crosses or lands on must be
    // unattacked, but b1, which only the rook crosses, may be attacked. Every square between king
    // and rook must be empty. A right without its rook on the corner gives nothing.
    const Case cases[] = {
        {"king side", "4k3/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", true},
        {"f1 attacked", "4k3/8/8/8/8/8/5r2/4K2R w K - 0 1", "e1g1", false},
        {"g1 attacked", "4k3/8/8/8/8/8/6r1/4K2R w K - 0 1", "e1g1", false},
        {"b1 attacked only", "4k3/8/8/8/8/8/1r6/R3K3 w Q - 0 1", "e1c1", true},
        {"d1 attacked", "4k3/8/8/8/8/8/3r4/R3K3 w Q - 0 1", "e1c1", false},
        {"b1 occupied", "4k3/8/8/8/8/8/8/RN2K3 w Q - 0 1", "e1c1", false},
        {"right without rook", "4k3/8/8/8/8/8/8/4K3 w K - 0 1", "e1g1", false},
        {"king in check", "4k3/8/8/8/8/8/4r3/4K2R w K - 0 1", "e1g1", false},
        {"no right", "4k3/8/8/8/8/8/8/4K2R w - - 0 1", "e1g1", false},
        {"black queen side", "r3k3/8/8/8/8/8/8/4K3 b q - 0 1", "e8c8", true},
        {"black king side attacked", "4k2r/8/8/8/8/8/8/4KR2 b k - 0 1", "e8g8", false},
    };
    for (const Case& c : cases) {
        // Names the failing case in the assertion output.
        SCOPED_TRACE(c.label);
        EXPECT_EQ(has_move(from_fen(c.fen), c.move), c.offered);
    }
}

TEST(MoveGen, CastlingMovesRookAndRights) {
    Position pos = from_fen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    ASSERT_TRUE(apply_uci_move(pos, "e1g1"));
    // 6, 5 and 7 are g1, f1 and h1: king and rook have moved, the corner is empty, and only
    // White's two rights are gone.
    EXPECT_EQ(pos.board[6], 'K');
    EXPECT_EQ(pos.board[5], 'R');
    EXPECT_EQ(pos.board[7], 0);
    EXPECT_EQ(pos.castling, BlackKingSide | BlackQueenSide);
    EXPECT_EQ(pos.white_king, 6);
    EXPECT_EQ(pos.key, compute_key(pos));
    ASSERT_TRUE(apply_uci_move(pos, "e8c8"));
    // After the queen-side castle the king stands on c8 (58) and the rook on d8 (59).
    EXPECT_EQ(pos.board[58], 'k');
    EXPECT_EQ(pos.board[59], 'r');
    EXPECT_EQ(pos.castling, 0);
    EXPECT_EQ(pos.key, compute_key(pos));
}

TEST(MoveGen, CornerMovesClearRights) {
    // A rook capture on h8 removes Black's king-side right.
    Position pos = from_fen("4k2r/8/8/8/8/8/8/4K2R w Kk - 0 1");
    // The capture on h8 clears White's right because the rook left h1, and Black's because its
    // corner was taken, so both bits go with one move.
    ASSERT_TRUE(apply_uci_move(pos, "h1h8"));
    EXPECT_EQ(pos.castling, 0);
    // A rook leaving a1 and coming back keeps the right cleared.
    pos = from_fen("4k3/8/8/8/8/8/8/R3K3 w Q - 0 1");
    ASSERT_TRUE(apply_uci_move(pos, "a1a2"));
    ASSERT_TRUE(apply_uci_move(pos, "e8e7"));
    // A rook returning to its corner does not bring the right back.
    ASSERT_TRUE(apply_uci_move(pos, "a2a1"));
    EXPECT_EQ(pos.castling, 0);
    EXPECT_EQ(pos.key, compute_key(pos));
}

TEST(MoveGen, Promotions) {
    Position pos = from_fen("7k/4P3/8/8/8/8/3p4/K7 w - - 0 1");
    auto list = uci_list(legal_moves(pos));
    std::vector<std::string> promos;
    for (auto& s : list)
        if (s.rfind("e7e8", 0) == 0) promos.push_back(s);
    // The four pieces come in the order q r b n.
    EXPECT_EQ(promos, (std::vector<std::string>{"e7e8q", "e7e8r", "e7e8b", "e7e8n"}));
    Position white = pos;
    ASSERT_TRUE(apply_uci_move(white, "e7e8q"));
    // 60 is e8; White's promoted piece is an upper-case letter.
    EXPECT_EQ(white.board[60], 'Q');
    Position black = from_fen("7k/4P3/8/8/8/8/3p4/K7 b - - 0 1");
    ASSERT_TRUE(apply_uci_move(black, "d2d1n"));
    // d1 is square 3; Black's promoted piece is lower case.
    EXPECT_EQ(black.board[3], 'n');
    EXPECT_EQ(black.key, compute_key(black));
}

TEST(MoveGen, ApplyUciMoveMatching) {
    Position pos = from_fen("7k/4P3/8/8/8/8/8/K7 w - - 0 1");
    Position before = pos;
    // The text must match a legal move exactly: a promotion needs its piece in lower case, with no
    // missing or extra characters.
    EXPECT_FALSE(apply_uci_move(pos, "e7e8"));
    EXPECT_FALSE(apply_uci_move(pos, "e7e8Q"));
    EXPECT_FALSE(apply_uci_move(pos, "e7"));
    EXPECT_FALSE(apply_uci_move(pos, "e7e8qq"));
    // Texts that are refused leave the position and its key untouched.
    EXPECT_EQ(pos.key, before.key);
    EXPECT_TRUE(apply_uci_move(pos, "e7e8q"));
}

TEST(MoveGen, ForcedMoveFlag) {
    struct Case {
        const char* label;
        const char* fen;
        const char* move;
        std::size_t replies;
        bool forced;
    };
    // The flag is set after moving from a position with one legal move, or with two while in
    // check. Three replies to a check, or the twenty of the start position, leave it clear.
    const Case cases[] = {
        {"only move", "k7/8/8/8/8/8/5PP1/r5K1 w - - 0 1", "g1h2", 1, true},
        {"two replies to check", "k7/8/8/8/8/8/4P3/r3K3 w - - 0 1", "e1d2", 2, true},
        {"three replies to check", "k7/8/8/8/8/8/8/r3K3 w - - 0 1", "e1e2", 3, false},
        {"ordinary move", StartFen, "e2e4", 20, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Position pos = from_fen(c.fen);
        ASSERT_EQ(legal_moves(pos).size(), c.replies);
        ASSERT_TRUE(apply_uci_move(pos, c.move));
        EXPECT_EQ(pos.last_move_forced, c.forced);
        // Any later move clears it.
        MoveVector next = legal_moves(pos);
        ASSERT_FALSE(next.empty());
        // make_move clears the flag too, not only apply_uci_move.
        make_move(pos, next[0]);
        EXPECT_FALSE(pos.last_move_forced);
    }
}

TEST(MoveGen, NullMove) {
    Position pos;
    ASSERT_TRUE(apply_uci_move(pos, "e2e4"));
    Position null = position_after_null_move(pos);
    EXPECT_EQ(null.en_passant, -1);
    EXPECT_TRUE(null.white_to_move);
    EXPECT_EQ(null.key, compute_key(null));
    // The null move changes the key by the side key and by dropping the en passant square e3 (20)
    // that e2e4 left.
    EXPECT_EQ(null.key, pos.key ^ en_passant_key(20) ^ side_key());
    // After e2e4 the history held two keys; the null move leaves one.
    EXPECT_EQ(null.history_count, 1);
    EXPECT_EQ(null.board, pos.board);
    // The null move counts toward the fifty-move clock.
    EXPECT_EQ(null.halfmove_clock, pos.halfmove_clock + 1);
    // Black's pass still advances the full-move number from 1 to 2.
    EXPECT_EQ(null.fullmove_number, 2);
}

TEST(MoveGen, KeyHistoryRing) {
    // Shuffle knights for 150 plies: the history fills at 101 and then drops
    // the oldest key; the last entry is always the current key.
    Position pos;
    // Every four plies the cycle returns to the start position, so keys repeat.
    const char* cycle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    std::vector<std::uint64_t> keys = {pos.key};
    for (int i = 0; i < 150; ++i) {
        ASSERT_TRUE(apply_uci_move(pos, cycle[i % 4]));
        keys.push_back(pos.key);
        // After ply i the history holds i+2 keys, the start key plus i+1 moves, until the cap:
        // i=99 gives 101, and the count stays at 101 from then on.
        ASSERT_EQ(pos.history_count, std::min(i + 2, 101));
        ASSERT_EQ(pos.history_key(pos.history_count - 1), pos.key);
    }
    // 151 keys were seen in all; the ring keeps the last 101, with the oldest at index 0.
    for (int i = 0; i < 101; ++i) EXPECT_EQ(pos.history_key(i), keys[keys.size() - 101 + i]);
}

TEST(Zobrist, IncrementalKeyAlongRandomGames) {
    // Every kind of move (castling, en passant, promotions, captures) over
    // many pseudo-random games keeps the incremental key exact.
    std::uint64_t seed = 12345;
    // A xorshift64 step with a fixed seed, so a failing game repeats exactly on every run.
    auto next = [&] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    int kinds = 0;
    for (int game = 0; game < 200; ++game) {
        Position pos;
        // Odd games start from a crowded middlegame with all four castling rights, where castling,
        // en passant and promotions come up sooner.
        if (game % 2) {
            ASSERT_TRUE(set_fen(pos, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"));
        }
        for (int ply = 0; ply < 120; ++ply) {
            // A null move at plies 5, 22, 39 and so on, skipped while in check.
            if (ply % 17 == 5 && !in_check(pos)) {
                pos = position_after_null_move(pos);
                ASSERT_EQ(pos.key, compute_key(pos));
                continue;
            }
            MoveVector moves = legal_moves(pos);
            if (moves.empty()) break;
            Move m = moves[next() % moves.size()];
            for (const Move& c : moves)
                if (c.flags & MoveEnPassant) m = c;  // rare in random play: take it
            // Collects the flag bits seen, plus 16 for a promotion; the check at the end needs all
            // of them.
            kinds |= m.flags | (m.promotion ? 16 : 0);
            make_move(pos, m);
            ASSERT_EQ(pos.key, compute_key(pos)) << position_to_fen(pos);
            // The king fields kept by make_move must match a scan of the board.
            ASSERT_EQ(pos.white_king, king_square(pos, true));
            ASSERT_EQ(pos.black_king, king_square(pos, false));
        }
    }
    EXPECT_EQ(kinds, 31);  // capture, en passant, castling, double push, promotion all seen
}

// The bitboards of a board of letters, square by square: a letter that is
// no piece only occupies its square.
BoardBits bits_by_square(const Board& b) {
    // A piece's index in this string is taken as its kinds slot: pawn, knight, bishop, rook,
    // queen, king.
    const std::string kinds = "pnbrqk";
    BoardBits e;
    for (int sq = 0; sq < 64; ++sq) {
        if (!b[sq]) continue;
        e.occupied |= std::uint64_t(1) << sq;
        const std::size_t kind = kinds.find(piece_kind(b[sq]));
        // A letter that is no piece sets only the occupied bit, as the test below relies on.
        if (kind == std::string::npos) continue;
        e.kinds[kind] |= std::uint64_t(1) << sq;
        // Colour 0 is White.
        e.colours[is_white_piece(b[sq]) ? 0 : 1] |= std::uint64_t(1) << sq;
    }
    return e;
}

TEST(MoveGen, BitboardsFollowTheBoardAlongRandomGames) {
    // Every kind of move and the null move keep the position's bitboards
    // those of its board.
    std::uint64_t seed = 99;
    auto next = [&] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    int kinds = 0;
    for (int game = 0; game < 100; ++game) {
        Position pos;
        if (game % 2) {
            ASSERT_TRUE(set_fen(pos, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"));
        }
        ASSERT_TRUE(pos.bits == bits_by_square(pos.board)) << position_to_fen(pos);
        for (int ply = 0; ply < 120; ++ply) {
            if (ply % 17 == 5 && !in_check(pos)) {
                pos = position_after_null_move(pos);
                ASSERT_TRUE(pos.bits == bits_by_square(pos.board)) << position_to_fen(pos);
                continue;
            }
            MoveVector moves = legal_moves(pos);
            if (moves.empty()) break;
            Move m = moves[next() % moves.size()];
            for (const Move& c : moves)
                if (c.flags & MoveEnPassant) m = c;
            kinds |= m.flags | (m.promotion ? 16 : 0);
            // The position is kept so that a failure prints the position and the move that broke
            // the bitboards.
            const Position before = pos;
            make_move(pos, m);
            ASSERT_TRUE(pos.bits == bits_by_square(pos.board)) << position_to_fen(before) << " " << move_to_uci(m);
        }
    }
    EXPECT_EQ(kinds, 31);  // capture, en passant, castling, double push, promotion all seen
}

TEST(MoveGen, BitboardsOfFenAndOfBoardsEditedByHand) {
    Position pos = from_fen("4k3/8/8/8/8/8/8/4K2R w K - 0 1");
    const BoardBits loaded = pos.bits;
    EXPECT_TRUE(loaded == bits_by_square(pos.board));
    // X is no piece letter, so the whole text is refused.
    EXPECT_FALSE(set_fen(pos, "4k3/8/8/8/8/8/8/4K2X w - - 0 1"));
    EXPECT_TRUE(pos.bits == loaded) << "a refused text leaves the bitboards as they were";

    // A letter that is no piece belongs to no side and still blocks the
    // rook's line to the king.
    pos.board[sq("h4")] = '?';
    pos.rebuild_bits();
    EXPECT_TRUE(pos.bits == bits_by_square(pos.board));
    // The square holding '?' is occupied but belongs to neither colour set.
    EXPECT_EQ(pos.bits.occupied & ~(pos.bits.colours[0] | pos.bits.colours[1]), std::uint64_t(1) << sq("h4"));
    // The third argument names White as the attacker: the h1 rook's file stops at h4, so White
    // does not attack h8.
    EXPECT_FALSE(is_square_attacked(pos, sq("h8"), true));
    pos.board[sq("h4")] = 0;
    pos.rebuild_bits();
    EXPECT_TRUE(is_square_attacked(pos, sq("h8"), true));
}

TEST(Zobrist, ClocksDoNotChangeTheKey) {
    Position a, b;
    ASSERT_TRUE(set_fen(a, "4k3/8/8/8/8/8/8/4K3 w - - 0 1"));
    ASSERT_TRUE(set_fen(b, "4k3/8/8/8/8/8/8/4K3 w - - 37 80"));
    // Clocks of 37 and 80 leave the key unchanged.
    EXPECT_EQ(a.key, b.key);
    // Mask 0 still carries its castling key.
    init_zobrist_keys_once();
    // With White to move, the key is just the castling key of mask 0 and the kings on e1 (4) and
    // e8 (60); no side key is added.
    EXPECT_EQ(a.key, castling_key(0) ^ piece_square_key('K', 4) ^ piece_square_key('k', 60));
}

TEST(Zobrist, TransposedPositionsShareKeys) {
    Position a, b;
    for (const char* m : {"g1f3", "g8f6", "b1c3"}) ASSERT_TRUE(apply_uci_move(a, m));
    for (const char* m : {"b1c3", "g8f6", "g1f3"}) ASSERT_TRUE(apply_uci_move(b, m));
    EXPECT_EQ(a.key, b.key);
    Position c;
    // Writing the position to FEN and reading it back gives the same key.
    ASSERT_TRUE(set_fen(c, position_to_fen(a)));
    EXPECT_EQ(c.key, a.key);
}

TEST(Zobrist, SplitMixTableAndConcurrentBuild) {
    init_zobrist_keys_once();
    // The first SplitMix64 output from the seed word "TavoFish".
    std::uint64_t state = 0x5461766F46697368ULL + 0x9E3779B97F4A7C15ULL;
    // One SplitMix64 step: the state advances by its fixed increment, then two multiply-xorshift
    // rounds and a final shift mix it.
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    EXPECT_EQ(ZobristKeys[0], z ^ (z >> 31));
    ZobristTable copy = ZobristKeys;
    std::vector<std::thread> threads;
    // Eight threads initialising at the same time must leave the table equal to the copy taken
    // before.
    for (int i = 0; i < 8; ++i) threads.emplace_back([] { init_zobrist_keys_once(); });
    for (auto& t : threads) t.join();
    EXPECT_EQ(copy, ZobristKeys);
}

}  // namespace
}  // namespace tavofish
