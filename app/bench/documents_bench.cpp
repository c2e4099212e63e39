// Speed of the document services on large files:
//  - a 4 GiB durable database copy (sparse, so the disk does not decide)
//    read slice by slice: the slice read with its Base64, then the whole
//    action from the posted request to the evaluated reply;
//  - the fallback decoding of a 100 MB PGN file written in Windows-1252;
//  - a tactics scan over 1,000 PGN files: the first one builds the index
//    from the files, the next ones find the cache valid and read only the
//    tree's sizes and dates, and one touched file makes the next rebuild.
// Usage: tavomac-documents-bench [slices|decode|tactics]   (all by default)
#include "app/documents/database_archives.h"
#include "app/documents/tactics.h"
#include "app/documents/text_files.h"
#include "app/platform/base64.h"
#include "app/tests/app_fixture.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

double seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void benchSlices() {
    constexpr std::int64_t Size = 4294967296LL;
    tavomac::testing::HeadlessApp app;
    auto page = app.makeWebView();
    app.delegate->webView = page;
    const fs::path folder = app.home.dataHome() / "TavoMac" / "TavoDatabaseArchives";
    fs::create_directories(folder);
    const fs::path copy = folder / "big.tvb";
    if (!tavomac::testing::makeSparseFile(copy, Size)) {
        std::printf("slices: cannot make a sparse file\n");
        return;
    }
    std::ofstream(folder / "TavoDatabaseArchives.json")
        << json::array({{{"id", "big"}, {"path", copy.string()}}}).dump();

    for (std::int64_t length : {tavomac::DefaultTvbSliceLength, tavomac::MaximumTvbSliceLength}) {
        // The slice read and its Base64 text alone.
        auto start = Clock::now();
        std::size_t encoded = 0;
        for (std::int64_t offset = 0; offset < Size;) {
            auto slice = tavomac::readTvbArchiveSlice(folder, "TavoDatabaseArchives.json", Size, "big", "", offset, length);
            encoded += tavomac::platform::base64Encode(slice.bytes).size();
            offset = slice.nextOffset;
        }
        double elapsed = seconds(start);
        std::printf("slices of %7lld bytes, read + Base64:         %7.1f MiB/s (%.1f s, %zu Base64 characters)\n",
                    static_cast<long long>(length), Size / 1048576.0 / elapsed, elapsed, encoded);

        // The whole action: posted request, queue, reply JSON, evaluated script.
        start = Clock::now();
        for (std::int64_t offset = 0; offset < Size;) {
            page->clearEvaluatedScripts();
            page->postMessage("nativeWindow", {{"action", "loadRememberedTvbDatabaseChunk"}, {"requestId", "b"},
                                               {"databaseId", "big"}, {"offset", offset}, {"length", length}});
            app.delegate->documents.persistedTvbQueue.waitUntilIdle();
            app.mainQueue.runUntilIdle();
            const auto scripts = page->evaluatedScripts();
            const auto& script = scripts.back();
            const auto at = script.find("\"nextOffset\":");
            offset = std::stoll(script.substr(at + std::strlen("\"nextOffset\":")));
        }
        elapsed = seconds(start);
        std::printf("slices of %7lld bytes, request to page reply:  %7.1f MiB/s (%.1f s)\n",
                    static_cast<long long>(length), Size / 1048576.0 / elapsed, elapsed);
    }
}

void benchDecode() {
    tavomac::testing::TempFolder tmp;
    // Games with accented names and ½ results in Windows-1252 (é is 0xE9,
    // ½ is 0xBD), about 100 MB.
    const std::string game =
        "[Event \"Championnat de Gen\xE8ve\"]\n[White \"R\xE9ti, Richard\"]\n[Black \"Bogolju\xEF""bov\"]\n"
        "[Result \"\xBD-\xBD\"]\n\n1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 \x93note\x94 6. Re1 b5 "
        "7. Bb3 d6 8. c3 O-O 9. h3 Nb8 10. d4 Nbd7 \xBD-\xBD\n\n";
    std::string text;
    text.reserve(100000000 + game.size());
    while (text.size() < 100000000) text += game;
    const fs::path file = tmp / "games.pgn";
    std::ofstream(file, std::ios::binary) << text;
    const auto start = Clock::now();
    const std::string decoded = tavomac::readTextFileWithFallbackEncodings(file);
    const double elapsed = seconds(start);
    std::printf("Windows-1252 PGN of %zu bytes decoded to %zu UTF-8 bytes: %.2f s (%.1f MB/s)\n", text.size(),
                decoded.size(), elapsed, text.size() / 1e6 / elapsed);
}

void benchTacticsScan() {
    tavomac::testing::HeadlessApp app;
    auto page = app.makeWebView();
    app.delegate->webView = page;
    const fs::path root = app.home.root() / "Bases_Tactiques_TavoMac";
    std::string puzzle;
    for (int i = 0; i < 20; ++i)
        puzzle += "[PuzzleId \"p" + std::to_string(i) + "\"]\n[FEN \"8/8/8/8/8/8/8/K6k w - - 0 1\"]\n\n1. Ka2 *\n\n";
    for (int band = 0; band < 10; ++band)
        for (int theme = 0; theme < 100; ++theme) {
            const fs::path folder = root / ("Tranche_" + std::to_string(1000 + band * 200));
            fs::create_directories(folder);
            std::ofstream(folder / ("Theme_" + std::to_string(theme) + ".pgn")) << puzzle;
        }
    std::ofstream(root / "RAPPORT.csv") << "Tranche;Theme;Fichier;Nombre;Initial;Cible;Statut\n";
    app.settings.setString("TavoMacLastTacticsDirectory", root.string());

    auto scan = [&] {
        const auto start = Clock::now();
        page->clearEvaluatedScripts();
        page->postMessage("nativeWindow", {{"action", "scanTacticsFolder"}, {"requestId", "t"}});
        app.mainQueue.runUntilIdle();
        const double elapsed = seconds(start);
        if (page->evaluatedScripts().size() != 1) std::printf("tactics: no reply\n");
        return elapsed;
    };
    std::printf("tactics scan of 1000 PGN files, index built from the files: %6.1f ms\n", scan() * 1000);
    double total = 0, best = 1e9;
    constexpr int Runs = 20;
    for (int i = 0; i < Runs; ++i) {
        const double elapsed = scan();
        total += elapsed;
        best = std::min(best, elapsed);
    }
    std::printf("tactics scan of 1000 PGN files, valid cache:                %6.1f ms mean, %6.1f ms best (%d scans)\n",
                total / Runs * 1000, best * 1000, Runs);
    const fs::path touched = root / "Tranche_1000" / "Theme_0.pgn";
    fs::last_write_time(touched, fs::last_write_time(touched) + std::chrono::seconds(1));
    std::printf("tactics scan of 1000 PGN files, one file touched (rebuild): %6.1f ms\n", scan() * 1000);
}

} // namespace

int main(int argc, char** argv) {
    const std::string which = argc > 1 ? argv[1] : "";
    if (which.empty() || which == "slices") benchSlices();
    if (which.empty() || which == "decode") benchDecode();
    if (which.empty() || which == "tactics") benchTacticsScan();
    return 0;
}
