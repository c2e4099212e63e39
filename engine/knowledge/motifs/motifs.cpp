/*
 * Builds the motif detector's shared parts: the name table, a piece inventory read from a
 * 64-letter board, a compile-time table of knight distances, small helpers the tests share, and
 * detect_motifs itself. detect_motifs reads the board once into a PieceInventory and wraps it,
 * with the position and one output vector, in a MotifScan. It then runs the steps of MotifSteps in
 * their fixed order, skipping any step whose men range or need for both kings the inventory does
 * not meet. Every test appends to that one vector, so motifs come out in step order, and the
 * scan's legal moves are generated at most once.
 */
#include "engine/knowledge/motifs/motifs.h"

#include <algorithm>

#include "engine/board/attacks.h"
#include "engine/board/geometry.h"
#include "engine/knowledge/mate_patterns.h"
#include "engine/knowledge/motifs/motif_tests.h"
#include "engine/knowledge/predicates.h"

namespace tavofish {

// motif_name only indexes entries below MotifKindCount, so a mating picture's name must be read
// from this table directly at index 35 plus its id.
const std::string_view motif_name_table[MotifNameCount] = {
    // Every motif kind, in the order of MotifKind.
    "pion hors du carre",
    "roi dans le carre du pion",
    "finale de pions : cases cles",
    "finale de pions : opposition",
    "finale de pions : percee et pion passe",
    "finale de pions : tempo de reserve",
    "cavalier contre pion-tour : toucher la route",
    "cavalier : bloquer le pion passe",
    "mauvais fou et pion-tour : coin sur",
    "fous opposes : bloquer le pion passe",
    "fous meme couleur : bloquer le pion passe",
    "finale de cavaliers : activite coordonnee",
    "fous meme couleur : activite coordonnee",
    "mat fou et cavalier : reduire la boite",
    "finale de dames : echec sur et pion passe",
    "finale de dames : fuite sure ou echange volontaire",
    "dame contre tour : coordonner roi et piece",
    "tour contre cavalier : coordonner roi et piece",
    "tour contre fou : coordonner roi et piece",
    "dame contre pion : approcher avec tempo",
    "dame contre pion : forteresse de pat",
    "Lucena : construire un pont",
    "Philidor : barriere puis echecs arriere",
    "Vancura : defense laterale",
    "Lasker : defense frontale",
    "tour active : couper le roi",
    "tour derriere le pion passe",
    "finale : activer le roi",
    "concentration de l'attaque contre le roi",
    "tableau de mat prouve",
    "tableau de mat nomme",
    "mat du couloir",
    "mat du couloir force en deux",
    "reseau de mat force",
    "attaque forcee rentable",
    // Mating pictures 0 to 21.
    "Baiser de la mort",
    "Lolli",
    "Damiano",
    "Couloir",
    "Etouffe",
    "Arabes",
    "Anastasie",
    "Anderssen",
    "Greco",
    "Gueridon",
    "Epaulettes",
    "Blackburne",
    "Boden",
    "Mayet",
    "Escalier",
    "Opera",
    "Lion",
    "Legal",
    "Calabrais",
    "Morphy",
    "Reti",
    "Pillsbury",
};

std::string_view motif_name(unsigned kind) {
    // The unsigned parameter makes a negative kind wrap to a large value, which takes the fallback
    // name rather than reading outside the table.
    return kind < unsigned(MotifKindCount) ? motif_name_table[kind] : "motif inconnu";
}

// Squares are read from 0 upward, so each SquareSet lists its squares in ascending order; a board
// holding two kings of one side keeps the later square.
PieceInventory::PieceInventory(const Board& board) {
    for (int sq = 0; sq < 64; ++sq) {
        const char p = board[sq];
        if (!p) continue;
        // Every non-empty square counts, including letters that fall into other_letters.
        ++men;
        // Side index 0 is White here, the opposite of a Motif's side field.
        const int side = is_white_piece(p) ? 0 : 1;
        switch (piece_kind(p)) {
            case 'k': king[side] = sq; break;
            case 'p': pawns[side].push(sq); break;
            case 'r': rooks[side].push(sq); break;
            case 'q': queens[side].push(sq); break;
            case 'n':
            case 'b': minors[side].push(sq); break;
            default: ++other_letters[side]; break;
        }
    }
}

int count_passed_pawns(const Board& board, const PieceInventory& inventory, int side) {
    int n = 0;
    // The bool added to n is 1 for each passed pawn; side 0 is passed to pawn_is_passed as White.
    for (const int sq : inventory.pawns[side]) n += pawn_is_passed(board, sq, side == 0);
    return n;
}

namespace {

// Knight distances between all squares, by breadth-first search from each.
struct KnightDistances {
    // d[from][to] is the number of knight moves; 8 marks a square not reached.
    std::uint8_t d[64][64];
};

// A breadth-first search from each square: a square takes its distance when it is first reached,
// which is by a shortest path, and is queued once, so 64 queue slots are enough. Example: from a1,
// b3 and c2 get 1 and d4 gets 2.
constexpr KnightDistances build_knight_distances() {
    KnightDistances t{};
    for (int from = 0; from < 64; ++from) {
        for (int to = 0; to < 64; ++to) t.d[from][to] = 8;  // never reached on 8x8
        int queue[64] = {}, head = 0, tail = 0;
        t.d[from][from] = 0;
        queue[tail++] = from;
        while (head < tail) {
            const int sq = queue[head++];
            const SquareList& jumps = Geo.knight[sq];
            for (int i = 0; i < jumps.count; ++i) {
                const int next = jumps.squares[i];
                if (next == from || t.d[from][next] != 8) continue;
                t.d[from][next] = std::uint8_t(t.d[from][sq] + 1);
                queue[tail++] = next;
            }
        }
    }
    return t;
}

// Built at compile time, so knight_distance only reads a table.
constexpr KnightDistances KnightDistance = build_knight_distances();

}  // namespace

int knight_distance(int from, int to) {
    // An off-board square answers 8, the same value the table uses for a square not reached.
    if (from < 0 || from > 63 || to < 0 || to > 63) return 8;
    return KnightDistance.d[from][to];
}

int bishop_mobility(const Position& pos, int square) {
    // Returns 0 for an off-board square or a square without a bishop letter of either colour.
    if (square < 0 || square > 63 || piece_kind(pos.board[square]) != 'b') return 0;
    int count = 0;
    for (int d = BishopDirFirst; d < BishopDirEnd; ++d) {
        const SquareList& ray = Geo.ray[square][d];
        for (int i = 0; i < ray.count; ++i) {
            ++count;
            // The occupied square is counted before the ray stops, whatever its colour. Example: a
            // bishop on a1 with a piece on c3 and nothing on b2 counts b2 and c3 on that diagonal,
            // 2 in all.
            if (pos.board[ray.squares[i]]) break;
        }
    }
    return count;
}

namespace motif_detail {

void recommend(Motif& motif, const Move& m) {
    // A linear search keeps the moves in the order they were first recommended.
    if (std::find(motif.moves.begin(), motif.moves.end(), m) == motif.moves.end()) motif.moves.push_back(m);
}

bool capturable_on_arrival(const Position& after, int to) {
    // Generates every legal reply of the position after the move, which costs a full generation on
    // each call.
    MoveList replies;
    generate_legal(after, replies);
    for (const Move& r : replies)
        if (r.to == to && is_capture(after, r)) return true;
    return false;
}

bool promotes_or_passed_after(const Position& after, const Move& m, bool white) {
    // A promotion counts on its own; otherwise the pawn on the to-square must be passed in the
    // position after the move.
    return m.promotion || pawn_is_passed(after.board, m.to, white);
}

bool lands_on_or_attacks(const Position& after, const Move& m, int target) {
    // The attack is tested from the to-square on the board after the move, so the piece is judged
    // where it lands.
    return m.to == target || board_piece_attacks_square(after.board, m.to, target);
}

void sort_unique(MoveVector& moves) {
    // The flags break the last ties, so that the copy std::unique keeps is
    // the same with every standard library.
    std::sort(moves.begin(), moves.end(), [](const Move& a, const Move& b) {
        if (a.from != b.from) return a.from < b.from;
        if (a.to != b.to) return a.to < b.to;
        if (a.promotion != b.promotion) return a.promotion < b.promotion;
        return a.flags < b.flags;
    });
    // std::unique drops only adjacent equal moves, which is why the sort must come first.
    moves.erase(std::unique(moves.begin(), moves.end()), moves.end());
}

int centre_distance(int sq) {
    // Starting at 3 caps the result at 3; squares 27, 28, 35 and 36 are d4, e4, d5 and e5 with a1
    // as 0.
    int best = 3;
    for (const int c : {27, 28, 35, 36}) best = std::min(best, square_distance(sq, c));
    return best;
}

namespace {

// A step of the detector: the men it needs on the board (0: any number)
// and whether it reads both kings. The ending tests measure king distances
// and king moves; on a board without both kings they add nothing.
struct MotifStep {
    const char* name;
    // 0 turns the men range check off; otherwise men must lie from men_from to men_to, both
    // included.
    int men_from;
    int men_to;
    bool needs_kings;
    void (*run)(MotifScan&);
};

// The detector's tests in their fixed order.
constexpr MotifStep MotifSteps[] = {
    {"square rule", 3, 3, true, test_square_rule},
    {"key squares", 3, 3, true, test_key_squares},
    {"opposition", 3, 3, true, test_opposition},
    {"breakthrough and passed pawn", 0, 0, true, test_breakthrough},
    {"spare tempo", 0, 0, true, test_spare_tempo},
    {"knight against rook pawn", 4, 4, true, test_knight_against_rook_pawn},
    {"knight blocks the passed pawn", 4, 4, true, test_knight_blocks_passed_pawn},
    {"wrong bishop and rook pawn", 4, 4, true, test_wrong_bishop_four_men},
    {"wrong bishop after a pawn sacrifice", 5, 6, true, test_wrong_bishop_after_sacrifice},
    {"opposite-coloured bishops", 0, 0, true, test_opposite_bishops},
    {"same-coloured bishops blocking", 0, 0, true, test_same_bishops_blockade},
    {"knight endings", 0, 0, true, test_knight_ending},
    {"same-coloured bishops activity", 0, 0, true, test_same_bishops_activity},
    {"bishop and knight mate", 4, 4, true, test_bishop_knight_mate},
    {"queen endings", 0, 0, true, test_queen_endings},
    {"queen endings in check", 0, 0, true, test_queen_endings_in_check},
    {"queen against rook", 0, 0, true, test_queen_against_rook},
    {"rook against knight, rook against bishop", 0, 0, true, test_rook_against_minor},
    {"queen against pawn", 4, 4, true, test_queen_against_pawn},
    {"Lucena, Philidor, Vancura, Lasker", 5, 5, true, test_rook_endings},
    {"active rook", 0, 0, false, test_active_rook},
    {"rook behind the passed pawn", 5, 5, true, test_rook_behind_passed_pawn},
    {"king activity", 0, 0, true, test_king_activity},
    {"concentration of the attack", 0, 0, false, test_attack_concentration},
    {"mates in one", 0, 0, false, test_mates_in_one},
    {"back-rank mate", 0, 0, false, test_back_rank_mate},
    {"back-rank mate in two", 0, 0, false, test_back_rank_mate_in_two},
    {"forced mating net or profitable attack", 0, 0, false, test_forced_lines},
};
// Keeps the step list at its expected length when steps are added or removed.
static_assert(std::size(MotifSteps) == 28);

}  // namespace
}  // namespace motif_detail

std::vector<Motif> detect_motifs(const Position& pos) {
    using namespace motif_detail;
    std::vector<Motif> out;
    // Read once here and shared by every step through the scan.
    const PieceInventory inv(pos.board);
    MotifScan scan(pos, inv, out);
    for (const MotifStep& step : MotifSteps) {
        // Example: with 4 men, a step with range 3 to 3 is skipped, while a step with range 0 to 0
        // always runs.
        if (step.men_from && (inv.men < step.men_from || inv.men > step.men_to)) continue;
        // A missing king reads as -1 in the inventory.
        if (step.needs_kings && (inv.king[0] < 0 || inv.king[1] < 0)) continue;
        // Each step appends its motifs to out through the scan, in this order.
        step.run(scan);
    }
    return out;
}

}  // namespace tavofish
