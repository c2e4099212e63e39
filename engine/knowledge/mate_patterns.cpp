#include "engine/knowledge/mate_patterns.h"

#include <algorithm>
#include <cstdlib>

#include "engine/board/attacks.h"
#include "engine/board/movegen.h"
#include "engine/board/squares.h"
#include "engine/knowledge/motifs/motifs.h"
#include "engine/board/move_words.h"

namespace tavofish {

// Written for Black being mated, the mated king first. Picture 0 (the kiss
// of death) has three entries: queen guarded by a bishop, a knight or the
// king.
const MatePattern MatePatterns[MatePatternCount] = {
    {0, "ke8 Qe7 Bc5"},
    {0, "kh8 Qg7 Nf5"},
    {0, "ka7 Qb7 Kc6"},
    {1, "kg8 rf8 pf7 pg6 ph7 Qg7 Pf6"},
    {2, "kg8 rf8 pg7 pf6 Qh7 Pg6"},
    {3, "kg8 pf7 pg7 ph7 Rd8"},
    {4, "kh8 rg8 pg7 ph7 Nf7"},
    {5, "kh8 Rh7 Nf6"},
    {6, "kh7 rf8 pf7 pg7 Ne7 Rh1"},
    {7, "kg8 rf8 pf7 Qh8 Be5"},
    {8, "kh8 pg7 Bd5 Qh4"},
    {9, "ke7 rd8 bf8 Qe6 Pd5"},
    {10, "ke8 rd8 rf8 Qe6"},
    {11, "kg8 rf8 pf7 Bh7 Be5 Ng5"},
    {12, "kc8 rd8 pa7 nd7 Ba6 Bf4"},
    {13, "kg8 pf7 pg6 Rh8 Bc3"},
    {14, "kg8 Ra8 Rb7"},
    {15, "ke8 bf8 pf7 Rd8 Bg5"},
    {16, "ke8 qd8 bf8 pd7 pe7 Qh5"},
    {17, "ke7 qd8 bf8 pd6 Bf7 Ne5 Nd5"},
    {18, "ke7 re8 pe6 pd5 Qg7 Ng5"},
    {19, "kg8 pf7 ph7 Re8 Bh6"},
    {20, "kc7 bc8 pb7 pc6 Bd8 Rd1"},
    {21, "kh8 ph7 Bd4 Rg3"},
};

namespace {

constexpr int NoPicture          = -100000;
constexpr int KingInPlace        = 40;
constexpr int PieceInPlace       = 6;
constexpr int AttackerInPlace    = 4;   // on top of PieceInPlace
// An attacker missing from its square, by how near the nearest such piece
// stands (metric 1, 2, 3; nothing further away).
constexpr int AttackerNear[4]    = {0, 6, 3, 1};
constexpr int MateInOne          = 700000;

struct Triple {
    char letter;
    int file;  // 1..8, 0 when the triple is malformed
    int rank;
};

// Calls `visit` for every triple of the text, in order.
template <class Visit>
void for_each_triple(std::string_view text, Visit visit) {
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        if (text.size() - i < 3) break;
        const char f = text[i + 1], r = text[i + 2];
        const bool ok = f >= 'a' && f <= 'h' && r >= '1' && r <= '8';
        visit(Triple{text[i], ok ? f - 'a' + 1 : 0, ok ? r - '0' : 0});
        i += 4;
    }
}

// The letter as the board holds it: as written when White mates, with its
// case swapped when Black does.
constexpr char for_attacker(char letter, bool attacker_is_white) {
    if (attacker_is_white) return letter;
    if (is_white_piece(letter)) return char(letter - 'A' + 'a');
    if (is_black_piece(letter)) return char(letter - 'a' + 'A');
    return letter;
}

// How many moves, roughly, the piece on `from` needs to reach `to`; lines
// are judged without regard to blocking pieces.
int approach_metric(char piece, int from, int to) {
    const int fd = std::abs(file_of(to) - file_of(from)), rd = std::abs(rank_of(to) - rank_of(from));
    switch (piece_kind(piece)) {
        case 'p': {
            const int d = is_white_piece(piece) ? rank_of(to) - rank_of(from) : rank_of(from) - rank_of(to);
            return d < 0 ? 8 : std::max(d, fd);
        }
        case 'n':
            if ((fd == 1 && rd == 2) || (fd == 2 && rd == 1)) return 1;
            return fd + rd > 4 ? 3 : 2;
        case 'b':
            if (square_colour(from) != square_colour(to)) return 8;
            return fd == rd ? 1 : 2;
        case 'r': return (fd == 0 || rd == 0) ? 1 : 2;
        case 'q': return (fd == 0 || rd == 0 || fd == rd) ? 1 : 2;
        case 'k': return std::max(fd, rd);
        default: return 8;
    }
}

bool pattern_matches(const Board& b, std::string_view text, int symmetry, bool white_mates, int& triples) {
    bool all = true;
    triples = 0;
    for_each_triple(text, [&](const Triple& t) {
        ++triples;
        if (!t.file || b[map_pattern_square(t.file, t.rank, symmetry)] != for_attacker(t.letter, white_mates))
            all = false;
    });
    return all;
}

}  // namespace

