// A headless application talking to the AI-service stand-in over real HTTP,
// with a key in its store, for the coach's tests.
#pragma once

#include "app/coach/ai_service.h"
#include "app/coach/coach.h"
#include "app/tests/app_fixture.h"
#include "app/tests/fixture_server.h"
#include "app/tests/page_calls.h"

#include <cctype>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavomac::testing {

// The key of the tests: distinctive at both ends, so that a fragment of it
// anywhere is easy to find.
inline constexpr const char* TestKey = "sk-qZtv-TEST-0123456789-abcdefghij-WkXy";

struct CoachApp : HeadlessApp {
    AIServiceFixture service;
    std::shared_ptr<platform::HeadlessWebView> main;

    explicit CoachApp(bool withKey = true, HeadlessAppOptions options = HeadlessAppOptions{false, true, std::nullopt})
        : HeadlessApp(options) {
        main = makeWebView();
        delegate->webView = main;
        bundle.properties[AIServiceAddressProperty] = service.origin();
        if (withKey) {
            const std::string key = TestKey;
            secrets.add("com.tavosela.kestrum.openai", "api-key", {key.begin(), key.end()});
        }
    }

    // What the coach's handlers receive from this application.
    CoachContext coachContext() { return CoachContext{delegate->coach, *delegate}; }

    // The replies to "receiveNativeOpenAIResult" so far.
    std::vector<nlohmann::json> replies() const { return pageCalls(*main, OpenAIResultFunction); }
    std::vector<nlohmann::json> playbackStates() const { return pageCalls(*main, PlaybackStateFunction); }

    // Posts `body` and waits for the first reply.
    nlohmann::json post(const nlohmann::json& body) {
        main->clearEvaluatedScripts();
        main->postMessage("nativeWindow", body);
        EXPECT_TRUE(mainQueue.runUntil([&] { return !replies().empty(); }, std::chrono::seconds(15)));
        mainQueue.runUntilIdle();
        const auto all = replies();
        return all.empty() ? nlohmann::json() : all.front();
    }

    // Fails the test when the key, or a run of 4 of its first or last
    // characters, shows in what the application left behind: page scripts,
    // log lines and settings.
    // Neither end of the key, in any letter case, even with blanks inside.
    void expectNoKeyAnywhere() const {
        auto folded = [](const std::string& text) {
            std::string out;
            for (unsigned char c : text)
                if (!std::isspace(c)) out += static_cast<char>(std::tolower(c));
            return out;
        };
        const std::string key = folded(TestKey);
        std::vector<std::string> texts = main->evaluatedScripts();
        for (const auto& line : log.lines()) texts.push_back(line);
        for (const auto& name : settings.keys()) texts.push_back(settings.object(name)->dump());
        for (const auto& text : texts) {
            EXPECT_EQ(folded(text).find(key.substr(0, 4)), std::string::npos) << text;
            EXPECT_EQ(folded(text).find(key.substr(key.size() - 4)), std::string::npos) << text;
        }
    }
};

} // namespace tavomac::testing
