/*
 * Keeps durable copies of .tvb databases in an archive folder under the support directory, listed
 * in a JSON catalogue of objects matched by "id". It serves the page's requests to remember, list,
 * load whole, load in slices and forget them. Each handler reads its fields on the calling thread,
 * then queues the work on persistedTvbQueue while holding the host. Every answer goes to
 * receiveNativeOpenResult, with ok true or with an error that has a prefix. A copy is written
 * under a temporary name tracked by PartialFiles, then renamed into place. The catalogue is
 * rewritten whole after each change, and paths from the page or the catalogue are checked against
 * the folder, links resolved, before a file is read or deleted.
 */
#include "app/documents/database_archives.h"

#include "app/base/settings_keys.h"
#include "app/bridge/request_fields.h"
#include "app/documents/file_services.h"
#include "app/documents/partial_files.h"
#include "app/platform/base64.h"
#include "app/platform/secure_random.h"
#include "app/platform/settings_store.h"
#include "app/base/unicode_text.h"
#include "app/base/platform_json.h"
#include "app/base/text.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavomac {

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

constexpr const char* ReplyFunction = "receiveNativeOpenResult";
constexpr const char* DefaultDatabaseName = "Base TavoSela";
constexpr const char* MissingSourceText = "Le fichier source .tvb est introuvable.";
constexpr const char* RememberPrefix = "Copie durable de la base impossible : ";
constexpr const char* LoadPrefix = "Restauration de la base impossible : ";
constexpr const char* ForgetPrefix = "Suppression de la copie durable impossible : ";

// Wraps an errno value with its system description, so POSIX failures reach the same AppError
// catch as every other failure in this file.
AppError systemError(int error) {
    return AppError{"NSPOSIXErrorDomain", error, systemErrorDescription(error)};
}

// A failure answer carries only requestId, ok false and the error text.
void replyFailure(DocumentsContext self, const std::string& requestId, const std::string& error) {
    self.app.sendNativeReply(ReplyFunction, {{"requestId", requestId}, {"ok", false}, {"error", error}});
}

// The archive folder or the settings-folder error.
fs::path archiveFolderThrowing(DocumentsContext self) {
    auto folder = tvbArchiveDirectoryURL(self);
    // Thrown rather than returned, so a missing support folder lands in the caller's single catch
    // and becomes a prefixed reply.
    if (!folder) throw settingsFolderError();
    return *folder;
}

// An open file descriptor, closed when it goes (a close failure is ignored).
struct FileDescriptor {
    // -1 means there is nothing to close; copyToNewFile sets it back to -1 so that it can close
    // the descriptor itself and report a failure.
    int fd = -1;
    explicit FileDescriptor(int descriptor) : fd(descriptor) {}
    ~FileDescriptor() {
        if (fd >= 0) ::close(fd);
    }
    // Copying is deleted so that no two objects close the same descriptor.
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
};

