/*
 * Builds PDF files for tests: writePdf creates the target folder, draws each page's lines through
 * one PdfWriter, and throws if the file cannot be finished. writeTextPdf and hiddenMarkerLine only
 * produce the line lists and styles that writePdf draws.
 */
#include "app/tests/pdf_fixtures.h"

#include <stdexcept>

namespace tavomac::testing {

void writePdf(const std::filesystem::path& file, const std::vector<PdfPageLines>& pages, double width, double height,
              const std::string& title) {
    std::filesystem::create_directories(file.parent_path());
    platform::PdfWriter writer(file.string(), width, height);
    if (!title.empty()) writer.setTitle(title);
    for (std::size_t page = 0; page < pages.size(); ++page) {
        // nextPage is called only between pages, so the writer's own first page receives pages[0];
        // an empty `pages` still finishes a file with nothing drawn.
        if (page > 0) writer.nextPage();
        for (const auto& line : pages[page]) writer.drawText(line.x, line.y, line.text, line.style);
    }
    if (!writer.finish()) throw std::runtime_error("cannot write " + file.string());
}

void writeTextPdf(const std::filesystem::path& file, int pageCount, int linesPerPage) {
    std::vector<PdfPageLines> pages;
    for (int page = 0; page < pageCount; ++page) {
        PdfPageLines lines;
        platform::PdfWriter::TextStyle title;
        title.size = 16;
        title.bold = true;
        // Example: page index 0 is titled "Page 1" at y 60, and its line index 2 sits at 90 + 17 ×
        // 2 = 124 points.
        lines.push_back({72, 60, "Page " + std::to_string(page + 1), title});
        platform::PdfWriter::TextStyle body;
        body.size = 10;
        for (int line = 0; line < linesPerPage; ++line)
            lines.push_back({72, 90 + 17.0 * line,
                             "Ligne " + std::to_string(line + 1) + " : 1. e4 e5 2. Cf3 Cc6 3. Fb5 a6 4. Fa4 Cf6 5. O-O Fe7",
                             body});
        pages.push_back(std::move(lines));
    }
    writePdf(file, pages);
}

PdfTextLine hiddenMarkerLine(const std::string& marker, int position) {
    platform::PdfWriter::TextStyle hidden;
    hidden.size = 2.2;
    hidden.color = {1, 1, 1};
    // Markers stack 3.3 points apart from y 4: position 0 at 4, position 2 at 10.6.
    return {10, 4 + 3.3 * position, marker, hidden};
}

} // namespace tavomac::testing
