#pragma once

// Writing book images in the engine's binary format ("TAVOBKL1"): header,
// metadata, entries sorted by their key hashes, each position's moves most
// played first, and the SHA-256 digest of everything after the header.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavofish::book_tools {

// Moves of one position by UCI text, with their game counts.
using PositionMoves = std::map<std::string, std::uint64_t>;
// Positions by book key (placement and side).
using BookPositions = std::map<std::string, PositionMoves>;

struct BookImageSpec {
    std::string name;             // "name" in the metadata
    std::string repertoire_side;  // "white" or "black"
    std::uint16_t edition = 1;
    std::uint16_t max_plies = 0;        // deepest ply of a book position
    std::uint32_t games_selected = 0;   // games the counts were taken from
    std::uint64_t raw_entry_count = 0;  // (position, move) pairs before selection
    // Further metadata members, written as JSON strings in this order
    // (source, licence, selection filters).
    std::vector<std::pair<std::string, std::string>> extra_metadata;
};

// The 16-bit move code of a UCI move text; nothing for a malformed text.
std::optional<std::uint16_t> uci_to_book_move_code(std::string_view uci);

// The text as a JSON string, quotes included.
std::string json_quote(std::string_view text);

// The complete image; nothing, with `error` set, when the positions cannot
// be written (no position, a malformed move, too many moves, or two keys
// whose hash pairs collide).
std::optional<std::vector<std::uint8_t>> build_book_image(const BookPositions& positions,
                                                          const BookImageSpec& spec,
                                                          std::string& error);

}  // namespace tavofish::book_tools
