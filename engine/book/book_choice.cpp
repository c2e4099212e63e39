#include "engine/book/book_choice.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/board/movegen.h"

namespace tavofish {

namespace {

// The first moves a varied game may open with, in the order the draw lists
// them; the book's counts weigh them but cannot add others.
constexpr const char* FirstMoveSet[] = {"e2e4", "d2d4", "g1f3", "g2g3", "c2c4"};

// Moves after the first ply are drawn among this many of the most played.
constexpr std::size_t MaxDrawCandidates = 5;

// Weight exponent p = 2 - 0.0225 * variety, floored: high variety flattens
// the counts towards an even draw without ever ignoring them.
constexpr double MaxExponent = 2.0;
constexpr double ExponentStepPerPercent = 2.25 / 100.0;
constexpr double MinExponent = 0.15;

bool entry_less(const BookEntry& e, std::uint64_t h1, std::uint64_t h2) {
    if (e.key_hash != h1) return e.key_hash < h1;
    return e.reverse_key_hash < h2;
}

std::vector<BookMove> draw_candidates(const std::vector<BookMove>& list, const Position& pos) {
    if (pos.white_to_move && pos.fullmove_number == 1) {
        std::vector<BookMove> first_moves;
        for (const char* uci : FirstMoveSet)
            for (const BookMove& bm : list)
                if (bm.uci == uci) {
                    first_moves.push_back(bm);
                    break;
                }
        if (first_moves.size() >= 2) return first_moves;
        return list;
    }
    return {list.begin(), list.begin() + std::min(list.size(), MaxDrawCandidates)};
}

}  // namespace

std::vector<BookMove> book_moves_for_position(const OpeningBook& book, const Position& pos) {
    const std::string key = fen_placement_and_side(pos);

    if (book.entries.empty()) {
        auto it = book.json_index.find(key);
        if (it == book.json_index.end()) return {};
        return it->second;
    }

    const std::uint64_t h1 = book_key_hash(key);
    const std::uint64_t h2 = book_reverse_key_hash(key);
    auto it = std::lower_bound(book.entries.begin(), book.entries.end(), std::pair{h1, h2},
                               [](const BookEntry& e, const std::pair<std::uint64_t, std::uint64_t>& k) {
                                   return entry_less(e, k.first, k.second);
                               });
    if (it == book.entries.end() || it->key_hash != h1 || it->reverse_key_hash != h2) return {};

    // The reader checked every range against the move table.
    std::vector<BookMove> result;
    result.reserve(it->move_count);
    for (std::uint32_t k = 0; k < it->move_count; ++k) {
        const BookMoveRecord& m = book.moves[it->first_move + k];
        result.push_back({book_move_to_uci(m.move_code), m.count});
    }
    return result;
}

Move choose_book_move(const OpeningBook& book, const Position& pos, std::int32_t variety,
                      std::mt19937_64& rng) {
    // What the book knows of this position.
    std::vector<BookMove> list = book_moves_for_position(book, pos);
    if (list.empty()) return NoMove;

    // Only legal moves: a key collision or a foreign book may list others.
    const MoveVector legal = legal_moves(pos);
    std::vector<std::string> legal_texts;
    legal_texts.reserve(legal.size());
    for (const Move& m : legal) legal_texts.push_back(move_to_uci(m));
    std::erase_if(list, [&](const BookMove& bm) {
        return std::find(legal_texts.begin(), legal_texts.end(), bm.uci) == legal_texts.end();
    });
    if (list.empty()) return NoMove;

    // Most played first; equal counts keep the book's order. Without variety
    // the front move is the answer.
    std::stable_sort(list.begin(), list.end(),
                     [](const BookMove& a, const BookMove& b) { return a.count > b.count; });
    BookMove pick = list.front();

    // The weighted draw, on the sorted list so that the draw order is fixed.
    if (variety > 0 && list.size() >= 2) {
        const std::vector<BookMove> candidates = draw_candidates(list, pos);
        const double v = std::clamp(variety, 0, 100);
        const double p = std::max(MaxExponent - ExponentStepPerPercent * v, MinExponent);

        std::vector<double> weights;
        double total = 0.0;
        for (const BookMove& c : candidates) {
            weights.push_back(std::pow(static_cast<double>(std::max<std::int64_t>(c.count, 1)), p));
            total += weights.back();
        }
        const double u = static_cast<double>(rng()) * 0x1p-64;
        std::size_t chosen = 0;
        double running = 0.0;
        for (std::size_t i = 0; i + 1 < weights.size(); ++i) {
            running += weights[i] / total;
            if (running <= u) ++chosen;
        }
        pick = candidates[chosen];
    }

    // The legal move itself, with its flags.
    for (std::size_t i = 0; i < legal.size(); ++i)
        if (legal_texts[i] == pick.uci) return legal[i];
    return NoMove;
}

}  // namespace tavofish
