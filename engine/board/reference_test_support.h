#pragma once

// Test references for the fast board routines: plain, slow forms of the
// legal-move filter, the static exchange and the check test, written the way
// the engine first computed them (a board copy per question), and a fixed
// set of positions from pseudo-random games to compare them on.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/board/attacks.h"
#include "engine/board/board_bits.h"
#include "engine/board/geometry.h"
#include "engine/board/movegen.h"
#include "engine/board/position.h"

namespace tavofish::testing_support {

// Positions of pseudo-random games from varied seeds (openings, middlegames
// with castling rights and en passant chances, promotion races, thin
// endings), `count` in all; the same on every run.
inline std::vector<Position> random_game_positions(int count, std::uint64_t seed = 0x2545F4914F6CDD1DULL) {
    static constexpr const char* Seeds[] = {
        StartFen,
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
        "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
        "2r2rk1/1b2qppp/p3pn2/1p6/3N4/P1B1P3/1P2QPPP/2R2RK1 w - - 0 18",
        "8/P5k1/8/8/8/8/1p4K1/8 w - - 0 1",
        "4k3/1P6/8/8/8/8/6p1/4K2R b K - 0 1",
        "r1b2rk1/2q1bppp/p2ppn2/1p6/3NP3/1BN1BP2/PPPQ2PP/2KR3R w - - 0 12",
    };
    std::vector<Position> out;
    out.reserve(std::size_t(count));
    std::uint64_t state = seed;
    auto next = [&]() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return state >> 33;
    };
    int game = 0;
    while (int(out.size()) < count) {
        Position pos;
        set_fen(pos, Seeds[game++ % (sizeof(Seeds) / sizeof(Seeds[0]))]);
        for (int ply = 0; ply < 120 && int(out.size()) < count; ++ply) {
            MoveList moves;
            generate_legal(pos, moves);
            if (moves.empty()) break;
            // Captures are taken more often than chance, so that the games
            // reach thin boards and promotions as well as crowded ones.
            Move pick = moves[int(next() % std::uint64_t(moves.size()))];
            if (next() % 3 == 0)
                for (const Move& m : moves)
                    if (m.flags & MoveCapture) {
                        pick = m;
                        break;
                    }
            make_move(pos, pick);
            out.push_back(pos);
        }
    }
    return out;
}

// Legal moves by playing every pseudo-legal move and asking whether the
// mover's king is attacked afterwards.
inline MoveVector reference_legal_moves(const Position& pos) {
    MoveVector out;
    for (const Move& m : pseudo_legal_moves(pos, false)) {
        const Position next = position_after_move(pos, m);
        const int king = next.king_of(pos.white_to_move);
        if (king >= 0 && !is_square_attacked(next.board, king, !pos.white_to_move)) out.push_back(m);
    }
    return out;
}

// The cheapest legal capturer of `square`, each candidate tried on a board copy.
inline int reference_least_valuable_attacker(const Board& board, int square, bool white) {
    int best = -1, best_value = 0;
    for (int sq = 0; sq < 64; ++sq) {
        const char p = board[sq];
        if (!p || !piece_is_side(p, white) || !piece_attacks_square(board, sq, square)) continue;
        Board trial = board;
        trial[square] = p;
        trial[sq] = 0;
        const int ks = piece_kind(p) == 'k' ? square : king_square(trial, white);
        if (ks < 0 || is_square_attacked(trial, ks, !white)) continue;
        if (best < 0 || piece_value(p) < best_value) {
            best = sq;
            best_value = piece_value(p);
        }
    }
    return best;
}

// The static exchange by the swap list, a board copy per recapture.
inline int reference_static_exchange_value(const Position& pos, const Move& m) {
    if (m.from < 0 || m.to < 0) return 0;
    Board b = pos.board;
    if (!(m.flags & MoveCapture) && !b[m.to] && !m.promotion) return 0;
    const char mover = b[m.from];
    const bool white = is_white_piece(mover);
    char victim;
    if (m.flags & MoveEnPassant) {
        const int behind = white ? m.to - 8 : m.to + 8;
        victim = b[behind];
        b[behind] = 0;
    } else {
        victim = b[m.to];
    }
    b[m.from] = 0;
    const char promo = m.promotion ? piece_kind(m.promotion) : 0;
    b[m.to] = promo ? (white ? char(promo - 'a' + 'A') : promo) : mover;
    int gain[32] = {};
    gain[0] = piece_value(victim) + (promo ? piece_value(promo) - 100 : 0);
    bool side = !white;
    const bool last_rank = rank_of(m.to) == 0 || rank_of(m.to) == 7;
    int n = 0;
    for (int i = 0; i < 31; ++i) {
        const int a = reference_least_valuable_attacker(b, m.to, side);
        if (a < 0) break;
        char lands = b[a];
        int bonus = 0;
        if (piece_kind(lands) == 'p' && last_rank) {
            bonus = 800;
            lands = side ? 'Q' : 'q';
        }
        gain[i + 1] = piece_value(b[m.to]) + bonus - gain[i];
        b[a] = 0;
        b[m.to] = lands;
        side = !side;
        n = i + 1;
    }
    for (int k = n; k >= 1; --k) gain[k - 1] = -std::max(-gain[k - 1], gain[k]);
    return gain[0];
}

