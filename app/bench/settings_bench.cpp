// What saving the panel layout costs, on the real file store over a settings
// file of the size a used installation has, with every message posted
// through the dispatcher:
// - while a divider is dragged: 1,000 "savePanelLayout" messages that change
//   one member; measured: the main thread's time per message (the handler and
//   the store's change), and the time until the file on disk holds the last
//   layout;
// - a flood: 5,000 and 20,000 messages that each add a member of a new name;
//   measured: the main thread's CPU time, the time until the writes settle,
//   and the size of the stored layout and of the settings file.
#include "app/tests/app_fixture.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace {

using Clock = std::chrono::steady_clock;

// About 200 kB of other keys, as a tactics index cache makes it.
void seedSettings(const std::filesystem::path& file) {
    tavomac::platform::JsonFileSettingsStore seed(file);
    nlohmann::json cache = nlohmann::json::array();
    for (int i = 0; i < 2000; ++i)
        cache.push_back({{"file", "/home/user/tactics/set" + std::to_string(i) + ".pgn"}, {"count", i}});
    seed.set("TavoMacTacticsIndexCacheV1", cache);
    seed.setString("TavoMacInterfaceLanguageV1", "fr");
}

// The calling thread's CPU time in seconds.
double threadCpuSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// A headless application whose page posts to the file settings store of a
// settings file seeded like a user's.
struct PageOnFileStore {
    tavomac::testing::TempFolder folder;
    std::filesystem::path file = seeded(folder / "settings.json");
    tavomac::platform::JsonFileSettingsStore store{file};
    tavomac::testing::HeadlessApp app{optionsFor(store)};
    std::shared_ptr<tavomac::platform::HeadlessWebView> page = app.makeWebView();

    PageOnFileStore() { app.delegate->webView = page; }

    static std::filesystem::path seeded(std::filesystem::path path) {
        seedSettings(path);
        return path;
    }
    static tavomac::testing::HeadlessAppOptions optionsFor(tavomac::platform::JsonFileSettingsStore& store) {
        tavomac::testing::HeadlessAppOptions options;
        options.settings = &store;
        return options;
    }
};

bool dragDivider() {
    constexpr int Messages = 1000;
    PageOnFileStore bench;
    const auto& file = bench.file;
    auto& store = bench.store;
    auto& app = bench.app;
    auto& page = bench.page;

    const auto start = Clock::now();
    double worstMicros = 0;
    for (int n = 0; n < Messages; ++n) {
        const auto before = Clock::now();
        page->postMessage("nativeWindow", {{"action", "savePanelLayout"},
                                           {"layout", {{"left", 200 + n % 300}, {"right", 300}, {"bottom", 180}}}});
        app.mainQueue.runUntilIdle();
        worstMicros = std::max(worstMicros, std::chrono::duration<double, std::micro>(Clock::now() - before).count());
    }
    const auto posted = Clock::now();
    store.flush();
    const auto written = Clock::now();

    const auto onDisk = nlohmann::json::parse(tavomac::testing::readText(file));
    const bool last = nlohmann::json::parse(onDisk.at("TavoMacPanelLayoutV1").get<std::string>()).at("left") ==
                      200 + (Messages - 1) % 300;
    std::printf("savePanelLayout x %d on the file store (%zu bytes)\n", Messages,
                tavomac::testing::readText(file).size());
    std::printf("  main thread: %.1f us per message (worst %.1f us)\n",
                std::chrono::duration<double, std::micro>(posted - start).count() / Messages, worstMicros);
    std::printf("  on disk after the last message: %.1f ms later; last layout stored: %s\n",
                std::chrono::duration<double, std::milli>(written - posted).count(), last ? "yes" : "NO");
    return last;
}

bool flood(int messages) {
    PageOnFileStore bench;
    const auto& file = bench.file;
    auto& store = bench.store;
    auto& app = bench.app;
    auto& page = bench.page;

    const double cpuStart = threadCpuSeconds();
    const auto start = Clock::now();
    for (int n = 0; n < messages; ++n) {
        page->postMessage("nativeWindow", {{"action", "savePanelLayout"},
                                           {"layout", {{"panel-" + std::to_string(n), 200 + n % 300}}}});
        app.mainQueue.runUntilIdle();
    }
    const double cpu = threadCpuSeconds() - cpuStart;
    const auto posted = Clock::now();
    store.flush();
    const auto written = Clock::now();

    const std::string text = tavomac::testing::readText(file);
    const auto onDisk = nlohmann::json::parse(text);
    const auto layoutText = onDisk.value("TavoMacPanelLayoutV1", std::string("{}"));
    const auto layout = nlohmann::json::parse(layoutText);
    // The first member is always kept; the disk holds what memory holds.
    const bool kept = layout.contains("panel-0") && store.string("TavoMacPanelLayoutV1") == layoutText;
    std::printf("savePanelLayout x %d, a new member each time\n", messages);
    std::printf("  main thread: %.2f s CPU (%.1f us per message), %.2f s wall\n", cpu, cpu * 1e6 / messages,
                std::chrono::duration<double>(posted - start).count());
    std::printf("  writes settled %.1f ms after the last message\n",
                std::chrono::duration<double, std::milli>(written - posted).count());
    std::printf("  stored layout: %zu members, %zu bytes; settings file %zu bytes; consistent: %s\n",
                layout.size(), layoutText.size(), text.size(), kept ? "yes" : "NO");
    return kept;
}

} // namespace

int main() {
    bool ok = dragDivider();
    for (int messages : {5000, 20000}) ok = flood(messages) && ok;
    return ok ? 0 : 1;
}
