/*
 * Turns merged book positions into one byte image. build_book_image hashes each key, then sorts
 * and checks the entries. It lays out a zeroed header, the JSON metadata text and an 8-aligned
 * entry table, then appends every move record and fills the header last. The helpers at the top do
 * the little-endian packing, the square and promotion coding and the metadata text;
 * uci_to_book_move_code and json_quote are also exported. The digest in the header covers only the
 * bytes after the header, so it has to be computed after every other write.
 */
#include "tools/book/bkl_writer.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "engine/book/opening_book.h"
#include "tools/book/sha256.h"

namespace tavofish::book_tools {

namespace {

// Promotion values of the move code, by letter.
int promotion_value(char letter) {
    // Any other letter, upper case included, gives -1 so the caller rejects the move; a
    // four-letter move never reaches this and keeps the caller's 0.
    switch (letter) {
        case 'q': return 1;
        case 'r': return 2;
        case 'b': return 3;
        case 'n': return 4;
        default: return -1;
    }
}

int square_from_text(char file, char rank) {
    if (file < 'a' || file > 'h' || rank < '1' || rank > '8') return -1;
    // Squares count from a1 = 0 along each rank: e2 is (2-1)*8 + 4 = 12, and h8 is 63.
    return (rank - '1') * 8 + (file - 'a');
}

// Overwrites `width` bytes that already exist at `at`, lowest byte first; the header is filled
// this way after the body has grown the vector.
void put_le(std::vector<std::uint8_t>& image, std::size_t at, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) image[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Grows the image by `width` bytes, lowest byte first; bits above 8*width are dropped, so callers
// check ranges before a value is narrowed.
void append_le(std::vector<std::uint8_t>& image, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) image.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// One position with its two key hashes; the pointers aim into the caller's map, which must outlive
// the sort and the write loop.
struct KeyedPosition {
    std::uint64_t h1, h2;
    const std::string* key;
    const PositionMoves* moves;
};

std::string metadata_text(const BookImageSpec& spec, std::size_t positions, std::size_t moves) {
    std::string text = "{";
    // Puts a comma before every member but the first, since text is just the opening brace until
    // the first member is added.
    auto member = [&text](std::string_view name, const std::string& json_value) {
        if (text.size() > 1) text += ",";
        text += "\n  " + json_quote(name) + ": " + json_value;
    };
    member("format", json_quote(BookFormatTag));
    member("name", json_quote(spec.name));
    member("repertoireSide", json_quote(spec.repertoire_side));
    member("edition", std::to_string(spec.edition));
    member("positionCount", std::to_string(positions));
    member("moveCount", std::to_string(moves));
    member("maxPlies", std::to_string(spec.max_plies));
    member("gamesSelected", std::to_string(spec.games_selected));
    member("rawEntryCount", std::to_string(spec.raw_entry_count));
    member("metric", json_quote("games"));
    // Extra members follow the fixed ones in the spec's order, and their values are always written
    // as quoted strings.
    for (const auto& [name, value] : spec.extra_metadata) member(name, json_quote(value));
    text += "\n}\n";
    return text;
}

}  // namespace

std::optional<std::uint16_t> uci_to_book_move_code(std::string_view uci) {
    // Example: e7e8q gives from 52, to 60 and promotion 1, so 52 | 60<<6 | 1<<12 = 7988; e2e4
    // gives 12 | 28<<6 = 1804.
    if (uci.size() != 4 && uci.size() != 5) return std::nullopt;
    const int from = square_from_text(uci[0], uci[1]);
    const int to = square_from_text(uci[2], uci[3]);
    if (from < 0 || to < 0) return std::nullopt;
    int promotion = 0;
    // The promotion letter is looked up only for a five-letter text, and a bad fifth letter
    // rejects the whole move.
    if (uci.size() == 5 && (promotion = promotion_value(uci[4])) < 0) return std::nullopt;
    return static_cast<std::uint16_t>(from | to << 6 | promotion << 12);
}

std::string json_quote(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escape[7];
                    std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
                    out += escape;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

std::optional<std::vector<std::uint8_t>> build_book_image(const BookPositions& positions,
                                                          const BookImageSpec& spec,
                                                          std::string& error) {
    // Entries in the order the engine binary-searches them.
    std::vector<KeyedPosition> keyed;
    std::size_t total_moves = 0;
    for (const auto& [key, moves] : positions) {
        // Positions with no moves are left out entirely and count toward neither total.
        if (moves.empty()) continue;
        // An entry stores its move count in 2 bytes, so more than 65535 moves in one position
        // cannot be written.
        if (moves.size() > std::numeric_limits<std::uint16_t>::max()) {
            error = "too many moves in position " + key;
            return std::nullopt;
        }
        keyed.push_back({book_key_hash(key), book_reverse_key_hash(key), &key, &moves});
        total_moves += moves.size();
    }
    if (keyed.empty()) {
        error = "no position to write";
        return std::nullopt;
    }
    // Entry and move totals and each entry's first-move index are written in 4 bytes.
    if (keyed.size() > std::numeric_limits<std::uint32_t>::max() ||
        total_moves > std::numeric_limits<std::uint32_t>::max()) {
        error = "too many positions or moves";
        return std::nullopt;
    }
    // Sorting by h1 then h2 gives the order the engine's lookup relies on, and it puts any equal
    // hash pairs next to each other for the check below.
    std::sort(keyed.begin(), keyed.end(), [](const KeyedPosition& a, const KeyedPosition& b) {
        return a.h1 != b.h1 ? a.h1 < b.h1 : a.h2 < b.h2;
    });
    // Two distinct keys with the same hash pair could not be told apart in the file, so the build
    // fails rather than keep only one of them.
    for (std::size_t i = 1; i < keyed.size(); ++i)
        if (keyed[i].h1 == keyed[i - 1].h1 && keyed[i].h2 == keyed[i - 1].h2) {
            error = "hash collision between " + *keyed[i - 1].key + " and " + *keyed[i].key;
            return std::nullopt;
        }

    const std::string metadata = metadata_text(spec, keyed.size(), total_moves);
    // Rounds header plus metadata up to a multiple of 8: a total of 429 bytes gives (429+7)/8*8 =
    // 432, and the gap is zero padding.
    const std::size_t entries_offset = (BookHeaderSize + metadata.size() + 7) / 8 * 8;
    const std::size_t moves_offset = entries_offset + keyed.size() * BookEntrySize;

    // The header bytes start as zeros and are filled only after the body is built, because they
    // need the final counts and offsets.
    std::vector<std::uint8_t> image(BookHeaderSize, 0);
    image.insert(image.end(), metadata.begin(), metadata.end());
    image.resize(entries_offset, 0);

    // Entries, then each position's moves most played first (ties by text,
    // so that the same input always gives the same bytes).
    std::vector<std::pair<std::uint16_t, std::uint32_t>> move_records;
    for (const KeyedPosition& p : keyed) {
        // The map yields moves in text order, and the stable sort by count, highest first, keeps
        // that text order among equal counts.
        std::vector<std::pair<std::string, std::uint64_t>> sorted(p.moves->begin(), p.moves->end());
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const auto& a, const auto& b) { return a.second > b.second; });
        append_le(image, p.h1, 8);
        append_le(image, p.h2, 8);
        // Index of this position's first record in the shared move table, which equals the number
        // of records of all earlier entries.
        append_le(image, move_records.size(), 4);
        append_le(image, sorted.size(), 2);
        // Two zero bytes pad out the entry.
        append_le(image, 0, 2);
        for (const auto& [uci, count] : sorted) {
            const auto code = uci_to_book_move_code(uci);
            if (!code) {
                error = "malformed move " + uci + " in position " + *p.key;
                return std::nullopt;
            }
            // Counts above 4294967295 are clamped to fit the 4-byte field instead of wrapping.
            const std::uint64_t capped = std::min<std::uint64_t>(count, std::numeric_limits<std::uint32_t>::max());
            move_records.emplace_back(*code, static_cast<std::uint32_t>(capped));
        }
    }
    // Move records follow all the entries in entry order, so each entry's index and count select
    // one contiguous run.
    for (const auto& [code, count] : move_records) {
        append_le(image, code, 2);
        append_le(image, 0, 2);
        append_le(image, count, 4);
    }

