// What saving the panel layout costs while a divider is dragged: 1,000
// "savePanelLayout" messages posted through the dispatcher on the real file
// store, over a settings file of the size a used installation has. Measured:
// the main thread's time per message (the handler and the store's change),
// and the time until the file on disk holds the last layout.
#include "app/tests/app_fixture.h"

#include <chrono>
#include <cstdio>

int main() {
    using Clock = std::chrono::steady_clock;
    constexpr int Messages = 1000;
    tavomac::testing::TempFolder folder;
    const auto file = folder / "settings.json";
    {
        // About 200 kB of other keys, as a tactics index cache makes it.
        tavomac::platform::JsonFileSettingsStore seed(file);
        nlohmann::json cache = nlohmann::json::array();
        for (int i = 0; i < 2000; ++i) cache.push_back({{"file", "/home/user/tactics/set" + std::to_string(i) + ".pgn"}, {"count", i}});
        seed.set("TavoMacTacticsIndexCacheV1", cache);
        seed.setString("TavoMacInterfaceLanguageV1", "fr");
    }
    tavomac::platform::JsonFileSettingsStore store(file);
    tavomac::testing::HeadlessAppOptions options;
    options.settings = &store;
    tavomac::testing::HeadlessApp app(options);
    auto page = app.makeWebView();
    app.delegate->webView = page;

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
    return last ? 0 : 1;
}
