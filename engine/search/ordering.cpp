#include "engine/search/ordering.h"

#include <algorithm>
#include <cstdlib>

#include "engine/board/attacks.h"
#include "engine/eval/king_safety.h"
#include "engine/board/exchange.h"
#include "engine/judges/look_ahead.h"
#include "engine/board/movegen.h"
#include "engine/knowledge/endings.h"
#include "engine/judges/forks.h"
#include "engine/board/move_words.h"
#include "engine/search/searcher.h"

namespace tavofish {

namespace {

// Order scores, highest first. The root tables put proven root moves ahead
// of everything; then the table move; then captures, promotions, killers and
// the countermove, with quiet moves ordered by their history.
constexpr int RootMateFollowUpScore = 1'100'000;
constexpr int RootExchangeOkScore = 1'050'000;
constexpr int RootPawnCaptureWinsScore = 1'030'000;
constexpr int TableMoveScore = 1'000'000;
constexpr int PromotionOrderBase = 80'000;
constexpr int KnightForkBonus = 2'500;
constexpr int SupportedLeverBonus = 95'000;
constexpr int AdvancedPawnPushBonus = 70'000;  // to the mover's sixth or seventh rank
constexpr int CastledKingPushWeight = 1'200;   // times pawn_push_near_castled_king (0 or 120)
constexpr int CastlingBonus = 1'000;
constexpr int RookCutOffWeight = 12;           // times rook_open_file_cuts_king (0, 44..64)
constexpr int FirstKillerBonus = 90'000;
constexpr int SecondKillerBonus = 80'000;
constexpr int CountermoveBonus = 85'000;

// Terms of the searches' own lists.
constexpr int RootPriorLimit = 20'000;
constexpr int CandidateBonus = 300'000;
constexpr int CheckBonus = 400'000;
constexpr int LosingCapturePenalty = 120'000;
constexpr int MateThreatBonus = 130'000;
constexpr int MateReplyBonus = 220'000;  // added when safe, subtracted when the opponent mates
constexpr int ShelterCapturePenalty = 50'000;
constexpr int QuiescenceExchangeWeight = 10;

// Mate-threat marks are looked for just below the root, after a capture, in
// nodes of moderate depth; shelter captures only near the root.
constexpr int MateThreatLastPly = 3;
constexpr int MateThreatMinDepth = 2;
constexpr int MateThreatMaxDepth = 8;
constexpr int ShelterCaptureLastPly = 1;
constexpr int ShelterCaptureDepthLimit = 7;  // node depths below this

int colour_index(const Position& pos) { return pos.white_to_move ? 0 : 1; }

bool real_move(const Move& m) { return m.from >= 0 && m.from < 64 && m.to >= 0 && m.to < 64; }

// The mover's sixth or seventh rank.
bool lands_on_sixth_or_seventh(int square, bool white) {
    const int rr = white ? rank_of(square) : 7 - rank_of(square);
    return rr == 5 || rr == 6;
}

bool is_quiet_pawn_push(const Position& pos, const Move& move) {
    return piece_kind(pos.board[move.from]) == 'p' && !(move.flags & MoveCapture) &&
           !move.promotion && !pos.board[move.to];
}

char captured_letter(const Position& pos, const Move& move) {
    if (move.flags & MoveEnPassant) return pos.white_to_move ? 'p' : 'P';
    return pos.board[move.to];
}

constexpr int victim_bonus(char victim) {
    switch (piece_kind(victim)) {
        case 'p': return 1'000;
        case 'n': return 3'200;
        case 'b': return 3'350;
        case 'r': return 5'000;
        case 'q': return 9'000;
        case 'k': return 200'000;
        default: return 0;
    }
}

// capture_victim_bonus and piece_value by letter, looked up rather than
// switched on: every capture of every list asks for both.
struct LetterTables {
    int victim_bonus[256];
    int value[256];
};

constexpr LetterTables build_letter_tables() {
    LetterTables t{};
    for (int i = 0; i < 256; ++i) {
        t.victim_bonus[i] = victim_bonus(char(i));
        t.value[i] = piece_value(char(i));
    }
    return t;
}

constexpr LetterTables Letters = build_letter_tables();

int victim_bonus_of(char letter) { return Letters.victim_bonus[static_cast<unsigned char>(letter)]; }
int value_of(char letter) { return Letters.value[static_cast<unsigned char>(letter)]; }

}  // namespace

// An insertion sort: stable, so equal scores keep the order in which the
// moves were generated and every build searches the same tree, and the
// fastest sort for lists of a node's size. It moves the entries in place.
void ScoredMoveList::sort_by_score() {
    ScoredMove* const first = begin();
    const int n = size_;
    for (int i = 1; i < n; ++i) {
        if (first[i].order_score <= first[i - 1].order_score) continue;
        const ScoredMove m = first[i];
        int j = i;
        do {
            first[j] = first[j - 1];
            --j;
        } while (j > 0 && first[j - 1].order_score < m.order_score);
        first[j] = m;
    }
}

int capture_victim_bonus(char victim) { return victim_bonus(victim); }

// ---------------------------------------------------------------------------
// Pawn patterns
// ---------------------------------------------------------------------------

bool is_supported_pawn_lever_push(const Position& pos, const Move& move) {
    if (!real_move(move) || !is_quiet_pawn_push(pos, move)) return false;
    const bool white = is_white_piece(pos.board[move.from]);
    if (!lands_on_sixth_or_seventh(move.to, white)) return false;
    const int file = file_of(move.to), rank = rank_of(move.to);
    if (file < 1 || file > 6) return false;
    const int ahead = rank + (white ? 1 : -1), behind = rank - (white ? 1 : -1);
    if (ahead < 0 || ahead > 7) return false;
    const char enemy_pawn = white ? 'p' : 'P', own_pawn = white ? 'P' : 'p';
    for (int f : {file - 1, file + 1}) {
        if (pos.board[make_square(f, ahead)] != enemy_pawn) return false;
        if (pos.board[make_square(f, behind)] != own_pawn) return false;
    }
    return true;
}

bool shelter_pawn_capture_opens_king(const Position& pos, const Move& move) {
    if (!real_move(move)) return false;
    const char pawn = pos.board[move.from];
    if (piece_kind(pawn) != 'p' || !is_capture(pos, move)) return false;
    const bool white = is_white_piece(pawn);
    const int king = king_square(pos.board, white);
    if (king < 0 || rank_of(king) != (white ? 0 : 7)) return false;
    if (std::abs(file_of(move.from) - file_of(king)) > 1 ||
        std::abs(rank_of(move.from) - rank_of(king)) > 2)
        return false;

    // The squares of the opened file in front of the king.
    const int on_king_rank = make_square(file_of(move.from), rank_of(king));
    const int in_front = make_square(file_of(move.from), rank_of(king) + (white ? 1 : -1));

    const Position after = position_after_move(pos, move);
    MoveList replies;
    generate_legal(after, replies);
    for (const Move& r : replies) {
        if (r.to != move.to || after.board[r.from] != (white ? 'p' : 'P')) continue;
        if (!is_capture(after, r)) continue;
        const Position retaken = position_after_move(after, r);
        for (int s = 0; s < 64; ++s) {
            const char p = retaken.board[s];
            if (!p || piece_is_side(p, white)) continue;
            if (piece_kind(p) != 'q' && piece_kind(p) != 'r') continue;
            if (piece_attacks_square(retaken.board, s, on_king_rank) ||
                piece_attacks_square(retaken.board, s, in_front))
                return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// The common base
// ---------------------------------------------------------------------------

namespace {

// Searcher::move_order_score with the move's capture test given: the lists
// know it already.
int order_score(const Searcher& searcher, const Position& pos, const Move& move, const Move& tt_move, int ply,
                const Move& previous_move, bool capture) {
    const RootTables& root = searcher.root;
    if (!real_move(move)) return 0;
    const int from = move.from, to = move.to;

    // Root moves the root knowledge proved: in front of everything, the
    // table move included, so they are checked first.
    if (ply == 0) {
        if (root.mate_follow_up[from][to]) return RootMateFollowUpScore;
        if (root.exchange_ok[from][to]) return RootExchangeOkScore;
        if (root.pawn_capture_wins[from][to]) return RootPawnCaptureWinsScore;
    }
    // The transposition-table move.
    if (move == tt_move) return TableMoveScore;

    // The root search's own order bonus.
    int s = ply == 0 ? root.order_bonus[from][to] : 0;
    const int c = colour_index(pos);
    const char mover = pos.board[from];

    // Captures: most valuable victim, least valuable attacker, history.
    if (capture)
        s += CaptureOrderBase + victim_bonus_of(captured_letter(pos, move)) - value_of(mover) +
             searcher.capture_history[c][from][to];
    // Promotions by the piece promoted to.
    if (move.promotion) s += PromotionOrderBase + piece_value(move.promotion);
    // The bonuses from the knight forks to the rook cut-off each concern one
    // kind of mover; the others pass them by
    // without asking (every list asks this of every move).
    const char kind = piece_kind(mover);
    // Knight forks.
    if ((kind == 'n' || piece_kind(move.promotion) == 'n') && knight_fork_after_move(pos, move))
        s += KnightForkBonus;
    if (kind == 'p') {
        // Pawn levers and far-advanced pawns.
        if (is_supported_pawn_lever_push(pos, move))
            s += SupportedLeverBonus;
        else if (is_quiet_pawn_push(pos, move) && lands_on_sixth_or_seventh(to, is_white_piece(mover)))
            s += AdvancedPawnPushBonus;
        // Pawn storms at a castled king.
        s += CastledKingPushWeight * pawn_push_near_castled_king(pos, move);
    }
    // Castling.
    if (move.flags & MoveCastling) s += CastlingBonus;
    // A rook cutting the enemy king off on its back rank.
    if (kind == 'r') s += RookCutOffWeight * rook_open_file_cuts_king(pos, move);

    // Captures, promotions and the deepest plies stop here: the killers and
    // the history below are for quiet moves, and the killers are kept by ply.
    if (capture || move.promotion || ply >= MaxSearchPly || ply < 0) return s;

    // Quiet moves: killers, countermove, history.
    const auto same_squares = [&](const Move& m) { return m.from == from && m.to == to; };
    const std::array<Move, 2>& killer = searcher.killers[ply];
    if (same_squares(killer[0]) && !killer[0].promotion)
        s += FirstKillerBonus;
    else if (same_squares(killer[1]) && !killer[1].promotion)
        s += SecondKillerBonus;
    if (real_move(previous_move)) {
        const Move& counter = searcher.countermoves[previous_move.from][previous_move.to];
        if (same_squares(counter) && !counter.promotion) s += CountermoveBonus;
    }
    return s + searcher.quiet_history[c][from][to];
}

}  // namespace

int Searcher::move_order_score(const Position& pos, const Move& move, const Move& tt_move, int ply,
                               const Move& previous_move) const {
    return order_score(*this, pos, move, tt_move, ply, previous_move, is_capture(pos, move));
}

// ---------------------------------------------------------------------------
// The searches' lists
// ---------------------------------------------------------------------------

void Searcher::score_moves(const Position& pos, const MoveList& moves, const Move& tt_move, int ply,
                           int node_depth, const Move& previous_move, bool mate_reply_check,
                           ScoredMoveList& out) {
    out.clear();

    // The outside prior of the root moves, when one is installed: both of its
    // first two values are read, and the second replaces the first when the
    // moves they prefer differ by less than the first move's third value.
    // (Only the root pays for the prior's buffers.)
    int prior_value[MoveList::Capacity];
    const bool with_prior = ply == 0 && root_move_prior && !moves.empty();
    if (with_prior) {
        RootMovePriorValues priors[MoveList::Capacity];
        int a = 0, b = 0;
        for (int i = 0; i < moves.size(); ++i) {
            priors[i] = root_move_prior(pos, moves[i]);
            if (priors[i].x > priors[a].x) a = i;
            if (priors[i].y > priors[b].y) b = i;
        }
        const bool use_y = moves.size() >= 2 && a != b &&
                           (priors[a].x - priors[b].x) + (priors[b].y - priors[a].y) < priors[a].z;
        for (int i = 0; i < moves.size(); ++i)
            prior_value[i] = std::clamp(use_y ? priors[i].y : priors[i].x, -RootPriorLimit, RootPriorLimit);
    }

    const bool after_capture = real_move(previous_move) && (previous_move.flags & MoveCapture);
    const CheckTest checks(pos);
    for (int i = 0; i < moves.size(); ++i) {
        const Move& m = moves[i];
        ScoredMove sm;
        sm.move = m;
        const bool capture = is_capture(pos, m);
        int s = order_score(*this, pos, m, tt_move, ply, previous_move, capture);

        // The outside prior.
        if (with_prior) s += prior_value[i];
        // The root search's candidates.
        if (ply == 0 && root.candidate_filter_active && root.candidate_moves.test(m.from * 64 + m.to))
            s += CandidateBonus;
        // Checks.
        if (checks.gives_check(m)) {
            s += CheckBonus;
            sm.gives_check = 1;
        }
        // Captures by their exchange value; losing ones go behind the quiet moves.
        if (capture) {
            const int v = static_exchange_value(pos, m);
            s += v;
            if (v < 0) s -= LosingCapturePenalty;
        }
        // Mate threats: the root knowledge at the root, and just below it a
        // quiet answer to a capture that threatens mate in one.
        if (ply == 0) {
            sm.order_flag = root.mate_threat[m.from][m.to];
        } else if (ply <= MateThreatLastPly && !capture && !m.promotion && after_capture &&
                   node_depth >= MateThreatMinDepth && node_depth <= MateThreatMaxDepth) {
            sm.order_flag = move_threatens_mate_in_one(pos, m) ? 1 : 0;
        }
        if (sm.order_flag) s += MateThreatBonus;
        // Against a mate threat: moves after which the opponent cannot mate at once first.
        if (mate_reply_check) {
            if (find_mate_in_one(position_after_move(pos, m)).is_none()) {
                sm.mate_reply_flag = 1;
                s += MateReplyBonus;
            } else {
                s -= MateReplyBonus;
            }
        }
        // Near the root, a shelter pawn capture that opens the own king.
        if (ply <= ShelterCaptureLastPly && node_depth < ShelterCaptureDepthLimit &&
            shelter_pawn_capture_opens_king(pos, m)) {
            s -= ShelterCapturePenalty;
            sm.shelter_capture_flag = 1;
        }
        sm.order_score = s;
        out.push(sm);
    }
    out.sort_by_score();
}

void Searcher::score_quiescence_moves(const Position& pos, int ply, ScoredMoveList& list) const {
    for (ScoredMove& sm : list) {
        const Move& m = sm.move;
        const bool capture = is_capture(pos, m);
        const int v = capture ? static_exchange_value(pos, m) : 0;
        int s = QuiescenceExchangeWeight * v + order_score(*this, pos, m, NoMove, ply, NoMove, capture);
        if (v < 0) s -= LosingCapturePenalty;
        if (sm.gives_check) s += CheckBonus;
        sm.order_score = s;
    }
    list.sort_by_score();
}

}  // namespace tavofish