int map_pattern_square(int f, int r, int symmetry) {
    int file = f, rank = r;
    switch (symmetry & 7) {
        case 0: break;
        case 1: file = 9 - f; break;
        case 2: rank = 9 - r; break;
        case 3: file = 9 - f; rank = 9 - r; break;
        case 4: file = r; rank = f; break;
        case 5: file = 9 - r; rank = f; break;
        case 6: file = r; rank = 9 - f; break;
        case 7: file = 9 - r; rank = 9 - f; break;
    }
    return make_square(file - 1, rank - 1);
}

bool board_piece_attacks_square(const Board& board, int from, int to) {
    return piece_attacks_square(board, from, to);
}

void add_pattern_hit(std::vector<PatternHit>& hits, std::uint8_t id, bool white_mates, std::int32_t count) {
    for (PatternHit& h : hits)
        if (h.id == id) {
            h.count = std::max(h.count, count);
            return;
        }
    hits.push_back(PatternHit{id, std::uint8_t(white_mates ? 1 : 0), count});
}

std::vector<PatternHit> find_mate_patterns(const Position& pos) {
    std::vector<PatternHit> hits;
    const bool mated_white = pos.white_to_move, white_mates = !mated_white;
    // A side without its king cannot be mated: no picture.
    const int king = king_square(pos.board, mated_white);
    if (king < 0 || !in_check(pos) || count_legal_moves(pos) != 0) return hits;

    for (const MatePattern& p : MatePatterns)
        for (int s = 0; s < BoardSymmetryCount; ++s) {
            int triples = 0;
            if (pattern_matches(pos.board, p.text, s, white_mates, triples)) {
                add_pattern_hit(hits, p.id, white_mates, triples);
                break;
            }
        }

    // Any queen mating from next to the king is a kiss of death, whatever
    // guards it.
    const char queen = piece_of_side('q', white_mates);
    for (int sq = 0; sq < 64; ++sq)
        if (pos.board[sq] == queen && square_distance(sq, king) == 1 &&
            board_piece_attacks_square(pos.board, sq, king))
            add_pattern_hit(hits, 0, white_mates, 2);

    std::stable_sort(hits.begin(), hits.end(), [](const PatternHit& a, const PatternHit& b) {
        return a.count != b.count ? a.count > b.count : a.id < b.id;
    });
    return hits;
}

int mate_pattern_match_score(const Position& pos, const MatePattern& pattern, int symmetry,
                             bool attacker_is_white) {
    if (pattern.text.size() < 3) return NoPicture;
    const Board& b = pos.board;
    int score = 0;
    bool king_seen = false, king_missing = false;
    for_each_triple(pattern.text, [&](const Triple& t) {
        if (king_missing || !t.file) return;
        const int sq = map_pattern_square(t.file, t.rank, symmetry);
        const char wanted = for_attacker(t.letter, attacker_is_white);
        if (t.letter == 'k') {
            king_seen = true;
            if (b[sq] != wanted) king_missing = true;
            else score += KingInPlace;
            return;
        }
        if (b[sq] == wanted) {
            score += PieceInPlace + (is_white_piece(t.letter) ? AttackerInPlace : 0);
            return;
        }
        if (!is_white_piece(t.letter)) return;
        int nearest = 8;
        // A piece elsewhere is at least 1 away: the first such ends the scan.
        for (int from = 0; from < 64 && nearest > 1; ++from)
            if (b[from] == wanted) nearest = std::min(nearest, approach_metric(wanted, from, sq));
        if (nearest <= 3) score += AttackerNear[nearest];
    });
    if (king_missing || !king_seen) return NoPicture;
    return score;
}

std::string_view mate_pattern_name(int id) {
    if (id < 0 || id >= MatePatternIdCount) return "Tableau inconnu";
    return motif_name_table[MotifKindCount + id];
}

std::vector<int> all_mate_pattern_ids() {
    std::vector<int> ids;
    for (int id = 0; id < MatePatternIdCount; ++id) ids.push_back(id);
    return ids;
}

int mate_in_one_score(const Position& pos, const Move& m) {
    if (!is_real_move(m) || !pos.board[m.from]) return 0;
    const Position after = position_after_move(pos, m);
    // A side without a king is not mated: in_check would call it checked.
    if (king_square(after.board, after.white_to_move) < 0) return 0;
    return in_check(after) && count_legal_moves(after) == 0 ? MateInOne : 0;
}

}  // namespace tavofish