// The move leaves the opponent's king attacked: the move played, the king
// looked for on the new board.
inline bool reference_gives_check(const Position& pos, const Move& m) {
    const Position next = position_after_move(pos, m);
    const bool mover_white = is_white_piece(pos.board[m.from]);
    const int king = king_square(next.board, !mover_white);
    return king >= 0 && is_square_attacked(next.board, king, mover_white);
}

// The first legal move after which the opponent is in check with no legal
// move, every move played.
inline Move reference_find_mate_in_one(const Position& pos) {
    for (const Move& m : reference_legal_moves(pos)) {
        const Position next = position_after_move(pos, m);
        if (in_check(next) && reference_legal_moves(next).empty()) return m;
    }
    return NoMove;
}

}  // namespace tavofish::testing_support

#include <gtest/gtest.h>

#include "engine/board/exchange.h"
#include "engine/board/move_words.h"

namespace tavofish::testing_support {

inline bool is_tactical(const Position& pos, const Move& m) { return is_capture(pos, m) || m.promotion; }

inline bool same_moves(const MoveVector& a, const MoveList& b) {
    if (int(a.size()) != b.size()) return false;
    for (int i = 0; i < b.size(); ++i)
        if (!(a[i] == b[i]) || a[i].flags != b[i].flags) return false;
    return true;
}

// The legal list, the tactical lists and the legality test against the
// references, in order and with their flags.
inline void expect_generators_match(const std::vector<Position>& positions) {
    int failures = 0;
    for (const Position& pos : positions) {
        if (failures > 5) break;
        MoveList legal;
        generate_legal(pos, legal);
        const MoveVector expected = reference_legal_moves(pos);
        const MoveVector pseudo = pseudo_legal_moves(pos, false);
        MoveVector tactical_legal, tactical_pseudo;
        for (const Move& m : expected)
            if (is_tactical(pos, m)) tactical_legal.push_back(m);
        for (const Move& m : pseudo)
            if (is_tactical(pos, m)) tactical_pseudo.push_back(m);
        MoveList fast_tactical, fast_pseudo_tactical;
        generate_legal_tactical(pos, fast_tactical);
        generate_pseudo_tactical(pos, fast_pseudo_tactical);
        // The bitboards after each move, updated by make_move from the
        // position's, equal a build from the new board.
        for (const Move& m : expected) {
            const Position next = position_after_move(pos, m);
            const bool same = next.bits == BoardBits(next.board);
            EXPECT_TRUE(same) << position_to_fen(pos) << " " << move_to_uci(m);
            failures += !same;
        }
        // The count of legal moves, which is taken without building the list.
        EXPECT_EQ(count_legal_moves(pos), int(expected.size())) << position_to_fen(pos);
        failures += count_legal_moves(pos) != int(expected.size());
        // Whether a legal move exists, here and after every check (where
        // the king's steps often decide it).
        EXPECT_EQ(has_legal_move(pos), !expected.empty()) << position_to_fen(pos);
        failures += has_legal_move(pos) == expected.empty();
        for (const Move& m : expected) {
            const Position next = position_after_move(pos, m);
            if (!in_check(next)) continue;
            const bool any = !reference_legal_moves(next).empty();
            EXPECT_EQ(has_legal_move(next), any) << position_to_fen(next);
            failures += has_legal_move(next) != any;
        }
        // The lists from a test built beforehand, and the check read from it,
        // here and after every move.
        const LegalityTest test(pos);
        MoveList legal_from_test, tactical_from_test;
        generate_legal(test, legal_from_test);
        generate_legal_tactical(test, tactical_from_test);
        EXPECT_EQ(test.in_check(), in_check(pos)) << position_to_fen(pos);
        failures += test.in_check() != in_check(pos);
        for (const Move& m : expected) {
            const Position next = position_after_move(pos, m);
            EXPECT_EQ(LegalityTest(next).in_check(), in_check(next)) << position_to_fen(next);
            failures += LegalityTest(next).in_check() != in_check(next);
        }
        const bool ok = same_moves(expected, legal) && same_moves(tactical_legal, fast_tactical) &&
                        same_moves(tactical_pseudo, fast_pseudo_tactical) && same_moves(expected, legal_from_test) &&
                        same_moves(tactical_legal, tactical_from_test);
        EXPECT_TRUE(ok) << position_to_fen(pos);
        failures += !ok;
    }
}

// The exchange value of every capture and promotion, and the cheapest
// capturer of every occupied square for both colours.
inline void expect_exchange_matches(const std::vector<Position>& positions) {
    int failures = 0;
    for (const Position& pos : positions) {
        if (failures > 5) break;
        for (const Move& m : legal_moves(pos)) {
            if (!is_tactical(pos, m)) continue;
            const int fast = static_exchange_value(pos, m), slow = reference_static_exchange_value(pos, m);
            EXPECT_EQ(fast, slow) << position_to_fen(pos) << " " << move_to_uci(m);
            failures += fast != slow;
        }
        for (int sq = 0; sq < 64; ++sq) {
            if (!pos.board[sq]) continue;
            for (const bool white : {true, false}) {
                const int fast = least_valuable_attacker(pos.board, sq, white);
                const int slow = reference_least_valuable_attacker(pos.board, sq, white);
                EXPECT_EQ(fast, slow) << position_to_fen(pos) << " " << square_name(sq) << " " << white;
                failures += fast != slow;
            }
        }
    }
}

// gives_check against the move played on every legal move, and the mate in
// one found by screening checks against the one found by playing every move
// (also after a null move, where a mate is a threat).
inline void expect_checks_match(const std::vector<Position>& positions) {
    int failures = 0;
    for (const Position& pos : positions) {
        if (failures > 5) break;
        const int forms = in_check(pos) ? 1 : 2;  // no null move out of check
        for (int form = 0; form < forms; ++form) {
            const Position side = form == 0 ? pos : position_after_null_move(pos);
            const Move fast = find_mate_in_one(side), slow = reference_find_mate_in_one(side);
            EXPECT_TRUE(fast == slow) << position_to_fen(side);
            failures += !(fast == slow);
        }
        const CheckTest checks(pos);
        for (const Move& m : legal_moves(pos)) {
            const bool fast = gives_check(pos, m), slow = reference_gives_check(pos, m);
            EXPECT_EQ(fast, slow) << position_to_fen(pos) << " " << move_to_uci(m);
            EXPECT_EQ(checks.gives_check(m), slow) << "CheckTest " << position_to_fen(pos) << " " << move_to_uci(m);
            failures += fast != slow || checks.gives_check(m) != slow;
        }
        // Quiescence asks about pseudo-legal moves as well.
        for (const Move& m : pseudo_legal_moves(pos, false)) {
            EXPECT_EQ(checks.gives_check(m), gives_check(pos, m))
                << "CheckTest " << position_to_fen(pos) << " " << move_to_uci(m);
            failures += checks.gives_check(m) != gives_check(pos, m);
        }
    }
}

// The check candidates against the full pseudo-legal list: a part of it in
// its order, keeping every move of it that captures, promotes or gives check
// (as the move played shows and as the check test answers). Also after a null
// move, where the side to move may already attack the enemy king.
inline void expect_check_candidates_match(const std::vector<Position>& positions) {
    int failures = 0;
    auto same = [](const Move& a, const Move& b) { return a == b && a.flags == b.flags; };
    for (const Position& pos : positions) {
        if (failures > 5) break;
        for (int form = 0; form < 2; ++form) {
            const Position side = form == 0 ? pos : position_after_null_move(pos);
            const MoveVector full = pseudo_legal_moves(side, false);
            MoveList candidates;
            generate_check_candidates(side, candidates);
            std::size_t at = 0;
            bool in_order = true;
            for (const Move& m : candidates) {
                while (at < full.size() && !same(full[at], m)) ++at;
                if (at == full.size()) {
                    in_order = false;
                    break;
                }
                ++at;
            }
            const CheckTest checks(side);
            MoveVector wanted;
            for (const Move& m : full)
                if (is_tactical(side, m) || reference_gives_check(side, m) || checks.gives_check(m)) wanted.push_back(m);
            MoveList kept;
            for (const Move& m : candidates)
                if (is_tactical(side, m) || reference_gives_check(side, m) || checks.gives_check(m)) kept.push(m);
            // The legal candidates: the candidates the legality test keeps.
            const LegalityTest legality(side);
            MoveVector legal_candidates;
            for (const Move& m : candidates)
                if (legality.legal(m)) legal_candidates.push_back(m);
            MoveList fast_legal_candidates;
            generate_legal_check_candidates(legality, fast_legal_candidates);
            const bool ok = in_order && same_moves(wanted, kept) && same_moves(legal_candidates, fast_legal_candidates);
            EXPECT_TRUE(ok) << position_to_fen(side) << (in_order ? "" : " (out of order)");
            failures += !ok;
        }
    }
}

}  // namespace tavofish::testing_support
