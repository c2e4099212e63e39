/*
 * Turns the interactive PDF library's folders into names, sample roles and JSON records, and
 * answers the page's listing request. describe stats one path into a ListedItem, and listFolder
 * gathers such items from a folder while skipping names that start with a dot. storedEntryOf and
 * sampleEntryOf turn items into the records that the listing reply and the resolver read.
 * bundledRoleForTitle maps a folded title to a role by a fixed order of rules. resolveStoredPdfURL
 * combines those roles with libraryFileBase to point a remembered path at the current sample or at
 * the newest library copy of the same base. Folder locations are worked out again on each call,
 * and the only lasting state is the regular expression built once.
 */
#include "app/pdf/pdf_library.h"

#include "app/bridge/request_fields.h"
#include "app/documents/file_services.h"
#include "app/documents/sort_orders.h"
#include "app/platform/regular_expression.h"
#include "app/base/text_compare.h"
#include "app/base/system_errors.h"
#include "app/pdf/pdf_context.h"
#include "app/base/text.h"

#include <array>
#include <cmath>
#include <sys/stat.h>

namespace tavomac {

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

// Name of the page function that receives every listing reply, whether the listing succeeds or
// fails.
constexpr const char* ReplyFunction = "receiveNativeInteractivePdfResult";
// Prefix of each listing failure; the description of the failure is appended to it.
constexpr const char* ListingFailure = "La bibliothèque des PDF ne peut pas être parcourue : ";
// The name under which the six-positions sample is always shown.
constexpr const char* SixPositionsSampleName = "Brisa - 6 positions cliquables.pdf";
// Roles are folded with the French rules whatever the user's locale, so that
// every locale finds the same roles.
constexpr const char* RoleFoldingLocale = "fr_FR";
// A file without a modification date counts as 1 January of the year 1, in
// milliseconds since 1970.
constexpr std::int64_t DistantPastMilliseconds = -62135596800000LL;

// One item of a folder listing.
struct ListedItem {
    fs::path path;
    std::string name;
    bool isFile = false;
    // Byte count from stat; it stays 0 when stat fails, and the record builders reject a size of
    // 0.
    std::uint64_t size = 0;
    // Milliseconds since 1970, left empty when stat fails; the resolver reads its absence as a
    // file that cannot be used.
    std::optional<std::int64_t> modifiedMilliseconds;
    // The raw stat time, kept so the resolver can compare files to the nanosecond instead of to
    // the truncated millisecond.
    std::optional<struct timespec> modified;
};

// stat follows links, so a link to a regular PDF counts as a file. When stat fails, only path and
// name are filled: isFile stays false, size stays 0 and there are no dates.
ListedItem describe(const fs::path& path) {
    ListedItem item;
    item.path = path;
    item.name = path.filename().string();
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        item.isFile = S_ISREG(info.st_mode);
        item.size = static_cast<std::uint64_t>(info.st_size);
        item.modified = info.st_mtim;
        // Example: 1700000000 s and 123456789 ns give 1700000000.123456789 s; times 1000 and
        // truncated, that is 1700000000123 ms. trunc rounds toward zero, which also holds for
        // dates before 1970.
        const double seconds = static_cast<double>(info.st_mtim.tv_sec) + info.st_mtim.tv_nsec / 1e9;
        item.modifiedMilliseconds = static_cast<std::int64_t>(std::trunc(seconds * 1000));
    }
    return item;
}

// The direct contents of `folder` without hidden items, in the order the
// system lists them; the system's error text on failure.
std::optional<std::vector<ListedItem>> listFolder(const fs::path& folder, std::string& error) {
    std::error_code ec;
    // The non-throwing overloads are used throughout, so a missing or unreadable folder becomes an
    // error text instead of an exception.
    fs::directory_iterator it(folder, ec);
    if (ec) {
        error = systemErrorDescription(ec);
        return std::nullopt;
    }
    std::vector<ListedItem> items;
    // increment(ec) reports its failure in ec, and the top of the loop returns that failure before
    // the iterator is used again.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) {
            error = systemErrorDescription(ec);
            return std::nullopt;
        }
        const std::string name = it->path().filename().string();
        // Items whose names start with a dot are hidden and never listed; the empty check keeps
        // name[0] inside the string.
        if (name.empty() || name[0] == '.') continue;
        items.push_back(describe(it->path()));
    }
    // Catches an error from the last increment when that same increment also ended the loop.
    if (ec) {
        error = systemErrorDescription(ec);
        return std::nullopt;
    }
    return items;
}

bool hasPdfExtension(std::string_view name) {
    // Compares the lowercased extension, so "MAJUSCULES.PDF" passes as well as "notes.pdf".
    return asciiLowercased(pathExtension(name)) == "pdf";
}

