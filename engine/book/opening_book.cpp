#include "engine/book/opening_book.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "engine/book/embedded_book_images.h"

namespace tavofish {

namespace {

constexpr std::uint64_t FnvOffsetBasis = 14695981039346656037ull;
constexpr std::uint64_t FnvPrime = 1099511628211ull;

// Header field offsets of the image.
constexpr std::size_t VersionAt = 8;
constexpr std::size_t HeaderSizeAt = 10;
constexpr std::size_t EntryCountAt = 16;
constexpr std::size_t MoveCountAt = 20;
constexpr std::size_t MetadataOffsetAt = 40;
constexpr std::size_t MetadataLengthAt = 48;
constexpr std::size_t EntriesOffsetAt = 56;
constexpr std::size_t MovesOffsetAt = 64;
constexpr std::size_t EntryRecordSizeAt = 72;
constexpr std::size_t MoveRecordSizeAt = 76;

// Little-endian reads at a position the caller has bounds-checked; the
// image is read byte by byte so that neither alignment nor host byte order
// matters.
std::uint64_t read_le(std::span<const std::uint8_t> image, std::size_t at, int width) {
    std::uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i) value = (value << 8) | image[at + i];
    return value;
}
std::uint16_t read_u16(std::span<const std::uint8_t> image, std::size_t at) {
    return static_cast<std::uint16_t>(read_le(image, at, 2));
}
std::uint32_t read_u32(std::span<const std::uint8_t> image, std::size_t at) {
    return static_cast<std::uint32_t>(read_le(image, at, 4));
}
std::uint64_t read_u64(std::span<const std::uint8_t> image, std::size_t at) {
    return read_le(image, at, 8);
}

bool entry_key_less(const BookEntry& a, const BookEntry& b) {
    if (a.key_hash != b.key_hash) return a.key_hash < b.key_hash;
    return a.reverse_key_hash < b.reverse_key_hash;
}

}  // namespace

// ---------------------------------------------------------------------------
// Keys and move codes
// ---------------------------------------------------------------------------

std::uint64_t book_key_hash(std::string_view key) {
    std::uint64_t hash = FnvOffsetBasis;
    for (unsigned char b : key) hash = (hash ^ b) * FnvPrime;
    return hash;
}

std::uint64_t book_reverse_key_hash(std::string_view key) {
    std::uint64_t hash = FnvOffsetBasis;
    for (auto it = key.rbegin(); it != key.rend(); ++it)
        hash = (hash ^ static_cast<unsigned char>(*it)) * FnvPrime;
    return hash;
}

std::string book_move_to_uci(std::uint16_t move_code) {
    constexpr char PromotionLetters[] = {0, 'q', 'r', 'b', 'n'};  // by promotion value
    int from = move_code & 63;
    int to = (move_code >> 6) & 63;
    int promotion = (move_code >> 12) & 7;
    if (promotion > 4) return "";
    std::string text{char('a' + (from & 7)), char('1' + (from >> 3)),
                     char('a' + (to & 7)), char('1' + (to >> 3))};
    if (promotion) text += PromotionLetters[promotion];
    return text;
}

// ---------------------------------------------------------------------------
// Reading books
// ---------------------------------------------------------------------------

