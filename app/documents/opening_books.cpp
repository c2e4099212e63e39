/*
 * Reads opening-book files for the page and keeps the list of recent books in the settings store.
 * Three bridge handlers (list, open and forget) answer through the same page function and echo the
 * request id. Every change to the list starts from recentOpeningBookPaths, which standardises,
 * filters and deduplicates the stored array, and then stores the whole array back. An open request
 * is checked against the list on the calling queue and read on recentOpeningBookQueue. A
 * successful read posts the list update to the main queue before the reply is sent.
 */
#include "app/documents/opening_books.h"

#include "app/base/settings_keys.h"
#include "app/bridge/request_fields.h"
#include "app/documents/file_services.h"
#include "app/documents/text_files.h"
#include "app/platform/base64.h"
#include "app/base/app_error.h"
#include "app/base/text.h"

#include <algorithm>

namespace tavomac {

using Json = nlohmann::json;

namespace {

// The page function that receives every reply in this file, successful or failed.
constexpr const char* ReplyFunction = "receiveNativeOpenResult";

// The format is the lower-cased extension, so "Book.PGN" gives "pgn". Both the book test and the
// read branch below depend on it.
std::string bookFormat(const std::string& path) {
    return asciiLowercased(pathExtension(path));
}

// Replaces the stored array whole. Callers pass a list that was already cleaned, so the stored
// array matches what recentOpeningBookPaths will read back.
void storeRecentOpeningBooks(DocumentsContext self, const std::vector<std::string>& paths) {
    self.app.services.settings.set(SettingsKeys::RecentOpeningBooks, Json(paths));
}

} // namespace

bool isOpeningBookPath(const std::string& path) {
    const std::string format = bookFormat(path);
    return format == "bkl" || format == "pgn" || format == "bin";
}

Json openingBookPayload(const std::string& path, const std::string& requestId) {
    // Standardised first, so the reply's path and format have the same form as the entries kept in
    // the recent list.
    const std::string standardized = standardizedPath(path);
    const std::string format = bookFormat(standardized);
    if (!itemExists(standardized)) throw AppError{"TavoMac", 3, "Le fichier n’existe plus à cet emplacement."};
    Json payload = {{"requestId", requestId}, {"ok", true},       {"path", standardized},
                    {"fileName", lastPathComponent(standardized)}, {"format", format}, {"error", ""}};
    // A "pgn" book is sent as text decoded with fallback encodings, while "bin" and "bkl" are sent
    // as base64 bytes. Both branches pass the size check before reading, so an oversized file is
    // refused unread.
    if (format == "pgn") {
        checkTextFileReadLimit(standardized);
        payload["text"] = readTextFileWithFallbackEncodings(standardized);
    } else if (format == "bin" || format == "bkl") {
        checkTextFileReadLimit(standardized);
        payload["dataBase64"] = platform::base64Encode(readTextFileBytes(standardized));
    } else {
        // Reached only for an extension other than the three book formats.
        throw AppError{"TavoMac", 5, "Format de livre non reconnu."};
    }
    return payload;
}

std::vector<std::string> recentOpeningBookPaths(DocumentsContext self) {
    std::vector<std::string> paths;
    const auto stored = self.app.services.settings.stringArray(SettingsKeys::RecentOpeningBooks);
    // A missing value, or one that is not an array of strings, gives an empty list rather than an
    // error.
    if (!stored) return paths;
    for (const auto& element : *stored) {
        const std::string path = standardizedPath(element);
        if (!isOpeningBookPath(path)) continue;
        // The first occurrence of a duplicate is kept. Because the list is stored newest first,
        // this keeps the newest position.
        if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(path);
    }
    return paths;
}

// Example: list [A, B, C] and adding B: the erase gives [A, C], then the insert gives [B, A, C].
// With 24 entries and a new path there are 25, and the resize drops the oldest, last entry.
void addRecentOpeningBook(DocumentsContext self, const std::string& path) {
    const std::string standardized = standardizedPath(path);
    // A path of any other extension is ignored without a reply, so the list only ever holds books.
    if (!isOpeningBookPath(standardized)) return;
    auto paths = recentOpeningBookPaths(self);
    std::erase(paths, standardized);
    paths.insert(paths.begin(), standardized);
    if (paths.size() > MaximumRecentOpeningBooks) paths.resize(MaximumRecentOpeningBooks);
    storeRecentOpeningBooks(self, paths);
}

// "exists" is checked each time the list is built, so a moved file still appears and is only
// marked as missing.
Json recentOpeningBookEntries(DocumentsContext self) {
    Json entries = Json::array();
    for (const auto& path : recentOpeningBookPaths(self))
        entries.push_back({{"path", path},
                           {"fileName", lastPathComponent(path)},
                           {"format", bookFormat(path)},
                           {"exists", itemExists(path)}});
    return entries;
}

void handleListRecentOpeningBooks(DocumentsContext self, const Json& body) {
    const auto requestId = stringMember(body, "requestId");
    // Without a request id no reply is sent, since the page could not match it to its request.
    if (!requestId) return;
    // The book the page currently has open moves to the front before the list is built, provided
    // it is non-empty and still exists.
    if (auto current = stringMember(body, "currentPath"); current && !current->empty() && itemExists(*current))
        addRecentOpeningBook(self, *current);
    self.app.sendNativeReply(ReplyFunction,
                         {{"requestId", *requestId}, {"ok", true}, {"entries", recentOpeningBookEntries(self)}, {"error", ""}});
}

// A read failure becomes an ok-false reply that carries the path and the AppError's description.
// The list is left unchanged in that case.
void replyOpenRecentOpeningBook(DocumentsContext self, const std::string& path, const std::string& requestId) {
    try {
        Json payload = openingBookPayload(path, requestId);
        // The list changes on the main queue only (one writer); the change
        // is posted before the reply, so the page sees the book listed first.
        self.app.performOnMain([self, path] { addRecentOpeningBook(self, path); });
        self.app.sendNativeReply(ReplyFunction, payload);
    } catch (const AppError& error) {
        self.app.sendNativeReply(ReplyFunction,
                             {{"requestId", requestId}, {"ok", false}, {"path", path}, {"error", error.description}});
    }
}

void handleOpenRecentOpeningBook(DocumentsContext self, const Json& body) {
    const auto requestId = stringMember(body, "requestId");
    const auto requested = stringMember(body, "path");
    if (!requestId || !requested) return;
    // Compared in standardised form because the list stores standardised paths.
    const std::string path = standardizedPath(*requested);
    const auto listed = recentOpeningBookPaths(self);
    // An empty path is refused even if its standardised form happens to be listed. Only listed
    // paths are read, which limits this action to books already in the list.
    if (requested->empty() || std::find(listed.begin(), listed.end(), path) == listed.end()) {
        self.app.sendNativeReply(ReplyFunction, {{"requestId", *requestId},
                                             {"ok", false},
                                             {"error", "Ce chemin n’est pas enregistré dans les livres récents."}});
        return;
    }
    auto owner = self.app.sharedHost(); // held until the step has run
    // The file is read on its own queue, off the calling one. The request id is copied out of the
    // optional into the lambda.
    self.documents.recentOpeningBookQueue.async(
        [owner, self, path, requestId = *requestId] { replyOpenRecentOpeningBook(self, path, requestId); });
}

void handleForgetRecentOpeningBook(DocumentsContext self, const Json& body) {
    const auto requestId = stringMember(body, "requestId");
    const auto requested = stringMember(body, "path");
    // A missing id or an empty path ends the request with no reply.
    if (!requestId || !requested || requested->empty()) return;
    const std::string path = standardizedPath(*requested);
    auto paths = recentOpeningBookPaths(self);
    // A path that is not in the list still leads to a store, which rewrites the cleaned list.
    std::erase(paths, path);
    storeRecentOpeningBooks(self, paths);
    // The reply carries the refreshed entries, so the page can redraw the list without a second
    // request.
    self.app.sendNativeReply(ReplyFunction,
                         {{"requestId", *requestId}, {"ok", true}, {"entries", recentOpeningBookEntries(self)}, {"error", ""}});
}

} // namespace tavomac