// The text without its last extension, the whole text considered (a name
// the page sent may hold "/").
std::string withoutLastExtension(std::string_view text) {
    // Only a dot after the last slash starts an extension, and not one that opens the component or
    // ends the text. "archive.tar.gz" gives "archive.tar", while ".pdf", "..." and
    // "dossier.v2/livre" stay whole.
    const auto slash = text.rfind('/');
    const std::size_t componentStart = slash == std::string_view::npos ? 0 : slash + 1;
    const auto dot = text.rfind('.');
    if (dot == std::string_view::npos || dot <= componentStart || dot + 1 == text.size()) return std::string(text);
    return std::string(text.substr(0, dot));
}

bool contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// One role of the keyword row: keyword, role.
constexpr std::array<std::pair<const char*, const char*>, 8> MatePatternRoles = {{
    {"anastasie", "mate-pattern-anastasia"},
    {"arabes", "mate-pattern-arabian"},
    {"boden", "mate-pattern-boden"},
    {"epaulettes", "mate-pattern-epaulettes"},
    {"etouffee", "mate-pattern-smothered"},
    {"morphy", "mate-pattern-morphy"},
    {"opera", "mate-pattern-opera"},
    {"pillsbury", "mate-pattern-pillsbury"},
}};

// The rating bands of the thousand-exercise books: band, role.
constexpr std::array<std::pair<const char*, const char*>, 5> ExerciseBookRoles = {{
    {"elo 800-1199", "tactics-1000-elo-800-1199"},
    {"elo 1200-1499", "tactics-1000-elo-1200-1499"},
    {"elo 1500-1799", "tactics-1000-elo-1500-1799"},
    {"elo 1800-2099", "tactics-1000-elo-1800-2099"},
    {"elo 2100-2400", "tactics-1000-elo-2100-2400"},
}};

} // namespace

// ---- Places and names ---------------------------------------------------------

std::optional<fs::path> interactivePdfLibraryFolder() {
    // Only computes the path; the folder itself is created by the listing handler.
    return appSupportDirectoryURL(InteractivePdfLibraryFolderName);
}

std::optional<fs::path> bundledSamplePdfFolder(PdfContext self) {
    // Without a resource folder there is no sample folder, and callers then find no samples.
    auto resources = self.app.services.bundle.resourceFolder();
    if (!resources) return std::nullopt;
    return *resources / "app" / "samples-brisa" / "pdf";
}

std::string libraryFileBase(std::string_view sourceName) {
    // The extension is cut before the separators are replaced, so a dot before a slash is never
    // taken for an extension: "dossier.v2/livre" gives "dossier.v2-livre", and "a/b:c.pdf" gives
    // "a-b-c".
    std::string base = withoutLastExtension(sourceName);
    for (char& c : base)
        if (c == '/' || c == ':') c = '-';
    // Drops only leading dots: "..hidden" becomes "hidden", and a base made only of dots, such as
    // "...", becomes empty.
    const auto firstKept = base.find_first_not_of('.');
    return firstKept == std::string::npos ? std::string() : base.substr(firstKept);
}

std::string libraryFileName(std::string_view sourceName, std::string_view defaultBase, std::string_view uuid) {
    std::string base = libraryFileBase(sourceName);
    // Example: source "", defaultBase "Document" and uuid "U" give "Document-U.pdf". The extension
    // is always written as lowercase ".pdf", whatever the source had.
    if (base.empty()) base = defaultBase;
    return base + "-" + std::string(uuid) + ".pdf";
}

const platform::RegularExpression& librarySuffixPattern() {
    // Built once, on first use. It is anchored at the end and accepts hex digits in either case,
    // but only in the 8-4-4-4-12 grouping.
    static const auto pattern = platform::RegularExpression(
        "-[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$");
    return pattern;
}

// ---- Roles ------------------------------------------------------------------------

std::string bundledRoleForTitle(std::string_view text) {
    // The rules run in a fixed order and the first match wins: starter book, six positions,
    // exercise books (falling through when no band matches), tactics, then the mate patterns in
    // table order, not in the order they appear in the text. So "Le mat de l'opéra et Morphy"
    // gives the Morphy role.
    const std::string folded = lowercased(foldedCaseAndDiacritics(text, RoleFoldingLocale));
    if (contains(folded, "valmorin") && contains(folded, "principes fondamentaux")) return "starter-book";
    if (contains(folded, "6 positions") || contains(folded, "6-positions")) return "brisa-six-clickable";
    if (contains(folded, "1000 exercices"))
        for (const auto& [band, role] : ExerciseBookRoles)
            if (contains(folded, band)) return role;
    // The mate-in-N roles also need "tactique", and three is tested before two, so a title with
    // both gives three-plus; "Mat en 1" alone gives no role.
    if (contains(folded, "tactique")) {
        if (contains(folded, "mat en 3")) return "tactics-mate-in-three-plus";
        if (contains(folded, "mat en 2")) return "tactics-mate-in-two";
        if (contains(folded, "mat en 1")) return "tactics-mate-in-one";
    }
    // The keywords are folded and unaccented. "etouffee" needs its final e, so "Mat étouffé" gives
    // no role.
    for (const auto& [keyword, role] : MatePatternRoles)
        if (contains(folded, keyword)) return role;
    return {};
}

