// Speed of a PGN file opened from the desktop, from the open request to the
// reply script built for the main page: the read, the decoding, the reply
// object and its JSON text. Three sizes show whether the cost is linear.
// Usage: tavomac-opened-files-bench [megabytes...]   (25 50 100 by default)
#include "app/shell/windows.h"
#include "app/tests/app_fixture.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A PGN text of `bytes` bytes: the same short game over and over.
void writePgn(const fs::path& file, std::size_t bytes) {
    const std::string game =
        "[Event \"Bench\"]\n[White \"A\"]\n[Black \"B\"]\n[Result \"1-0\"]\n\n"
        "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 {\"quoted\" comment} 1-0\n\n";
    std::ofstream out(file, std::ios::binary);
    std::size_t written = 0;
    while (written + game.size() <= bytes) {
        out << game;
        written += game.size();
    }
    out << std::string(bytes - written, ' ');
}

void bench(std::size_t megabytes) {
    tavomac::testing::HeadlessApp app;
    auto page = app.makeWebView();
    app.delegate->webView = page;
    app.delegate->mainAppReadyReceived = true;
    app.delegate->mainNavigationFinished = true;
    const fs::path file = app.home.root() / "bench.pgn";
    writePgn(file, megabytes * 1000000);

    const auto start = Clock::now();
    app.delegate->handleOpenFiles({file.string()});
    app.delegate->finderPgnImportQueue.waitUntilIdle();
    app.mainQueue.runUntilIdle();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    const auto scripts = page->evaluatedScripts();
    const std::size_t script = scripts.empty() ? 0 : scripts.back().size();
    std::printf("%4zu MB PGN: %6.3f s, %7.1f MB/s, reply script %zu bytes\n", megabytes, elapsed,
                static_cast<double>(megabytes) / elapsed, script);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::size_t> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(static_cast<std::size_t>(std::strtoul(argv[i], nullptr, 10)));
    if (sizes.empty()) sizes = {25, 50, 100};
    for (auto megabytes : sizes) bench(megabytes);
    return 0;
}
