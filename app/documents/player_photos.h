// Batches of player photos with a credits file ("savePlayerPhotoFolder"):
// the whole batch is checked and decoded first, then a folder panel asks
// where it goes; every photo gets a free name there, and a failed write
// removes what the batch had written.
#pragma once

#include "app/bridge/action_handlers.h"
#include "app/documents/documents_context.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tavomac {

inline constexpr std::size_t MaximumPhotosPerBatch = 20;
inline constexpr std::uint64_t MaximumPhotoBatchBytes = 83886080; // 80 MiB decoded

struct PlayerPhoto {
    std::string name;
    std::string bytes;
};

void handleSavePlayerPhotoFolder(DocumentsContext self, const nlohmann::json& body, const ActionWebView& webView);
void presentPlayerPhotoFolderPanel(DocumentsContext self, const std::string& title, std::vector<PlayerPhoto> batch,
                                   const ActionWebView& webView, const std::string& requestId,
                                   const std::string& creditsText, const std::string& creditsFileName);
void savePlayerPhotosToFolder(DocumentsContext self, const std::optional<std::vector<std::string>>& chosen,
                              const std::string& requestId, const std::vector<PlayerPhoto>& batch,
                              const std::string& creditsText, const std::string& creditsFileName);

// The first free name in `folder` for `name`: its last component with "/"
// and "\" made "-" and trimmed ("photo.jpg" when empty), else "base (2).ext"
// up to "(9999)", else a UUID, "-" and the name.
std::filesystem::path uniquePhotoFileURL(DocumentsContext self, const std::filesystem::path& folder,
                                         const std::string& name);

} // namespace tavomac