std::string bundledRoleForPdf(const fs::path& file, const std::optional<std::string>& title) {
    // A missing title is tried as the empty text, which gives no role, so the file name then
    // decides.
    std::string role = bundledRoleForTitle(title.value_or(""));
    if (role.empty()) role = bundledRoleForTitle(lastPathComponent(file.string()));
    return role;
}

// ---- Records ------------------------------------------------------------------------

namespace {

std::optional<Json> storedEntryOf(const ListedItem& item) {
    // Only non-empty regular files whose names end in .pdf, in any case, become records; folders,
    // empty files and other extensions give nothing.
    if (!hasPdfExtension(item.name) || !item.isFile || item.size == 0) return std::nullopt;
    const std::string stem = withoutLastExtension(item.name);
    std::string shown = stem;
    // Strips a trailing "-" + UUID so the page sees the imported name: "Partie 12-<uuid>" is shown
    // as "Partie 12.pdf".
    if (auto match = librarySuffixPattern().firstMatch(stem)) shown = stem.substr(0, match->begin);
    // A stem that is nothing but the suffix would be left empty, so the whole stem, suffix
    // included, is shown instead.
    if (shown.empty()) shown = stem;
    return Json{{"fileName", shown + ".pdf"},
                {"path", item.path.string()},
                {"addedAt", item.modifiedMilliseconds.value_or(DistantPastMilliseconds)}};
}

std::optional<Json> sampleEntryOf(const ListedItem& item) {
    if (!hasPdfExtension(item.name) || !item.isFile || item.size == 0) return std::nullopt;
    // A sample's role comes from its file name alone.
    const std::string role = bundledRoleForTitle(item.name);
    // The six-position sample always gets one fixed shown name. addedAt 1 puts the samples after
    // any stored file dated later in the newest-first listing.
    return Json{{"fileName", role == "brisa-six-clickable" ? std::string(SixPositionsSampleName) : item.name},
                {"path", item.path.string()},
                {"addedAt", 1},
                {"bundled", true},
                {"bundledRole", role}};
}

} // namespace

std::optional<Json> storedPdfEntry(const fs::path& file) {
    // Stats the path first, so a missing file gives no record.
    return storedEntryOf(describe(file));
}

std::optional<Json> bundledSamplePdfEntry(const fs::path& file) {
    return sampleEntryOf(describe(file));
}

std::vector<Json> listBundledSamplePdfs(PdfContext self) {
    std::vector<Json> entries;
    auto folder = bundledSamplePdfFolder(self);
    // A missing sample folder or a failed listing gives an empty list without an error, so the
    // page's listing still succeeds.
    if (!folder) return entries;
    std::string error;
    auto items = listFolder(*folder, error);
    if (!items) return entries;
    for (const auto& item : *items)
        if (auto entry = sampleEntryOf(item)) entries.push_back(std::move(*entry));
    sortEntriesByFileName(entries);
    return entries;
}

// ---- Path tests ------------------------------------------------------------------------

bool isInsideInteractivePdfLibrary(const std::string& path) {
    auto library = interactivePdfLibraryFolder();
    if (!library) return false;
    // Both paths are standardised with links resolved, so a path is judged by where it really
    // lies, not by how it is spelled.
    return isPathInsideFolder(standardizedPathResolvingLinks(path), standardizedPathResolvingLinks(*library));
}

bool isInsideBundledSamples(PdfContext self, const std::string& path) {
    auto samples = bundledSamplePdfFolder(self);
    if (!samples) return false;
    return isPathInsideFolder(standardizedPathResolvingLinks(path), standardizedPathResolvingLinks(*samples));
}

bool isDirectlyInInteractivePdfLibrary(const std::string& path) {
    auto library = interactivePdfLibraryFolder();
    if (!library) return false;
    // Links are not resolved here, and only the direct parent is compared, so a file in a
    // subfolder of the library does not count.
    return parentFolderPath(standardizedPath(path)) == standardizedPath(*library);
}

// ---- The resolver ------------------------------------------------------------------------

