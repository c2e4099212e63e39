// Updates of the built-in engine against a local HTTPS update service (a
// Node.js fixture with a certificate made by openssl for the test), with
// real downloads, real probes and the project's own engine as the payload.
#include "app/engines/engine_updates.h"

#include "app/base/sha256.h"
#include "app/tests/app_fixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <condition_variable>
#include <fstream>

namespace tavomac {
namespace {

using namespace std::chrono_literals;
using testing::HeadlessApp;
namespace fs = std::filesystem;
namespace Text = EngineUpdateText;

constexpr const char* Domain = "updates.tavosela.test";
// 64 lowercase hexadecimal digits, so the request's digest check passes; no payload served here
// has this digest.
constexpr const char* GoodDigest = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

TEST(EngineUpdateVersions, ComponentsAndNewerThanTheBuiltInEngine) {
    EXPECT_EQ(versionComponents("0.10.141"), (std::vector<std::int64_t>{0, 10, 141}));
    EXPECT_EQ(versionComponents("v0.10.142-beta"), (std::vector<std::int64_t>{0, 10, 142}));
    // The empty run between the two dots holds no digits, so it adds no component.
    EXPECT_EQ(versionComponents("1..2"), (std::vector<std::int64_t>{1, 2}));
    // Digits of other scripts and numbers past 64 bits are skipped.
    EXPECT_EQ(versionComponents("1.\xD9\xA2.3"), (std::vector<std::int64_t>{1, 3}));
    // Twenty nines exceed the largest 64-bit value (about 9.22e18), so that run is dropped and the
    // neighbours remain.
    EXPECT_EQ(versionComponents("2.99999999999999999999.4"), (std::vector<std::int64_t>{2, 4}));
    EXPECT_TRUE(versionComponents("beta").empty());
    struct Case {
        const char* requested;
        bool newer;
    };
    const Case cases[] = {
        {"0.10.141", false}, {"0.10.141.0", false}, {"0.10.140", false}, {"0.9.999", false},
        {"0.10.142", true},  {"0.11", true},        {"1.0", true},       {"v0.10.142-beta", true},
        {"0.10.141.1", true}, {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.requested);
        EXPECT_EQ(isNewerEngineVersion(c.requested, "0.10.141"), c.newer);
    }
}

TEST(EngineUpdateAddresses, HttpsOnTheDomainOrASubdomainOnly) {
    struct Case {
        const char* address;
        bool trusted;
    };
    // The mixed-case "HTTPS" address with a port is trusted, so scheme and host compare without
    // case and the port is not part of the host. "evilupdates." fails because a subdomain must end
    // in a dot before the domain. The last cases put the domain only in the path, the fragment or
    // a longer host.
    const Case cases[] = {
        {"https://updates.tavosela.test/engine", true},
        {"https://cdn.updates.tavosela.test/engine", true},
        {"HTTPS://Updates.Tavosela.Test:8443/engine", true},
        {"http://updates.tavosela.test/engine", false},
        {"ftp://updates.tavosela.test/engine", false},
        {"file:///updates.tavosela.test/engine", false},
        {"https://evilupdates.tavosela.test/engine", false},
        {"https://updates.tavosela.test.evil.example/engine", false},
        {"https://evil.example/updates.tavosela.test", false},
        {"https://evil.example#@updates.tavosela.test/", false},
        {"updates.tavosela.test/engine", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(isTrustedEngineDownloadURL(c.address, Domain), c.trusted);
    }
    // Without a domain nothing is trusted.
    EXPECT_FALSE(isTrustedEngineDownloadURL("https://updates.tavosela.test/engine", ""));
}

// The update service: node on 127.0.0.1 and a free port, serving payload
// files under host names that the test maps to it.
class UpdateServer {
public:
    // If openssl or node fails, port_ stays 0 and started() is false; each test asserts started()
    // first instead of hanging on requests.
    UpdateServer() {
        fs::create_directories(folder_ / "payloads");
        // The certificate names the domain, every subdomain and evil.example. TLS therefore
        // succeeds for the foreign host too, and its refusals in the tests come from the trust
        // rules, not from a certificate error.
        const auto made = testing::runProgram(
            "/usr/bin/env",
            {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
             "-keyout", key().string(), "-out", certificate().string(), "-days", "2", "-subj",
             std::string("/CN=") + Domain, "-addext",
             std::string("subjectAltName=DNS:") + Domain + ",DNS:*." + Domain + ",DNS:evil.example"});
        if (made.status != 0) return;
        platform::ProcessSpec spec;
        spec.executable = "/usr/bin/env";
        spec.arguments = {"node", (testing::fixturesFolder() / "engine_updates" / "update-server.mjs").string(),
                          key().string(), certificate().string(), (folder_ / "payloads").string()};
        spec.standardInput = platform::StreamMode::Null;
        spec.standardOutput = platform::StreamMode::Pipe;
        spec.standardError = platform::StreamMode::Inherit;
        platform::ProcessHandlers handlers;
        // Runs on the process reader's thread; the lock and notify_all pair it with the waits in
        // the constructor and in requests().
        handlers.onStandardOutput = [this](std::string_view chunk) {
            std::lock_guard lock(mutex_);
            output_.append(chunk);
            changed_.notify_all();
        };
        platform::PosixProcessLauncher launcher;
        process_ = launcher.launch(spec, std::move(handlers));
        if (!process_) return;
        std::unique_lock lock(mutex_);
        // Waits at most 15 s for the first complete line. If the server prints something else
        // first, or nothing, port_ stays 0.
        changed_.wait_for(lock, 15s, [this] { return output_.find('\n') != std::string::npos; });
        // 10 is the length of "listening "; atoi reads the digits that follow, up to the newline.
        if (output_.rfind("listening ", 0) == 0) port_ = std::atoi(output_.c_str() + 10);
    }
    // Kills and then waits, so the server has exited before folder_, declared first and destroyed
    // last, removes its key, certificate and payloads.
    ~UpdateServer() {
        if (process_) {
            process_->kill();
            process_->waitUntilExit();
        }
    }

    bool started() const { return port_ > 0; }
    fs::path certificate() const { return folder_ / "cert.pem"; }
    fs::path key() const { return folder_ / "key.pem"; }
    std::string url(const std::string& host, const std::string& path) const {
        return "https://" + host + ":" + std::to_string(port_) + path;
    }
    std::vector<std::string> hostAddresses() const {
        std::vector<std::string> entries;
        for (std::string host : {std::string(Domain), "cdn." + std::string(Domain), std::string("evil.example")})
            entries.push_back(host + ":" + std::to_string(port_) + ":127.0.0.1");
        return entries;
    }
    // Files added under payloads are served by the fixture under "/files/<name>".
    void addPayload(const std::string& name, const std::string& bytes) {
        testing::writeText(folder_ / "payloads" / name, bytes);
    }
    // The "request <path> <accept>" lines so far. The server prints each line before it answers, but our reader may not
    // have taken it from the pipe yet: wait (15 s at most) for `atLeast`.
    std::vector<std::string> requests(std::size_t atLeast = 0) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, 15s, [&] { return requestLines().size() >= atLeast; });
        return requestLines();
    }

private:
    // Keeps only complete "request " lines; a partial last line without its newline is left for a
    // later call. Callers hold mutex_.
    std::vector<std::string> requestLines() const {
        std::vector<std::string> lines;
        std::size_t at = 0;
        while (true) {
            const auto end = output_.find('\n', at);
            if (end == std::string::npos) break;
            const std::string line = output_.substr(at, end - at);
            if (line.rfind("request ", 0) == 0) lines.push_back(line);
            at = end + 1;
        }
        return lines;
    }

