// The real HTTP client against the fixture server on 127.0.0.1.
#include "app/platform/curl_http_client.h"

#include "app/tests/fixture_server.h"
#include "app/tests/test_support.h"

#include <gtest/gtest.h>

#include <thread>

#include <nlohmann/json.hpp>

namespace tavomac::platform {
namespace {

using namespace std::chrono_literals;
using testing::fetch;

// Each case is one fetch against a fixture server started with session token "f00d": any real HTTP
// status, 403, 404 and 500 included, counts as an answer, while a timeout, a refused connection or
// a non-HTTP URL gives status 0.
TEST(CurlHttpClient, StatusesBodiesAndNoAnswers) {
    testing::FixtureServer server("f00d");
    ASSERT_TRUE(server.started()) << "the fixture server needs Node.js (scripts/app-packages)";
    CurlHttpClient client;
    struct Case {
        const char* label;
        std::string url;
        std::chrono::milliseconds timeout;
        int status;
        const char* body; // nullptr: not checked
    };
    const Case cases[] = {
        {"healthy", server.origin() + "/__tavomac_health?tavomacSession=f00d", 2s, 200, "ok"},
        {"wrong token", server.origin() + "/__tavomac_health?tavomacSession=bad", 2s, 403, "forbidden"},
        {"not found", server.origin() + "/nothing-here", 2s, 404, ""},
        {"server error", server.origin() + "/__fixture/status/500", 2s, 500, ""},
        {"timeout is no answer", server.origin() + "/__fixture/slow", 300ms, 0, nullptr},
        {"refused connection is no answer", "http://127.0.0.1:" + std::to_string(testing::freeLoopbackPort()) + "/",
         2s, 0, nullptr},
        {"other protocols are refused", "file:///etc/hostname", 2s, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // fetch returns the response that the client's completion delivered for this request.
        const auto response = fetch(client, HttpRequest{c.url, c.timeout, true, {}});
        EXPECT_EQ(response.status, c.status);
        if (c.body != nullptr) {
            EXPECT_EQ(response.body, c.body);
        }
        // The error text is empty exactly when an answer came: a 404 has status 404 and no error,
        // and a 300ms timeout has status 0 and a non-empty error.
        EXPECT_EQ(response.error.empty(), c.status != 0);
    }
}

// One slow request with a 3s timeout goes out first, then twelve health requests; all twelve must
// answer within 2500ms, before the slow one could time out, so none of them may wait behind it.
TEST(CurlHttpClient, ManyRequestsAtOnceAllComplete) {
    testing::FixtureServer server("f00d");
    ASSERT_TRUE(server.started());
    CurlHttpClient client;
    // The completions are counted under this mutex and signal the condition variable, so the
    // waiting test thread reads the counts only under the lock.
    std::mutex mutex;
    std::condition_variable done;
    int answered = 0, healthy = 0;
    constexpr int Count = 12;
    // A slow request does not hold up the others.
    client.send({server.origin() + "/__fixture/slow", 3s, false, {}}, [](const HttpResponse&) {});
    for (int i = 0; i < Count; ++i)
        client.send({server.origin() + "/__tavomac_health?tavomacSession=f00d", 2s, false, {}},
                    [&](const HttpResponse& response) {
                        std::lock_guard lock(mutex);
                        ++answered;
                        // The comparison adds 1 only for a 200 answer, so healthy counts successes
                        // while answered counts every completion.
                        healthy += response.status == 200;
                        done.notify_all();
                    });
    std::unique_lock lock(mutex);
    // wait_for with a predicate returns false if 2500ms pass before all 12 completions arrived;
    // the assertion then stops the test.
    ASSERT_TRUE(done.wait_for(lock, 2500ms, [&] { return answered == Count; }));
    EXPECT_EQ(healthy, Count);
}

// A 10s slow request is still running when the client goes out of scope, so its destructor must
// end the request without ever calling the completion.
TEST(CurlHttpClient, DestroyedWithARequestRunningDropsIt) {
    testing::FixtureServer server("f00d");
    ASSERT_TRUE(server.started());
    bool called = false;
    {
        CurlHttpClient client;
        client.send({server.origin() + "/__fixture/slow", 10s, false, {}}, [&](const HttpResponse&) { called = true; });
        // The pause gives the client time to start the request before it is destroyed.
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_FALSE(called);
}

// The scripted client answers pending requests in the order they were sent, and it keeps every
// sent request in requests() even after it was answered.
TEST(ScriptedHttpClient, KeepsRequestsUntilAnswered) {
    ScriptedHttpClient client;
    std::vector<int> statuses;
    client.send({"http://a/", 1s, true, {}}, [&](const HttpResponse& r) { statuses.push_back(r.status); });
    client.send({"http://b/", 2s, false, {}}, [&](const HttpResponse& r) { statuses.push_back(r.status); });
    EXPECT_EQ(client.pendingCount(), 2u);
    EXPECT_EQ(client.nextPending().url, "http://a/");
    EXPECT_TRUE(client.answerNext({404, {}, {}}));
    EXPECT_EQ(client.nextPending().url, "http://b/");
    EXPECT_TRUE(client.answerNext({200, {}, {}}));
    // Nothing is pending any more, so answerNext returns false and runs no completion: statuses
    // keeps two entries.
    EXPECT_FALSE(client.answerNext({200, {}, {}}));
    EXPECT_EQ(statuses, (std::vector<int>{404, 200}));
    ASSERT_EQ(client.requests().size(), 2u);
    EXPECT_EQ(client.requests()[1].timeout, 2s);
}

} // namespace
} // namespace tavomac::platform

namespace tavomac::platform {
namespace {

// A body of exactly the cap passes with status 200, while one byte more, whether the length is
// announced or the body is streamed, gives status 0, an empty body and an error naming the cap.
TEST(CurlHttpClient, AnswersPastTheBodyCapAreNoAnswers) {
    testing::FixtureServer server("f00d");
    ASSERT_TRUE(server.started());
    CurlHttpClient client;
    struct Case {
        const char* label;
        std::string path;
        std::size_t cap;
        int status;
    };
    const Case cases[] = {
        {"announced, within the cap", "/__fixture/bytes/1000", 1000, 200},
        {"announced, one byte past the cap", "/__fixture/bytes/1001", 1000, 0},
        {"streamed, within the cap", "/__fixture/stream/300000", 300000, 200},
        {"streamed, past the cap", "/__fixture/stream/300001", 300000, 0},
        {"streamed far past the cap", "/__fixture/stream/100000000", 1 << 20, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        HttpRequest request{server.origin() + c.path, 10s, true, {}};
        // The last case caps at 1 << 20, which is 1048576 bytes, against a body of 100000000
        // bytes.
        request.maximumBodyBytes = c.cap;
        const auto response = fetch(client, request);
        EXPECT_EQ(response.status, c.status);
        if (c.status == 200) {
            // Every passing case asks for exactly cap bytes, for example 1000 for a cap of 1000,
            // so the body size must equal the cap.
            EXPECT_EQ(response.body.size(), c.cap);
        } else {
            EXPECT_TRUE(response.body.empty());
            // For a cap of 1000 the error must contain "larger than 1000".
            EXPECT_NE(response.error.find("larger than " + std::to_string(c.cap)), std::string::npos) << response.error;
        }
    }
}

// A CR, an LF or a NUL in a header value, or a line break, a colon or nothing at all as the header
// name, gets status 0 and an error; a value with a space and a colon passes unchanged.
TEST(CurlHttpClient, HeadersWithLineBreaksAreRefusedBeforeSending) {
    testing::FixtureServer server("f00d");
    ASSERT_TRUE(server.started());
    CurlHttpClient client;
    const std::map<std::string, std::string> refused[] = {
        {{"X-Test", "a\r\nX-Injected: 1"}},
        {{"X-Test", "a\nb"}},
        {{"X-Test", "a\rb"}},
        {{"X-Te\r\nst", "a"}},
        {{"X-Test: b", "a"}},
        {{"", "a"}},
        {{"X-Test", std::string("a\0b", 3)}},
    };
    for (const auto& headers : refused) {
        SCOPED_TRACE(headers.begin()->first + "=" + headers.begin()->second);
        const auto response = fetch(client, HttpRequest{server.origin() + "/__fixture/headers", 2s, true, headers});
        EXPECT_EQ(response.status, 0);
        EXPECT_FALSE(response.error.empty());
    }
    // A clean header gets through as sent.
    const auto response =
        fetch(client, HttpRequest{server.origin() + "/__fixture/headers", 2s, true, {{"X-Test", "a b:c"}}});
    ASSERT_EQ(response.status, 200);
    // The headers the server saw come back as JSON keyed in lower case, so "X-Test" is looked up
    // as "x-test".
    const auto seen = nlohmann::json::parse(response.body);
    EXPECT_EQ(seen["x-test"], "a b:c");
    EXPECT_FALSE(seen.contains("x-injected"));
}

} // namespace
} // namespace tavomac::platform

namespace tavomac::platform {
namespace {

// Scripted downloads wait in their own queue; answering one writes the given bytes to the
// request's destination and reports their count along with the given final URL.
TEST(ScriptedHttpClient, KeepsDownloadsUntilAnsweredAndWritesTheirBody) {
    testing::TempFolder folder;
    ScriptedHttpClient client;
    HttpDownloadRequest request;
    request.request.url = "https://updates.example/engine";
    request.destination = folder / "download";
    std::vector<HttpDownloadResponse> answers;
    client.download(request, [&](const HttpDownloadResponse& response) { answers.push_back(response); });
    EXPECT_EQ(client.pendingDownloadCount(), 1u);
    EXPECT_EQ(client.pendingCount(), 0u); // downloads wait apart from plain requests
    EXPECT_TRUE(answers.empty());
    HttpDownloadResponse response;
    response.status = 200;
    response.finalUrl = "https://cdn.updates.example/engine";
    // The content is built with an explicit length of 6 so that the embedded NUL does not cut it
    // short; bytes and the written file must both cover all six.
    EXPECT_TRUE(client.answerNextDownload(response, std::string("\x7f" "ELF\0x", 6)));
    // No download is pending any more, so this returns false and adds no answer.
    EXPECT_FALSE(client.answerNextDownload(response, ""));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].bytes, 6u);
    EXPECT_EQ(answers[0].finalUrl, "https://cdn.updates.example/engine");
    EXPECT_EQ(testing::readText(folder / "download"), std::string("\x7f" "ELF\0x", 6));
    ASSERT_EQ(client.downloads().size(), 1u);
    EXPECT_EQ(client.downloads()[0].request.url, "https://updates.example/engine");
}

using namespace std::chrono_literals;

// POST bodies and request headers reach the server as sent; the answer's
// headers come back, found in any letter case.
TEST(CurlHttpClient, PostsBodiesWithHeadersAndReadsAnswerHeaders) {
    // The AI service fixture replies with the answers set through answer() and records each
    // request it gets.
    testing::AIServiceFixture server;
    ASSERT_TRUE(server.started()) << "the fixture server needs Node.js (scripts/app-packages)";
    server.answer(nlohmann::json::array(
        {{{"status", 201}, {"headers", {{"Content-Type", "audio/wav"}, {"X-Extra", " padded "}}}, {"text", "RIFF"}}}));
    CurlHttpClient client;
    HttpRequest request;
    request.url = server.origin() + "/v1/audio/speech";
    request.timeout = 5s;
    request.method = "POST";
    request.headers = {{"Authorization", "Bearer t0ken"}, {"Content-Type", "application/json"}};
    request.body = std::string(3000, 'x') + "é"; // past the size at which libcurl would wait for "100 Continue"
    const auto response = fetch(client, request);
    EXPECT_EQ(response.status, 201);
    EXPECT_EQ(response.body, "RIFF");
    EXPECT_EQ(response.header("content-type"), "audio/wav");
    // Header lookup ignores letter case and trims the surrounding spaces, so " padded " comes back
    // as "padded".
    EXPECT_EQ(response.header("X-EXTRA"), "padded");
    // A header the answer does not carry comes back as an empty string.
    EXPECT_EQ(response.header("Missing"), "");
    const auto recorded = server.requests();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0]["method"], "POST");
    EXPECT_EQ(recorded[0]["path"], "/v1/audio/speech");
    EXPECT_EQ(recorded[0]["body"], request.body);
    EXPECT_EQ(recorded[0]["headers"]["authorization"], "Bearer t0ken");
    EXPECT_EQ(recorded[0]["headers"]["content-type"], "application/json");
    // The recorded request has no Expect header, so the body went out without waiting for "100
    // Continue".
    EXPECT_FALSE(recorded[0]["headers"].contains("expect"));
}

// A DELETE gets status 0 and an error, and the server records no request at all.
TEST(CurlHttpClient, OtherMethodsAreRefusedBeforeSending) {
    testing::AIServiceFixture server;
    ASSERT_TRUE(server.started());
    CurlHttpClient client;
    HttpRequest request;
    request.url = server.origin() + "/v1/responses";
    request.method = "DELETE";
    const auto response = fetch(client, request);
    EXPECT_EQ(response.status, 0);
    EXPECT_FALSE(response.error.empty());
    EXPECT_TRUE(server.requests().empty());
}

} // namespace
} // namespace tavomac::platform
