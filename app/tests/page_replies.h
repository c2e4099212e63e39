// A page for the bridge tests of the document actions: a headless web view
// in a window, the application's main web view, that posts requests and
// reads the replies it receives (the exact scripts and their arguments).
#pragma once

#include "app/tests/app_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

#include <nlohmann/json.hpp>

namespace tavomac::testing {

struct RequestingPage : ::testing::Test {
    HeadlessApp app;
    std::shared_ptr<platform::HeadlessWebView> page = app.makeWebView();

    RequestingPage() { app.delegate->webView = page; }
    ~RequestingPage() { settle(); }

    // Runs the main queue and the application's work queues until nothing
    // is left to do.
    void settle() {
        for (int round = 0; round < 50; ++round) {
            app.delegate->documents.persistedTvbQueue.waitUntilIdle();
            app.delegate->documents.waitUntilIdle();
            app.delegate->pdfWork.waitUntilIdle();
            if (app.mainQueue.pendingCount() == 0) return;
            app.mainQueue.runUntilIdle();
        }
    }

    // Posts `body` as the page would and returns the scripts it then received.
    std::vector<std::string> post(const nlohmann::json& body) {
        page->clearEvaluatedScripts();
        EXPECT_TRUE(page->postMessage("nativeWindow", body));
        settle();
        return page->evaluatedScripts();
    }

    // The one script received for `body`.
    std::string ask(const nlohmann::json& body) {
        auto scripts = post(body);
        EXPECT_EQ(scripts.size(), 1u);
        return scripts.empty() ? std::string() : scripts.back();
    }

    // The argument of the one reply, parsed.
    nlohmann::json reply(const nlohmann::json& body) { return argumentOf(ask(body)); }

    static nlohmann::json argumentOf(const std::string& script) {
        const auto open = script.find("(", script.find("&& window."));
        const auto close = script.rfind(");");
        if (open == std::string::npos || close == std::string::npos) return nullptr;
        return nlohmann::json::parse(script.substr(open + 1, close - open - 1));
    }

    static std::string openResult(const std::string& json) {
        return "window.receiveNativeOpenResult && window.receiveNativeOpenResult(" + json + ");";
    }
    static std::string saveResult(const std::string& json) {
        return "window.receiveNativeSaveResult && window.receiveNativeSaveResult(" + json + ");";
    }
};

} // namespace tavomac::testing