    testing::TempFolder folder_;
    std::shared_ptr<platform::Process> process_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string output_;
    int port_ = 0;
};

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Escapes everything except letters, digits, '.', '-' and '_', so a whole address fits as the
// single "to=" value of a redirect. For example ':' (0x3A) becomes "%3A", from Digits[3] and
// Digits[10].
std::string percentEncoded(const std::string& text) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '.' || c == '-' || c == '_') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += Digits[c >> 4];
            out += Digits[c & 15];
        }
    }
    return out;
}

// Keeps the permission bits, including setuid, setgid and sticky. If stat fails, the zeroed struct
// gives 0.
unsigned int modeOf(const fs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

testing::HeadlessAppOptions realNetworkAndProcesses() {
    testing::HeadlessAppOptions options;
    options.realProcesses = true;
    options.realHttp = true;
    return options;
}

// Each run is a fresh headless app whose web view is the bridge page, so replies are read from
// that page's evaluated scripts.
struct UpdateRun {
    HeadlessApp app{realNetworkAndProcesses()};
    std::shared_ptr<platform::HeadlessWebView> page = app.makeWebView();

    explicit UpdateRun(const UpdateServer& server) {
        app.delegate->webView = page;
        app.delegate->engines.updateTestConfiguration =
            EngineUpdateTestConfiguration{Domain, server.certificate().string(), server.hostAddresses()};
        // Gives the probe of the downloaded engine 20 s.
        app.delegate->engines.probeDeadline = 20s;
    }

    // Posts the request and returns its reply (null when none came).
    nlohmann::json install(nlohmann::json body) {
        body["action"] = "installEngineUpdate";
        if (!body.contains("requestId")) body["requestId"] = "u1";
        // Clears earlier scripts so only this request's reply is found.
        page->clearEvaluatedScripts();
        page->postMessage("nativeWindow", body);
        const std::string prefix = "window.receiveNativeUpdateResult && window.receiveNativeUpdateResult(";
        auto replies = [&] {
            std::vector<nlohmann::json> found;
            for (const auto& script : page->evaluatedScripts())
                if (script.rfind(prefix, 0) == 0)
                    found.push_back(nlohmann::json::parse(script.substr(prefix.size(), script.size() - prefix.size() - 2)));
            return found;
        };
        // Pumps the main queue until a reply shows up or 90 s pass. runUntilIdle then drains what
        // remains, so a second reply to the same request would be caught by the EXPECT_LE below.
        app.mainQueue.runUntil([&] { return !replies().empty(); }, 90s);
        app.mainQueue.runUntilIdle();
        auto found = replies();
        EXPECT_LE(found.size(), 1u);
        return found.empty() ? nlohmann::json() : found[0];
    }
};

// The shape of every refusal: the requestId, ok false, the version as replied, an empty
// enginePath, no restart, and the error text.
nlohmann::json failure(const std::string& version, const std::string& error) {
    return {{"requestId", "u1"}, {"ok", false},           {"version", version},
            {"enginePath", ""},  {"restartRequired", false}, {"error", error}};
}

// Staging folders (and files) left in the update folder.
std::vector<std::string> leftovers() {
    // The ".tavo-engine-update" prefix matches both the per-request staging folders and the
    // staging file name. The error_code overload turns a missing folder into an empty list.
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(*engineUpdatesDirectoryURL(), ec)) {
        const auto name = entry.path().filename().string();
        if (name.rfind(".tavo-engine-update", 0) == 0) names.push_back(name);
    }
    return names;
}

