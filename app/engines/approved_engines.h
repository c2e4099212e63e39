// The approved engines list, "approved-engines.json" in the
// settings folder: a JSON array of the normalised absolute paths of the
// external engine executables that the user has approved.
#pragma once

#include "app/base/app_error.h"
#include "app/engines/engines_context.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace tavomac {

inline constexpr const char* ApprovedEnginesFileName = "approved-engines.json";
// The largest list that is read (a longer one reads as no list).
inline constexpr std::uint64_t MaximumApprovedEnginesFileBytes = 16u << 20;

// The location of "approved-engines.json", or nothing without a settings folder.
std::optional<std::filesystem::path> approvedEnginesFileURL();

// The normalised path: absolute, symbolic links resolved as far as the path
// exists, "." and ".." removed, no trailing slash.
std::string normalizedEnginePath(const std::filesystem::path& path);

// The stored list, read leniently: nothing for a missing or unreadable file,
// text that is not JSON, a value that is not an array, or an array holding
// anything but texts.
std::optional<std::vector<std::string>> readApprovedEnginesFile(const std::filesystem::path& file);

// Adds the engine and returns its normalised path, or the error.
std::variant<std::string, AppError> approveEngine(const std::filesystem::path& executable);

// The page's list: {"name", "path", "kind": "external"} for each stored
// engine that still exists and may be executed, in stored order, each
// normalised path once.
nlohmann::json approvedEnginesForPage();

// The loop of approvedEnginesForPage over `stored`: fills `seen` and `met`
// with the normalised paths as it goes and returns the entries made.
nlohmann::json approvedEngineEntries(const std::vector<std::string>& stored, std::set<std::string>& seen,
                                     std::vector<std::string>& met);

// The bridge action "forgetApprovedEngine": removes every stored entry that
// names the same engine as the body's "path". Sends no reply.
void forgetApprovedEngine(const nlohmann::json& body);
void handleForgetApprovedEngine(EnginesContext self, const nlohmann::json& body);

} // namespace tavomac
