#include "engine/book/json_book.h"

#include <cctype>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tavofish {

namespace {

bool is_json_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

void skip_blanks(std::string_view text, std::size_t& pos) {
    while (pos < text.size() && is_json_blank(text[pos])) ++pos;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A count far beyond any real number of games stops at the largest value
// the count field holds, so that it still sorts first instead of wrapping
// to a small or negative number.
std::int64_t read_count(std::string_view text, std::size_t& pos) {
    constexpr std::int64_t Max = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;
    while (pos < text.size() && is_digit(text[pos])) {
        const int digit = text[pos++] - '0';
        value = value > (Max - digit) / 10 ? Max : value * 10 + digit;
    }
    return value;
}

bool ends_with_bkl(const std::string& path) {
    if (path.size() < 4) return false;
    std::string ending = path.substr(path.size() - 4);
    for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ending == ".bkl";
}

}  // namespace

bool read_json_string(std::string_view text, std::size_t& pos, std::string& out) {
    skip_blanks(text, pos);
    if (pos >= text.size() || text[pos] != '"') return false;
    std::size_t at = pos + 1;
    std::string value;
    while (at < text.size()) {
        const char c = text[at++];
        if (c == '"') {
            out = std::move(value);
            pos = at;
            return true;
        }
        if (c != '\\') {
            value += c;
            continue;
        }
        if (at >= text.size()) return false;
        switch (text[at++]) {
            case '"': value += '"'; break;
            case '\\': value += '\\'; break;
            case '/': value += '/'; break;
            case 'b': value += '\b'; break;
            case 'f': value += '\f'; break;
            case 'n': value += '\n'; break;
            case 'r': value += '\r'; break;
            case 't': value += '\t'; break;
            default: return false;  // \u and unknown escapes refuse the book
        }
    }
    return false;
}

bool parse_json_book(OpeningBook& book, std::string_view text, const std::string& name) {
    // Too short to hold anything.
    if (text.size() <= 6) return false;

    // The index object starts at the first brace after the quoted word.
    std::size_t pos = text.find("\"index\"");
    if (pos == std::string_view::npos) return false;
    pos = text.find('{', pos);
    if (pos == std::string_view::npos) return false;
    ++pos;

    std::unordered_map<std::string, std::vector<BookMove>> index;

    // Entries: key, colon, object of moves; commas optional. A text cut
    // off inside the index keeps the positions read so far.
    while (pos < text.size()) {
        skip_blanks(text, pos);
        if (pos >= text.size() || text[pos] == '}') break;

        std::string key;
        if (!read_json_string(text, pos, key)) return false;
        skip_blanks(text, pos);
        if (pos >= text.size() || text[pos] != ':') return false;
        ++pos;
        skip_blanks(text, pos);
        if (pos >= text.size() || text[pos] != '{') return false;
        ++pos;

        std::vector<BookMove> moves;
        while (pos < text.size()) {
            skip_blanks(text, pos);
            if (pos >= text.size()) break;
            if (text[pos] == '}') {
                ++pos;
                break;
            }
            BookMove move;
            if (!read_json_string(text, pos, move.uci)) return false;
            skip_blanks(text, pos);
            if (pos >= text.size() || text[pos] != ':') return false;
            ++pos;
            skip_blanks(text, pos);
            if (pos >= text.size() || !is_digit(text[pos])) return false;
            move.count = read_count(text, pos);
            moves.push_back(std::move(move));
            skip_blanks(text, pos);
            if (pos < text.size() && text[pos] == ',') ++pos;
        }

        // The first occurrence of a key wins.
        if (!moves.empty()) index.try_emplace(std::move(key), std::move(moves));

        skip_blanks(text, pos);
        if (pos < text.size() && text[pos] == ',') ++pos;
    }

    // Replace the book only with a non-empty index, so that a failed read
    // leaves the old book in place.
    if (index.empty()) return false;
    book.json_index = std::move(index);
    book.entries.clear();
    book.moves.clear();
    book.name = name;
    return true;
}

bool load_json_book_file(OpeningBook& book, const std::string& path) {
    std::string text;
    if (!read_book_file_bytes(path, text)) return false;
    return parse_json_book(book, text, path);
}

bool load_book_file(OpeningBook& book, const std::string& path) {
    if (ends_with_bkl(path)) return load_binary_book_file(book, path);
    return load_json_book_file(book, path);
}

}  // namespace tavofish
