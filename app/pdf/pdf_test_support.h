// The page of the interactive PDF tests: a requesting page over a headless
// application whose library and sample folders are temporary folders.
#pragma once

#include "app/documents/file_services.h"
#include "app/pdf/pdf_library.h"
#include "app/tests/page_replies.h"
#include "app/tests/pdf_fixtures.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace tavomac::testing {

struct PdfLibraryPage : RequestingPage {
    std::filesystem::path library = *interactivePdfLibraryFolder();
    std::filesystem::path resources = app.home.root() / "Resources";
    std::filesystem::path samples = resources / "app" / "samples-brisa" / "pdf";
    std::filesystem::path elsewhere = app.home.root() / "ailleurs";

    PdfLibraryPage() {
        app.bundle.resources = resources;
    }

    // What the PDF handlers receive from this application.
    PdfContext pdfContext() { return PdfContext{app.delegate->pdfLibrary, app.delegate->pdfWork, *app.delegate}; }

    // A one-page PDF with `text` (and any further lines) at `file`.
    static std::filesystem::path onePagePdf(const std::filesystem::path& file, const std::string& text = "Texte",
                                            PdfPageLines more = {}) {
        PdfPageLines lines{{72, 100, text}};
        for (auto& line : more) lines.push_back(line);
        writePdf(file, {lines});
        return file;
    }
    // Sets the file's modification time to `seconds` after 1970 (and `nanoseconds`).
    static void setModified(const std::filesystem::path& file, long seconds, long nanoseconds = 0) {
        struct timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
        ::utimensat(AT_FDCWD, file.c_str(), times, 0);
    }
    nlohmann::json request(const std::string& action, nlohmann::json fields = nlohmann::json::object()) {
        fields["action"] = action;
        if (!fields.contains("requestId")) fields["requestId"] = "r";
        return reply(fields);
    }
};

} // namespace tavomac::testing
