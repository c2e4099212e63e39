// A screen region captured and encoded as the page receives it: a 1920 x
// 1080 region of the X server's screen (shared-memory read, crop) and its PNG.
// Run on a display of at least that size, for example:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/app/tavomac-capture-bench
// The aim is about 150 ms or less for the whole capture.
#include "app/capture/screen_capture.h"
#include "app/platform/desktop/x11_screens.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

int main() {
    using Clock = std::chrono::steady_clock;
    tavomac::platform::X11ScreenService screens;
    const auto list = screens.screens();
    if (list.empty()) {
        std::printf("no X11 display\n");
        return 1;
    }
    const tavomac::platform::Frame region{list[0].frame.x, list[0].frame.y, 1920, 1080};
    constexpr int Rounds = 10;
    std::vector<double> capture, encode, total;
    std::size_t pngBytes = 0;
    for (int round = 0; round < Rounds; ++round) {
        const auto start = Clock::now();
        const auto outcome = tavomac::captureScreenRegionNow(&screens, region, list[0].displayId);
        const auto captured = Clock::now();
        if (!outcome.image) {
            std::printf("capture failed: %s\n", outcome.error ? outcome.error->description.c_str() : "no image");
            return 1;
        }
        const auto png = tavomac::platform::encodePng(*outcome.image);
        const auto encoded = Clock::now();
        if (!png) return 1;
        pngBytes = png->size();
        capture.push_back(std::chrono::duration<double, std::milli>(captured - start).count());
        encode.push_back(std::chrono::duration<double, std::milli>(encoded - captured).count());
        total.push_back(std::chrono::duration<double, std::milli>(encoded - start).count());
    }
    auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    std::vector<double> root;
    for (int round = 0; round < Rounds; ++round) {
        const auto start = Clock::now();
        (void)screens.rootImage(0, 0, 1920, 1080);
        root.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    // The screen of a fresh X server is one colour; a pattern whose every
    // pixel differs is a harder image to compress than most screens.
    const auto pattern = tavomac::platform::coordinatePatternImage(1920, 1080, 90);
    std::vector<double> patterned;
    std::size_t patternBytes = 0;
    for (int round = 0; round < Rounds; ++round) {
        const auto start = Clock::now();
        patternBytes = tavomac::platform::encodePng(pattern)->size();
        patterned.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::printf("Capture of a 1920 x 1080 region, median of %d rounds\n", Rounds);
    std::printf("  root window read:    %7.1f ms\n", median(root));
    std::printf("  screenshot and crop: %7.1f ms\n", median(capture));
    std::printf("  PNG encoding:        %7.1f ms  (%zu bytes)\n", median(encode), pngBytes);
    std::printf("  total:               %7.1f ms\n", median(total));
    std::printf("  PNG of a pattern:    %7.1f ms  (%zu bytes)\n", median(patterned), patternBytes);
    return 0;
}
