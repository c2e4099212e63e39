// What the application knows about its own installation: the folders of its
// bundle, the running executable and the application information properties
// (Info.plist on the original platform).
//
// On Linux there is no bundle. The installed layout is <prefix>/bin/TavoMac
// with its resources in <prefix>/Resources; the information properties are
// the JSON object in <prefix>/Resources/Info.json.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace tavomac::platform {

class BundleInfo {
public:
    virtual ~BundleInfo() = default;
    // The bundle's resource folder, when there is one.
    virtual std::optional<std::filesystem::path> resourceFolder() const = 0;
    // The bundle folder itself ("TavoMac.app"), when the application runs
    // from a bundle.
    virtual std::optional<std::filesystem::path> bundleFolder() const = 0;
    // The absolute path of the running executable, when it can be found.
    virtual std::optional<std::filesystem::path> executablePath() const = 0;
    // One application information property, as stored.
    virtual std::optional<nlohmann::json> infoProperty(const std::string& key) const = 0;
};

// The bundle identifier: the information property "CFBundleIdentifier" when
// it is a text that is not empty, else DefaultBundleIdentifier. It names the
// application's single instance in the user session too.
inline constexpr const char* DefaultBundleIdentifier = "local.lumen.tavosela";
std::string bundleIdentifier(const BundleInfo& bundle);

// The installed application. The executable is the one the kernel runs
// (/proc/self/exe), not the first process argument, which whoever starts
// the program may set to anything.
class SystemBundleInfo final : public BundleInfo {
public:
    SystemBundleInfo();
    std::optional<std::filesystem::path> resourceFolder() const override;
    std::optional<std::filesystem::path> bundleFolder() const override;
    std::optional<std::filesystem::path> executablePath() const override;
    std::optional<nlohmann::json> infoProperty(const std::string& key) const override;

private:
    std::optional<std::filesystem::path> executable_;
    nlohmann::json info_ = nlohmann::json::object();
};

// The headless bundle: every value is set by the test.
class HeadlessBundleInfo final : public BundleInfo {
public:
    std::optional<std::filesystem::path> resourceFolder() const override { return resources; }
    std::optional<std::filesystem::path> bundleFolder() const override { return bundle; }
    std::optional<std::filesystem::path> executablePath() const override { return executable; }
    std::optional<nlohmann::json> infoProperty(const std::string& key) const override;

    std::optional<std::filesystem::path> resources;
    std::optional<std::filesystem::path> bundle;
    std::optional<std::filesystem::path> executable;
    std::map<std::string, nlohmann::json> properties;
};

} // namespace tavomac::platform
