// Durable copies of game databases (".tvb" files): the folder
// "TavoDatabaseArchives" in the application's support folder, its
// catalogue "TavoDatabaseArchives.json", and the five bridge actions that
// remember, list, load (whole or slice by slice) and forget copies. All file
// work runs on persistedTvbQueue, one request at a time; every answer goes
// to "receiveNativeOpenResult".
#pragma once

#include "app/base/app_error.h"
#include "app/documents/documents_context.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace tavomac {

namespace platform {
class SecureRandom;
}

// ---- Limits (bytes) ----------------------------------------------------------
inline constexpr std::int64_t WholeTvbLoadLimit = 524288000;  // 500 MB: one reply carries it all
inline constexpr std::int64_t DefaultTvbSliceLength = 4194304; // 4 MiB
inline constexpr std::int64_t MinimumTvbSliceLength = 65536;
inline constexpr std::int64_t MaximumTvbSliceLength = 8388608;

// ---- Errors (domain "TavoMacDatabaseArchive") ---------------------------------
AppError databaseArchiveError(int code);

// ---- The archive folder and its catalogue ---------------------------------------
// The folder (computed only); nothing without a user data folder.
std::optional<std::filesystem::path> tvbArchiveDirectoryURL(DocumentsContext self);
// The catalogue read leniently: a missing, unreadable or malformed file, or
// anything but an array of objects, reads as an empty array.
nlohmann::json readTvbArchiveCatalogue(const std::filesystem::path& folder, const std::string& fileName);
// Writes the whole catalogue (pretty-printed, sorted keys) atomically,
// creating the folder; throws AppError with the system's text.
void writeTvbArchiveCatalogue(const std::filesystem::path& folder, const std::string& fileName,
                              const nlohmann::json& entries);

// The copy's file name: every character but letters, marks, digits, "-" and
// "_" becomes "-" (runs kept), "-" trimmed from both ends, a new UUID when
// nothing remains; then ".tvb".
std::string tvbArchiveFileName(const std::string& databaseId, platform::SecureRandom& random);
// The first entry whose "id" text equals the identifier.
std::optional<std::size_t> tvbCatalogueIndexOfId(const nlohmann::json& entries, const std::string& databaseId);
// Removes every entry of the identifier, keeping the others in order;
// returns how many remain.
std::size_t removeTvbCatalogueEntries(nlohmann::json& entries, const std::string& databaseId);

// ---- Bridge actions ------------------------------------------------------------------
void handleRememberTvbDatabase(DocumentsContext self, const nlohmann::json& body);
void handleListRememberedTvbDatabases(DocumentsContext self, const nlohmann::json& body);
void handleLoadRememberedTvbDatabase(DocumentsContext self, const nlohmann::json& body);
void handleLoadRememberedTvbDatabaseChunk(DocumentsContext self, const nlohmann::json& body);
void handleForgetRememberedTvbDatabase(DocumentsContext self, const nlohmann::json& body);

// At start, on the archives' queue: removes the partial copies that an
// earlier run left in the archive folder (sweepStalePartialTvbCopies).
void sweepStalePartialTvbCopiesAtStart(DocumentsContext self);

// ---- The queue's operations (each ends with exactly one reply) -----------------------
void copyTvbIntoDurableArchive(DocumentsContext self, const std::string& sourcePath, const std::string& databaseId,
                               const std::string& name, const nlohmann::json& body, const std::string& requestId);
void replyRememberedTvbDatabases(DocumentsContext self, const std::string& requestId);
void loadDurableTvbArchive(DocumentsContext self, const std::string& databaseId, const std::string& path,
                           const std::string& requestId);
void loadDurableTvbArchiveChunk(DocumentsContext self, const std::string& databaseId, const std::string& path,
                                std::int64_t offset, std::int64_t length, const std::string& requestId);
void removeDurableTvbArchive(DocumentsContext self, const std::string& databaseId, const std::string& requestId);

// The slice reply's fields, once read (also used by the benchmark).
struct TvbSlice {
    std::string path;
    std::string bytes;
    std::int64_t nextOffset = 0;
    std::int64_t totalSize = 0;
};
// Reads one slice of the catalogue's copy of `databaseId`; throws AppError.
TvbSlice readTvbArchiveSlice(const std::filesystem::path& folder, const std::string& catalogueFileName,
                             std::int64_t maximumFileSize, const std::string& databaseId,
                             const std::string& requestedPath, std::int64_t offset, std::int64_t length);

} // namespace tavomac
