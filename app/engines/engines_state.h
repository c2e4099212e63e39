// The state of the engines: the UCI probe, and the
// updates of the built-in engine in flight.
#pragma once

#include "app/engines/uci_probe.h"
#include "app/platform/work_queue.h"

#include <chrono>
#include <functional>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tavomac {

// The version of the built-in engine, when no valid update is installed.
inline constexpr const char* BuiltInEngineVersion = "0.10.141";

// What the update tests set: the domain that download addresses must belong
// to, a certificate authority for the fixture server's certificate and host
// names mapped to the fixture server. Only tests set it; the environment,
// the page and the settings never do.
struct EngineUpdateTestConfiguration {
    std::string updateDomain;
    std::string certificateAuthorityFile;
    // libcurl's "host:port:address" entries.
    std::vector<std::string> hostAddresses;
};

struct EnginesState {
    // How long the probe waits for "uciok"; tests shorten it before the first probe.
    std::chrono::milliseconds probeDeadline = UciProbeDeadline;
    // Made at the first probe; ending it ends the probes still running.
    std::unique_ptr<UciProber> prober;
    std::optional<EngineUpdateTestConfiguration> updateTestConfiguration;
    // The staging folders of updates in flight (main queue): a new request
    // removes every other staging folder, left behind by a crash.
    std::set<std::filesystem::path> stagingFolders;
    // The checks of downloaded files (size and digest), off the main queue.
    std::unique_ptr<platform::WorkQueue> updateCheckQueue;
    // Engine updates fill this: the "version" of the valid installed update's
    // manifest, or nothing when there is no valid installed update.
    std::function<std::optional<nlohmann::json>()> installedEngineUpdateManifestVersion;
};

} // namespace tavomac
