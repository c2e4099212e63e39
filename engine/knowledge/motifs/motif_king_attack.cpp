// Motifs of the attack on the king: pieces gathered around the enemy king,
// every mate in one with the named pictures it forms, the back-rank mate,
// the back-rank mate forced in two, and the bounded searches for a forced
// mating net or a profitable sequence of checks.

#include <algorithm>

#include "engine/board/attacks.h"
#include "engine/board/movegen.h"
#include "engine/judges/move_facts.h"
#include "engine/knowledge/forced_mate.h"
#include "engine/knowledge/mate_patterns.h"
#include "engine/knowledge/motifs/motif_tests.h"
#include "engine/board/move_words.h"

namespace tavofish::motif_detail {

namespace {

constexpr int ProvenConfidence             = 100;
// Concentration: 55 + 5 per weight, at most 95.
constexpr int ConcentrationBase            = 55;
constexpr int ConcentrationPerWeight       = 5;
constexpr int ConcentrationWeightCap       = 40;
constexpr int ConcentrationMinCount        = 3;
constexpr int ConcentrationMinWeight       = 5;
// Pieces count near the enemy king within this distance.
constexpr int NearKingDistance             = 4;
// The mating net needs this many pieces near an enemy king on the edge.
constexpr int NetMinPieces                 = 2;
constexpr int NetMaxMoves                  = 4;
constexpr std::uint64_t NetNodeBudget      = 12000;
constexpr int AttackMaxMoves               = 4;
constexpr std::uint64_t AttackNodeBudget   = 8000;

// Weight of a piece near the king: queen 3, rook 2, knight and bishop 1.
int attack_weight(char p) {
    switch (piece_kind(p)) {
        case 'q': return 3;
        case 'r': return 2;
        case 'n':
        case 'b': return 1;
        default: return 0;
    }
}

// The side to move has no legal move and is in check.
bool is_mated(const Position& pos) { return count_legal_moves(pos) == 0 && in_check(pos); }

// The move of a queen or rook lands on the enemy's first rank while the
// enemy king stands on it, and mates.
bool back_rank_mate(const Position& pos, const Move& m, int enemy_king) {
    const char p = pos.board[m.from];
    const char k = piece_kind(p);
    if (k != 'q' && k != 'r') return false;
    const int first_rank = is_white_piece(p) ? 7 : 0;
    if (enemy_king < 0 || rank_of(enemy_king) != first_rank || rank_of(m.to) != first_rank) return false;
    return is_mated(position_after_move(pos, m));
}

}  // namespace

// Attack concentration: a queen with at least two more pieces near the enemy
// king.
void test_attack_concentration(MotifScan& scan) {
    const PieceInventory& inv = scan.inv;
    const Board& b = scan.pos.board;
    for (int s = 0; s < 2; ++s) {
        const int enemy_king = inv.king[1 - s];
        if (inv.queens[s].empty() || enemy_king < 0) continue;
        int count = 0, weight = 0;
        for (const SquareSet* set : {&inv.queens[s], &inv.rooks[s], &inv.minors[s]})
            for (const int sq : *set)
                if (square_distance(sq, enemy_king) <= NearKingDistance) {
                    ++count;
                    weight += attack_weight(b[sq]);
                }
        if (count < ConcentrationMinCount || weight < ConcentrationMinWeight) continue;
        Motif motif = make_motif(MotifKingAttackConcentration, s,
                                 ConcentrationBase + std::min(ConcentrationPerWeight * weight, ConcentrationWeightCap));
        if (scan.to_move(s))
            for (const Move& m : scan.legal())
                if (gives_check(scan.pos, m)) motif.moves.push_back(m);
        scan.out.push_back(std::move(motif));
    }
}

// Mates in one: every mate in one, and one record per named picture the
// mates form, in the order the pictures are first found.
void test_mates_in_one(MotifScan& scan) {
    const int me = scan.mover();
    Motif proven = make_motif(MotifProvenMatePicture, me, ProvenConfidence);
    for (const Move& m : scan.legal()) {
        if (!gives_check(scan.pos, m)) continue;
        const Position after = position_after_move(scan.pos, m);
        if (count_legal_moves(after) != 0) continue;
        proven.moves.push_back(m);
        for (const PatternHit& hit : find_mate_patterns(after)) {
            auto named = std::find_if(scan.out.begin(), scan.out.end(), [&](const Motif& r) {
                return r.kind == MotifNamedMatePicture && r.has_mate_pattern == 1 && r.mate_pattern == hit.id;
            });
            if (named != scan.out.end()) {
                named->moves.push_back(m);
                continue;
            }
            Motif picture = make_motif(MotifNamedMatePicture, me, ProvenConfidence);
            picture.value = 1;
            picture.has_mate_pattern = 1;
            picture.mate_pattern = hit.id;
            picture.moves.push_back(m);
            scan.out.push_back(std::move(picture));
        }
    }
    if (!proven.moves.empty()) scan.out.push_back(std::move(proven));
}

// Back-rank mate: a queen or rook mates on the enemy's first rank.
void test_back_rank_mate(MotifScan& scan) {
    Motif motif = make_motif(MotifBackRankMate, scan.mover(), ProvenConfidence);
    const int enemy_king = scan.inv.king[scan.other()];
    for (const Move& m : scan.legal())
        if (back_rank_mate(scan.pos, m, enemy_king)) motif.moves.push_back(m);
    if (!motif.moves.empty()) scan.out.push_back(std::move(motif));
}

// Back-rank mate in two: a check after every reply to which a back-rank mate
// follows.
void test_back_rank_mate_in_two(MotifScan& scan) {
    const PieceInventory& inv = scan.inv;
    const int me = scan.mover(), them = scan.other();
    const int enemy_king = inv.king[them];
    const int first_rank = me == 0 ? 7 : 0;
    if (inv.queens[me].size() + inv.rooks[me].size() < 2 || enemy_king < 0 || rank_of(enemy_king) != first_rank)
        return;
    Motif motif = make_motif(MotifBackRankMateInTwo, me, ProvenConfidence);
    for (const Move& m1 : scan.legal()) {
        if (!gives_check(scan.pos, m1)) continue;
        const Position after = position_after_move(scan.pos, m1);
        MoveList replies;
        generate_legal(after, replies);
        if (replies.empty()) continue;
        bool every_reply_mated = true;
        for (const Move& r : replies) {
            const Position answer = position_after_move(after, r);
            const PieceInventory later(answer.board);
            MoveList follow;
            generate_legal(answer, follow);
            bool mates = false;
            for (const Move& m2 : follow)
                if (back_rank_mate(answer, m2, later.king[them])) {
                    mates = true;
                    break;
                }
            if (!mates) {
                every_reply_mated = false;
                break;
            }
        }
        if (every_reply_mated) motif.moves.push_back(m1);
    }
    if (!motif.moves.empty()) scan.out.push_back(std::move(motif));
}

// Forced lines: with pieces near an enemy king on the edge, a forced
// mate of two to four moves, or else a profitable sequence of checks.
void test_forced_lines(MotifScan& scan) {
    const PieceInventory& inv = scan.inv;
    const int me = scan.mover(), enemy_king = inv.king[scan.other()];
    if (enemy_king < 0) return;
    const int f = file_of(enemy_king), r = rank_of(enemy_king);
    const bool near_edge = f <= 1 || f >= 6 || r <= 1 || r >= 6;
    if (!near_edge) return;
    int near = 0;
    for (const SquareSet* set : {&inv.queens[me], &inv.rooks[me], &inv.minors[me]})
        for (const int sq : *set) near += square_distance(sq, enemy_king) <= NearKingDistance;
    if (near < NetMinPieces) return;

    MateSearchResult mate = find_forced_mate(scan.pos, NetMaxMoves, NetNodeBudget);
    if (mate.value >= 2 && !mate.moves.empty()) {
        Motif motif = make_motif(MotifForcedMatingNet, me, ProvenConfidence);
        motif.value = mate.value;
        motif.moves = std::move(mate.moves);
        scan.out.push_back(std::move(motif));
        return;
    }
    if (mate.aborted) return;
    MateSearchResult attack = find_profitable_forced_attack(scan.pos, AttackMaxMoves, AttackNodeBudget);
    if (attack.aborted || attack.value < 1 || attack.moves.empty()) return;
    Motif motif = make_motif(MotifProfitableForcedAttack, me, ProvenConfidence);
    motif.gain = attack.value;
    motif.moves = std::move(attack.moves);
    scan.out.push_back(std::move(motif));
}

}  // namespace tavofish::motif_detail

namespace tavofish {

bool sacrifice_backed_by_king_attack_motif(const Position& pos, const Move& m) {
    // A king, queen or rook takes at most a pawn with a check that leaves a
    // single reply, losing a minor piece or more by exchange.
    constexpr int LargestVictim = 100, SacrificeLoss = -320;
    if (!is_real_move(m) || !((m.flags & MoveCapture) || pos.board[m.to])) return false;
    const char kind = piece_kind(pos.board[m.from]);
    if (kind != 'k' && kind != 'q' && kind != 'r') return false;
    const MoveFacts f = analyse_move_tactics(pos, m);
    if (!f.single_reply_check || f.captured_value > LargestVictim || f.see > SacrificeLoss) return false;
    const std::uint8_t mover_side = pos.white_to_move ? 1 : 0;
    for (const Motif& motif : detect_motifs(pos))
        if (motif.kind == MotifKingAttackConcentration && motif.side == mover_side &&
            std::find(motif.moves.begin(), motif.moves.end(), m) != motif.moves.end())
            return true;
    return false;
}

}  // namespace tavofish