std::string resolveStoredPdfURL(PdfContext self, const std::string& path,
                                const std::optional<std::string>& fileName) {
    const std::string standardized = standardizedPath(path);
    const ListedItem requested = describe(standardized);
    // A path is usable when stat succeeded, it is a regular file and it holds at least one byte.
    const bool usable = requested.modifiedMilliseconds.has_value() && requested.isFile && requested.size > 0;

    // An old sample path (another copy of the application) or a missing
    // sample: the current sample of the same role.
    const std::string role = bundledRoleForPdf(standardized, fileName);
    // A path holding the sample marker is redirected even when it still works, so a path from
    // another copy moves to this copy's sample. An unusable path with a role is redirected too.
    if (!role.empty() && (!usable || contains(standardized, BundledSamplePathMarker))) {
        // Only the first sample of the role, in name order, is tried. If its file is gone, the
        // loop stops and the library rules below apply.
        for (const auto& entry : listBundledSamplePdfs(self)) {
            if (entry.value("bundledRole", "") != role) continue;
            const std::string samplePath = entry.value("path", "");
            if (itemExists(samplePath)) return standardizedPath(samplePath);
            break;
        }
    }

    if (isDirectlyInInteractivePdfLibrary(standardized)) {
        // An existing, non-empty library file is returned as it is, even when a newer file of the
        // same base exists.
        if (usable) return standardized;
        // A library file replaced since: the newest file of the same base.
        const std::string base =
            libraryFileBase(fileName && !fileName->empty() ? *fileName : lastPathComponent(standardized));
        if (base.empty()) return standardized;
        std::string error;
        // The library folder was found by the test above. A failed listing returns the path
        // unchanged.
        auto items = listFolder(*interactivePdfLibraryFolder(), error);
        if (!items) return standardized;
        const ListedItem* newest = nullptr;
        // Orders by seconds, then nanoseconds. An item without a date never wins, and any dated
        // item beats an undated one.
        auto later = [](const ListedItem& a, const ListedItem& b) {
            if (!a.modified) return false;
            if (!b.modified) return true;
            return a.modified->tv_sec != b.modified->tv_sec ? a.modified->tv_sec > b.modified->tv_sec
                                                            : a.modified->tv_nsec > b.modified->tv_nsec;
        };
        for (const auto& item : *items) {
            if (!hasPdfExtension(item.name)) continue;
            // The prefix includes the dash, so with the base "Partie" the file "Partie
            // 2-<uuid>.pdf" is no candidate, even when it is newer.
            if (!withoutLastExtension(item.name).starts_with(base + "-")) continue;
            // Only a strictly newer file replaces the current one, so on equal dates the first
            // listed wins. Example: Partie-B at 1700000900 s beats Partie-C at 1700000100 s.
            if (!newest || later(item, *newest)) newest = &item;
        }
        return newest ? standardizedPath(newest->path) : standardized;
    }
    return standardized;
}

// ---- The listing ------------------------------------------------------------------------

void handleListStoredInteractivePdfs(PdfContext self, const Json& body) {
    const auto requestId = stringMember(body, "requestId");
    // A request without a string requestId gets no reply at all.
    if (!requestId) return;
    auto fail = [&](const std::string& description) {
        self.app.sendNativeReply(ReplyFunction, {{"requestId", *requestId}, {"ok", false}, {"error", ListingFailure + description}});
    };
    auto library = interactivePdfLibraryFolder();
    if (!library) return fail(settingsFolderError().description);
    // createFolders makes the library on first use. If it cannot, for instance because a plain
    // file has that name, the whole listing fails and no samples are sent.
    if (auto error = createFolders(*library); !error.empty()) return fail(error);
    std::string error;
    auto items = listFolder(*library, error);
    if (!items) return fail(error);

    std::vector<Json> entries;
    for (const auto& item : *items) {
        // A name that is not UTF-8 cannot go into the reply's JSON text: that
        // file is left out, and the rest still answered.
        if (!isValidUtf8(item.path.string())) {
            self.app.services.log.write("TavoMac: a PDF library file whose name is not UTF-8 is not listed");
            continue;
        }
        if (auto entry = storedEntryOf(item)) entries.push_back(std::move(*entry));
    }
    // Samples are added after the stored records, and the sort then places them by their addedAt
    // of 1.
    for (auto& sample : listBundledSamplePdfs(self)) entries.push_back(std::move(sample));
    // Newest first by addedAt; the tests expect entries with equal dates to keep the order in
    // which they were added.
    sortEntriesNewestFirst(entries);
    self.app.sendNativeReply(ReplyFunction, {{"requestId", *requestId}, {"ok", true}, {"pdfs", entries}});
}

} // namespace tavomac
