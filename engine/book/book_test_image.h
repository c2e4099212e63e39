#pragma once

// Test helper: small, valid book images built in memory, and the byte
// patches the tests use to break them one field at a time.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/book/opening_book.h"

namespace tavofish::book_test {

// Book keys: the placement and the side to move of the start position and of
// the position after 1. e4.
inline const std::string StartKey = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w";
inline const std::string AfterE4Key = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b";

using Bytes = std::vector<std::uint8_t>;

// Header field offsets of the image.
constexpr std::size_t VersionAt = 8, HeaderSizeAt = 10, EntryCountAt = 16, MoveCountAt = 20,
                      MetadataOffsetAt = 40, MetadataLengthAt = 48, EntriesOffsetAt = 56,
                      MovesOffsetAt = 64, EntryRecordSizeAt = 72, MoveRecordSizeAt = 76, DigestAt = 80;

inline void put(Bytes& image, std::size_t at, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) image[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}
inline std::uint64_t get(const Bytes& image, std::size_t at, int width) {
    std::uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i) value = value << 8 | image[at + i];
    return value;
}

// Move code of a UCI text such as "e7e8q".
inline std::uint16_t code(const std::string& uci) {
    const int from = (uci[1] - '1') * 8 + (uci[0] - 'a');
    const int to = (uci[3] - '1') * 8 + (uci[2] - 'a');
    const std::string promotions = " qrbn";
    const int promotion = uci.size() > 4 ? static_cast<int>(promotions.find(uci[4])) : 0;
    return static_cast<std::uint16_t>(from | to << 6 | promotion << 12);
}

struct TestPosition {
    std::string key;  // placement and side, as the engine's books key positions
    std::vector<std::pair<std::string, std::uint32_t>> moves;
};

constexpr char TestMetadata[] = "{\"format\": \"tavomac-opening-book-bkl-v1\", \"name\": \"test\"}";

// A valid image: entries sorted by their hash pair, moves in the given order.
inline Bytes build_image(const std::vector<TestPosition>& positions, const std::string& metadata = TestMetadata) {
    std::vector<const TestPosition*> sorted;
    for (const TestPosition& p : positions) sorted.push_back(&p);
    std::sort(sorted.begin(), sorted.end(), [](const TestPosition* a, const TestPosition* b) {
        const auto ka = std::pair(book_key_hash(a->key), book_reverse_key_hash(a->key));
        const auto kb = std::pair(book_key_hash(b->key), book_reverse_key_hash(b->key));
        return ka < kb;
    });
    std::size_t move_total = 0;
    for (const TestPosition& p : positions) move_total += p.moves.size();

    const std::size_t entries_at = (128 + metadata.size() + 7) / 8 * 8;
    const std::size_t moves_at = entries_at + 24 * positions.size();
    Bytes image(moves_at + 8 * move_total, 0);
    std::copy(BookMagic, BookMagic + 8, image.begin());
    put(image, VersionAt, 1, 2);
    put(image, HeaderSizeAt, 128, 2);
    put(image, 12, 1, 4);
    put(image, EntryCountAt, positions.size(), 4);
    put(image, MoveCountAt, move_total, 4);
    put(image, MetadataOffsetAt, 128, 8);
    put(image, MetadataLengthAt, metadata.size(), 8);
    put(image, EntriesOffsetAt, entries_at, 8);
    put(image, MovesOffsetAt, moves_at, 8);
    put(image, EntryRecordSizeAt, 24, 4);
    put(image, MoveRecordSizeAt, 8, 4);
    std::copy(metadata.begin(), metadata.end(), image.begin() + 128);

    std::size_t first = 0;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        const std::size_t at = entries_at + 24 * i;
        put(image, at, book_key_hash(sorted[i]->key), 8);
        put(image, at + 8, book_reverse_key_hash(sorted[i]->key), 8);
        put(image, at + 16, first, 4);
        put(image, at + 20, sorted[i]->moves.size(), 2);
        for (const auto& [uci, count] : sorted[i]->moves) {
            put(image, moves_at + 8 * first, code(uci), 2);
            put(image, moves_at + 8 * first + 4, count, 4);
            ++first;
        }
    }
    return image;
}

}  // namespace tavofish::book_test
