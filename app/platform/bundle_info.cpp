/*
 * Reads the executable's path and the information properties once, at construction, and answers
 * lookups from them afterwards. The resource folder is derived from the executable: for
 * /opt/x/bin/TavoMac it is /opt/x/Resources, and Info.json there supplies the properties. A
 * missing or unparsable file leaves an empty object.
 */
#include "app/platform/bundle_info.h"

#include <fstream>

namespace tavomac::platform {

SystemBundleInfo::SystemBundleInfo() {
    std::error_code ec;
    auto executable = std::filesystem::read_symlink("/proc/self/exe", ec);
    // A failed link read or a relative target leaves executable_ empty, so resourceFolder()
    // returns nothing and Info.json is never read.
    if (!ec && executable.is_absolute()) executable_ = executable;
    if (auto resources = resourceFolder()) {
        std::ifstream in(*resources / "Info.json", std::ios::binary);
        if (in) {
            // Without exceptions, bad JSON yields a discarded value; only an object replaces the
            // empty default.
            auto parsed = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
            if (parsed.is_object()) info_ = std::move(parsed);
        }
    }
}

std::string bundleIdentifier(const BundleInfo& bundle) {
    auto value = bundle.infoProperty("CFBundleIdentifier");
    // A value that is missing, not a string, or empty falls back to the default identifier.
    if (value && value->is_string() && !value->get<std::string>().empty()) return value->get<std::string>();
    return DefaultBundleIdentifier;
}

std::optional<std::filesystem::path> SystemBundleInfo::resourceFolder() const {
    if (!executable_ || !executable_->has_parent_path()) return std::nullopt;
    return executable_->parent_path().parent_path() / "Resources";
}

std::optional<std::filesystem::path> SystemBundleInfo::bundleFolder() const {
    return std::nullopt; // no bundles on Linux
}

std::optional<std::filesystem::path> SystemBundleInfo::executablePath() const {
    return executable_;
}

std::optional<nlohmann::json> SystemBundleInfo::infoProperty(const std::string& key) const {
    auto it = info_.find(key);
    if (it == info_.end()) return std::nullopt;
    return *it;
}

std::optional<nlohmann::json> HeadlessBundleInfo::infoProperty(const std::string& key) const {
    auto it = properties.find(key);
    if (it == properties.end()) return std::nullopt;
    return it->second;
}

} // namespace tavomac::platform
