// tavo-book-writer: the repository's tool for building the engine's book
// images. It is never linked into the engine; it uses the engine's board code
// so that book keys, move legality and the material guard are exactly the
// engine's own.
//
//   tavo-book-writer probe
//       Reads lines "<fen>\t<uci move>" and answers each with one line:
//       "ok\t<material loss>\t<fen after the move>", or "illegal".
//
//   tavo-book-writer write --side white|black --name NAME --input FILE
//       --output FILE [--edition N] [--max-plies N] [--games N] [--raw N]
//       [--meta KEY=VALUE]...
//       Reads lines "<fen>\t<uci move>\t<games>", checks every move (legal,
//       side to move is the repertoire's side, no material loss), merges the
//       lines by book key and writes the image.

#include <cstdint>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/board/movegen.h"
#include "engine/board/position.h"
#include "tools/book/bkl_writer.h"
#include "tools/book/material_check.h"
#include "tools/book/sha256.h"

namespace {

using namespace tavofish;
using namespace tavofish::book_tools;

// Splits on every tab with no trimming: a tab between a and b gives two fields, a trailing tab
// gives a last empty field, and an empty line gives one empty field.
std::vector<std::string> split_tabs(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

// Matches by the engine's UCI spelling; the returned pointer aims into `legal`, so it is valid
// only while that vector lives.
const Move* find_legal(const MoveVector& legal, const std::string& uci) {
    for (const Move& m : legal)
        if (move_to_uci(m) == uci) return &m;
    return nullptr;
}

int run_probe() {
    std::string line;
    while (std::getline(std::cin, line)) {
        const auto fields = split_tabs(line);
        Position pos;
        // A line without exactly two fields, or with an unreadable FEN, gets no legal moves and so
        // is answered illegal.
        const MoveVector legal = fields.size() == 2 && set_fen(pos, fields[0]) ? legal_moves(pos) : MoveVector{};
        const Move* m = fields.size() == 2 ? find_legal(legal, fields[1]) : nullptr;
        if (!m) {
            std::cout << "illegal" << std::endl;
            continue;
        }
        // The loss is printed even when it is over the limit; only the write command rejects such
        // moves.
        std::cout << "ok\t" << material_loss_after_move(pos, *m) << '\t'
                  << position_to_fen(position_after_move(pos, *m)) << std::endl;
    }
    return 0;
}

struct WriteOptions {
    BookImageSpec spec;
    std::string input, output;
};

// Accepts only a whole number up to `max`: trailing text such as 12x fails, and the exceptions
// stoull throws for no digits or overflow also count as failure.
bool parse_number(const std::string& text, std::uint64_t max, std::uint64_t& value) {
    try {
        std::size_t used = 0;
        value = std::stoull(text, &used);
        return used == text.size() && value <= max;
    } catch (...) {
        return false;
    }
}

bool parse_write_options(int argc, char** argv, WriteOptions& options) {
    // Flags come in pairs after the command word. A repeated flag overwrites its earlier value,
    // except --meta, which appends.
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string flag = argv[i], value = argv[i + 1];
        std::uint64_t number = 0;
        // An unknown flag, a side other than white or black, a number out of its field's range, or
        // a --meta without '=' all reach the bad-option branch; --meta splits at the first '='
        // only.
        if (flag == "--side" && (value == "white" || value == "black")) options.spec.repertoire_side = value;
        else if (flag == "--name") options.spec.name = value;
        else if (flag == "--input") options.input = value;
        else if (flag == "--output") options.output = value;
        else if (flag == "--edition" && parse_number(value, 0xffff, number)) options.spec.edition = std::uint16_t(number);
        else if (flag == "--max-plies" && parse_number(value, 0xffff, number)) options.spec.max_plies = std::uint16_t(number);
        else if (flag == "--games" && parse_number(value, 0xffffffff, number)) options.spec.games_selected = std::uint32_t(number);
        else if (flag == "--raw" && parse_number(value, UINT64_MAX, number)) options.spec.raw_entry_count = number;
        else if (flag == "--meta" && value.find('=') != std::string::npos)
            options.spec.extra_metadata.emplace_back(value.substr(0, value.find('=')), value.substr(value.find('=') + 1));
        else {
            std::cerr << "tavo-book-writer: bad option " << flag << " " << value << "\n";
            return false;
        }
    }
    // An odd count of arguments after the command means a flag without a value, which the loop
    // above leaves unread.
    if ((argc - 2) % 2 != 0 || options.spec.repertoire_side.empty() || options.spec.name.empty() ||
        options.input.empty() || options.output.empty()) {
        std::cerr << "tavo-book-writer: write needs --side, --name, --input and --output\n";
        return false;
    }
    return true;
}

int run_write(int argc, char** argv) {
    WriteOptions options;
    // Exit status is 2 for bad usage and 1 for any input, build or write failure.
    if (!parse_write_options(argc, argv, options)) return 2;
    std::ifstream in(options.input);
    if (!in) {
        std::cerr << "tavo-book-writer: cannot read " << options.input << "\n";
        return 1;
    }

    const bool white_side = options.spec.repertoire_side == "white";
    BookPositions positions;
    std::string line;
    int line_number = 0;
    while (std::getline(in, line)) {
        ++line_number;
        // Blank lines and lines starting with '#' are skipped but still counted, so reported line
        // numbers match the file.
        if (line.empty() || line[0] == '#') continue;
        const auto fields = split_tabs(line);
        Position pos;
        std::uint64_t games = 0;
        auto fail = [&](const std::string& why) {
            std::cerr << "tavo-book-writer: " << options.input << ":" << line_number << ": " << why << "\n";
            return 1;
        };
        // The first bad line stops the whole run, and nothing is written.
        if (fields.size() != 3 || !parse_number(fields[2], UINT64_MAX, games)) return fail("malformed line");
        if (!set_fen(pos, fields[0])) return fail("bad FEN");
        // Only positions where the repertoire side is to move are accepted.
        if (pos.white_to_move != white_side) return fail("position of the other side");
        const MoveVector legal = legal_moves(pos);
        const Move* m = find_legal(legal, fields[1]);
        if (!m) return fail("illegal move " + fields[1]);
        if (loses_material(pos, *m)) return fail("move " + fields[1] + " loses material");
        // Lines are merged under the placement-and-side key, so two FENs that differ only in
        // fields the key leaves out add up their counts for the same move.
        std::uint64_t& count = positions[fen_placement_and_side(pos)][fields[1]];
        // Saturating add: with count at UINT64_MAX - 5 and games 10, the sum stays at UINT64_MAX.
        count = games > UINT64_MAX - count ? UINT64_MAX : count + games;
    }

    std::string error;
    const auto image = build_book_image(positions, options.spec, error);
    if (!image) {
        std::cerr << "tavo-book-writer: " << error << "\n";
        return 1;
    }
    // Truncating binary write; the stream state checked after close covers both the open and the
    // write.
    std::ofstream out(options.output, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image->data()), static_cast<std::streamsize>(image->size()));
    out.close();
    if (!out) {
        std::cerr << "tavo-book-writer: cannot write " << options.output << "\n";
        return 1;
    }
    std::size_t move_total = 0;
    for (const auto& [key, moves] : positions) move_total += moves.size();
    Sha256Digest digest{};
    // Bytes 80 to 111 hold the digest that build_book_image placed there.
    std::copy(image->begin() + 80, image->begin() + 112, digest.begin());
    std::cout << options.output << ": " << positions.size() << " positions, " << move_total << " moves, "
              << image->size() << " bytes, sha256 " << sha256_hex(digest) << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Any command other than probe or write, including none at all, prints the usage and exits
    // with 2.
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "probe") return run_probe();
    if (command == "write") return run_write(argc, argv);
    std::cerr << "usage: tavo-book-writer probe | write --side white|black --name NAME --input FILE "
                 "--output FILE [--edition N] [--max-plies N] [--games N] [--raw N] [--meta KEY=VALUE]...\n";
    return 2;
}