// Each case is valid up to exactly one check, so the reply shows which check runs first: version,
// then digest, then address, then announced size.
TEST(EngineUpdates, RequestChecksInTheirOrderBeforeAnyDownload) {
    UpdateServer server;
    ASSERT_TRUE(server.started()) << "the update service needs Node.js and openssl (scripts/app-packages)";
    UpdateRun run(server);
    const std::string good = server.url(Domain, "/files/engine");
    const std::string upper = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";
    struct Case {
        const char* label;
        nlohmann::json body;
        std::string version; // as replied
        const char* error;
    };
    // "blank version first" has every field bad, yet the answer is NotNewer with "" as the
    // version. " 0.11\n" is replied as "0.11", so the version is trimmed before it is replied. The
    // upper-case digest gets past the digest check and fails only on the address. 209715201 is one
    // byte over 200 MiB, 209715200, and the fraction case shows a non-integer size is compared
    // too.
    const Case cases[] = {
        {"current version", {{"version", "0.10.141"}, {"sha256", GoodDigest}, {"downloadUrl", good}}, "0.10.141", Text::NotNewer},
        {"same with a zero", {{"version", "0.10.141.0"}, {"sha256", GoodDigest}, {"downloadUrl", good}}, "0.10.141.0", Text::NotNewer},
        {"older", {{"version", "0.10.140"}, {"sha256", GoodDigest}, {"downloadUrl", good}}, "0.10.140", Text::NotNewer},
        {"blank version first", {{"version", " \n"}, {"sha256", "x"}, {"downloadUrl", 1}, {"sizeBytes", 1e12}}, "", Text::NotNewer},
        {"no version", {{"sha256", GoodDigest}, {"downloadUrl", good}}, "", Text::NotNewer},
        {"digest before address", {{"version", "0.10.142"}, {"sha256", "abc"}, {"downloadUrl", "http://x"}}, "0.10.142", Text::BadDigest},
        {"no digest", {{"version", "0.10.142"}, {"downloadUrl", good}}, "0.10.142", Text::BadDigest},
        {"upper-case digest passes; plain http", {{"version", " 0.11\n"}, {"sha256", upper}, {"downloadUrl", server.url(Domain, "/files/engine").replace(0, 5, "http")}}, "0.11", Text::UntrustedAddress},
        {"foreign host", {{"version", "1.0"}, {"sha256", GoodDigest}, {"downloadUrl", server.url("evil.example", "/files/engine")}}, "1.0", Text::UntrustedAddress},
        {"domain text without a dot", {{"version", "1.0"}, {"sha256", GoodDigest}, {"downloadUrl", server.url("evilupdates.tavosela.test", "/files/engine")}}, "1.0", Text::UntrustedAddress},
        {"address not a text", {{"version", "1.0"}, {"sha256", GoodDigest}, {"downloadUrl", 7}}, "1.0", Text::UntrustedAddress},
        {"no address", {{"version", "1.0"}, {"sha256", GoodDigest}}, "1.0", Text::UntrustedAddress},
        {"announced too large", {{"version", "1.0"}, {"sha256", GoodDigest}, {"downloadUrl", good}, {"sizeBytes", 209715201}}, "1.0", Text::AnnouncedTooLarge},
        {"announced too large, as a fraction", {{"version", "1.0"}, {"sha256", GoodDigest}, {"downloadUrl", good}, {"sizeBytes", 209715201.5}}, "1.0", Text::AnnouncedTooLarge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // None of these cases fetches anything; the check of the service log after the identifier
        // cases confirms it.
        EXPECT_EQ(run.install(c.body), failure(c.version, c.error));
    }
    // Without a non-empty identifier nothing is answered.
    run.page->clearEvaluatedScripts();
    // An empty identifier, a numeric one and, below, a missing one each get no reply at all, not
    // even a refusal.
    for (const nlohmann::json& id : {nlohmann::json(""), nlohmann::json(3)})
        run.page->postMessage("nativeWindow", {{"action", "installEngineUpdate"}, {"requestId", id}, {"version", "1.0"}});
    run.page->postMessage("nativeWindow", {{"action", "installEngineUpdate"}, {"version", "1.0"}});
    run.app.mainQueue.runUntilIdle();
    EXPECT_TRUE(run.page->evaluatedScripts().empty());
    // requests() with no minimum only reads what has arrived.
    EXPECT_TRUE(server.requests().empty());
}

TEST(EngineUpdates, DownloadsThatAreRefusedLeaveNothingBehind) {
    UpdateServer server;
    ASSERT_TRUE(server.started());
    const std::string engine = readFile(TAVOMAC_ENGINE_BINARY);
    const std::string engineDigest = sha256HexString(engine);
    const std::string notUci = "#!/bin/sh\necho 'Bonjour'\n";
    server.addPayload("engine", engine);
    server.addPayload("not-uci", notUci);
    struct Case {
        const char* label;
        std::string url;
        std::string sha256;
        std::int64_t sizeBytes;
        std::string error;
    };
    // sizeBytes 0 leaves the download unchecked against a size, since those cases reach the
    // status, digest or probe errors instead. Only engine.size()+1 gives SizeMismatch. The
    // "/oversized" cases announce 1 GiB: a failed status is reported first, and only a 200 is
    // refused for its size.
    const Case cases[] = {
        {"redirect to a foreign host",
         server.url(Domain, "/redirect?to=" + percentEncoded(server.url("evil.example", "/files/engine"))),
         engineDigest, 0, Text::DownloadFailed},
        {"not found", server.url(Domain, "/files/missing"), engineDigest, 0, Text::DownloadFailed},
        {"server error", server.url(Domain, "/status/500"), engineDigest, 0, Text::DownloadFailed},
        {"stopped while streaming past 200 MiB", server.url(Domain, "/endless"), engineDigest, 0,
         Text::DownloadedTooLarge},
        // The failed answer comes first, then the size.
        {"server error announcing 1 GiB", server.url(Domain, "/oversized/500"), engineDigest, 0, Text::DownloadFailed},
        {"not found announcing 1 GiB", server.url(Domain, "/oversized/404"), engineDigest, 0, Text::DownloadFailed},
        {"success announcing 1 GiB", server.url(Domain, "/oversized/200"), engineDigest, 0, Text::DownloadedTooLarge},
        {"size mismatch", server.url(Domain, "/files/engine"), engineDigest,
         static_cast<std::int64_t>(engine.size()) + 1, Text::SizeMismatch},
        {"digest mismatch", server.url(Domain, "/files/engine"), std::string(64, 'a'), 0, Text::DigestMismatch},
        {"not a UCI engine", server.url(Domain, "/files/not-uci"), sha256HexString(notUci), 0,
         std::string(Text::NotAnEnginePrefix)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A new app for each case, so no state carries over between cases.
        UpdateRun run(server);
        // A staging folder left behind by a crash goes with the next request.
        testing::writeText(*engineUpdatesDirectoryURL() / ".tavo-engine-update-Crash1" / EngineUpdateStagingFileName,
                           "half");
        // The leftover staging folder written just above must be gone after this request, whatever
        // its outcome.
        const auto reply = run.install(
            {{"version", "0.10.142"}, {"sha256", c.sha256}, {"downloadUrl", c.url}, {"sizeBytes", c.sizeBytes}});
        EXPECT_EQ(reply, failure("0.10.142", c.error));
        EXPECT_TRUE(leftovers().empty());
        EXPECT_FALSE(fs::exists(*engineUpdatesDirectoryURL() / InstalledEngineFileName));
        // After a refusal the built-in engine's version is still current.
        EXPECT_EQ(run.app.delegate->installedEngineVersion(), "0.10.141");
    }
    // The refused requests did reach the service, asking for an engine file.
    const auto requests = server.requests(1);
    ASSERT_FALSE(requests.empty());
    // Only the first line is checked: the redirect was requested, with Accept
    // "application/octet-stream", before the foreign target was refused.
    EXPECT_EQ(requests[0], "request /redirect application/octet-stream");
}

TEST(EngineUpdates, InstallsTheProbedEngineWithItsManifestAndRefusesItNext) {
    UpdateServer server;
    ASSERT_TRUE(server.started());
    const std::string engine = readFile(TAVOMAC_ENGINE_BINARY);
    server.addPayload("tavo-engine", engine);
    UpdateRun run(server);
    const fs::path folder = *engineUpdatesDirectoryURL();
    // Asked on the domain, served by a subdomain after a redirect.
    const std::string asked =
        server.url(Domain, "/redirect?to=" + percentEncoded(server.url("cdn." + std::string(Domain), "/files/tavo-engine")));
    const std::string digest = sha256HexString(engine);
    const std::string upper = [&] {
        std::string text = digest;
        for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return text;
    }();
    // An upper-case digest, a version ending in a newline and sizeBytes as a double all go
    // through. The reply and manifest hold the trimmed version and the lowercase digest.
    const auto reply = run.install({{"version", "0.10.142\n"}, {"sha256", upper}, {"downloadUrl", asked},
                                    {"sizeBytes", static_cast<double>(engine.size())}});
    const fs::path installed = folder / InstalledEngineFileName;
    EXPECT_EQ(reply, (nlohmann::json{{"requestId", "u1"},
                                     {"ok", true},
                                     {"version", "0.10.142"},
                                     {"enginePath", installed.string()},
                                     {"restartRequired", false},
                                     {"error", ""}}));
    EXPECT_EQ(readFile(installed), engine);
    // The update folder is private to its owner (0700); the engine is executable by all (0755).
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(installed), 0755u);
    EXPECT_TRUE(leftovers().empty());
    auto manifest = readEngineUpdateManifest();
    ASSERT_TRUE(manifest);
    EXPECT_EQ((*manifest)["format"], "TavoMacEngineUpdateV1");
    EXPECT_EQ((*manifest)["version"], "0.10.142");
    EXPECT_EQ((*manifest)["sha256"], digest);
    EXPECT_EQ((*manifest)["sizeBytes"], engine.size());
    EXPECT_EQ((*manifest)["downloadUrl"], asked); // the address asked for, not the redirect's
    const std::string installedAt = (*manifest)["installedAt"];
    // Twenty characters ending in 'Z' fit a UTC "YYYY-MM-DDTHH:MM:SSZ" timestamp.
    EXPECT_EQ(installedAt.size(), 20u);
    EXPECT_EQ(installedAt.back(), 'Z');
    // Pretty-printed with sorted keys.
    EXPECT_EQ(readFile(folder / EngineUpdateManifestFileName).rfind("{\n  \"downloadUrl\" : ", 0), 0u);
    // Waits for both lines: the redirect and then the file on the subdomain.
    EXPECT_EQ(server.requests(2),
              (std::vector<std::string>{"request /redirect application/octet-stream",
                                        "request /files/tavo-engine application/octet-stream"}));

    EXPECT_EQ(installedEngineUpdateURL(), installed);
    EXPECT_EQ(run.app.delegate->installedEngineVersion(), "0.10.142");
    EXPECT_EQ(run.app.delegate->nativeAppInfo()["engineVersion"], "0.10.142");
    // The same announcement is now not newer.
    EXPECT_EQ(run.install({{"version", "0.10.142"}, {"sha256", digest}, {"downloadUrl", asked}}),
              failure("0.10.142", Text::NotNewer));

    // An engine edited by hand no longer matches its manifest: the built-in
    // engine's version is current again.
    std::ofstream(installed, std::ios::binary | std::ios::app) << "x";
    // One appended byte changes the digest, so the installed engine no longer matches its manifest
    // and is ignored.
    EXPECT_EQ(installedEngineUpdateURL(), std::nullopt);
    EXPECT_EQ(run.app.delegate->installedEngineVersion(), "0.10.141");
}

TEST(EngineUpdates, TheOlderOfTwoUpdatesInFlightCannotLandLast) {
    UpdateServer server;
    ASSERT_TRUE(server.started());
    const std::string engine = readFile(TAVOMAC_ENGINE_BINARY);
    server.addPayload("tavo-engine", engine);
    UpdateRun run(server);
    const std::string url = server.url(Domain, "/files/tavo-engine");
    const std::string digest = sha256HexString(engine);
    // Both pass the request checks while 0.10.141 is current; each has its
    // own staging folder.
    run.page->postMessage("nativeWindow", {{"action", "installEngineUpdate"}, {"requestId", "new"},
                                           {"version", "0.12"}, {"sha256", digest}, {"downloadUrl", url}});
    run.page->postMessage("nativeWindow", {{"action", "installEngineUpdate"}, {"requestId", "old"},
                                           {"version", "0.11"}, {"sha256", digest}, {"downloadUrl", url}});
    std::map<std::string, nlohmann::json> replies;
    const std::string prefix = "window.receiveNativeUpdateResult && window.receiveNativeUpdateResult(";
    run.app.mainQueue.runUntil(
        [&] {
            for (const auto& script : run.page->evaluatedScripts()) {
                // Every script the page evaluated here is taken as a reply, and replies are keyed
                // by requestId.
                auto reply = nlohmann::json::parse(script.substr(prefix.size(), script.size() - prefix.size() - 2));
                replies[reply["requestId"]] = reply;
            }
            return replies.size() == 2;
        },
        90s);
    ASSERT_EQ(replies.size(), 2u);
    // Whichever finished first, 0.12 is installed at the end.
    EXPECT_EQ(run.app.delegate->installedEngineVersion(), "0.12");
    EXPECT_TRUE(replies["new"]["ok"] == true || replies["old"]["ok"] == true);
    // When "old" is the one refused, the refusal is NotNewer, against the already-installed 0.12.
    if (replies["old"]["ok"] == false) {
        EXPECT_EQ(replies["old"]["error"], Text::NotNewer);
    }
    // Neither request leaves its staging folder behind.
    EXPECT_TRUE(leftovers().empty());
}

} // namespace
} // namespace tavomac
