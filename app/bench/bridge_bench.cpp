// The bridge's per-message cost with many requests still unanswered: the
// page posts requests whose operation keeps them waiting, and the time of
// one more message is measured after 0, 1,000, 10,000 and 100,000 of them.
// The request table is bounded and looked up by hash, so the cost must not
// grow with the number of waiting requests.
#include "app/tests/app_fixture.h"

#include <chrono>
#include <cstdio>

int main() {
    using Clock = std::chrono::steady_clock;
    constexpr int Measured = 20000;
    std::printf("%-22s %-14s %s\n", "unanswered before", "table size", "ns per message");
    for (int waiting : {0, 1000, 10000, 100000}) {
        tavomac::testing::HeadlessApp app;
        app.wireUnansweredSaveText();
        auto page = app.makeWebView();
        app.delegate->webView = page;
        int next = 0;
        auto post = [&] {
            page->postMessage("nativeWindow", {{"action", "saveText"}, {"requestId", std::string("r").append(std::to_string(next++))}});
        };
        for (int n = 0; n < waiting; ++n) post();
        const auto start = Clock::now();
        for (int n = 0; n < Measured; ++n) post();
        const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
        std::printf("%-22d %-14zu %lld\n", waiting, app.delegate->requestTargets.size(),
                    static_cast<long long>(elapsed / Measured));
    }
    return 0;
}
