/*
 * Tests the static evaluation, reaching it both through a Searcher and through a bare EvalCache:
 * hand_written_evaluation's value, sums and phase, the two draw exits, the cache's storing and
 * returning of values, the blend with an outside evaluator, and pseudo_legal_move_count against
 * the move generator. Further tests compare threatened_pieces_penalty with a slow reference built
 * from attack_count_map and least_valuable_attacker, check that every per-side term treats a side
 * and its mirrored opposite alike, and pin the values on fixed game positions through digests.
 * Most tests build their own Searcher or cache, so no stored value carries from one test to the
 * next.
 */
#include "engine/eval/evaluation.h"

#include <gtest/gtest.h>

#include <memory>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "engine/board/attacks.h"
#include "engine/eval/eval_test_util.h"
#include "engine/eval/king_safety.h"
#include "engine/eval/outposts.h"
#include "engine/eval/pawns.h"
#include "engine/eval/pieces.h"
#include "engine/board/exchange.h"
#include "engine/board/movegen.h"
#include "engine/search/searcher.h"

namespace tavofish {
namespace {

using eval_test::fen;

// The cache is sized here because an unsized EvalCache stores nothing and finds nothing (see
// UnsizedCacheEvaluatesAndKeepsNothing), which would make the cache checks below meaningless.
std::unique_ptr<Searcher> searcher_with_cache() {
    auto s = std::make_unique<Searcher>();
    s->eval.entries.resize(DefaultEvalCacheEntries);
    return s;
}

// At phase 24 the endgame sum has no weight, so the value is the middlegame sum: 8, with the
// balanced material and squares leaving only the tempo.
TEST(Evaluation, StartPositionIsTheTempo) {
    auto s = std::make_unique<Searcher>();
    const Position start;
    EXPECT_EQ(s->evaluate(start), 8);
    const HandWrittenValue e = hand_written_evaluation(start);
    EXPECT_EQ(e.value, 8);
    EXPECT_EQ(e.phase, 24);
    EXPECT_EQ(e.middlegame, 8);
    EXPECT_EQ(e.endgame, 5);
    // With Black to move the tempo is Black's and the sign turns: 8 again.
    EXPECT_EQ(s->evaluate(fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1")), 8);
}

// The first evaluate fills the cache under pos.key. Overwriting that entry with 1234 then shows
// that a hit is returned without recomputing, since no outside evaluator is set on this Searcher.
TEST(Evaluation, CacheHoldsTheHandWrittenValue) {
    auto s = searcher_with_cache();
    const Position pos = fen("r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4");
    const int value = s->evaluate(pos);
    EXPECT_EQ(value, hand_written_evaluation(pos).value);
    int cached = 0;
    ASSERT_TRUE(s->eval.lookup(pos.key, cached));
    EXPECT_EQ(cached, value);
    // A cached value is returned as it stands.
    s->eval.store(pos.key, 1234);
    EXPECT_EQ(s->evaluate(pos), 1234);
}

// The king-and-pawn test runs before the cache is read or written, so the planted 777 is neither
// returned nor replaced.
TEST(Evaluation, KingPawnDrawIsZeroWhateverTheCache) {
    auto s = searcher_with_cache();
    const Position pos = fen("8/8/4k3/8/8/8/4P3/K7 b - - 0 1");
    s->eval.store(pos.key, 777);
    EXPECT_EQ(s->evaluate(pos), 0);
    int cached = 0;
    ASSERT_TRUE(s->eval.lookup(pos.key, cached));
    EXPECT_EQ(cached, 777) << "the drawn exit writes nothing";
}

// An exact draw leaves the cache untouched: the lookup fails after evaluate. Moving the bishop one
// file, to d2, removes the draw and the value climbs above 200.
TEST(Evaluation, WrongBishopDrawIsZeroAndNotCached) {
    auto s = searcher_with_cache();
    // Bishop on a dark square, promotion square h8 light, Black king on h8.
    const Position pos = fen("7k/8/8/7P/8/8/2B5/4K3 w - - 0 1");
    const HandWrittenValue e = hand_written_evaluation(pos);
    EXPECT_TRUE(e.exact_draw);
    EXPECT_EQ(e.value, 0);
    EXPECT_EQ(s->evaluate(pos), 0);
    int cached = 0;
    EXPECT_FALSE(s->eval.lookup(pos.key, cached));
    // The right bishop wins on.
    const Position right = fen("7k/8/8/7P/8/8/3B4/4K3 w - - 0 1");
    EXPECT_FALSE(hand_written_evaluation(right).exact_draw);
    EXPECT_GT(s->evaluate(right), 200);
}

TEST(Evaluation, PhaseAboveTwentyFourIsTwentyFour) {
    // Three queens a side after promotions: phase 32.
    const Position pos = fen("qqbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/QQBQKBNR w Kk - 0 30");
    const HandWrittenValue e = hand_written_evaluation(pos);
    EXPECT_GT(e.phase, 24);
    EXPECT_EQ(e.value, e.middlegame) << "the endgame sum has weight 0, never negative";
}

// The side-to-move view turns the sign, so the same material lead is at least +510 for White to
// move and at most -510 for Black to move; 510 is three quarters of 680.
TEST(Evaluation, QueenAgainstLighterPiecesKeepsThreeQuarters) {
    // Material lead 900 + 200 - 320 - 100 = 680: at least 510.
    const Position white = fen("4k3/8/2n1p3/8/8/8/1P1P4/3QK3 w - - 0 40");
    EXPECT_GE(hand_written_evaluation(white).value, 510);
    const Position black = fen("4k3/8/2n1p3/8/8/8/1P1P4/3QK3 b - - 0 40");
    EXPECT_LE(hand_written_evaluation(black).value, -510);
}

// Only white_to_move differs, so the difference of the sums is the tempo given once to each side:
// 8 - (-8) = 16 in the middlegame and 5 - (-5) = 10 in the endgame. With phase 24 the value equals
// the middlegame sum.
TEST(Evaluation, SideToMoveChangesTempoAndSign) {
    const Position w = fen("r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10");
    Position b = w;
    b.white_to_move = false;
    const HandWrittenValue ew = hand_written_evaluation(w), eb = hand_written_evaluation(b);
    EXPECT_EQ(ew.middlegame - eb.middlegame, 16);
    EXPECT_EQ(ew.endgame - eb.endgame, 10);
    EXPECT_EQ(ew.value, ew.middlegame * 24 / 24 + 0);
}

TEST(Evaluation, OutsideEvaluatorBlends) {
    const Position pos = fen("r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4");
    auto s = searcher_with_cache();
    auto outside = [](const Position&) { return std::optional<int>(100); };
    // Each call re-plants 20 in the cache so that the blend starts from a known hand-written
    // value, whatever the previous call stored.
    auto with = [&](int weight, std::uint8_t mode) {
        s->set_external_evaluator(outside, weight, mode);
        s->eval.store(pos.key, 20);  // the hand-written value, as cached
        return s->evaluate(pos);
    };
    // Mode 0 mixes by weight: (50 * 20 + 50 * 100) / 100 = 60. Mode 1 adds a weighted share of the
    // outside value: 20 + 50% of 100 = 70. Weight 0 leaves 20 and weight 100 gives 100.
    EXPECT_EQ(with(50, 0), 60);
    EXPECT_EQ(with(50, 1), 70);
    EXPECT_EQ(with(0, 0), 20);
    EXPECT_EQ(with(100, 0), 100);
    // Weight 100, mode 0: the outside value even in a drawn ending.
    s->set_external_evaluator(outside, 100, 0);
    EXPECT_EQ(s->evaluate(fen("8/8/4k3/8/8/8/4P3/K7 b - - 0 1")), 100);
    // No value from outside: the hand-written one.
    s->set_external_evaluator([](const Position&) { return std::optional<int>(); }, 50, 0);
    EXPECT_EQ(s->evaluate(pos), hand_written_evaluation(pos).value);
    // Mode 1 saturates.
    s->set_external_evaluator([](const Position&) { return std::optional<int>(2'000'000'000); }, 100, 1);
    s->eval.store(pos.key, 2'000'000'000);
    // 2,000,000,000 + 2,000,000,000 is beyond the range of int, so the result is pinned at the
    // largest int rather than wrapping.
    EXPECT_EQ(s->evaluate(pos), 2'147'483'647);
}

TEST(EvalCache, UnsizedCacheEvaluatesAndKeepsNothing) {
    // A caller that only evaluates holds an unsized cache: the value is the
    // hand-written one and nothing is stored or found.
    EvalCache cache;
    const char* fens[] = {
        "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
        "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 4 4",
        "4k3/8/2n1p3/8/8/8/1P1P4/3QK3 w - - 0 40",
    };
    for (const char* f : fens) {
        const Position pos = fen(f);
        EXPECT_EQ(evaluate(pos, cache), hand_written_evaluation(pos).value) << f;
        // With no entries the store has nowhere to go, so the lookup that follows fails and the
        // second evaluate recomputes the same value instead of returning 55.
        cache.store(pos.key, 55);
        int cached = 0;
        EXPECT_FALSE(cache.lookup(pos.key, cached)) << f;
        EXPECT_EQ(evaluate(pos, cache), hand_written_evaluation(pos).value) << f;
    }
    EXPECT_TRUE(cache.entries.empty());
    // The drawn king-and-pawn ending is 0 without any cache either.
    EXPECT_EQ(evaluate(fen("8/8/4k3/8/8/8/4P3/K7 b - - 0 1"), cache), 0);
}

// size_if_empty sizes only an empty cache, so calling it a second time keeps the stored entry.
// empty_entries clears the contents but keeps the size.
TEST(EvalCache, SizingAndEmptyingKeepWhatTheyShould) {
    EvalCache cache;
    cache.size_if_empty();
    ASSERT_EQ(cache.entries.size(), DefaultEvalCacheEntries);
    const Position pos = fen("r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4");
    const int value = evaluate(pos, cache);
    int cached = 0;
    ASSERT_TRUE(cache.lookup(pos.key, cached));
    EXPECT_EQ(cached, value);
    // Sizing a sized cache keeps its contents; emptying keeps its size.
    cache.size_if_empty();
    EXPECT_TRUE(cache.lookup(pos.key, cached));
    cache.empty_entries();
    EXPECT_EQ(cache.entries.size(), DefaultEvalCacheEntries);
    EXPECT_FALSE(cache.lookup(pos.key, cached));
}

// Cache a returns the planted 4321, while cache b, sized the same but never written, gives the
// hand-written value.
TEST(EvalCache, TwoCachesDoNotShareValues) {
    // Each thread holds its own cache: what one stores the other never reads.
    EvalCache a, b;
    a.size_if_empty();
    b.size_if_empty();
    const Position pos = fen("r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4");
    a.store(pos.key, 4321);
    EXPECT_EQ(evaluate(pos, a), 4321);
    EXPECT_EQ(evaluate(pos, b), hand_written_evaluation(pos).value);
}

// The extra positions add castling rights for both sides, an en-passant square, pawns one step
// from promotion, a capture onto the promotion square and a queen on the kings' file.
TEST(Evaluation, MobilityCountsTheGeneratorsMoves) {
    const char* extra[] = {
        "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1",
        "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1",
        "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
        "8/2P5/8/8/8/8/5p2/K6k w - - 0 1",
        "1n2k3/P7/8/8/8/8/8/4K3 w - - 0 1",
        "r3k2r/8/8/8/4q3/8/8/R3K2R w KQkq - 0 1",
    };
    std::vector<Position> positions = eval_test::game_positions(40, 120);
    for (const char* f : extra) positions.push_back(fen(f));
    for (const Position& pos : positions) {
        // One EvalContext, built from pos as it stands, serves both colours. The count must
        // therefore not depend on whose turn pos records.
        EvalContext x(pos);
        for (bool white : {true, false}) {
            // Only white_to_move changes, so castling rights and the en-passant square stay as
            // they are while the generator counts each side's moves.
            Position turn = pos;
            turn.white_to_move = white;
            MoveList list;
            generate_pseudo_legal(turn, list, false);
            ASSERT_EQ(pseudo_legal_move_count(x, white), list.size())
                << position_to_fen(pos) << (white ? " white" : " black");
        }
    }
}

TEST(Evaluation, MirroredPositionsEvaluateAlike) {
    // Every term is the same for both colours but one: king_attack_score
    // counts "locked" centre pairs by the White pawn's rank (c3..f6), so a
    // mirrored position may count other pairs. The check allows exactly the
    // difference of that term. The mirror cannot keep the number of plies
    // played (the side to move changes), so the opening plies are left out.
    for (const Position& pos : eval_test::game_positions(60, 100)) {
        if (plies_played(pos) <= 21) continue;
        const Position m = eval_test::mirrored(pos);
        const HandWrittenValue a = hand_written_evaluation(pos), b = hand_written_evaluation(m);
        const int ka = king_attack_score(pos, true, nullptr, nullptr) - king_attack_score(pos, false, nullptr, nullptr);
        const int kb = king_attack_score(m, false, nullptr, nullptr) - king_attack_score(m, true, nullptr, nullptr);
        // In the mirror the king-attack part of White's-view sum is -kb, so removing each
        // position's part leaves two sums that must be exact negatives of each other.
        EXPECT_EQ(a.middlegame - ka, -(b.middlegame - -kb)) << position_to_fen(pos);
        EXPECT_EQ(a.endgame, -b.endgame) << position_to_fen(pos);
        // The values are for the side to move, and that side swaps in the mirror. They can
        // therefore be equal only when the two king-attack parts agree.
        if (ka == kb) {
            EXPECT_EQ(a.value, b.value) << position_to_fen(pos);
        }
    }
}

}  // namespace
}  // namespace tavofish

namespace tavofish {
namespace {

// The threatened-pieces penalty exactly as the rule words it, with the
// count maps and least_valuable_attacker: the evaluation's
// faster path must give the same numbers.
int reference_threatened_pieces_penalty(const Position& pos, bool white) {
    if (is_opening_phase(pos)) return 0;
    // The maps are zeroed because attack_count_map adds its counts into them rather than
    // overwriting.
    int wm[64] = {}, bm[64] = {};
    attack_count_map(pos, true, wm);
    attack_count_map(pos, false, bm);
    const int* own = white ? wm : bm;
    const int* opp = white ? bm : wm;
    int total = 0;
    for (int sq = 0; sq < 64; ++sq) {
        const char p = pos.board[sq];
        const char kind = piece_kind(p);
        // Only knights, bishops, rooks and queens of the asked side are scored; pawns, kings and
        // empty squares are skipped.
        if (!piece_is_side(p, white) || kind == 'p' || kind == 'k' || !p) continue;
        const int c = piece_value(p), a = opp[sq], d = own[sq];
        // A piece that is defended and not attacked costs nothing.
        if (a == 0 && d > 0) continue;
        int pen = 0;
        if (d == 0) pen += kind == 'q' ? 32 : kind == 'r' ? 17 : 11;
        // Attackers outnumbering defenders cost a share of the piece's value per extra attacker.
        // For example, a piece worth 320 with two attackers and one defender adds 320 * 1 / 32 =
        // 10.
        if (d < a) pen += c * (a - d) / 32;
        if (d < 2 && a > 0) pen += c / 45;
        pen += kind == 'q' ? 16 : kind == 'r' ? 8 : 0;
        // The opponent's cheapest attacker decides the extra cost, and a king is not counted as
        // one. A piece worth 320 attacked by one worth 100 adds (320 - 100) / 22 = 10, because 320
        // exceeds 100 + 80.
        const int attacker = least_valuable_attacker(pos.board, sq, !white);
        if (attacker >= 0 && piece_kind(pos.board[attacker]) != 'k') {
            const int v = piece_value(pos.board[attacker]);
            if (c > v + 80) pen += (c - v) / 22;
        }
        total += pen;
    }
    // The sum is clamped to 0..120, the same cap the evaluation's own path applies.
    return std::clamp(total, 0, 120);
}

// Both count sources are checked: with null maps the context's planes are read, and with the
// caller's maps the map path is used, whose unattacked shortcuts find nothing, so every piece goes
// through the per-square counts. The king-attack score must also agree between the two sources.
TEST(EvaluationTerms, ThreatenedPiecesMatchTheWordedRule) {
    for (const Position& pos : eval_test::game_positions(60, 120)) {
        for (bool white : {true, false}) {
            ASSERT_EQ(threatened_pieces_penalty(pos, white, nullptr, nullptr),
                      reference_threatened_pieces_penalty(pos, white))
                << position_to_fen(pos) << (white ? " white" : " black");
            int wm[64] = {}, bm[64] = {};
            attack_count_map(pos, true, wm);
            attack_count_map(pos, false, bm);
            ASSERT_EQ(threatened_pieces_penalty(pos, white, wm, bm), reference_threatened_pieces_penalty(pos, white));
            ASSERT_EQ(king_attack_score(pos, white, wm, bm), king_attack_score(pos, white, nullptr, nullptr));
        }
    }
}

// Digests of what the evaluation gives the positions of fixed games, fifty
// positions to a digest: the hand-written value with its sums and phase, each
// side's mobility, threats, king attack and opening value, the king-and-pawn
// draw test and the castled-king pawn push of every legal move. The values
// were taken from the evaluation as it stood; a change of any of them on any
// of these positions changes a digest, and the failure names the block.
TEST(Evaluation, ValuesOnFixedGamesAreKept) {
    // One digest per block of 50 positions, in order. A size mismatch prints the current digests
    // in this array's own form.
    constexpr std::uint64_t Expected[] = {
        0xc54cb49581f55784ULL,
        0x74a1e11e41889bb9ULL,
        0xda2cb113c0180994ULL,
        0xd9cd1249263d9123ULL,
        0xdeb9b7219a09c192ULL,
        0x8f03d956c56ba0e0ULL,
        0x777391a3987a2281ULL,
        0x822b3578604ad09aULL,
        0xb3413cc3afd93b5dULL,
        0x6e0fd24d1fb8f297ULL,
        0xf0f0c7e112ab68cbULL,
        0x9b1aed96a630f930ULL,
        0x61691615d8ddc421ULL,
        0xc46c4c5816625091ULL,
        0x047d8607f5341f6fULL,
        0x8efc937461ff45f3ULL,
        0xfd8b710856f588ddULL,
        0xa8745f45767b736aULL,
        0x808cee60e736a3aeULL,
        0x8592e28ca7f23a73ULL,
        0xb4d67ccdc502c02bULL,
        0x898138e973754c00ULL,
        0xcc5e63d2add82394ULL,
        0x8d131f91a9099850ULL,
        0x68444adc0d18e738ULL,
        0xc91fe6b8d11345ccULL,
        0x86f3d1764af7338cULL,
        0x2ebc92b9953c9570ULL,
        0x5bbe0d3ece3beefdULL,
        0x2a5a62b46671ae37ULL,
        0xa2e827bd1096987fULL,
        0x994c4beea753e3e6ULL,
        0xc9b09b685a911528ULL,
        0x7dc483f2d8e72fc8ULL,
        0x845fda8dddf9b20dULL,
        0xb257c3c892af4328ULL,
        0x8af1c38e120da9b5ULL,
        0xf29c21d85aa220d9ULL,
        0x9a75507919bc8acfULL,
        0xc4face53726d6966ULL,
        0xe901781cad30330aULL,
        0xc9db209f437cf71cULL,
        0x5692e5178ab8b70cULL,
        0xdb122db196256042ULL,
        0xb3dc1949b30a3aafULL,
        0x292bd923a6740411ULL,
        0xd31ab5e104a9da24ULL,
        0x186b7e26418a0dbbULL,
    };
    const std::vector<Position> positions = eval_test::game_positions(24, 100);
    std::vector<std::uint64_t> digests;
    std::uint64_t h = 0;
    // The mix depends on order, so the same values in a different order give another digest.
    // Negative values enter through the unsigned conversion, and the unsigned arithmetic wraps
    // instead of overflowing.
    auto mix = [&h](std::int64_t v) { h = (h ^ std::uint64_t(v)) * 0x100000001B3ULL + 0x9E3779B97F4A7C15ULL; };
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const Position& pos = positions[i];
        const HandWrittenValue e = hand_written_evaluation(pos);
        mix(e.value);
        mix(e.exact_draw);
        mix(e.middlegame);
        mix(e.endgame);
        mix(e.phase);
        const EvalContext x(pos);
        for (bool white : {true, false}) {
            mix(pseudo_legal_move_count(x, white));
            mix(threatened_pieces_penalty(x, white, nullptr, nullptr));
            mix(king_attack_score(x, white, nullptr, nullptr));
            mix(opening_rules_value(x, white));
        }
        mix(is_king_pawn_draw(pos));
        MoveList moves;
        // generate_legal's move order becomes part of the digest, because each move's pawn-push
        // value is mixed in turn.
        generate_legal(pos, moves);
        for (const Move& m : moves) mix(pawn_push_near_castled_king(pos, m));
        // A block closes after every fiftieth position and after the last one, and h restarts at
        // 0, so a change affects only its own block's digest. The last block may hold fewer than
        // 50 positions.
        if (i % 50 == 49 || i + 1 == positions.size()) {
            digests.push_back(h);
            h = 0;
        }
    }
    std::string listing;
    for (const std::uint64_t d : digests) listing += "        0x" + [d] {
        char buf[17];
        std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(d));
        return std::string(buf);
    }() + "ULL,\n";
    ASSERT_EQ(digests.size(), std::size(Expected)) << listing;
    for (std::size_t b = 0; b < digests.size(); ++b)
        EXPECT_EQ(digests[b], Expected[b]) << "positions " << 50 * b << " to " << 50 * b + 49;
}

// Every per-side term gives the same value to a side and to the other side
// in the mirrored position (king_attack_score aside, see above).
TEST(EvaluationTerms, EveryTermIsColourBlind) {
    for (const Position& pos : eval_test::game_positions(60, 120)) {
        if (plies_played(pos) <= 21) continue;  // the mirror changes the plies played
        const Position m = eval_test::mirrored(pos);
        const EvalContext x(pos), y(m);
        // The same closedness value goes to both positions' bishop terms, so those checks hold
        // closedness fixed rather than test it.
        const int cl = closedness(x);
        SCOPED_TRACE(position_to_fen(pos));
        for (bool w : {true, false}) {
            ASSERT_EQ(wing_pawn_majority_score(x, w), wing_pawn_majority_score(y, !w));
            ASSERT_EQ(advanced_pawn_wedge(x, w), advanced_pawn_wedge(y, !w));
            ASSERT_EQ(outpost_square_count(x, w), outpost_square_count(y, !w));
            ASSERT_EQ(doubled_isolated_penalty(x, w).mg, doubled_isolated_penalty(y, !w).mg);
            ASSERT_EQ(endgame_rook_activity(x, w), endgame_rook_activity(y, !w));
            ASSERT_EQ(bishop_queen_battery_score(x, w), bishop_queen_battery_score(y, !w));
            ASSERT_EQ(bishop_pair_bonus(x, w, cl).mg, bishop_pair_bonus(y, !w, cl).mg);
            ASSERT_EQ(minor_imbalance_bonus(x, w).eg, minor_imbalance_bonus(y, !w).eg);
            ASSERT_EQ(trapped_minor_value(x, w), trapped_minor_value(y, !w));
            ASSERT_EQ(bad_bishop_penalty(x, w, cl), bad_bishop_penalty(y, !w, cl));
            ASSERT_EQ(rook_pair_bonus(x, w).mg, rook_pair_bonus(y, !w).mg);
            ASSERT_EQ(back_rank_pressure(x, w), back_rank_pressure(y, !w));
            ASSERT_EQ(supported_pawn_storm_bonus(x, w), supported_pawn_storm_bonus(y, !w));
            ASSERT_EQ(threatened_pieces_penalty(x, w, nullptr, nullptr),
                      threatened_pieces_penalty(y, !w, nullptr, nullptr));
            ASSERT_EQ(development_lead_against_central_king(x, w), development_lead_against_central_king(y, !w));
            ASSERT_EQ(central_pawn_pressure_on_king(x, w), central_pawn_pressure_on_king(y, !w));
            ASSERT_EQ(pawn_storm_score(pos, w), pawn_storm_score(m, !w));
            ASSERT_EQ(knight_outpost_reach_score(x, w), knight_outpost_reach_score(y, !w));
            ASSERT_EQ(knight_outpost_occupation_score(x, w), knight_outpost_occupation_score(y, !w));
            ASSERT_EQ(bishop_outpost_occupation_score(x, w), bishop_outpost_occupation_score(y, !w));
            ASSERT_EQ(opening_rules_value(x, w), opening_rules_value(y, !w));
            ASSERT_EQ(king_pawn_shelter_score(pos, w), king_pawn_shelter_score(m, !w));
            ASSERT_EQ(pseudo_legal_move_count(x, w), pseudo_legal_move_count(y, !w));
        }
        // Square values are compared piece by piece; bishops, queens and empty squares fall to the
        // continue.
        for (int sq = 0; sq < 64; ++sq) {
            const char kind = piece_kind(pos.board[sq]);
            MgEg a, b;
            if (kind == 'p') {
                a = pawn_square_value(x, sq);
                // sq ^ 56 keeps the file and flips the rank, which is where the mirrored piece
                // stands. For example, e2 (12) becomes e7 (52).
                b = pawn_square_value(y, sq ^ 56);
            } else if (kind == 'n') {
                a = knight_square_value(x, sq);
                b = knight_square_value(y, sq ^ 56);
            } else if (kind == 'r') {
                a = rook_square_value(x, sq);
                b = rook_square_value(y, sq ^ 56);
            } else if (kind == 'k') {
                a = king_square_value(x, sq);
                b = king_square_value(y, sq ^ 56);
            } else {
                continue;
            }
            ASSERT_EQ(a.mg, b.mg) << square_name(sq);
            ASSERT_EQ(a.eg, b.eg) << square_name(sq);
        }
    }
}

}  // namespace
}  // namespace tavofish
