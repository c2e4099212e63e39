#include "engine/search/knowledge_rules.h"

#include <algorithm>
#include <cstdlib>

#include "engine/board/attacks.h"
#include "engine/board/draw_rules.h"
#include "engine/board/exchange.h"
#include "engine/board/eval/king_safety.h"
#include "engine/knowledge/minor_pieces.h"
#include "engine/knowledge/predicates.h"
#include "engine/search/ordering.h"
#include "engine/search/searcher.h"

namespace tavofish {

namespace {

// Extra depth in endings of kings and pawns, where the root moves decide races
// that a shallow search misjudges.
int pawn_ending_term(const Position& pos, bool time_limit) {
    const Board& b = pos.board;
    int men = 0, white_pawns = 0, black_pawns = 0;
    for (char p : b) {
        if (!p) continue;
        char k = piece_kind(p);
        if (k != 'p' && k != 'k') return 0;
        ++men;
        if (p == 'P') ++white_pawns;
        if (p == 'p') ++black_pawns;
    }
    if (men >= 3 && men <= 5) return 2;
    if (men >= 6 && men <= 9) {
        for (bool white : {true, false}) {
            int lo = 8, hi = -1;
            for (int sq = 0; sq < 64; ++sq)
                if (b[sq] == (white ? 'P' : 'p') && pawn_is_passed(b, sq, white)) {
                    lo = std::min(lo, file_of(sq));
                    hi = std::max(hi, file_of(sq));
                }
            if (hi >= 0 && hi - lo > 1) return 2;
        }
        return 0;
    }
    if (men >= 10 && men <= 14) {
        if (white_pawns < 4 || black_pawns < 4) return 0;
        int blocked = 0;
        for (int sq = 0; sq < 64; ++sq) {
            char p = b[sq];
            if (piece_kind(p) != 'p') continue;
            bool white = p == 'P';
            int r = rank_of(sq) + (white ? 1 : -1);
            if (r < 0 || r > 7) continue;
            for (int df = -1; df <= 1; ++df) {
                int f = file_of(sq) + df;
                if (f >= 0 && f < 8 && b[r * 8 + f] == (white ? 'p' : 'P')) {
                    ++blocked;
                    break;
                }
            }
        }
        if (blocked < 4) return 0;
        auto one_group = [&](char pawn) {
            bool files[8] = {};
            for (int sq = 0; sq < 64; ++sq)
                if (b[sq] == pawn) files[file_of(sq)] = true;
            int first = -1, last = -1, count = 0;
            for (int f = 0; f < 8; ++f)
                if (files[f]) {
                    if (first < 0) first = f;
                    last = f;
                    ++count;
                }
            return count >= 4 && last - first + 1 == count;
        };
        if (one_group('P') && one_group('p')) return time_limit ? 1 : 4;
    }
    return 0;
}

}  // namespace

bool pawn_capture_near_enemy_king(const Position& pos, const Move& m) {
    if (m.from < 0 || m.to < 0) return false;
    const char mover = pos.board[m.from];
    if (!mover) return false;
    const bool white = is_white_piece(mover);
    const bool pawn_taken = (m.flags & MoveEnPassant) || piece_kind(pos.board[m.to]) == 'p';
    if (!is_capture(pos, m) || !pawn_taken) return false;
    const int king = king_square(pos.board, !white);
    if (king < 0) return false;
    return std::abs(file_of(king) - file_of(m.to)) <= 2 && std::abs(rank_of(king) - rank_of(m.to)) <= 2;
}

int king_shelter_danger(const Position& pos, bool white) {
    const Board& b = pos.board;
    const char king = white ? 'K' : 'k';
    int ks = -1;
    for (int sq = 0; sq < 64; ++sq)
        if (b[sq] == king) ks = sq;
    if (ks < 0) return 0;
    const int kf = file_of(ks), kr = rank_of(ks);
    const int first_file = kf <= 2 ? 0 : (kf >= 5 ? 5 : kf - 1);

    int covered = 0, attacked = 0;
    for (int f = first_file; f < first_file + 3; ++f) {
        bool has_pawn = false;
        for (int r = 0; r < 8; ++r) {
            int sq = r * 8 + f;
            if (b[sq] != (white ? 'P' : 'p') || std::abs(r - kr) > 3) continue;
            has_pawn = true;
            if (is_square_attacked(b, sq, !white)) ++attacked;
        }
        covered += has_pawn;
    }
    if (covered == 3) return 0;
    const int base = 220 + 70 * attacked;

    int defenders = 0, weight = 0;
    bool enemy_queen = false;
    for (int sq = 0; sq < 64; ++sq) {
        char p = b[sq];
        char k = piece_kind(p);
        if (k != 'n' && k != 'b' && k != 'r' && k != 'q') continue;
        bool hits_zone = false;
        for (int r = std::max(0, kr - 2); r <= std::min(7, kr + 2) && !hits_zone; ++r)
            for (int f = std::max(0, kf - 2); f <= std::min(7, kf + 2); ++f)
                if (piece_attacks_square(b, sq, r * 8 + f)) {
                    hits_zone = true;
                    break;
                }
        if (!hits_zone) continue;
        if (piece_is_side(p, white)) {
            defenders += k == 'q' ? 2 : 1;
        } else {
            weight += k == 'q' ? 3 : (k == 'r' ? 2 : 1);
            if (k == 'q') enemy_queen = true;
        }
    }
    if (!(weight > 3 && enemy_queen)) return 0;
    int danger = base + 90 * (3 - covered) + 55 * std::max(0, weight - defenders) + (defenders < 2 ? 160 : 0);
    return std::clamp(danger, 0, 750);
}

MoveKnowledge move_knowledge(Searcher& s, const Position& pos, const Position& child, const ScoredMove& scored,
                             const NodeFacts& node, int alpha, int beta) {
    MoveKnowledge k;
    const Move& m = scored.move;
    const int nd = node.node_depth;
    const int ply = node.ply;
    const bool time_limit = s.limits.movetime_ms > 0;
    const bool capture = is_capture(pos, m);
    const bool lever = is_supported_pawn_lever_push(pos, m);
    const bool passer_push = recogniser_push_creates_passer(pos, m);

    // Extensions that apply anywhere in the tree.
    int d = nd - 1;
    if (scored.order_flag) d += 1;
    if (lever) d += time_limit ? 1 : 4;
    if (scored.shelter_capture_flag) d += 1;
    if (ply <= 1 && nd <= 8 && pawn_push_near_castled_king(pos, m) != 0) d += 2;
    if (passer_push && !lever && piece_material(pos.board) <= 1300) d += 1;
    if (ply == 1 && nd == 3 && capture && !node.previous_move.is_none() &&
        s.root_counter_threat[node.previous_move.from][node.previous_move.to] &&
        static_exchange_value(pos, m) >= 320)
        d += 2;

    // A pawn move that answers the only checking root move and tears open
    // the king's shelter is searched deeper and charged for the damage.
    if (ply == 1 && node.in_check && nd <= 10 && !node.previous_move.is_none() &&
        s.root_only_check[node.previous_move.from][node.previous_move.to] &&
        piece_kind(pos.board[m.from]) == 'p') {
        const int before = king_shelter_danger(pos, pos.white_to_move);
        const int after = king_shelter_danger(child, pos.white_to_move);
        if (after > 179 && after >= before + 80) {
            d += 2;
            k.king_danger = after;
        }
    }

    if (ply == 0) {
        const int f = m.from, t = m.to;
        const bool them = !pos.white_to_move;
        if (capture) {
            const int storm = pawn_storm_score(pos, them);
            if (storm > 159 && pawn_storm_score(child, them) <= storm - 80) d += 2;
        }
        if (nd <= 6 && s.limits.nodes == 0 && !time_limit && pawn_capture_near_enemy_king(pos, m) &&
            static_exchange_value(pos, m) < 0)
            d += 1;
        if (nd <= 10 && !lever && !passer_push) d += pawn_ending_term(pos, time_limit);
        if ((nd == 3 || nd == 4) && s.root_follow_up_gain[f][t] > 499) d += 1;
        if (s.root_mate_follow_up[f][t] && nd >= 4 && nd <= 6) d += 7 - nd;
        if (s.root_exchange_ok[f][t] && nd >= 3 && nd <= 14) d += nd == 14 ? 1 : 2;
        if (s.root_strong_tactic[f][t] && nd >= 3 && nd <= 7) d += nd == 7 ? 1 : 2;
        if (s.root_king_attack_sacrifice[f][t] && (nd == 3 || nd == 4)) d += 3;
        if (s.root_single_reply_check[f][t] && nd <= 8) d += 1;
        if (s.root_rook_file_trade[f][t]) d += 2;
        if (s.root_queen_line_push[f][t]) d += 1;
        if (nd >= 3 && nd <= 6) {
            if (s.root_minor_pawn_grab[f][t]) d += 7 - nd;
            if (s.root_pawn_push_hazard[f][t] && nd <= 5) d += 1;
            if (s.root_pawn_discovered_attack[f][t]) d += 2;
            if (s.root_pawn_capture_wins[f][t]) d += 2;
            if (s.root_forcing_threat[f][t]) d += 1;
            if (s.root_shelter_knight[f][t] && nd <= 5) d += 1;
            if (s.root_central_advance[f][t]) d += 1;
            if (s.root_middlegame_patterns[f][t] >= 1) d += 2;
            if (s.root_pawn_play[f][t] >= 1) d += 2;
            if (s.root_pawn_fork_regain[f][t]) d += 7 - nd;
            if (s.root_queen_trap[f][t]) d += 7 - nd;
        }
        d += recogniser_root_extension(pos, m, nd);
        // Under a clock no root move may cost more than two extra plies.
        if (time_limit && d > nd + 1) d = nd + 1;

        k.root_bonus = recogniser_root_bonus(s, pos, m, nd, alpha, beta);

        const int fork_prep = recogniser_knight_fork_preparation(pos, m);
        const char victim = pos.board[m.to];
        const bool takes_seventh_rank_pawn =
            capture && piece_kind(victim) == 'p' && !piece_is_side(victim, pos.white_to_move) &&
            rank_of(m.to) == (is_white_piece(victim) ? 6 : 1) && static_exchange_value(pos, m) >= 0;
        k.root_full_window =
            takes_seventh_rank_pawn || (nd <= 4 && time_limit && has_non_pawn_piece(pos.board)) ||
            (nd == 4 && s.root_exchange_ok[f][t]) ||
            (nd >= 4 && (s.root_central_pawn_threat[f][t] >= 1 || s.root_feature_fired[f][t] ||
                         recogniser_root_full_window(pos, m, nd))) ||
            s.root_mate_follow_up[f][t] || s.root_minor_pawn_grab[f][t] || s.root_pawn_discovered_attack[f][t] ||
            s.root_pawn_capture_wins[f][t] || (nd >= 4 && nd <= 8 && s.root_check_sacrifice[f][t]) ||
            (nd == 4 && s.root_king_attack_sacrifice[f][t]) || (nd >= 5 && fork_prep >= 60) ||
            (nd == 4 && s.root_rook_pawn_sequence[f][t]);
        k.sound_move = nd >= 5 && s.root_sound_move[f][t];
        k.sound_margin = fork_prep > 59 ? 192 : 32;
    }
    k.child_depth = d;
    k.lever = lever;
    return k;
}

// ---------------------------------------------------------------------------
// Seams to the move recognisers: nothing fires until they are built.
// ---------------------------------------------------------------------------

int recogniser_root_extension(const Position&, const Move&, int) { return 0; }
int recogniser_root_bonus(const Searcher&, const Position&, const Move&, int, int, int) { return 0; }
bool recogniser_root_full_window(const Position&, const Move&, int) { return false; }
int recogniser_knight_fork_preparation(const Position& pos, const Move& move) {
    return knight_move_prepares_fork(pos, move);
}
bool recogniser_push_creates_passer(const Position& pos, const Move& move) {
    return pawn_push_creates_passer(pos, move);
}

}  // namespace tavofish