bool parse_binary_book(OpeningBook& book, std::span<const std::uint8_t> image,
                       const std::string& name) {
    const std::uint64_t size = image.size();

    // Header identity and record sizes, first: the offsets below mean
    // nothing in a foreign layout.
    if (size < BookHeaderSize) return false;
    if (std::string_view(reinterpret_cast<const char*>(image.data()), 8) != BookMagic) return false;
    if (read_u16(image, VersionAt) != BookVersion) return false;
    if (read_u16(image, HeaderSizeAt) != BookHeaderSize) return false;
    if (read_u32(image, EntryRecordSizeAt) != BookEntrySize) return false;
    if (read_u32(image, MoveRecordSizeAt) != BookMoveSize) return false;

    const std::uint64_t entry_count = read_u32(image, EntryCountAt);
    const std::uint64_t move_count = read_u32(image, MoveCountAt);
    const std::uint64_t metadata_offset = read_u64(image, MetadataOffsetAt);
    const std::uint64_t metadata_length = read_u64(image, MetadataLengthAt);
    const std::uint64_t entries_offset = read_u64(image, EntriesOffsetAt);
    const std::uint64_t moves_offset = read_u64(image, MovesOffsetAt);

    // Every region lies inside the image. The comparisons subtract
    // only after checking, so no offset near 2^64 can wrap into range; the
    // counts are 32-bit, so count * record size cannot overflow.
    if (metadata_offset > size || metadata_length > size - metadata_offset) return false;
    if (entries_offset > size || entry_count * BookEntrySize > size - entries_offset) return false;
    if (moves_offset > size || move_count * BookMoveSize > size - moves_offset) return false;
    if (entries_offset > moves_offset) return false;

    // The metadata names the format somewhere in its text.
    std::string_view metadata(reinterpret_cast<const char*>(image.data()) + metadata_offset,
                              metadata_length);
    if (metadata.find(BookFormatTag) == std::string_view::npos) return false;

    // Entries: move ranges inside the move table, keys strictly ascending
    // (lookups binary-search them, so an unsorted or duplicated key would
    // silently hide positions).
    std::vector<BookEntry> entries(entry_count);
    for (std::uint64_t i = 0; i < entry_count; ++i) {
        const std::size_t at = entries_offset + i * BookEntrySize;
        BookEntry& e = entries[i];
        e.key_hash = read_u64(image, at);
        e.reverse_key_hash = read_u64(image, at + 8);
        e.first_move = read_u32(image, at + 16);
        e.move_count = read_u16(image, at + 20);
        e.padding = 0;
        if (e.first_move > move_count || e.move_count > move_count - e.first_move) return false;
        if (i > 0 && !entry_key_less(entries[i - 1], e)) return false;
    }

    // Moves: every code must name a move text.
    std::vector<BookMoveRecord> moves(move_count);
    for (std::uint64_t i = 0; i < move_count; ++i) {
        const std::size_t at = moves_offset + i * BookMoveSize;
        BookMoveRecord& m = moves[i];
        m.move_code = read_u16(image, at);
        m.padding = 0;
        m.count = read_u32(image, at + 4);
        if (book_move_to_uci(m.move_code).empty()) return false;
    }

    // A book without positions is no book.
    if (entries.empty()) return false;

    // Only now, with every check passed, does the book change.
    book.json_index.clear();
    book.entries = std::move(entries);
    book.moves = std::move(moves);
    book.name = name;
    return true;
}

bool read_book_file_bytes(const std::string& path, std::string& bytes) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (error || !std::filesystem::is_regular_file(status)) return false;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size > MaxBookFileBytes) return false;

    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // The file may have grown since its size was taken: the limit is
    // enforced on the bytes actually read as well.
    std::string data;
    data.reserve(static_cast<std::size_t>(size));
    char buffer[16384];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        data.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (data.size() > MaxBookFileBytes) return false;
    }
    if (in.bad()) return false;
    bytes = std::move(data);
    return true;
}

bool load_binary_book_file(OpeningBook& book, const std::string& path) {
    std::string bytes;
    if (!read_book_file_bytes(path, bytes)) return false;
    std::span<const std::uint8_t> image(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                        bytes.size());
    return parse_binary_book(book, image, path);
}

bool load_embedded_book(OpeningBook& book, bool white) {
    // The image is read in place: it lives in the program's read-only data
    // for the life of the process, and the reader copies its tables out.
    if (white)
        return parse_binary_book(book, {WhiteBookImage, WhiteBookImageSize}, WhiteEmbeddedBookName);
    return parse_binary_book(book, {BlackBookImage, BlackBookImageSize}, BlackEmbeddedBookName);
}

}  // namespace tavofish
