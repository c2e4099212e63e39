// Build-time generator of the built-in book images: reads the two committed
// .bkl files and writes a C++ source that defines their bytes as arrays, so
// the engine carries them without any outside tool.
//
// Usage: embed_book_images <white.bkl> <black.bkl> <output.cpp>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

bool read_file(const char* path, std::vector<unsigned char>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// A string literal compiles far faster than a brace list of millions of
// numbers. Every byte is written as a three-digit octal escape, so no escape
// can run into the character after it; the literal's own terminating zero is
// not counted in the size.
void write_image(std::ostream& out, const char* name, const std::vector<unsigned char>& bytes) {
    out << "const unsigned char " << name << "[] =\n";
    if (bytes.empty()) out << "    \"\"";
    for (std::size_t i = 0; i < bytes.size(); i += 64) {
        out << "    \"";
        for (std::size_t j = i; j < bytes.size() && j < i + 64; ++j) {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\%03o", bytes[j]);
            out << escape;
        }
        out << "\"\n";
    }
    out << ";\nconst std::size_t " << name << "Size = " << bytes.size() << ";\n\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: embed_book_images <white.bkl> <black.bkl> <output.cpp>\n";
        return 2;
    }
    std::vector<unsigned char> white, black;
    if (!read_file(argv[1], white) || !read_file(argv[2], black)) {
        std::cerr << "embed_book_images: cannot read the book images\n";
        return 1;
    }
    std::ofstream out(argv[3], std::ios::binary);
    out << "// Generated at build time from engine/book/images; do not edit.\n"
           "#include \"engine/book/embedded_book_images.h\"\n\n"
           "namespace tavofish {\n\n";
    write_image(out, "WhiteBookImage", white);
    write_image(out, "BlackBookImage", black);
    out << "}  // namespace tavofish\n";
    out.close();
    if (!out) {
        std::cerr << "embed_book_images: cannot write " << argv[3] << "\n";
        return 1;
    }
    return 0;
}
