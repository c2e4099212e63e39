// The GStreamer player on its silent sink: audio made by the test, played in
// real time, its end reported on the main queue.
#include "app/platform/audio_player.h"
#include "app/platform/headless_main_queue.h"
#include "app/tests/test_audio.h"

#include <gtest/gtest.h>

namespace tavomac::platform {
namespace {

using namespace std::chrono_literals;

// Each case gets its own main queue and output, so one case's handlers and pending main-queue work
// cannot reach the next; SCOPED_TRACE labels any failure with the format.
TEST(GStreamerAudioPlayer, PlaysWavAndMp3FromMemoryToTheEnd) {
    struct Case {
        const char* label;
        std::string data;
    };
    const Case cases[] = {
        {"wav", testing::makeWav(0.3)},
        {"mp3", testing::makeMp3(12)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        HeadlessMainQueue mainQueue;
        GStreamerAudioOutput output(mainQueue, GStreamerAudioOutput::SilentSink);
        std::string error;
        auto player = output.makeAudioPlayer(c.data, error);
        ASSERT_TRUE(player) << error;
        int finished = 0, failed = 0;
        bool onMainThread = false;
        player->setHandlers(
            [&](bool successfully) {
                // Only endings with successfully true are counted, so a playback that ended early
                // leaves finished at 0 and the equality below fails.
                finished += successfully;
                // This is read inside the handler because the promise is about where the call
                // happens: FinishedHandler must run on the main queue.
                onMainThread = mainQueue.isMainThread();
            },
            [&](const std::string&) { ++failed; });
        ASSERT_TRUE(player->play());
        // runUntil returns as soon as either handler has fired; the 10-second bound only keeps a
        // player that never reports from hanging the test.
        EXPECT_TRUE(mainQueue.runUntil([&] { return finished + failed > 0; }, 10s));
        EXPECT_EQ(finished, 1);
        EXPECT_EQ(failed, 0);
        EXPECT_TRUE(onMainThread);
    }
}

TEST(GStreamerAudioPlayer, DataThatIsNotAudioFailsAtCreation) {
    HeadlessMainQueue mainQueue;
    GStreamerAudioOutput output(mainQueue, GStreamerAudioOutput::SilentSink);
    // Three inputs must all fail in makeAudioPlayer with a reason rather than later in play():
    // JSON text, 4096 copies of one byte, and no bytes at all.
    for (const std::string& data : {std::string("{\"error\":\"not audio\"}"), std::string(4096, '\x5a'),
                                    std::string()}) {
        std::string error;
        EXPECT_FALSE(output.makeAudioPlayer(data, error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(GStreamerAudioPlayer, AStoppedPlayerReportsNothing) {
    HeadlessMainQueue mainQueue;
    GStreamerAudioOutput output(mainQueue, GStreamerAudioOutput::SilentSink);
    std::string error;
    auto player = output.makeAudioPlayer(testing::makeWav(0.2), error);
    ASSERT_TRUE(player) << error;
    int calls = 0;
    player->setHandlers([&](bool) { ++calls; }, [&](const std::string&) { ++calls; });
    ASSERT_TRUE(player->play());
    player->stop();
    // After stop(), play() must refuse: a stopped player cannot be started again.
    EXPECT_FALSE(player->play());
    // The predicate never holds, so the main queue runs for the full 600 ms, giving any late
    // finished or error callback the time to arrive before calls is checked.
    mainQueue.runUntil([] { return false; }, 600ms); // longer than the sound
    EXPECT_EQ(calls, 0);
}

} // namespace
} // namespace tavomac::platform
