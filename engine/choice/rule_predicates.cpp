/*
 * Answers small questions about a position for the move-choice rules: counts of checks, tests on
 * replies, square geometry, pawn shelter, and measures for rook-and-pawn endings. Most measures
 * play the move with position_after_move, then walk legal replies, some two or three plies deep,
 * and look for one fixed line of captures. Squares run 0..63 with rank times eight plus file, so
 * d4 is 27. Nothing is shared between calls except the file-local constants, so the functions can
 * be called in any order.
 */
#include "engine/choice/rule_predicates.h"

#include <algorithm>
#include <cstdlib>

#include "engine/board/attacks.h"
#include "engine/board/exchange.h"
#include "engine/board/movegen.h"
#include "engine/choice/rule_context.h"
#include "engine/board/move_words.h"
#include "engine/knowledge/predicates.h"

namespace tavofish {

namespace {

// Shelter weight of a pawn by its file, a to h: centre pawns cover more.
constexpr int ShelterFileWeight[8] = {12, 14, 16, 18, 18, 16, 14, 12};
// Multiplies the file-weighted shelter sum rather than a pawn count: f2, g2 and h2 around a king
// on g1 give 16+14+12 = 42, worth 3360.
constexpr int ShelterPointValue = 80;
// Taken off once for each checking reply the opponent has after the move.
constexpr int CheckingReplyCost = 25;

// The directions a rook looks for a chain base along, as (file step, rank
// step): along the rank first, then the file.
constexpr int RookDirections[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
// Chain-base terms: a pawn on its third rank (relative rank 2) that defends one pawn, hit along a
// rank, scores 450 + 80*(6-2) + 500 = 1270.
constexpr int ChainBaseDefendedPawn = 450;
constexpr int ChainBaseRankDepth = 80;
constexpr int ChainBaseRankLine = 500;
constexpr int ChainBaseFileLine = 200;

// King activity in a rook ending: per rank gained, per step of centre
// distance gained, and the cap.
constexpr int KingAdvanceValue = 72;
// Paid per step by which the king's nearest Manhattan distance to d4/e4/d5/e5 shrinks; the total
// for advance and centring is clipped at the cap below.
constexpr int KingCentralisationValue = 24;
constexpr int KingActivityCap = 144;

// Minor pieces lost to the two-rook trick, by the piece: the bishop at a
// trade value a shade under its evaluation value.
constexpr int LostKnight = 320;
// Used only by two_rooks_exchange_loss; minor_piece_capturable answers LostKnight whichever minor
// piece it is.
constexpr int LostBishop = 330;

// Pawn race after the rooks come off.
constexpr int RaceLostNoPasser = 700;
// Race penalties: the no-passer penalty grows with how close their pawn is to queening, the behind
// penalty with the size of their lead.
constexpr int RaceLostNoPasserPerMove = 50;
constexpr int RaceLostBehind = 350;
constexpr int RaceLostBehindPerMove = 80;
// Their pawn counts only when at most six moves from promoting.
constexpr int RaceReachablePromotion = 6;
// Marks a side with no passed pawn, above any real promotion distance.
constexpr int NoPassedPawn = 99;

// Returned for every letter that is not b, n, p, q or r, the king and an empty square included.
constexpr int KingLetterValue = 2000;
// A queen capture counts only if its exchange value is at least 300, so a queen traded for a rook
// or less does not.
constexpr int FreeQueenCaptureSee = 299;

// The four centre squares d4, e4, d5, e5.
constexpr int CentreSquares[4] = {27, 28, 35, 36};

// Moves with a negative square fail here, and every caller then answers 0 or false.
bool is_valid(const Move& m) { return is_real_move(m); }

// Scans all 64 squares; piece_kind folds colour, so a minor or queen of either side answers true.
bool has_minor_or_queen(const Board& b) {
    return std::any_of(b.begin(), b.end(), [](char p) {
        const char k = piece_kind(p);
        return k == 'n' || k == 'b' || k == 'q';
    });
}

// Expects `a` and `c` to differ and to share a rank, file or diagonal, otherwise the stepping
// never lands on `c`; board_piece_attacks checks this before calling.
bool slider_line_clear(const Board& b, int a, int c) {
    const int df = file_of(c) - file_of(a), dr = rank_of(c) - rank_of(a);
    // One square's step toward `c`: from a1 (0) to d4 (27), df = dr = 3 gives step 9, so 9 (b2)
    // and 18 (c3) are tested.
    const int step = (dr > 0 ? 8 : dr < 0 ? -8 : 0) + (df > 0 ? 1 : df < 0 ? -1 : 0);
    for (int sq = a + step; sq != c; sq += step)
        if (b[sq]) return false;
    // Only the squares strictly between the two ends are tested, so the target itself may hold any
    // piece.
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Counting checks
// ---------------------------------------------------------------------------

int checking_replies_after_move(const Position& pos, const Move& m) {
    if (!is_valid(m)) return 0;
    // The position after the move has the opponent to move, so this counts the opponent's checking
    // replies.
    return count_checking_moves(position_after_move(pos, m));
}

int count_checking_moves(const Position& pos) {
    MoveList moves;
    generate_legal(pos, moves);
    // Every legal move is generated and tested for check one at a time.
    return int(std::count_if(moves.begin(), moves.end(), [&](const Move& x) { return gives_check(pos, x); }));
}

int queen_checks_after_move(const Position& pos, const Move& m) {
    if (!is_valid(m)) return 0;
    const Position after = position_after_move(pos, m);
    MoveList replies;
    generate_legal(after, replies);
    return int(std::count_if(replies.begin(), replies.end(), [&](const Move& r) {
        // Legal replies move only the opponent's pieces, so the queen tested is theirs.
        return kind_on(after, r.from) == 'q' && gives_check(after, r);
    }));
}

// ---------------------------------------------------------------------------
// Tests on replies
// ---------------------------------------------------------------------------

namespace {

// `replies` must be the legal moves of `after`; a reply counts only if it lands on the move's
// to-square and is a capture there.
bool recapture_by(std::span<const Move> replies, const Position& after, const Move& m, bool knights_too) {
    return std::any_of(replies.begin(), replies.end(), [&](const Move& r) {
        if (r.to != m.to || !is_capture(after, r)) return false;
        const char k = kind_on(after, r.from);
        return k == 'b' || (knights_too && k == 'n');
    });
}

}  // namespace

bool bishop_recapture_exists(std::span<const Move> replies, const Position& after, const Move& m) {
    return recapture_by(replies, after, m, false);
}

bool minor_recapture_exists(std::span<const Move> replies, const Position& after, const Move& m) {
    return recapture_by(replies, after, m, true);
}

bool has_safe_checking_capture(std::span<const Move> moves, const Position& pos) {
    return std::any_of(moves.begin(), moves.end(), [&](const Move& x) {
        // is_capture comes first so the exchange is valued only for captures; an even exchange (0)
        // still counts.
        return is_capture(pos, x) && static_exchange_value(pos, x) >= 0 && gives_check(pos, x);
    });
}

bool offers_queen_exchange_on_target(const Position& pos, const Move& m) {
    if (!is_valid(m)) return false;
    const Position after = position_after_move(pos, m);
    for (const Move& r : legal_moves(after)) {
        // Only the opponent's queen capturing on the very square the move went to starts a line.
        if (r.to != m.to || !is_capture(after, r) || kind_on(after, r.from) != 'q') continue;
        const Position retaken = position_after_move(after, r);
        // The captured-on square now holds their queen, so any legal move of ours onto it is the
        // retake.
        for (const Move& x : legal_moves(retaken))
            if (x.to == m.to && kind_on(retaken, x.to) == 'q') return true;
    }
    return false;
}

bool allows_queen_capture(const Position& pos, const Move& m) {
    if (!is_valid(m)) return false;
    const Position after = position_after_move(pos, m);
    MoveList replies;
    generate_legal(after, replies);
    return std::any_of(replies.begin(), replies.end(), [&](const Move& r) {
        // The reply's target holds a queen, and replies move only opponent pieces, so the queen is
        // the mover's.
        return kind_on(after, r.to) == 'q' && static_exchange_value(after, r) > FreeQueenCaptureSee;
    });
}

int minor_piece_capturable(const Position& pos) {
    MoveList moves;
    generate_legal(pos, moves);
    const bool any = std::any_of(moves.begin(), moves.end(), [&](const Move& x) {
        // An en passant move's to-square is empty, so it is excluded; legal moves never land on
        // own pieces, so the minor is the opponent's.
        return !(x.flags & MoveEnPassant) && is_minor(pos.board[x.to]);
    });
    return any ? LostKnight : 0;
}

bool en_passant_reply_available(const Position& pos, const Move& m) {
    if (!is_valid(m)) return false;
    const Position after = position_after_move(pos, m);
    MoveList replies;
    generate_legal(after, replies);
    return std::any_of(replies.begin(), replies.end(), [&](const Move& r) {
        // Relative rank 5 is the capturer's sixth rank counted from 0.
        return (r.flags & MoveEnPassant) && kind_on(after, r.from) == 'p' &&
               relative_rank(r.to, after.white_to_move) >= 5;
    });
}

// ---------------------------------------------------------------------------
// Geometry
// ---------------------------------------------------------------------------

int find_piece_square(const Position& pos, char letter) {
    // Exact letter match, so colour matters; the first match from a1 upward wins.
    for (int sq = 0; sq < 64; ++sq)
        if (pos.board[sq] == letter) return sq;
    return -1;
}

int centre_distance(int sq) {
    // Six is the largest possible result (a1 to d4 is 3+3), so it is a safe start for the minimum.
    int best = 6;
    for (const int c : CentreSquares)
        best = std::min(best, std::abs(file_of(sq) - file_of(c)) + std::abs(rank_of(sq) - rank_of(c)));
    return best;
}

// Three is the largest king distance from any square to the nearest centre square.
int centre_chebyshev_distance(int sq) {
    int best = 3;
    for (const int c : CentreSquares) best = std::min(best, square_distance(sq, c));
    return best;
}

bool board_piece_attacks(const Board& board, int a, int b) {
    // Out-of-range squares and a square attacking itself answer false.
    if (a < 0 || a > 63 || b < 0 || b > 63 || a == b) return false;
    const char p = board[a];
    const int df = file_of(b) - file_of(a), dr = rank_of(b) - rank_of(a);
    const int af = std::abs(df), ar = std::abs(dr);
    const bool diagonal = af == ar;
    const bool straight = df == 0 || dr == 0;
    switch (piece_kind(p)) {
        // A king attacks only the eight squares touching it.
        case 'k': return square_distance(a, b) == 1;
        case 'n': return (af == 1 && ar == 2) || (af == 2 && ar == 1);
        // A pawn attacks one file aside and one rank toward its own promotion; rank grows for
        // White.
        case 'p': return af == 1 && dr == (is_white_piece(p) ? 1 : -1);
        case 'b': return diagonal && slider_line_clear(board, a, b);
        case 'r': return straight && slider_line_clear(board, a, b);
        case 'q': return (diagonal || straight) && slider_line_clear(board, a, b);
        // An empty square or any other letter attacks nothing.
        default: return false;
    }
}

int diagonal_reach(const Position& pos, int sq) {
    int reach = 0;
    for (const int df : {1, -1})
        for (const int dr : {1, -1}) {
            int f = file_of(sq) + df, r = rank_of(sq) + dr;
            // Each square reached counts before the occupancy test, so the first piece on a
            // diagonal, of either colour, is included and the walk stops there.
            for (; on_board(f, r); f += df, r += dr) {
                ++reach;
                if (pos.board[make_square(f, r)]) break;
            }
        }
    return reach;
}

int piece_value_by_letter(char letter) {
    switch (piece_kind(letter)) {
        // The bishop here is 335 while LostBishop is 330.
        case 'b': return 335;
        case 'n': return 320;
        case 'p': return 100;
        case 'q': return 900;
        case 'r': return 500;
        default: return KingLetterValue;
    }
}

// ---------------------------------------------------------------------------
// King shelter
// ---------------------------------------------------------------------------

int king_pawn_shelter_after_move(const Position& pos, bool white, const Move& m) {
    if (!is_valid(m)) return 0;
    const Position after = position_after_move(pos, m);
    const int king = king_square(after, white);
    // Without a king of that side the shelter is 0.
    if (king < 0) return 0;
    const char pawn = piece_of_side('p', white);
    int shelter = 0;
    for (int sq = 0; sq < 64; ++sq)
        if (after.board[sq] == pawn && square_distance(sq, king) <= 1) shelter += ShelterFileWeight[file_of(sq)];
    return shelter;
}

int king_move_safety_score(RuleContext& ctx, const Move& m) {
    // Example: shelter 42 adds 3360 and two checking replies take off 50, both added to
    // ctx.score(m).
    return ctx.score(m) + ShelterPointValue * king_pawn_shelter_after_move(ctx.pos, ctx.white(), m) -
           CheckingReplyCost * checking_replies_after_move(ctx.pos, m);
}

// ---------------------------------------------------------------------------
// Minor-piece contest
// ---------------------------------------------------------------------------

bool minor_challenges_king_attacker(const Position& pos, const Move& excluded, bool mover_white, int own_king,
                                    const Move& m) {
    // Captures, non-minor pieces and the excluded move are rejected before any position is built.
    if (!is_valid(m) || m == excluded || !is_minor(pos.board[m.from]) || is_capture(pos, m)) return false;
    const Position after = position_after_move(pos, m);
    const Board& b = after.board;
    bool challenge = false;
    int attackers = 0;
    // Attack tests use the bare board after the move, so pins and legality are ignored.
    for (int sq = 0; sq < 64; ++sq) {
        const char p = b[sq];
        if (!is_enemy_piece(p, mover_white)) continue;
        // Every enemy piece that hits the landing square counts, kings and pawns included.
        if (board_piece_attacks(b, sq, m.to)) ++attackers;
        const char k = piece_kind(p);
        if (k != 'b' && k != 'r' && k != 'n' && k != 'q') continue;
        // With no own king square given (negative), this distance filter is skipped.
        if (own_king >= 0 && square_distance(sq, own_king) > 3) continue;
        // A challenge needs the moved minor and the enemy piece to attack each other.
        if (board_piece_attacks(b, m.to, sq) && board_piece_attacks(b, sq, m.to)) challenge = true;
    }
    // The challenge is dropped if two or more enemy pieces bear on the landing square.
    return challenge && attackers <= 1;
}

// ---------------------------------------------------------------------------
// Rook and pawn endings
// ---------------------------------------------------------------------------

int rook_ending_king_activity(const Position& pos, const Move& m) {
    // Captures, promotions and castling score nothing.
    if (!is_valid(m) || is_capture(pos, m) || m.promotion || (m.flags & MoveCastling)) return 0;
    if (kind_on(pos, m.from) != 'k') return 0;
    const bool white = is_white_piece(pos.board[m.from]);
    // Minors and queens of either colour rule the ending out.
    if (has_minor_or_queen(pos.board)) return 0;
    // Each side needs at least one rook.
    if (!count_letter(pos.board, piece_of_side('r', white)) || !count_letter(pos.board, piece_of_side('r', !white)))
        return 0;
    // Ranks gained toward the opponent; negative for a retreat.
    const int advance = white ? rank_of(m.to) - rank_of(m.from) : rank_of(m.from) - rank_of(m.to);
    // Positive when the king gets nearer the centre: e1 to e2 goes from 3 to 2, giving 1, and with
    // one rank gained that is 72 + 24 = 96.
    const int centring = centre_distance(m.from) - centre_distance(m.to);
    // A step that gains on one measure but loses on the other still scores; the loss is clipped to
    // zero below.
    if (advance <= 0 && centring <= 0) return 0;
    return std::min(KingAdvanceValue * std::max(advance, 0) + KingCentralisationValue * std::max(centring, 0),
                    KingActivityCap);
}

bool rook_behind_own_pawn(const Position& pos, const Move& m) {
    if (!is_valid(m) || is_capture(pos, m) || m.promotion || kind_on(pos, m.from) != 'r') return false;
    const bool white = is_white_piece(pos.board[m.from]);
    // The square one step toward promotion from where the rook lands; the bounds test covers a
    // rook landing on the first or last rank.
    const int front = m.to + forward_step(white);
    return front >= 0 && front < 64 && pos.board[front] == piece_of_side('p', white);
}

int two_rooks_exchange_loss(const Position& pos, const Move& m) {
    if (!is_valid(m) || is_capture(pos, m) || m.promotion || kind_on(pos, m.from) != 'r') return 0;
    const bool white = is_white_piece(pos.board[m.from]);
    // Both sides need at least two rooks.
    if (count_letter(pos.board, piece_of_side('r', white)) < 2 || count_letter(pos.board, piece_of_side('r', !white)) < 2)
        return 0;
    const Position after = position_after_move(pos, m);
    int worst = 0;
    // Opponent replies only; the captured minor is therefore ours.
    for (const Move& r1 : legal_moves(after)) {
        // Their rook takes one of our minor pieces...
        if (kind_on(after, r1.from) != 'r' || !is_minor(after.board[r1.to])) continue;
        const int lost = kind_on(after, r1.to) == 'n' ? LostKnight : LostBishop;
        const Position p1 = position_after_move(after, r1);
        for (const Move& r2 : legal_moves(p1)) {
            // ...a pawn of ours takes that rook back...
            if (r2.to != r1.to || kind_on(p1, r2.from) != 'p') continue;
            const Position p2 = position_after_move(p1, r2);
            for (const Move& r3 : legal_moves(p2)) {
                // ...and their other rook takes one of ours that stays untaken.
                if (kind_on(p2, r3.from) != 'r' || kind_on(p2, r3.to) != 'r') continue;
                const Position p3 = position_after_move(p2, r3);
                const MoveVector answers = legal_moves(p3);
                // Any capture of ours on the square their second rook took counts as a retake.
                const bool retaken = std::any_of(answers.begin(), answers.end(), [&](const Move& x) {
                    return x.to == r3.to && is_capture(p3, x);
                });
                // The worst loss over all lines is kept, so one bishop line gives 330.
                if (!retaken) worst = std::max(worst, lost);
            }
        }
    }
    return worst;
}

bool opponent_advanced_passed_pawn(const Position& pos, bool with_king) {
    // The opponent of the side to move is the one examined.
    const bool them = !pos.white_to_move;
    const char pawn = piece_of_side('p', them);
    const int king = king_square(pos, them);
    for (int sq = 0; sq < 64; ++sq) {
        // Relative rank 5 and above is the sixth rank or beyond.
        if (pos.board[sq] != pawn || relative_rank(sq, them) < 5 || !pawn_is_passed(pos.board, sq, them)) continue;
        if (!with_king) return true;
        // Without a king of that side, only the call without `with_king` can answer true.
        if (king >= 0 && square_distance(sq, king) <= 1) return true;
    }
    return false;
}

int passed_pawn_promotion_distance(const Position& pos, bool white) {
    const char pawn = piece_of_side('p', white);
    int best = NoPassedPawn;
    for (int sq = 0; sq < 64; ++sq) {
        if (pos.board[sq] != pawn || !pawn_is_passed(pos.board, sq, white)) continue;
        const int rank = relative_rank(sq, white);
        // From relative rank r the pawn needs 7 - r moves: a pawn on e5 (rank 4) needs 3.
        int distance = 7 - rank;
        const int step = forward_step(white);
        // A pawn on its starting rank with both squares ahead empty saves one move: e2 needs 6 - 1
        // = 5.
        if (rank == 1 && !pos.board[sq + step] && !pos.board[sq + 2 * step]) --distance;
        best = std::min(best, distance);
    }
    return best;
}

int rook_trade_pawn_race_loss(const Position& pos, const Move& m) {
    if (!is_valid(m)) return 0;
    if (has_minor_or_queen(pos.board)) return 0;
    if (!has_single_rooks(pos.board)) return 0;
    // The mover is the side to move; `white` names our side throughout.
    const bool white = pos.white_to_move;
    const Position after = position_after_move(pos, m);
    for (const Move& r1 : legal_moves(after)) {
        // Their rook takes ours, a pawn of ours retakes, their king takes that pawn.
        if (kind_on(after, r1.from) != 'r' || after.board[r1.to] != piece_of_side('r', white)) continue;
        const Position p1 = position_after_move(after, r1);
        for (const Move& r2 : legal_moves(p1)) {
            if (r2.to != r1.to || kind_on(p1, r2.from) != 'p') continue;
            const Position p2 = position_after_move(p1, r2);
            for (const Move& r3 : legal_moves(p2)) {
                // Only the opponent's king taking on the trade square continues the line.
                if (r3.to != r1.to || kind_on(p2, r3.from) != 'k') continue;
                const Position p3 = position_after_move(p2, r3);
                const int theirs = passed_pawn_promotion_distance(p3, !white);
                const int ours = passed_pawn_promotion_distance(p3, white);
                // Example: their passer 3 moves away and we have none gives 700 + 50*4 = 900.
                if (theirs <= RaceReachablePromotion && ours == NoPassedPawn)
                    return RaceLostNoPasser + RaceLostNoPasserPerMove * (7 - theirs);
                // Example: theirs 3 and ours 5 gives 350 + 80*2 = 510; a tie gives nothing and the
                // search goes on.
                if (theirs <= RaceReachablePromotion && theirs < ours)
                    return RaceLostBehind + RaceLostBehindPerMove * (ours - theirs);
            }
        }
    }
    return 0;
}

int rook_attacks_chain_base(const Position& pos, char enemy_pawn, const Move& m) {
    if (!is_valid(m) || kind_on(pos, m.from) != 'r') return 0;
    const Position after = position_after_move(pos, m);
    const bool pawn_white = is_white_piece(enemy_pawn);
    int best = 0;
    for (const auto& dir : RookDirections) {
        int f = file_of(m.to) + dir[0], r = rank_of(m.to) + dir[1];
        // Walk past empty squares to the first occupied square along this direction.
        while (on_board(f, r) && !after.board[make_square(f, r)]) {
            f += dir[0];
            r += dir[1];
        }
        if (!on_board(f, r)) continue;
        const int sq = make_square(f, r);
        // Only a pawn of the given letter, met first, scores; any other piece blocks that line.
        if (after.board[sq] != enemy_pawn) continue;
        // The pawns this one defends stand diagonally in front of it.
        int defended = 0;
        // The defended pawns stand one rank toward this pawn's promotion.
        const int ahead = r + (pawn_white ? 1 : -1);
        for (const int side : {-1, 1})
            if (on_board(f + side, ahead) && after.board[make_square(f + side, ahead)] == enemy_pawn) ++defended;
        const int score = ChainBaseDefendedPawn * defended +
                          ChainBaseRankDepth * std::max(6 - relative_rank(sq, pawn_white), 0) +
                          (dir[1] == 0 ? ChainBaseRankLine : ChainBaseFileLine);
        best = std::max(best, score);
    }
    return best;
}

// Counts the exact letters, one 'R' and one 'r'.
bool has_single_rooks(const Board& b) { return count_letter(b, 'R') == 1 && count_letter(b, 'r') == 1; }

int rook_trade_bonus_single_rooks(const Position& pos, const Move& m) {
    if (!is_valid(m) || kind_on(pos, m.from) != 'r') return 0;
    const bool white = is_white_piece(pos.board[m.from]);
    if (!has_single_rooks(pos.board)) return 0;
    // Taking the enemy rook outright counts at once.
    if (pos.board[m.to] == piece_of_side('r', !white)) return 1;
    // The enemy rook may take ours where it lands, and we take back.
    const Position after = position_after_move(pos, m);
    for (const Move& r : legal_moves(after)) {
        // Our rook stands on m.to, so an enemy rook move there is a capture of it.
        if (r.to != m.to || kind_on(after, r.from) != 'r') continue;
        const Position taken = position_after_move(after, r);
        for (const Move& x : legal_moves(taken))
            if (x.to == m.to) return 1;
    }
    return 0;
}

bool safe_candidate(RuleContext& ctx, const Move& p) {
    // The capture test uses the move with its flags filled in; a losing exchange rejects the move
    // at once.
    if (is_capture(ctx.pos, ctx.with_flags(p)) && ctx.see(p) < 0) return false;
    return ctx.gain_after(p) <= SafeGain && ctx.line_loss(p) <= LineLossBound;
}

int piece_count(const Board& b) {
    int n = 0;
    for (int sq = 0; sq < 64; ++sq) {
        const char k = piece_kind(b[sq]);
        // piece_kind yields nothing for an empty square, so only occupied squares count.
        if (k && k != 'k' && k != 'p') ++n;
    }
    return n;
}

bool any_of_kind(const Board& b, char kind) {
    // `kind` must be the lower-case letter; piece_of_side supplies the other colour's letter.
    return count_letter(b, piece_of_side(kind, true)) + count_letter(b, kind) > 0;
}

}  // namespace tavofish
