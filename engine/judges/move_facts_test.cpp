/*
 * Checks analyse_move_tactics field by field on small FEN positions, and checks tactic_score,
 * is_strong_tactic and strong_tactic_bonus on records built by hand. Each table row names one
 * record field through a member pointer, together with the value it must hold. run_fact_table sets
 * up the position, finds the move from its UCI text, analyses it and compares that one field.
 * Several rows share a position and move, so one analysis is checked from several sides. The score
 * tests never touch a board: their expected numbers are worked from the weights quoted in their
 * comments.
 */
#include "engine/judges/move_facts.h"

#include <gtest/gtest.h>

#include "engine/judges/facts_test_support.h"
#include "engine/judges/judge_test_support.h"

namespace tavofish {
namespace {

using namespace testing_support;

// One fact of one move: the record's field and the value it must hold.
template <class T>
struct FactCase {
    // Passed to SCOPED_TRACE, so a failing row can be told apart inside the shared loop.
    const char* label;
    const char* fen;
    const char* uci_move;
    // A pointer to a MoveFacts member of type T, so one table type serves every bool field and
    // another every int32 field; run_fact_table reads it with .*.
    T MoveFacts::*field;
    T expected;
};

// Each row builds its own position and runs the full, costly analysis again; nothing is kept
// between rows that share a position and move.
template <class T>
void run_fact_table(const std::initializer_list<FactCase<T>>& cases) {
    for (const FactCase<T>& c : cases) {
        // Ties any failure in this iteration to the row's label.
        SCOPED_TRACE(c.label);
        const Position pos = from_fen(c.fen);
        const MoveFacts f = analyse_move_tactics(pos, find_move(pos, c.uci_move));
        EXPECT_EQ(f.*(c.field), c.expected);
    }
}

// The fields a move that captures, checks or promotes never fills.
constexpr bool MoveFacts::*QuietOnlyFlags[] = {
    &MoveFacts::threatens_mate, &MoveFacts::leaves_opponent_piece_hanging, &MoveFacts::has_follow_up};
// Paired with QuietOnlyFlags: the flags must be false, and these values must equal the row's
// expected number, which is 0 in every row.
constexpr std::int32_t MoveFacts::*QuietOnlyValues[] = {
    &MoveFacts::best_own_capture_after_null, &MoveFacts::follow_up_gain, &MoveFacts::follow_up_capture_value};

// Positions used by several rows.
constexpr const char* QueenTakesRookWithCheck = "4k3/8/8/8/8/8/4r3/4Q1K1 w - - 0 1";
// The FEN's en passant square is d6, so e5xd6 is legal; the capturing pawn then stands on d6,
// diagonally in front of the king on e7.
constexpr const char* EnPassantWithCheck = "8/4k3/8/3pP3/8/8/8/4K3 w - d6 0 1";
// The rook on h8 covers e8, so the queen that appears there can be taken; the promotion itself
// lands on an empty square.
constexpr const char* PromotionFacingRook = "7r/4P3/8/8/8/8/k7/4K3 w - - 0 1";
// Rxh7+ leaves only Kxh7 (the bishop covers g8); then Nxa4 takes what stands there.
constexpr const char* RookDecoyThenQueen = "7k/6pp/8/8/q1B5/8/1N6/6KR w - - 0 1";
// Identical to RookDecoyThenQueen except that a rook stands on a4, so the same line wins 500
// instead of 900 and falls on the other side of the 580 the labels quote.
constexpr const char* RookDecoyThenRook = "7k/6pp/8/8/r1B5/8/1N6/6KR w - - 0 1";
// Rh5 attacks the undefended knight on d5 along the fifth rank.
constexpr const char* RookHitsLooseKnight = "k7/8/8/3n4/8/8/8/K6R w - - 0 1";
// The same, with a black pawn on e6 guarding d5, which turns Rxd5 into a losing exchange.
constexpr const char* RookHitsGuardedKnight = "k7/8/4p3/3n4/8/8/8/K6R w - - 0 1";
// a4-a5 in a pawn ending; after the push and a pass Kxe5 would win a pawn.
constexpr const char* PawnRaceKingInTime = "8/4k3/8/4pK2/P7/8/8/8 w - - 0 1";
// As PawnRaceKingInTime, but with the black king on f7 instead of e7.
constexpr const char* PawnRaceKingTooFar = "8/5k2/8/4pK2/P7/8/8/8 w - - 0 1";
// The same race with the colours reversed and Black to move.
constexpr const char* PawnRaceKingInTimeBlack = "8/8/8/p7/4Pk2/8/4K3/8 b - - 0 1";

// The en passant row has an empty destination square, yet it must still count as a capture.
TEST(MoveFacts, CapturesAndPromotions) {
    run_fact_table<bool>({
        {"queen takes rook with check: a capture", QueenTakesRookWithCheck, "e1e2", &MoveFacts::is_capture,
         true},
        {"queen takes rook with check: a check", QueenTakesRookWithCheck, "e1e2", &MoveFacts::gives_check,
         true},
        {"en passant carries the capture flag", EnPassantWithCheck, "e5d6", &MoveFacts::is_capture, true},
        {"the en passant pawn checks the king on e7", EnPassantWithCheck, "e5d6", &MoveFacts::gives_check,
         true},
        {"a promotion onto an empty square", PromotionFacingRook, "e7e8q", &MoveFacts::is_promotion, true},
        {"... is no capture", PromotionFacingRook, "e7e8q", &MoveFacts::is_capture, false},
    });
    // Qxe2 keeps the full 500 because nothing retakes, while e5xd6 takes 100 and loses 100 to
    // Kxd6, netting 0; the promotion leaves see and captured_value at 0 because both are filled
    // only for captures.
    run_fact_table<std::int32_t>({
        {"an undefended rook: captured 500", QueenTakesRookWithCheck, "e1e2", &MoveFacts::captured_value,
         500},
        {"an undefended rook: exchange 500", QueenTakesRookWithCheck, "e1e2", &MoveFacts::see, 500},
        {"four king moves answer the check", QueenTakesRookWithCheck, "e1e2", &MoveFacts::reply_count, 4},
        {"en passant takes a pawn", EnPassantWithCheck, "e5d6", &MoveFacts::captured_value, 100},
        {"the king takes back: exchange 0", EnPassantWithCheck, "e5d6", &MoveFacts::see, 0},
        {"... which the opponent's best capture shows", EnPassantWithCheck, "e5d6",
         &MoveFacts::best_enemy_capture_after, 100},
        {"mirrored for Black: en passant takes a pawn", "4k3/8/8/8/3Pp3/8/4K3/8 b - d3 0 1", "e4d3",
         &MoveFacts::captured_value, 100},
        {"mirrored for Black: the king takes back", "4k3/8/8/8/3Pp3/8/4K3/8 b - d3 0 1", "e4d3",
         &MoveFacts::see, 0},
        {"a promotion without capture has no exchange value", PromotionFacingRook, "e7e8q", &MoveFacts::see,
         0},
        {"... and takes nothing", PromotionFacingRook, "e7e8q", &MoveFacts::captured_value, 0},
        {"the rook takes the new queen for nothing", PromotionFacingRook, "e7e8q",
         &MoveFacts::best_enemy_capture_after, 900},
        // Were it quiet, the queen would be seen hitting the rook (500).
        {"a promotion is not quiet: no capture after a pass", PromotionFacingRook, "e7e8q",
         &MoveFacts::best_own_capture_after_null, 0},
    });
}

// Each row is a move that captures, checks or promotes, so all six quiet-only fields must stay
// untouched, whatever tactics the position holds.
TEST(MoveFacts, NonQuietMovesLeaveQuietFieldsZero) {
    // JudgeCase supplies the label, FEN and move; its expected value is the number that every
    // quiet-only value field must hold.
    const JudgeCase<int> cases[] = {
        {"a checking capture", QueenTakesRookWithCheck, "e1e2", 0},
        {"a checking en passant capture", EnPassantWithCheck, "e5d6", 0},
        {"a promotion whose queen would hit a rook", PromotionFacingRook, "e7e8q", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const Position pos = from_fen(c.fen);
        const MoveFacts f = analyse_move_tactics(pos, find_move(pos, c.uci_move));
        for (auto field : QuietOnlyFlags) EXPECT_FALSE(f.*field);
        for (auto field : QuietOnlyValues) EXPECT_EQ(f.*field, c.expected);
    }
}

// A mate gives check with reply_count 0, which must not count as a single-reply check. The two
// decoy rows differ only in the piece on a4.
TEST(MoveFacts, ChecksAndReplies) {
    run_fact_table<bool>({
        {"back-rank mate is a check", "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "a1a8", &MoveFacts::gives_check,
         true},
        {"mate has no reply, so no single-reply check", "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "a1a8",
         &MoveFacts::single_reply_check, false},
        {"Ra8+ leaves only Kh7", "7k/6p1/8/8/8/8/8/R5K1 w - - 0 1", "a1a8", &MoveFacts::single_reply_check,
         true},
        {"the one reply does not take the rook", "7k/6p1/8/8/8/8/8/R5K1 w - - 0 1", "a1a8",
         &MoveFacts::forced_recapture_wins, false},
        {"Rxh7+ Kxh7 Nxa4 wins the queen: 900 >= 580", RookDecoyThenQueen, "h1h7",
         &MoveFacts::forced_recapture_wins, true},
        {"the decoy is a single-reply check", RookDecoyThenQueen, "h1h7", &MoveFacts::single_reply_check,
         true},
        {"Rxh7+ Kxh7 Nxa4 wins only a rook: 500 < 580", RookDecoyThenRook, "h1h7",
         &MoveFacts::forced_recapture_wins, false},
        {"a quiet rook move gives no check", RookHitsLooseKnight, "h1h5", &MoveFacts::gives_check, false},
    });
    // Eleven replies after Rh5: the king on a8 reaches a7, b7 and b8, and the knight on d5 has all
    // eight of its squares free.
    run_fact_table<std::int32_t>({
        {"mate leaves no reply", "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "a1a8", &MoveFacts::reply_count, 0},
        {"Ra8+ leaves one reply", "7k/6p1/8/8/8/8/8/R5K1 w - - 0 1", "a1a8", &MoveFacts::reply_count, 1},
        {"three king moves and eight knight moves", RookHitsLooseKnight, "h1h5", &MoveFacts::reply_count, 11},
    });
}

// A loose knight counts as hanging and a guarded one does not.
TEST(MoveFacts, QuietMoveThreats) {
    run_fact_table<bool>({
        {"the rook attacks a loose knight", RookHitsLooseKnight, "h1h5",
         &MoveFacts::leaves_opponent_piece_hanging, true},
        {"a knight guarded by a pawn does not hang", RookHitsGuardedKnight, "h1h5",
         &MoveFacts::leaves_opponent_piece_hanging, false},
        {"no mate is threatened", RookHitsLooseKnight, "h1h5", &MoveFacts::threatens_mate, false},
    });
    // best_own_capture_after_null never goes below 0: a capture that loses the exchange counts as
    // nothing. The pawn-race rows keep Kxe5 worth 100, but count it only in the position where the
    // black king starts on f7.
    run_fact_table<std::int32_t>({
        {"were Black to pass, Rxd5 wins 320", RookHitsLooseKnight, "h1h5",
         &MoveFacts::best_own_capture_after_null, 320},
        {"Rxd5 exd5 loses: nothing to win", RookHitsGuardedKnight, "h1h5",
         &MoveFacts::best_own_capture_after_null, 0},
        {"Black can take nothing", RookHitsLooseKnight, "h1h5", &MoveFacts::best_enemy_capture_after, 0},
        {"a knight moved next to a pawn is taken for nothing", "k7/8/8/3p4/8/8/3N4/K7 w - - 0 1", "d2e4",
         &MoveFacts::best_enemy_capture_after, 320},
        // Kxe5 after a pass would win 100, but the race is lost for the pawn.
        {"the defending king catches the pawn: nothing counts", PawnRaceKingInTime, "a4a5",
         &MoveFacts::best_own_capture_after_null, 0},
        {"mirrored for Black", PawnRaceKingInTimeBlack, "a5a4", &MoveFacts::best_own_capture_after_null, 0},
        {"the king is a step too far: Kxe5 counts", PawnRaceKingTooFar, "a4a5",
         &MoveFacts::best_own_capture_after_null, 100},
    });
}

// One default-constructed Position serves every row, since the record must be all zero whatever
// the board holds.
TEST(MoveFacts, NoMoveGivesTheEmptyRecord) {
    const Position pos;
    // Move(-1, 28) and Move(12, -1) each carry one negative square, the header's condition for the
    // all-zero record; NoMove is checked alongside them.
    for (const Move& m : {NoMove, Move(-1, 28), Move(12, -1)}) {
        const MoveFacts f = analyse_move_tactics(pos, m);
        expect_same_facts(f, MoveFacts{});
        // 540 agrees with the first row of TacticScore.WorkedValues, which rounds the reply term
        // 539.889.
        EXPECT_EQ(tactic_score(f), 540);
        EXPECT_FALSE(is_strong_tactic(f));
        EXPECT_EQ(strong_tactic_bonus(f), 0);
    }
}

// ---------------------------------------------------------------------------
// The score of a record
// ---------------------------------------------------------------------------

// A quiet double attack that leaves a piece hanging, with a pin as its second
// motif and nothing for the opponent to take: it passes every gate of a
// strong tactic but the score, which the caller tunes with the capture gain
// after a pass (own) and the reply count.
MoveFacts strong_shape(int own, int replies) {
    // Value-initialised, so every field the shape does not set is zero, and each test changes only
    // what it names.
    MoveFacts f{};
    f.leaves_opponent_piece_hanging = true;
    f.double_attack = true;
    f.creates_pin = true;
    f.best_own_capture_after_null = own;
    f.reply_count = replies;
    return f;
}

// One record and its three expected readings: tactic_score, is_strong_tactic and
// strong_tactic_bonus.
struct ScoreCase {
    const char* label;
    MoveFacts facts;
    int score;
    bool strong;
    int bonus;
};

// Records are built field by field, so the expected numbers depend only on the scoring weights and
// not on any position.
TEST(TacticScore, WorkedValues) {
    MoveFacts queen_grab{};  // takes an undefended queen, 45 replies
    queen_grab.is_capture = true;
    queen_grab.captured_value = 900;
    queen_grab.see = 900;
    queen_grab.reply_count = 45;

    // see, reply_count and best_enemy_capture_after are set past the limits the score clamps them
    // to, which the row's label names; the row checks those clamps.
    MoveFacts bad_capture{};  // takes a pawn, loses 1800, 90 replies, 1000 to lose
    bad_capture.is_capture = true;
    bad_capture.captured_value = 100;
    bad_capture.see = -1800;
    bad_capture.reply_count = 90;
    bad_capture.best_enemy_capture_after = 1000;

    // strong_4000 and near_4000 differ only by one reply, which costs 12 points here and drops the
    // score from exactly 4000, the strong-tactic threshold, to 3988.
    MoveFacts strong_4000 = strong_shape(112, 0);
    strong_4000.discovered_attack = true;
    MoveFacts near_4000 = strong_shape(112, 1);
    near_4000.discovered_attack = true;
    // The next three records each break one gate of the 4500 shape: a check, a missing second
    // motif, and an enemy gain of 348 just above the own gain of 347.
    MoveFacts checking = strong_shape(347, 14);
    checking.gives_check = true;
    MoveFacts no_second_motif = strong_shape(347, 14);
    no_second_motif.creates_pin = false;
    MoveFacts outgunned = strong_shape(347, 14);
    outgunned.best_enemy_capture_after = 348;
    // The own gain is 99, one below the pawn that a strong tactic needs, even though the score
    // still reaches 3982.
    MoveFacts too_little = strong_shape(99, 0);
    too_little.discovered_attack = true;

    // Worked by hand: W is the weighted sum, the rest the integer terms.
    const ScoreCase cases[] = {
        {"the empty record: only the reply term, 539.889", MoveFacts{}, 540, false, 0},
        // W = 2.52395 + 1.48514 + 0.680629 = 4.689719; tier 1400 + a third of it.
        {"a free queen", queen_grab, 4690 + 1400 + 466, false, 0},
        // W = 2.52395 + 0.165016 - 0.680629 - 0.89168; no tier.
        {"clamped exchange, replies and enemy gain", bad_capture, 1117, false, 0},
        // W = 0.90709 + 0.745221 + 0.539889 + 0.157822 = 2.350022; pin 700, double attack 950.
        {"a strong tactic scoring exactly 4000", strong_4000, 4000, true, 160},
        {"one more reply: 3988 falls short", near_4000, 3988, false, 0},
        // W = 0.90709 + 0.383921 + 0.476284 = 1.767294; tier 500: 500 + 250 + 700 + 166 + 166 + 950.
        {"4499 gives 179", strong_shape(338, 13), 4499, true, 179},
        // W = 0.90709 + 0.371924 + 0.488965 = 1.767979.
        {"4500 gives 180", strong_shape(347, 14), 4500, true, 180},
        // W = 0.90709 + 0.323933 + 0.562240 = 1.793263.
        {"4525 still gives 180", strong_shape(399, 18), 4525, true, 180},
        {"a check is never a strong tactic", checking, 1768 + 1692 + 2732, false, 0},
        {"a second motif is needed", no_second_motif, 1768 + 2732 - 700 - 166, false, 0},
        // W loses 0.89168 * 348 / 900 = 0.344783, and the third of the tier.
        {"the opponent wins more back than we threaten", outgunned, 1423 + 2732 - 166, false, 0},
        // W = 0.90709 + 0.745221 + 0.539889 + 0.139503 = 2.331703.
        {"a threat below a pawn is too little", too_little, 2332 + 1650, false, 0},
    };
    // The bonus rows trace min(score / 25, 180) with integer division: 4000 gives 160, 4499 gives
    // 179, 4500 gives 180, and 4525 would give 181 but is capped at 180.
    for (const ScoreCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(tactic_score(c.facts), c.score);
        EXPECT_EQ(is_strong_tactic(c.facts), c.strong);
        EXPECT_EQ(strong_tactic_bonus(c.facts), c.bonus);
    }
}

}  // namespace
}  // namespace tavofish