    // Header.
    std::copy(BookMagic, BookMagic + 8, image.begin());
    // Header fields sit at fixed byte offsets, and the stored offsets and sizes let a reader
    // locate each section.
    put_le(image, 8, BookVersion, 2);
    put_le(image, 10, BookHeaderSize, 2);
    put_le(image, 12, 1, 4);
    put_le(image, 16, keyed.size(), 4);
    put_le(image, 20, move_records.size(), 4);
    put_le(image, 24, spec.edition, 2);
    put_le(image, 26, spec.max_plies, 2);
    put_le(image, 28, spec.games_selected, 4);
    put_le(image, 32, spec.raw_entry_count, 8);
    put_le(image, 40, BookHeaderSize, 8);
    put_le(image, 48, metadata.size(), 8);
    put_le(image, 56, entries_offset, 8);
    put_le(image, 64, moves_offset, 8);
    put_le(image, 72, BookEntrySize, 4);
    put_le(image, 76, BookMoveSize, 4);
    // The digest covers metadata, padding, entries and moves but not the header, so writing it
    // into the header afterwards leaves it valid.
    const Sha256Digest digest =
        sha256(std::span<const std::uint8_t>(image.data() + BookHeaderSize, image.size() - BookHeaderSize));
    std::copy(digest.begin(), digest.end(), image.begin() + 80);
    return image;
}

}  // namespace tavofish::book_tools
