#pragma once

// Opening books written as JSON text: an "index" object mapping position
// keys to objects of UCI moves and game counts. The reader is a small
// scanner for that one member, not a general JSON parser.

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/book/opening_book.h"

namespace tavofish {

// Reads a JSON string at `pos` (blanks first): decodes \" \\ \/ \b \f \n \r
// \t and leaves `pos` just past the closing quote. False when no string
// starts there, on any other escape (\u included), or when the text ends
// inside the string.
bool read_json_string(std::string_view text, std::size_t& pos, std::string& out);

// Replaces the book with the JSON index read from `text`; false, the book
// unchanged, when the text holds no usable index.
bool parse_json_book(OpeningBook& book, std::string_view text, const std::string& name);

bool load_json_book_file(OpeningBook& book, const std::string& path);

// A path ending in ".bkl" (any letter case) is read as a binary book,
// anything else as a JSON book.
bool load_book_file(OpeningBook& book, const std::string& path);

}  // namespace tavofish