// write may accept fewer bytes than asked. The loop advances by what was written until all size
// bytes are out, retries on EINTR and throws on any other error; a size of 0 writes nothing.
void writeAllThrowing(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw systemError(errno);
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

bool hasTvbExtension(const std::string& path) {
    // The test ignores case, so "DB.TVB" passes. Only the path text is looked at, never the file's
    // contents.
    return asciiLowercased(pathExtension(path)) == "tvb";
}

// Copies the regular file open on `source` to a new file `temporary` (made
// here, never an existing one, and recorded among the partial files while it
// is written), flushed to disk, then renamed to `destination`. A quit
// meanwhile stops the copy; the partial file never stays behind.
void copyToNewFile(PartialFiles& partials, int source, const fs::path& temporary, const fs::path& destination) {
    FileDescriptor target(partials.create(temporary));
    if (target.fd < 0) throw systemError(errno);
    try {
        // A 1 MiB block. Cancellation is checked before each read, so a quit stops the copy within
        // one block.
        std::vector<char> block(1 << 20);
        for (;;) {
            if (partials.cancelled()) throw systemError(ECANCELED);
            const ssize_t n = ::read(source, block.data(), block.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throw systemError(errno);
            if (n == 0) break;
            writeAllThrowing(target.fd, block.data(), static_cast<std::size_t>(n));
        }
        // fsync comes before the rename, so the file that appears under the final name already has
        // its contents on disk.
        if (::fsync(target.fd) != 0) throw systemError(errno);
    } catch (...) {
        // Any failure, cancellation included, gets here, and the temporary file is dropped before
        // the error goes on.
        partials.discard(temporary);
        throw;
    }
    // Renamed while still open and locked: another instance's sweep leaves it.
    if (!partials.finish(temporary, destination)) throw systemError(errno);
    // The descriptor is taken out of the guard before close, so the destructor can't close it a
    // second time and a close failure can still be thrown.
    const int fd = target.fd;
    target.fd = -1;
    if (::close(fd) != 0) throw systemError(errno);
}

std::int64_t millisecondsSince1970() {
    using namespace std::chrono;
    // Milliseconds since the Unix epoch by the system clock, stored as savedAt.
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string entryPathText(const Json& entry) {
    auto it = entry.find("path");
    // A missing or non-string "path" gives the empty string, which every caller treats as having
    // no copy.
    return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The copy that the catalogue names for the identifier, when the request
// names the same one (or none) and a file is there.
std::optional<std::string> findTvbCatalogueEntry(const Json& entries, const std::string& databaseId,
                                                 const std::string& requestedPath) {
    // Only the first entry with this id is considered. Both paths are compared after
    // standardizing, and an empty requestedPath accepts whatever the catalogue names.
    auto index = tvbCatalogueIndexOfId(entries, databaseId);
    if (!index) return std::nullopt;
    const std::string stored = trimWhitespaceAndNewlines(entryPathText(entries[*index]));
    if (stored.empty()) return std::nullopt;
    const std::string candidate = standardizedPath(stored);
    if (!requestedPath.empty() && standardizedPath(requestedPath) != candidate) return std::nullopt;
    if (!itemExists(candidate)) return std::nullopt;
    return candidate;
}

} // namespace

AppError databaseArchiveError(int code) {
    static const char* const Texts[] = {
        "",
        "Le fichier .tvb dépasse la limite de sécurité de 500 Mo.",
        "Le fichier source .tvb n’existe plus.",
        "La copie durable de cette base est introuvable.",
        "La base .tvb dépasse la limite de sécurité de 500 Mo.",
        "La copie durable de cette base est introuvable.",
        "La portion demandée de la base est invalide.",
        "La portion demandée de la base est vide.",
    };
    // Codes 1 to 7 pick a text; 0 or any other code gets an empty description. In this file 2
    // means the source is gone, 3 and 5 mean the copy was not found for whole and slice loads, 4
    // the whole-load limit, 6 a bad slice and 7 an empty slice.
    return AppError{"TavoMacDatabaseArchive", code, code >= 1 && code <= 7 ? Texts[code] : ""};
}

std::optional<fs::path> tvbArchiveDirectoryURL(DocumentsContext) {
    return appSupportDirectoryURL(SettingsKeys::PersistedTvbDirectoryName);
}

// An unreadable file, invalid JSON, a non-array, or an array with any element that is not an
// object all give an empty array. A damaged catalogue therefore reads as empty, and the next
// remember writes a fresh one over it.
Json readTvbArchiveCatalogue(const fs::path& folder, const std::string& fileName) {
    std::string text;
    try {
        text = readWholeFileThrowing(folder / fileName);
    } catch (const AppError&) {
        return Json::array();
    }
    // With exceptions off, parse returns a discarded value instead of throwing, and that value
    // fails the array test.
    Json value = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!value.is_array()) return Json::array();
    for (const auto& entry : value)
        if (!entry.is_object()) return Json::array();
    return value;
}

void writeTvbArchiveCatalogue(const fs::path& folder, const std::string& fileName, const Json& entries) {
    // The folder is created before each write, and the catalogue is written with mode 0600 (owner
    // only). Every failure throws an AppError with code 0 carrying the message.
    if (auto error = createFolders(folder); !error.empty()) throw AppError{"NSCocoaErrorDomain", 0, error};
    auto text = prettySortedJson(entries);
    if (!text) throw AppError{"NSCocoaErrorDomain", 0, "Le catalogue des bases ne peut pas être écrit en JSON."};
    if (auto error = platform::writeFileAtomically(folder / fileName, *text, 0600); !error.empty())
        throw AppError{"NSCocoaErrorDomain", 0, error};
}

std::string tvbArchiveFileName(const std::string& databaseId, platform::SecureRandom& random) {
    std::string name = replacingNonAlphanumerics(databaseId, "-_", '-');
    name = trimmingCharacters(name, "-");
    // An id made only of dashes, or only of characters that become dashes, trims to empty and gets
    // a random UUID name instead, so each remember of that id gives a different file.
    if (name.empty()) return platform::newUuidText(random) + ".tvb";
    return name + ".tvb";
}

std::optional<std::size_t> tvbCatalogueIndexOfId(const Json& entries, const std::string& databaseId) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        auto id = entries[i].find("id");
        // The text form of the value; an entry without "id" has the empty text.
        std::string text;
        // A non-string id is compared by its JSON text, so a numeric id 7 matches databaseId "7".
        // An entry without any id matches only an empty databaseId.
        if (id != entries[i].end()) text = id->is_string() ? id->get<std::string>() : id->dump();
        if (text == databaseId) return i;
    }
    return std::nullopt;
}

