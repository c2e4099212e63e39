#include "app/engines/engine_updates.h"

#include "app/engines/engine_import.h"

#include "app/base/files.h"
#include "app/bridge/request_fields.h"
#include "app/platform/paths.h"
#include "app/base/regular_files.h"
#include "app/platform/regular_expression.h"
#include "app/platform/settings_store.h"
#include "app/platform/url.h"
#include "app/base/dates.h"
#include "app/base/platform_json.h"
#include "app/base/sha256.h"
#include "app/base/text.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#ifndef TAVOMAC_UPDATE_SERVICE_HOST
#error "TAVOMAC_UPDATE_SERVICE_HOST names the host of the update service (a CMake cache setting)"
#endif

namespace tavomac {

namespace fs = std::filesystem;

namespace {

constexpr std::chrono::milliseconds DownloadTimeout{120000};

bool isLowerHexDigest(const std::string& text) {
    if (text.size() != 64) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

bool isHexDigest(const std::string& text) {
    return isLowerHexDigest(asciiLowercased(text));
}

// Creates `folder` and its missing parents with mode 0700; an existing
// folder keeps its mode. An empty text on success, else the system's text.
std::string makePrivateFolders(const fs::path& folder) {
    std::error_code ec;
    if (fs::is_directory(folder, ec)) return {};
    if (folder.has_parent_path() && folder.parent_path() != folder) {
        if (auto error = makePrivateFolders(folder.parent_path()); !error.empty()) return error;
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return systemErrorDescription(errno);
    if (!fs::is_directory(folder, ec)) return systemErrorDescription(ENOTDIR);
    return {};
}

void removeFolder(const fs::path& folder) {
    std::error_code ec;
    fs::remove_all(folder, ec); // ignoring errors
}


} // namespace

// ---- Versions and addresses -------------------------------------------------

std::vector<std::int64_t> versionComponents(std::string_view version) {
    static const platform::RegularExpression DigitRuns("\\p{Nd}+");
    std::vector<std::int64_t> components;
    for (const auto& match : DigitRuns.matches(std::string(version))) {
        const std::string& run = *match.groups[0];
        std::int64_t value = 0;
        // Only ASCII digits read as a decimal integer.
        const auto [end, error] = std::from_chars(run.data(), run.data() + run.size(), value);
        if (error == std::errc() && end == run.data() + run.size()) components.push_back(value);
    }
    return components;
}

bool isNewerEngineVersion(std::string_view requested, std::string_view current) {
    const auto a = versionComponents(requested);
    const auto b = versionComponents(current);
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        const std::int64_t x = i < a.size() ? a[i] : 0;
        const std::int64_t y = i < b.size() ? b[i] : 0;
        if (x != y) return x > y;
    }
    return false;
}

bool isTrustedEngineDownloadURL(const std::string& address, const std::string& domain) {
    if (domain.empty()) return false;
    auto parts = platform::parseURL(address);
    if (!parts || parts->scheme != "https" || parts->host.empty()) return false;
    const std::string host = asciiLowercased(parts->host);
    const std::string trusted = asciiLowercased(domain);
    if (host == trusted) return true;
    return host.size() > trusted.size() + 1 && host.compare(host.size() - trusted.size(), trusted.size(), trusted) == 0 &&
           host[host.size() - trusted.size() - 1] == '.';
}

std::string engineUpdateDomain(const EnginesState& engines) {
    if (engines.updateTestConfiguration) return engines.updateTestConfiguration->updateDomain;
    return TAVOMAC_UPDATE_SERVICE_HOST;
}

// ---- The installed update -----------------------------------------------------

std::optional<fs::path> engineUpdatesDirectoryURL() {
    auto folder = platform::applicationSupportFolder();
    if (!folder) return std::nullopt;
    return *folder / EngineUpdatesFolderName;
}

std::optional<nlohmann::json> readEngineUpdateManifest() {
    auto folder = engineUpdatesDirectoryURL();
    if (!folder) return std::nullopt;
    // Only a regular file of bounded size, never a FIFO or a device.
    const auto read = readRegularFile(*folder / EngineUpdateManifestFileName, MaximumEngineUpdateManifestBytes);
    if (!read.ok()) return std::nullopt;
    auto manifest = nlohmann::json::parse(read.bytes, nullptr, /*allow_exceptions=*/false);
    if (!manifest.is_object()) return std::nullopt;
    return manifest;
}

std::optional<fs::path> installedEngineUpdateURL() {
    auto folder = engineUpdatesDirectoryURL();
    if (!folder) return std::nullopt;
    auto manifest = readEngineUpdateManifest();
    if (!manifest) return std::nullopt;
    auto digest = manifest->find("sha256");
    if (digest == manifest->end() || !digest->is_string() || !isHexDigest(digest->get<std::string>()))
        return std::nullopt;
    const fs::path engine = *folder / InstalledEngineFileName;
    std::error_code ec;
    if (!fs::is_regular_file(engine, ec) || ::access(engine.c_str(), X_OK) != 0) return std::nullopt;
    auto actual = sha256HexStringOfFile(engine);
    if (!actual || *actual != asciiLowercased(digest->get<std::string>())) return std::nullopt;
    return engine;
}

std::optional<nlohmann::json> installedEngineUpdateManifestVersion() {
    if (!installedEngineUpdateURL()) return std::nullopt;
    auto manifest = readEngineUpdateManifest();
    if (!manifest) return std::nullopt;
    auto version = manifest->find("version");
    if (version == manifest->end()) return std::nullopt;
    return *version;
}

// ---- One update request -----------------------------------------------------------

namespace {

// What travels with one request from the checks to the installation.
struct UpdateRequest {
    std::string requestId;
    std::string version;       // trimmed
    std::string sha256;        // lower case
    std::int64_t sizeBytes = 0;
    std::string downloadUrl;
    std::string domain;        // trusted for the final address
    fs::path updateFolder;
    fs::path stagingFolder;
    fs::path stagingFile() const { return stagingFolder / EngineUpdateStagingFileName; }
};

void replyEngineUpdate(EnginesContext self, const UpdateRequest& request, bool ok, const std::string& enginePath,
                       const std::string& error) {
    self.app.sendNativeReply("receiveNativeUpdateResult", {
                                                          {"requestId", request.requestId},
                                                          {"ok", ok},
                                                          {"version", request.version},
                                                          {"enginePath", enginePath},
                                                          {"restartRequired", false},
                                                          {"error", error},
                                                      });
}

// Ends a request that will not install: its staging folder goes.
void failEngineUpdate(EnginesContext self, const UpdateRequest& request, const std::string& error) {
    if (!request.stagingFolder.empty()) {
        removeFolder(request.stagingFolder);
        self.engines.stagingFolders.erase(request.stagingFolder);
    }
    replyEngineUpdate(self, request, false, "", error);
}

// Staging folders that no request in flight owns were left by a crash.
void removeAbandonedStagingFolders(const fs::path& updateFolder, const std::set<fs::path>& inFlight) {
    std::error_code ec;
    for (auto it = fs::directory_iterator(updateFolder, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(EngineUpdateStagingFolderPrefix, 0) != 0 || name == EngineUpdateStagingFileName) continue;
        std::error_code typeError;
        if (!it->is_directory(typeError) || it->is_symlink(typeError)) continue;
        if (inFlight.count(it->path()) == 0) removeFolder(it->path());
    }
}

// The checks of the downloaded file, off the main queue: the failure text,
// or nothing when the file may be probed. The file is already on disk, cut
// at the byte cap while it streamed; it is hashed in pieces from there.
std::optional<std::string> checkDownloadedEngine(const platform::HttpDownloadResponse& response,
                                                 const UpdateRequest& request) {
    using namespace EngineUpdateText;
    // A failed answer is a failed download, however large its body; an
    // answer cut at the cap is too large.
    const bool failedTransfer = !response.error.empty() && !response.tooLarge;
    if (failedTransfer || response.status < 200 || response.status > 299) return DownloadFailed;
    if (!isTrustedEngineDownloadURL(response.finalUrl, request.domain)) return DownloadFailed;
    if (response.tooLarge) return DownloadedTooLarge;
    std::error_code ec;
    const auto bytes = fs::file_size(request.stagingFile(), ec);
    if (ec || bytes == 0) return DownloadFailed;
    if (bytes > static_cast<std::uintmax_t>(MaximumEngineUpdateBytes)) return DownloadedTooLarge;
    if (request.sizeBytes > 0 && static_cast<std::uintmax_t>(request.sizeBytes) != bytes) return SizeMismatch;
    auto digest = sha256HexStringOfFile(request.stagingFile());
    if (!digest) return DownloadFailed;
    if (*digest != request.sha256) return DigestMismatch;
    if (::chmod(request.stagingFile().c_str(), 0755) != 0) return PreparationFailedPrefix + systemErrorDescription(errno);
    return std::nullopt;
}

void installProbedEngineUpdate(EnginesContext self, const UciProbeResult& result, const UpdateRequest& request) {
    using namespace EngineUpdateText;
    // Of two updates in flight, the older one must not land last.
    if (!isNewerEngineVersion(request.version, installedEngineVersion(self.engines))) {
        failEngineUpdate(self, request, NotNewer);
        return;
    }
    // Only a program that answered the probe as an engine.
    if (!result.launched || !result.uciokSeen) {
        failEngineUpdate(self, request, NotAnEnginePrefix + result.failureText);
        return;
    }
    // One rename replaces the installed engine: there is never a moment
    // without an engine file.
    const fs::path installed = request.updateFolder / InstalledEngineFileName;
    if (::rename(request.stagingFile().c_str(), installed.c_str()) != 0) {
        failEngineUpdate(self, request, InstallationFailedPrefix + systemErrorDescription(errno));
        return;
    }
    // The installed file is executable, whatever mode it arrived with.
    if (::chmod(installed.c_str(), 0755) != 0) {
        failEngineUpdate(self, request, InstallationFailedPrefix + systemErrorDescription(errno));
        return;
    }
    // The manifest, written once the file it describes is in place.
    std::error_code ec;
    const auto bytes = fs::file_size(installed, ec);
    const nlohmann::json manifest = {
        {"format", EngineUpdateManifestFormat},
        {"version", request.version},
        {"sha256", request.sha256},
        {"sizeBytes", static_cast<std::int64_t>(ec ? 0 : bytes)},
        {"downloadUrl", request.downloadUrl},
        {"installedAt", internetDateTime(self.app.services.clock.wallNow())},
    };
    auto text = prettySortedJson(manifest);
    const std::string written = text ? platform::writeFileAtomically(request.updateFolder / EngineUpdateManifestFileName,
                                                                     *text, 0644)
                                     : std::string("JSON");
    if (!written.empty()) {
        failEngineUpdate(self, request, InstallationFailedPrefix + written);
        return;
    }
    // Only after success: the staging folder goes, and the reply names the
    // installed engine.
    removeFolder(request.stagingFolder);
    self.engines.stagingFolders.erase(request.stagingFolder);
    auto engine = installedEngineUpdateURL();
    replyEngineUpdate(self, request, true, engine ? engine->string() : "", "");
}

} // namespace

void handleInstallEngineUpdate(EnginesContext self, const nlohmann::json& body) {
    using namespace EngineUpdateText;
    UpdateRequest request;
    // Nobody to answer: dropped.
    request.requestId = stringMemberOr(body, "requestId");
    if (request.requestId.empty()) return;
    // Only a version newer than the installed one.
    request.version = trimWhitespaceAndNewlines(stringMemberOr(body, "version"));
    if (request.version.empty() || !isNewerEngineVersion(request.version, installedEngineVersion(self.engines))) {
        failEngineUpdate(self, request, NotNewer);
        return;
    }
    // A SHA-256 digest in hexadecimal.
    request.sha256 = lowercased(stringMemberOr(body, "sha256"));
    if (!isLowerHexDigest(request.sha256)) {
        failEngineUpdate(self, request, BadDigest);
        return;
    }
    // Only an address on the trusted download domain.
    auto url = body.find("downloadUrl");
    request.domain = engineUpdateDomain(self.engines);
    if (url == body.end() || !url->is_string() ||
        !isTrustedEngineDownloadURL(url->get<std::string>(), request.domain)) {
        failEngineUpdate(self, request, UntrustedAddress);
        return;
    }
    request.downloadUrl = url->get<std::string>();
    // No announced size may exceed the cap; zero and negative sizes are not
    // announced.
    request.sizeBytes = integerMember(body, "sizeBytes").value_or(0);
    if (request.sizeBytes > MaximumEngineUpdateBytes) {
        failEngineUpdate(self, request, AnnouncedTooLarge);
        return;
    }
    // The download streams to disk, so its staging folder is made before it
    // starts: a folder of its own for each request (two requests in flight
    // never share a file), private to the user.
    auto folder = engineUpdatesDirectoryURL();
    if (!folder) {
        failEngineUpdate(self, request, NoUpdateFolder);
        return;
    }
    request.updateFolder = *folder;
    if (auto error = makePrivateFolders(*folder); !error.empty()) {
        failEngineUpdate(self, request, PreparationFailedPrefix + error);
        return;
    }
    removeAbandonedStagingFolders(*folder, self.engines.stagingFolders);
    std::string pattern = (*folder / (std::string(EngineUpdateStagingFolderPrefix) + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        failEngineUpdate(self, request, PreparationFailedPrefix + systemErrorDescription(errno));
        return;
    }
    request.stagingFolder = pattern;
    self.engines.stagingFolders.insert(request.stagingFolder);

    // The download, straight into the staging file and cut at the cap.
    platform::HttpDownloadRequest download;
    download.request.url = request.downloadUrl;
    download.request.timeout = DownloadTimeout;
    download.request.ignoreCaches = true;
    download.request.headers = {{"Accept", "application/octet-stream"}};
    download.request.maximumBodyBytes = static_cast<std::size_t>(MaximumEngineUpdateBytes);
    download.destination = request.stagingFile();
    if (const auto& test = self.engines.updateTestConfiguration) {
        download.certificateAuthorityFile = test->certificateAuthorityFile;
        download.hostAddresses = test->hostAddresses;
    }
    // The completion runs on the HTTP client's thread: it only hops to the
    // main queue, which hands the checks to a queue of their own.
    std::weak_ptr<BridgeHost> weak = self.app.sharedHost();
    platform::MainQueue& mainQueue = self.app.services.mainQueue;
    self.app.services.http.download(download, [weak, self, &mainQueue, request](
                                                  const platform::HttpDownloadResponse& response) {
        mainQueue.async([weak, self, &mainQueue, request, response] {
            auto host = weak.lock();
            if (!host) return;
            auto& queue = self.engines.updateCheckQueue;
            if (!queue)
                queue = std::make_unique<platform::WorkQueue>("com.tavomac.engine-update-checks",
                                                              platform::QualityOfService::UserInitiated, 2);
            queue->async([weak, self, &mainQueue, request, response] {
                auto failure = checkDownloadedEngine(response, request);
                mainQueue.async([weak, self, request, failure] {
                    auto host = weak.lock();
                    if (!host) return;
                    if (failure) {
                        failEngineUpdate(self, request, *failure);
                        return;
                    }
                    // Only a download that passed the checks is probed, in the staging
                    // folder.
                    probeUciEngineInBackground(self, request.stagingFile(),
                                               [request](EnginesContext later, const UciProbeResult& result) {
                                                   installProbedEngineUpdate(later, result, request);
                                               });
                });
            });
        });
    });
}

std::string installedEngineVersion(const EnginesState& engines) {
    if (engines.installedEngineUpdateManifestVersion) {
        if (auto version = engines.installedEngineUpdateManifestVersion(); version && version->is_string()) {
            const auto stored = version->get<std::string>();
            if (!trimWhitespaceAndNewlines(stored).empty()) return stored; // as stored, untrimmed
        }
    }
    return BuiltInEngineVersion;
}

} // namespace tavomac
