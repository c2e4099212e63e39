#pragma once

// The in-memory opening book and its binary image ("TAVOBKL1", ".bkl"): a
// table of positions, each with the moves played there and how many games
// played them. The engine carries a white and a black repertoire as images
// in its program data and can read another book from a file.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tavofish {

// ---------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------

// One position of a binary book, laid out as in the image (24 bytes). The
// pair of hashes is the sort key of the entry table.
struct BookEntry {
    std::uint64_t key_hash = 0;          // FNV-1a 64 of the position key
    std::uint64_t reverse_key_hash = 0;  // the same over the key's bytes last to first
    std::uint32_t first_move = 0;        // index of the position's first move record
    std::uint16_t move_count = 0;
    std::uint16_t padding = 0;
};
static_assert(sizeof(BookEntry) == 24);

// One move of a binary book (8 bytes): the move code and its game count.
struct BookMoveRecord {
    std::uint16_t move_code = 0;
    std::uint16_t padding = 0;
    std::uint32_t count = 0;
};
static_assert(sizeof(BookMoveRecord) == 8);

// A move as a lookup returns it.
struct BookMove {
    std::string uci;
    std::int64_t count = 0;
};

// A book holds either a binary table (entries and moves) or a JSON index,
// never both: each reader clears the other kind when it succeeds.
struct OpeningBook {
    std::unordered_map<std::string, std::vector<BookMove>> json_index;
    std::vector<BookEntry> entries;  // strictly ascending by (key_hash, reverse_key_hash)
    std::vector<BookMoveRecord> moves;
    std::string name;

    // An empty book never answers.
    bool empty() const { return entries.empty() && json_index.empty(); }
};

// ---------------------------------------------------------------------------
// Format constants
// ---------------------------------------------------------------------------

constexpr char BookMagic[] = "TAVOBKL1";                        // 8 bytes, no terminator in the file
constexpr char BookFormatTag[] = "tavomac-opening-book-bkl-v1";  // must appear in the metadata
constexpr std::uint16_t BookVersion = 1;
constexpr std::size_t BookHeaderSize = 128;
constexpr std::size_t BookEntrySize = 24;
constexpr std::size_t BookMoveSize = 8;

constexpr char WhiteEmbeddedBookName[] = "TavoBook Blancs intégré";
constexpr char BlackEmbeddedBookName[] = "TavoBook Noirs intégré";

// A book file larger than this is refused before it is read: no real book
// comes near it, and reading a huge or endless file would exhaust memory.
constexpr std::uintmax_t MaxBookFileBytes = 256ull * 1024 * 1024;

// ---------------------------------------------------------------------------
// Keys and move codes
// ---------------------------------------------------------------------------

// FNV-1a 64 over the bytes first to last, and over the same bytes last to first.
std::uint64_t book_key_hash(std::string_view key);
std::uint64_t book_reverse_key_hash(std::string_view key);

// Move code: bits 0-5 from square, 6-11 to square, 12-14 promotion (0 none,
// 1 q, 2 r, 3 b, 4 n). The UCI text, or "" for the invalid promotions 5 to 7.
std::string book_move_to_uci(std::uint16_t move_code);

// ---------------------------------------------------------------------------
// Reading books
// ---------------------------------------------------------------------------

// Validates the whole image, then replaces the book with it. On any failure
// the result is false and the book keeps its previous contents.
bool parse_binary_book(OpeningBook& book, std::span<const std::uint8_t> image,
                       const std::string& name);

// Reads a .bkl file; false when it cannot be read or does not validate.
bool load_binary_book_file(OpeningBook& book, const std::string& path);

// Loads the built-in white (true) or black (false) repertoire.
bool load_embedded_book(OpeningBook& book, bool white);

// The whole contents of a book file. Only a regular file of at most
// MaxBookFileBytes is read: a device, a pipe or a folder would block the
// engine or never end, so they fail like a missing file.
bool read_book_file_bytes(const std::string& path, std::string& bytes);

}  // namespace tavofish
