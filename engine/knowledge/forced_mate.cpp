/*
 * Searches for forced mates and for checking sequences that gain evaluation. find_forced_mate
 * lengthens the mate from one move up to six, proving each try with can_force_mate: the defender
 * must fail on every reply, while the attacker needs one move from a trimmed list. That list is
 * checks alone near the horizon, and otherwise checks plus the quiet moves that candidates picks
 * for threatening mate or bringing a mating picture closer. find_profitable_forced_attack instead
 * runs forced_attack_minimax over checks only and reports the first moves with the largest
 * evaluation gain. Both thread a node counter and an abort flag by reference, and the picture
 * table is built on first use.
 */
#include "engine/knowledge/forced_mate.h"

#include <algorithm>
#include <string_view>

#include "engine/board/attacks.h"
#include "engine/board/draw_rules.h"
#include "engine/judges/look_ahead.h"
#include "engine/board/movegen.h"
#include "engine/eval/evaluation.h"
#include "engine/knowledge/mate_patterns.h"
#include "engine/board/move_words.h"

namespace tavofish {

namespace {

// Mate lengths asked of find_forced_mate are clamped to 1 through this many moves.
constexpr int MaxMateLength        = 6;
// Quiet candidates kept beyond the checks and the mate threats.
constexpr int QuietCandidateExtra  = 4;
// Heavy pieces the attacker needs, with no queen on the board, before the
// quiet moves are asked whether they threaten mate in one.
constexpr int MateThreatHeavyPieces = 2;
// Attacker plies below which only checks are tried.
constexpr int ChecksOnlyBelowPlies = 3;

// find_profitable_forced_attack searches at most this many attacker moves. ForcedAttackMate is the
// score of a mate: positive when the defender is mated, negative when the attacker is.
constexpr int ForcedAttackMaxMoves = 4;
constexpr int ForcedAttackMate     = 30000;
// Values above this are mates, never a material gain.
constexpr int ForcedAttackLargestGain = 9999;

// A mating picture kept for rescoring: entry, symmetry and its score now.
struct KeptPicture {
    int entry;
    int symmetry;
    // The picture's score in the position before the move; a move's gain on this picture is
    // measured from it.
    int base;
};

// A quiet candidate: its threat flag, best improvement and the score at it.
struct QuietRecord {
    Move move;
    int gain;
    int score;
    bool threat;
};

// What each picture reads under each symmetry: the square of its mated king
// (-1 when the text has none), all its squares, and the attacking piece
// kinds it places. A picture scores only when the defender's king stands
// on its king square; a move that touches none of its squares and moves
// none of its attacking kinds leaves its score as it was.
struct PictureGeometry {
    int king[MatePatternCount][BoardSymmetryCount];
    std::uint64_t squares[MatePatternCount][BoardSymmetryCount];
    char attacker_kinds[MatePatternCount][8];  // lower-case letters, 0-terminated
};

// Reads each picture's text in groups of four characters: a piece letter, a file letter and a rank
// digit, with the fourth skipped. Groups whose square is off the board are ignored. Each square is
// mapped through every symmetry with one-based file and rank. The first 'k' gives the king square.
// Each upper-case letter adds its lower-case kind, up to seven, and the zero-initialised table
// supplies the terminator.
PictureGeometry build_picture_geometry() {
    PictureGeometry t{};
    for (int e = 0; e < MatePatternCount; ++e) {
        const std::string_view text = MatePatterns[e].text;
        for (int s = 0; s < BoardSymmetryCount; ++s) t.king[e][s] = -1;
        int kinds = 0;
        for (std::size_t i = 0; i + 2 < text.size(); i += 4) {
            const char letter = text[i], f = text[i + 1], r = text[i + 2];
            if (f < 'a' || f > 'h' || r < '1' || r > '8') continue;
            for (int s = 0; s < BoardSymmetryCount; ++s) {
                const int sq = map_pattern_square(f - 'a' + 1, r - '0', s);
                t.squares[e][s] |= std::uint64_t(1) << sq;
                if (letter == 'k' && t.king[e][s] < 0) t.king[e][s] = sq;
            }
            if (is_white_piece(letter) && kinds < 7) t.attacker_kinds[e][kinds++] = piece_kind(letter);
        }
    }
    return t;
}

const PictureGeometry& picture_geometry() {
    // A function-local static, built on the first call and then shared by every search; C++
    // initialises it once even if several threads make that first call together.
    static const PictureGeometry table = build_picture_geometry();
    return table;
}

// The move may change the picture's score: it touches one of its squares,
// moves (or promotes to) one of its attacking kinds, or castles or takes en
// passant (more squares change; always rescored).
bool move_touches_picture(const Position& pos, const Move& m, int entry, int symmetry) {
    const PictureGeometry& g = picture_geometry();
    // Castling and en passant change squares beyond from and to, so they are always rescored
    // rather than tested by bits.
    if (m.flags & (MoveCastling | MoveEnPassant)) return true;
    const std::uint64_t changed = (std::uint64_t(1) << m.from) | (std::uint64_t(1) << m.to);
    if (g.squares[entry][symmetry] & changed) return true;
    const char moved = piece_kind(pos.board[m.from]);
    // Moving any piece of a kind the picture's attackers use counts as touching it, wherever that
    // piece stands.
    for (const char* k = g.attacker_kinds[entry]; *k; ++k)
        if (*k == moved || (m.promotion && *k == m.promotion)) return true;
    return false;
}

void checking_moves(const Position& pos, const MoveList& moves, MoveList& out) {
    out.clear();
    for (const Move& m : moves)
        if (gives_check(pos, m)) out.push(m);
}

// Builds the attacker's try list: every checking move first, in legal-move order, then the quiet
// moves that threaten mate in one or raise some kept picture's score, best first. A picture is
// kept only when the defender's king stands on its king square and its score now is 0 or more.
void candidates(const Position& pos, const MoveList& legal, bool attacker_is_white, MoveList& out) {
    out.clear();
    KeptPicture kept[MatePatternCount * BoardSymmetryCount];
    int kept_count = 0;
    const PictureGeometry& geometry = picture_geometry();
    const char defender_king = attacker_is_white ? 'k' : 'K';
    for (int e = 0; e < MatePatternCount; ++e)
        for (int s = 0; s < BoardSymmetryCount; ++s) {
            const int king = geometry.king[e][s];
            if (king < 0 || pos.board[king] != defender_king) continue;
            const int score = mate_pattern_match_score(pos, MatePatterns[e], s, attacker_is_white);
            if (score >= 0) kept[kept_count++] = {e, s, score};
        }

    int heavy = 0;
    bool any_queen = false;
    for (const char p : pos.board) {
        const char k = piece_kind(p);
        if (k == 'q') any_queen = true;
        if ((k == 'r' || k == 'q') && piece_is_side(p, attacker_is_white)) ++heavy;
    }
    // The mate-in-one threat test runs only when the attacker has at least two rooks or queens and
    // no queen of either side is on the board.
    const bool use_threat = heavy >= MateThreatHeavyPieces && !any_queen;

    QuietRecord records[MoveList::Capacity];
    int record_count = 0;
    for (const Move& m : legal) {
        if (gives_check(pos, m)) {
            out.push(m);
            continue;
        }
        const bool threat = use_threat && move_threatens_mate_in_one(pos, m);
        // g is the best gain over the kept pictures, starting at 0, and h is the score at that
        // gain; an equal gain with a higher score replaces it. With bases 10 and 40 and new scores
        // 25 and 50, the gains are 15 and 10, so g is 15 and h is 25.
        int g = 0, h = 0;
        bool touched[MatePatternCount * BoardSymmetryCount];
        bool any_touched = false;
        for (int i = 0; i < kept_count; ++i) {
            touched[i] = move_touches_picture(pos, m, kept[i].entry, kept[i].symmetry);
            any_touched = any_touched || touched[i];
        }
        const auto improve = [&](int base, int score) {
            const int d = score - base;
            if (d > g || (d == g && score > h)) {
                g = d;
                h = score;
            }
        };
        // Only a move that touches some picture is played out. Untouched pictures keep their base,
        // a gain of 0 that can still raise h.
        if (any_touched) {
            const Position after = position_after_move(pos, m);
            for (int i = 0; i < kept_count; ++i)
                improve(kept[i].base, touched[i] ? mate_pattern_match_score(after, MatePatterns[kept[i].entry],
                                                                             kept[i].symmetry, attacker_is_white)
                                                 : kept[i].base);
        } else {
            for (int i = 0; i < kept_count; ++i) improve(kept[i].base, kept[i].base);
        }
        // A quiet move with no threat and no positive gain is dropped.
        if (!threat && g <= 0) continue;
        records[record_count++] = {m, g, h, threat};
    }
    // Records equal in all three keys keep their legal-move order.
    std::stable_sort(records, records + record_count, [](const QuietRecord& a, const QuietRecord& b) {
        if (a.threat != b.threat) return a.threat;
        if (a.gain != b.gain) return a.gain > b.gain;
        return a.score > b.score;
    });
    int threats = 0;
    for (int i = 0; i < record_count; ++i) threats += records[i].threat;
    // All threats are kept, plus at most four other moves. With 3 threats among 10 records, the
    // first 7 records follow the checks.
    const int keep = std::min(record_count, threats + QuietCandidateExtra);
    for (int i = 0; i < keep; ++i) out.push(records[i].move);
}

MoveList to_list(const MoveVector& moves) {
    MoveList list;
    // Moves beyond MoveList::Capacity are dropped.
    for (const Move& m : moves)
        if (list.size() < MoveList::Capacity) list.push(m);
    return list;
}

MoveVector to_vector(const MoveList& list) { return MoveVector(list.begin(), list.end()); }

// Keeps a quiet candidate out of the mate-in-two tries when the same move is already listed among
// the captures.
bool same_squares(const Move& a, const Move& b) { return a == b; }

}  // namespace

// Keeps each real move after which the side then to move is in check.
MoveVector filter_checking_moves(const Position& pos, const MoveVector& moves) {
    MoveVector out;
    for (const Move& m : moves)
        if (is_real_move(m) && in_check(position_after_move(pos, m))) out.push_back(m);
    return out;
}

// The vector passes through a MoveList, so at most MoveList::Capacity moves are considered. It
// comes back with checks first, then the chosen quiet moves.
MoveVector mate_candidate_moves(const Position& pos, const MoveVector& legal_moves, bool attacker_is_white) {
    MoveList out;
    candidates(pos, to_list(legal_moves), attacker_is_white, out);
    return to_vector(out);
}

bool can_force_mate(const Position& pos, bool attacker_is_white, int plies, std::uint64_t& nodes,
                    std::uint64_t node_budget, std::uint8_t& aborted) {
    // The node is counted before any work. Past the budget the abort flag is set and false
    // returned, and each caller checks that flag before trusting a false.
    if (++nodes > node_budget) {
        aborted = 1;
        return false;
    }
    MoveList legal;
    generate_legal(pos, legal);
    const bool attacker_to_move = pos.white_to_move == attacker_is_white;
    // With no legal move, the position is a mate only when the defender is to move and in check.
    // Stalemate, or the attacker being mated, is not. This test comes before the ply test, so a
    // mate reached with 0 plies left still counts.
    if (legal.empty()) return !attacker_to_move && in_check(pos);
    if (plies <= 0 || is_draw_by_rule(pos)) return false;

    // A defender node holds only if every reply still leads to mate; the first reply that escapes,
    // or an abort, ends it.
    if (!attacker_to_move) {
        for (const Move& reply : legal) {
            const bool mated = can_force_mate(position_after_move(pos, reply), attacker_is_white, plies - 1, nodes,
                                              node_budget, aborted);
            if (aborted || !mated) return false;
        }
        return true;
    }
    MoveList tries;
    // With 1 or 2 plies left the attacker's move must mate at once, and only a check can do that.
    // Only checks are tried there; deeper nodes use candidates.
    if (plies < ChecksOnlyBelowPlies) checking_moves(pos, legal, tries);
    else candidates(pos, legal, attacker_is_white, tries);
    for (const Move& m : tries) {
        if (can_force_mate(position_after_move(pos, m), attacker_is_white, plies - 1, nodes, node_budget, aborted))
            return true;
        if (aborted) return false;
    }
    return false;
}

MateSearchResult find_forced_mate(const Position& pos, int max_moves, std::uint64_t node_budget) {
    MateSearchResult result;
    // A zero budget is raised to one node.
    const std::uint64_t budget = std::max<std::uint64_t>(node_budget, 1);
    const int longest = std::clamp(max_moves, 1, MaxMateLength);
    const bool attacker = pos.white_to_move;
    MoveList legal;
    generate_legal(pos, legal);

    MoveList tries, quiet;
    // The mate length grows one move at a time, so the first length at which any try mates is the
    // shortest among those tries. Each try leaves 2n-2 plies after its first move, 4 for a mate in
    // three.
    for (int n = 1; n <= longest; ++n) {
        // A mate in one must give check, so only checks are tried.
        if (n == 1) {
            checking_moves(pos, legal, tries);
        } else if (n == 2) {
            // Captures first: a mate in two that starts by taking is
            // reported as soon as it is proved.
            candidates(pos, legal, attacker, quiet);
            // Captures come first in legal order, then the candidates not already among them.
            tries.clear();
            for (const Move& m : legal)
                if (is_capture(pos, m)) tries.push(m);
            const int captures = tries.size();
            for (const Move& m : quiet) {
                bool listed = false;
                for (int i = 0; i < captures && !listed; ++i) listed = same_squares(tries[i], m);
                if (!listed) tries.push(m);
            }
        } else {
            candidates(pos, legal, attacker, tries);
        }

        MoveVector found;
        for (const Move& m : tries) {
            // The abort flag is cleared for each try, while the node count runs on across tries
            // and lengths. On abort, value and moves are cleared and the nodes counted so far are
            // returned.
            result.aborted = 0;
            const bool mates =
                can_force_mate(position_after_move(pos, m), attacker, 2 * n - 2, result.nodes, budget, result.aborted);
            if (result.aborted) {
                result.value = 0;
                result.moves.clear();
                return result;
            }
            if (!mates) continue;
            found.push_back(m);
            // A capture that mates in two is returned alone at once, and the remaining tries are
            // not tested.
            if (n == 2 && is_capture(pos, m)) {
                result.value = 2;
                result.moves = std::move(found);
                return result;
            }
        }
        // Otherwise every first move that mates at this length is returned, with the length as the
        // value.
        if (!found.empty()) {
            result.value = n;
            result.moves = std::move(found);
            return result;
        }
    }
    // With no mate up to the longest length, the result comes back without moves.
    return result;
}

int forced_attack_minimax(const Position& pos, bool attacker_is_white, EvalCache& cache, int plies,
                          std::uint64_t& nodes, std::uint64_t node_budget, std::uint8_t& aborted) {
    // Scores are from the attacker's side. An abort returns -ForcedAttackMate, and each caller
    // checks the flag before using a value.
    if (++nodes > node_budget) {
        aborted = 1;
        return -ForcedAttackMate;
    }
    MoveList legal;
    generate_legal(pos, legal);
    const bool attacker_to_move = pos.white_to_move == attacker_is_white;
    // Stalemate scores 0, the attacker mated scores -30000 and the defender mated +30000, with no
    // adjustment for depth.
    if (legal.empty()) {
        if (!in_check(pos)) return 0;
        return attacker_to_move ? -ForcedAttackMate : ForcedAttackMate;
    }
    if (is_draw_by_rule(pos)) return 0;
    const int own = evaluate(pos, cache);
    // own is flipped when the defender is to move; stand is returned at the horizon and serves as
    // the attacker's floor.
    const int stand = attacker_to_move ? own : -own;
    if (plies <= 0) return stand;

    // The defender has no stand-pat. best starts at a mate for the attacker and falls to the
    // minimum over all replies.
    if (!attacker_to_move) {
        int best = ForcedAttackMate;
        for (const Move& reply : legal) {
            const int v = forced_attack_minimax(position_after_move(pos, reply), attacker_is_white, cache,
                                                plies - 1, nodes, node_budget, aborted);
            if (aborted) return -ForcedAttackMate;
            best = std::min(best, v);
        }
        return best;
    }
    // The attacker may stop at stand or go on with a check; quiet attacker moves are never
    // searched.
    int best = stand;
    for (const Move& m : legal) {
        if (!gives_check(pos, m)) continue;
        const int v = forced_attack_minimax(position_after_move(pos, m), attacker_is_white, cache, plies - 1,
                                            nodes, node_budget, aborted);
        if (aborted) return -ForcedAttackMate;
        best = std::max(best, v);
    }
    return best;
}

MateSearchResult find_profitable_forced_attack(const Position& pos, int max_moves, std::uint64_t node_budget) {
    MateSearchResult result;
    // An evaluation cache of our own, left unsized: nothing is cached and
    // no outside evaluator is blended in.
    EvalCache cache;
    const bool attacker = pos.white_to_move;
    const int before = evaluate(pos, cache);
    // A max_moves of 0 or less gives 0 plies, so each check's value is the evaluation right after
    // it. Otherwise the search gets 2 × min(max_moves, 4) - 2 plies: 4 for three moves.
    const int plies = max_moves <= 0 ? 0 : 2 * std::min(max_moves, ForcedAttackMaxMoves) - 2;
    const std::uint64_t budget = std::max<std::uint64_t>(node_budget, 1);

    MoveList legal;
    generate_legal(pos, legal);
    int best = 0;
    // Only checking first moves are tried.
    for (const Move& m : legal) {
        if (!gives_check(pos, m)) continue;
        result.aborted = 0;
        const int h = forced_attack_minimax(position_after_move(pos, m), attacker, cache, plies, result.nodes,
                                            budget, result.aborted);
        if (result.aborted) {
            result.value = 0;
            result.moves.clear();
            return result;
        }
        // Mates score above ForcedAttackLargestGain and are skipped, so a mating check is never
        // reported as a gain here.
        if (h > ForcedAttackLargestGain) continue;
        // The gain is measured against the evaluation before the move: 50 before and 350 after
        // gives 300. best starts at 0, so only positive gains are reported, and moves with an
        // equal gain join the list.
        const int gain = h - before;
        if (gain > best) {
            best = gain;
            result.moves.assign(1, m);
        } else if (gain == best && gain > 0) {
            result.moves.push_back(m);
        }
    }
    result.value = best;
    return result;
}

}  // namespace tavofish