std::size_t removeTvbCatalogueEntries(Json& entries, const std::string& databaseId) {
    Json kept = Json::array();
    for (auto& entry : entries) {
        // Each entry is tested alone in a one-element array, so removal uses exactly the same
        // matching rule as lookup. The survivors are moved into kept.
        Json single = Json::array({entry});
        if (!tvbCatalogueIndexOfId(single, databaseId)) kept.push_back(std::move(entry));
    }
    entries = std::move(kept);
    return entries.size();
}

// ---- Remember ------------------------------------------------------------------

void copyTvbIntoDurableArchive(DocumentsContext self, const std::string& sourcePath, const std::string& databaseId,
                               const std::string& name, const Json& body, const std::string& requestId) {
    // Runs on persistedTvbQueue. Every AppError thrown below becomes one failure reply with the
    // remember prefix. A source that became a link or a socket, or that is not a regular .tvb
    // file, is answered instead with the plain missing-source text and no prefix.
    try {
        const fs::path folder = archiveFolderThrowing(self);
        const std::string source = standardizedPath(sourcePath);
        // The file name comes from the id alone, so remembering the same id again overwrites the
        // same copy unless the name falls back to a UUID.
        const std::string destination =
            standardizedPath(folder / tvbArchiveFileName(databaseId, self.app.services.secureRandom));

        // Only a regular ".tvb" file is copied. The name and the file test
        // both apply to the file that links lead to: the resolved path is
        // opened without following a further link, without blocking (a FIFO
        // would hold the queue for ever), and checked on the open file.
        char resolvedText[PATH_MAX];
        if (::realpath(source.c_str(), resolvedText) == nullptr) {
            // realpath fails with these when the path, or a link along it, is gone or loops; all
            // of them count as the source being gone (code 2).
            if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) throw databaseArchiveError(2);
            throw systemError(errno);
        }
        const std::string resolved = resolvedText;
        FileDescriptor input(::open(resolved.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
        if (input.fd < 0) {
            if (errno == ENOENT || errno == ENOTDIR) throw databaseArchiveError(2);
            // Replaced by a link since it was resolved, or a socket: no file to copy.
            if (errno == ELOOP || errno == ENXIO) {
                replyFailure(self, requestId, MissingSourceText);
                return;
            }
            throw systemError(errno);
        }
        struct stat info {};
        if (::fstat(input.fd, &info) != 0 || !S_ISREG(info.st_mode) || !hasTvbExtension(resolved)) {
            replyFailure(self, requestId, MissingSourceText);
            return;
        }

        if (auto error = createFolders(folder); !error.empty()) throw AppError{"NSCocoaErrorDomain", 0, error};
        // When the source already is the archived copy, nothing is copied and only the catalogue
        // entry is refreshed.
        if (source != destination) {
            // Made whole under a temporary name, then put in place by one rename.
            std::string temporaryName = ".";
            temporaryName.append(lastPathComponent(destination)).append(".");
            // The result is the destination's last path component between a leading dot and a
            // UUID, ending in ".tmp"; the UUID keeps two temporaries for the same name apart.
            temporaryName.append(platform::newUuidText(self.app.services.secureRandom)).append(".tmp");
            copyToNewFile(self.documents.tvbPartialCopies, input.fd, folder / temporaryName, destination);
        }

        struct stat copied {};
        // The size recorded is that of the file now under the destination name, taken after the
        // rename.
        if (::stat(destination.c_str(), &copied) != 0) throw systemError(errno);

        // A gameCount below 0 is stored as 0. sourceFileName defaults to the last component of the
        // path as given, not of the resolved path.
        Json entry = {
            {"id", databaseId},
            {"name", name},
            {"path", destination},
            {"sourceFileName", stringMember(body, "sourceFileName").value_or(lastPathComponent(source))},
            {"sourceFileSize", static_cast<std::int64_t>(copied.st_size)},
            {"gameCount", std::max<std::int64_t>(0, wholeNumberMember(body, "gameCount").value_or(0))},
            {"savedAt", millisecondsSince1970()},
        };
        Json entries = readTvbArchiveCatalogue(folder, SettingsKeys::PersistedTvbCatalogFileName);
        // Older entries for this id are dropped before the new one is appended at the end, so each
        // remember leaves exactly one entry for the id.
        removeTvbCatalogueEntries(entries, databaseId);
        entries.push_back(std::move(entry));
        writeTvbArchiveCatalogue(folder, SettingsKeys::PersistedTvbCatalogFileName, entries);

        self.app.sendNativeReply(ReplyFunction, {{"requestId", requestId},
                                             {"ok", true},
                                             {"path", destination},
                                             {"fileName", lastPathComponent(destination)},
                                             {"error", ""}});
    } catch (const AppError& error) {
        replyFailure(self, requestId, RememberPrefix + error.description);
    }
}

void handleRememberTvbDatabase(DocumentsContext self, const Json& body) {
    const std::string requestId = stringMemberOr(body, "requestId");
    const std::string databaseId = trimWhitespaceAndNewlines(stringMemberOr(body, "databaseId"));
    // A blank name falls back to the default twice over: when the member is missing, and when it
    // trims to empty at the capture below.
    const std::string name = trimWhitespaceAndNewlines(stringMemberOr(body, "name", DefaultDatabaseName));
    const std::string sourcePath = trimWhitespaceAndNewlines(stringMemberOr(body, "sourcePath"));
    if (databaseId.empty() || sourcePath.empty()) {
        replyFailure(self, requestId, MissingSourceText);
        return;
    }
    auto owner = self.app.sharedHost(); // held until the step has run
    // The whole body is copied into the task, which reads sourceFileName and gameCount from it.
    self.documents.persistedTvbQueue.async([owner, self, sourcePath, databaseId, body, requestId,
                                  name = name.empty() ? std::string(DefaultDatabaseName) : name] {
        copyTvbIntoDurableArchive(self, sourcePath, databaseId, name, body, requestId);
    });
}

void sweepStalePartialTvbCopiesAtStart(DocumentsContext self) {
    auto owner = self.app.sharedHost(); // held until the step has run
    self.documents.persistedTvbQueue.async([owner, self] {
        // Nothing is swept when no archive folder can be located.
        if (auto folder = tvbArchiveDirectoryURL(self)) sweepStalePartialTvbCopies(*folder);
    });
}

// ---- List --------------------------------------------------------------------------

void replyRememberedTvbDatabases(DocumentsContext self, const std::string& requestId) {
    Json databases = Json::array();
    if (auto folder = tvbArchiveDirectoryURL(self)) {
        for (auto& entry : readTvbArchiveCatalogue(*folder, SettingsKeys::PersistedTvbCatalogFileName)) {
            const std::string path = entryPathText(entry);
            // Entries with no path, or whose file is gone, are left out of the answer but stay in
            // the catalogue. A missing support folder still answers ok with an empty list.
            if (!path.empty() && itemExists(path)) databases.push_back(std::move(entry));
        }
    }
    self.app.sendNativeReply(ReplyFunction,
                         {{"requestId", requestId}, {"ok", true}, {"databases", std::move(databases)}, {"error", ""}});
}

void handleListRememberedTvbDatabases(DocumentsContext self, const Json& body) {
    const std::string requestId = stringMemberOr(body, "requestId");
    auto owner = self.app.sharedHost(); // held until the step has run
    // The request body is not read beyond requestId.
    self.documents.persistedTvbQueue.async([owner, self, requestId] { replyRememberedTvbDatabases(self, requestId); });
}

// ---- Whole load ----------------------------------------------------------------------

void loadDurableTvbArchive(DocumentsContext self, const std::string& databaseId, const std::string& path,
                           const std::string& requestId) {
    try {
        const fs::path folder = archiveFolderThrowing(self);
        std::string target;
        // A path sent by the page takes precedence over the id. When that path lies outside the
        // folder, target stays empty and the answer is "not found" (code 3); nothing is read.
        if (!path.empty()) {
            // A path from the page is read only inside the archive folder,
            // links resolved: the page cannot read other files through it.
            if (isPathInsideFolder(standardizedPathResolvingLinks(path), standardizedPathResolvingLinks(folder)))
                target = path;
        } else {
            const Json entries = readTvbArchiveCatalogue(folder, SettingsKeys::PersistedTvbCatalogFileName);
            if (auto index = tvbCatalogueIndexOfId(entries, databaseId)) target = entryPathText(entries[*index]);
        }
        if (target.empty()) throw databaseArchiveError(3);
        // The size is checked before reading, so an oversized file is refused without being
        // loaded. The read's own limit catches a file that grew in the meantime.
        if (static_cast<std::int64_t>(fileSizeThrowing(target)) > WholeTvbLoadLimit) throw databaseArchiveError(4);
        const std::string bytes = readWholeFileThrowing(target, WholeTvbLoadLimit, databaseArchiveError(4));
        self.app.sendNativeReply(ReplyFunction, {{"requestId", requestId},
                                             {"ok", true},
                                             {"path", target},
                                             {"fileName", lastPathComponent(target)},
                                             {"format", "tvb"},
                                             {"dataBase64", platform::base64Encode(bytes)},
                                             {"error", ""}});
    } catch (const AppError& error) {
        replyFailure(self, requestId, LoadPrefix + error.description);
    }
}

void handleLoadRememberedTvbDatabase(DocumentsContext self, const Json& body) {
    const std::string requestId = stringMemberOr(body, "requestId");
    const std::string databaseId = trimWhitespaceAndNewlines(stringMemberOr(body, "databaseId"));
    // An empty path means the copy is looked up by id in the catalogue.
    const std::string path = trimWhitespaceAndNewlines(stringMemberOr(body, "path"));
    auto owner = self.app.sharedHost(); // held until the step has run
    self.documents.persistedTvbQueue.async(
        [owner, self, databaseId, path, requestId] { loadDurableTvbArchive(self, databaseId, path, requestId); });
}

// ---- Slices ---------------------------------------------------------------------------

TvbSlice readTvbArchiveSlice(const fs::path& folder, const std::string& catalogueFileName,
                             std::int64_t maximumFileSize, const std::string& databaseId,
                             const std::string& requestedPath, std::int64_t offset, std::int64_t length) {
    // Example: for a file of 1000 bytes, offset 900 and length 256, the read takes min(100, 256) =
    // 100 bytes and nextOffset becomes 1000, equal to totalSize, so the caller reports done.
    const Json entries = readTvbArchiveCatalogue(folder, catalogueFileName);
    const auto copy = findTvbCatalogueEntry(entries, databaseId, requestedPath);
    if (!copy) throw databaseArchiveError(5);

    struct stat info {};
    if (::stat(copy->c_str(), &info) != 0) throw systemError(errno);
    const std::int64_t size = info.st_size;
    // An empty file, one above maximumFileSize, or an offset at or past the end are all bad
    // requests (code 6). The handler has already raised a negative offset to 0.
    if (size < 1 || size > maximumFileSize || offset >= size) throw databaseArchiveError(6);

    // Only this slice is in memory; the handle is positioned, never mapped.
    FileDescriptor file(::open(copy->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.fd < 0) throw systemError(errno);
    const auto wanted = static_cast<std::size_t>(std::min(size - offset, length));
    TvbSlice slice;
    slice.bytes.resize(wanted);
    std::size_t done = 0;
    // pread reads at an explicit offset, so no file position is involved. Short reads continue the
    // loop, a read of 0 means the file shrank and ends it, and the slice is cut to what was read.
    while (done < wanted) {
        const ssize_t n = ::pread(file.fd, slice.bytes.data() + done, wanted - done,
                                  static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw systemError(errno);
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    slice.bytes.resize(done);
    // Nothing read at all means the file shrank below offset after the size check.
    if (done == 0) throw databaseArchiveError(7);
    slice.path = *copy;
    slice.nextOffset = offset + static_cast<std::int64_t>(done);
    slice.totalSize = size;
    return slice;
}

void loadDurableTvbArchiveChunk(DocumentsContext self, const std::string& databaseId, const std::string& path,
                                std::int64_t offset, std::int64_t length, const std::string& requestId) {
    try {
        TvbSlice slice = readTvbArchiveSlice(archiveFolderThrowing(self), SettingsKeys::PersistedTvbCatalogFileName,
                                             self.documents.maximumChunkedTvbArchiveFileSize, databaseId, path, offset, length);
        self.app.sendNativeReply(ReplyFunction, {{"requestId", requestId},
                                             {"ok", true},
                                             {"path", slice.path},
                                             {"dataBase64", platform::base64Encode(slice.bytes)},
                                             {"nextOffset", slice.nextOffset},
                                             {"totalSize", slice.totalSize},
                                             {"done", slice.nextOffset >= slice.totalSize},
                                             {"error", ""}});
    } catch (const AppError& error) {
        replyFailure(self, requestId, LoadPrefix + error.description);
    }
}

void handleLoadRememberedTvbDatabaseChunk(DocumentsContext self, const Json& body) {
    const std::string requestId = stringMemberOr(body, "requestId");
    const std::string databaseId = trimWhitespaceAndNewlines(stringMemberOr(body, "databaseId"));
    const std::string path = trimWhitespaceAndNewlines(stringMemberOr(body, "path"));
    // A negative offset becomes 0. Whatever length the page sends is clamped into the minimum and
    // maximum slice lengths.
    const std::int64_t offset = std::max<std::int64_t>(0, integerMember(body, "offset").value_or(0));
    std::int64_t length = integerMember(body, "length").value_or(DefaultTvbSliceLength);
    length = std::clamp(length, MinimumTvbSliceLength, MaximumTvbSliceLength);
    auto owner = self.app.sharedHost(); // held until the step has run
    self.documents.persistedTvbQueue.async([owner, self, databaseId, path, offset, length, requestId] {
        loadDurableTvbArchiveChunk(self, databaseId, path, offset, length, requestId);
    });
}

// ---- Forget --------------------------------------------------------------------------------

void removeDurableTvbArchive(DocumentsContext self, const std::string& databaseId, const std::string& requestId) {
    // The catalogue is rewritten before any file is touched, so a failed write leaves the
    // catalogue and the files as they were. Unlink errors are ignored, and the answer is ok either
    // way.
    std::vector<std::string> removedPaths;
    fs::path folder;
    try {
        folder = archiveFolderThrowing(self);
        Json entries = readTvbArchiveCatalogue(folder, SettingsKeys::PersistedTvbCatalogFileName);
        for (const auto& entry : entries)
            if (tvbCatalogueIndexOfId(Json::array({entry}), databaseId)) removedPaths.push_back(entryPathText(entry));
        removeTvbCatalogueEntries(entries, databaseId);
        writeTvbArchiveCatalogue(folder, SettingsKeys::PersistedTvbCatalogFileName, entries);
    } catch (const AppError& error) {
        replyFailure(self, requestId, ForgetPrefix + error.description);
        return;
    }
    // Only files inside the archive folder are deleted: the file's folder is
    // taken with its links resolved, so a linked subfolder cannot lead out.
    const std::string archive = standardizedPathResolvingLinks(folder);
    for (const auto& path : removedPaths) {
        if (path.empty()) continue;
        const std::string standardized = standardizedPath(path);
        // Only the parent folder is resolved, so a final link is removed itself rather than its
        // target. Example: folder/sub/x.tvb, where sub links elsewhere, resolves outside the
        // archive and is skipped.
        const std::string resolved =
            standardizedPathResolvingLinks(fs::path(standardized).parent_path()) + "/" + lastPathComponent(standardized);
        // Both the path as written and its resolved form must lie inside the folder.
        if (isPathInsideFolder(standardized, standardizedPath(folder)) && isPathInsideFolder(resolved, archive))
            ::unlink(resolved.c_str());
    }
    self.app.sendNativeReply(ReplyFunction, {{"requestId", requestId}, {"ok", true}, {"error", ""}});
}

void handleForgetRememberedTvbDatabase(DocumentsContext self, const Json& body) {
    const std::string requestId = stringMemberOr(body, "requestId");
    // An empty databaseId still runs, and it matches entries whose id is missing or empty.
    const std::string databaseId = trimWhitespaceAndNewlines(stringMemberOr(body, "databaseId"));
    auto owner = self.app.sharedHost(); // held until the step has run
    self.documents.persistedTvbQueue.async([owner, self, databaseId, requestId] { removeDurableTvbArchive(self, databaseId, requestId); });
}

} // namespace tavomac
