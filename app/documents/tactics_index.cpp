// The index of a tactics root: entries from the report or from the PGN
// files, the totals of "INDEX.txt", and the cache of the entries under a
// signature of the folder's sizes and dates, so that a scan reads no PGN
// file while nothing changed.
#include "app/base/settings_keys.h"
#include "app/documents/tactics.h"

#include "app/documents/file_services.h"
#include "app/documents/sort_orders.h"
#include "app/documents/tactics_text.h"
#include "app/platform/settings_store.h"
#include "app/base/text_compare.h"
#include "app/base/page_json.h"
#include "app/base/sha256.h"
#include "app/base/text.h"

#include <charconv>
#include <sys/stat.h>

namespace tavomac {

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

constexpr std::string_view PuzzleTag = "[PuzzleId \"";

struct FileValues {
    std::int64_t size = 0;
    double modified = 0; // seconds since 1970
};

FileValues valuesOf(const struct stat& info) {
    return {static_cast<std::int64_t>(info.st_size),
            static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) / 1e9};
}

// Seconds as the shortest decimal that reads back to the same double, always
// with a point and a digit after it ("1734200000.0", "1734200000.25").
std::string signatureDate(double seconds) {
    char buffer[400];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed);
    std::string text(buffer, result.ptr);
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}

// "\n", then "<name>|<size>|<date>".
void appendSignatureLine(std::string& lines, const std::string& name, const FileValues& values) {
    lines.append("\n").append(name).append("|").append(std::to_string(values.size)).append("|");
    lines.append(signatureDate(values.modified));
}

std::string relativePath(const std::string& file, const std::string& root) {
    if (file.size() > root.size() + 1 && file.compare(0, root.size(), root) == 0) return file.substr(root.size() + 1);
    return file;
}

std::string normalizedCategoryText(std::string_view text) {
    std::string folded = lowercased(foldedCaseAndDiacritics(text, "fr_FR"));
    for (char& c : folded)
        if (c == '_') c = ' ';
    return trimWhitespaceAndNewlines(folded);
}

// The cached entries, when the cache belongs to this root and signature and
// holds an array of objects.
std::optional<std::vector<Json>> cachedEntries(DocumentsContext self, const std::string& root,
                                               const std::string& signature) {
    const auto& settings = self.app.services.settings;
    if (settings.string(SettingsKeys::TacticsIndexRoot) != root) return std::nullopt;
    if (settings.string(SettingsKeys::TacticsIndexSignature) != signature) return std::nullopt;
    auto data = settings.data(SettingsKeys::TacticsIndexCache);
    if (!data) return std::nullopt;
    Json parsed = Json::parse(data->begin(), data->end(), nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_array()) return std::nullopt;
    std::vector<Json> entries;
    for (auto& entry : parsed) {
        if (!entry.is_object()) return std::nullopt;
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::string textMemberOrEmpty(const Json& entry, const char* key) {
    auto it = entry.find(key);
    return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string();
}

} // namespace

std::int64_t tacticsPuzzleCount(std::string_view pgn) {
    std::int64_t count = 0;
    for (auto at = pgn.find(PuzzleTag); at != std::string_view::npos; at = pgn.find(PuzzleTag, at + PuzzleTag.size()))
        ++count;
    return count;
}

std::vector<fs::path> listTacticsPgnFiles(const fs::path& root) {
    std::vector<fs::path> files;
    // Folder by folder; a folder that cannot be listed is passed over.
    std::vector<fs::path> folders{standardizedPath(root)};
    while (!folders.empty()) {
        const fs::path folder = std::move(folders.back());
        folders.pop_back();
        std::error_code ec;
        for (fs::directory_iterator list(folder, ec), end; !ec && list != end; list.increment(ec)) {
            const std::string name = list->path().filename().string();
            if (name.empty() || name.front() == '.') continue; // hidden: neither kept nor entered
            // Links are neither entered nor counted: only the tree itself.
            std::error_code typeError;
            const auto type = list->symlink_status(typeError).type();
            if (typeError) continue;
            if (type == fs::file_type::directory)
                folders.push_back(list->path());
            else if (type == fs::file_type::regular && asciiLowercased(pathExtension(name)) == "pgn")
                files.emplace_back(standardizedPath(list->path()));
        }
    }
    sortURLsByLocalizedPath(files);
    return files;
}

std::string tacticsFolderSignature(const fs::path& root, const std::vector<fs::path>& files) {
    const std::string rootPath = standardizedPath(root);
    std::string lines = rootPath;
    struct stat info {};
    if (::stat((fs::path(rootPath) / TacticsReportFileName).c_str(), &info) == 0) {
        const auto values = valuesOf(info);
        appendSignatureLine(lines, TacticsReportFileName, values);
    }
    for (const auto& file : files) {
        FileValues values;
        if (::lstat(file.c_str(), &info) == 0) values = valuesOf(info);
        appendSignatureLine(lines, relativePath(file.string(), rootPath), values);
    }
    return sha256HexString(lines);
}

std::optional<Json> tacticsIndexEntryFromReportLine(std::string_view line, const fs::path& root) {
    const auto fields = splitFields(line, ';');
    if (fields.size() < 4) return std::nullopt;
    const std::string band = trimWhitespaceAndNewlines(fields[0]);
    const std::string theme = trimWhitespaceAndNewlines(fields[1]);
    const std::string path = trimWhitespaceAndNewlines(fields[2]);
    const std::int64_t count = signedDecimal(trimWhitespaceAndNewlines(fields[3])).value_or(0);
    if (band.empty() || theme.empty() || path.empty() || count <= 0) return std::nullopt;
    if (!itemExists(standardizedPath(root / path))) return std::nullopt;
    return Json{{"category", tacticsCategoryKey(theme, path)},
                {"band", band},
                {"theme", theme},
                {"path", path},
                {"count", count}};
}

Json tacticsIndexEntryFromPgn(const fs::path& file, const fs::path& root) {
    const std::string path = standardizedPath(file);
    std::string theme = deletingPathExtension(lastPathComponent(path));
    for (char& c : theme)
        if (c == '_') c = ' ';
    std::int64_t count = 0;
    if (auto text = readUtf8File(path)) count = tacticsPuzzleCount(*text);
    const std::string relative = relativePath(path, standardizedPath(root));
    return Json{{"category", tacticsCategoryKey(theme, relative)},
                {"band", lastPathComponent(parentFolderPath(path))},
                {"theme", theme},
                {"path", relative},
                {"count", count}};
}

std::string tacticsCategoryKey(std::string_view theme, std::string_view relativePath) {
    std::string_view first = relativePath;
    while (!first.empty() && first.front() == '/') first.remove_prefix(1); // empty components
    first = first.substr(0, first.find('/'));
    const std::string folder = normalizedCategoryText(first);
    struct FolderCategory { const char* folder; const char* category; };
    static constexpr FolderCategory folders[] = {
        {"tableaux de mat", "mate"}, {"tableau de mat", "mate"}, {"mats", "mate"},          {"mat", "mate"},
        {"strategie", "strategy"},   {"strategy", "strategy"},   {"finales", "endgames"},   {"finale", "endgames"},
        {"endgames", "endgames"},    {"endgame", "endgames"},    {"tactique", "tactics"},   {"tactics", "tactics"},
    };
    for (const auto& entry : folders)
        if (folder == entry.folder) return entry.category;
    const std::string normalizedTheme = normalizedCategoryText(theme);
    if (normalizedTheme.rfind("mat ", 0) == 0 || normalizedTheme == "baiser de la mort") return "mate";
    return "tactics";
}

Json readTacticsIndexStats(const fs::path& root) {
    Json stats = Json::object();
    const auto text = readUtf8File(root / TacticsSummaryFileName);
    if (!text) return stats;
    struct Total { std::string_view prefix; const char* key; };
    static constexpr Total totals[] = {
        {"Lignes analysées", "sourceCount"},
        {"Lignes satisfaisant les critères de qualité", "qualityCount"},
        {"Positions écrites au total", "curatedCount"},
    };
    for (const auto& line : splitLines(*text)) {
        if (line.empty()) continue;
        for (const auto& total : totals) {
            if (line.substr(0, total.prefix.size()) != total.prefix) continue;
            // Every digit of the rest of the line, thousands separators and
            // colons left out.
            std::string digits;
            for (char c : line.substr(total.prefix.size()))
                if (c >= '0' && c <= '9') digits += c;
            if (auto value = signedDecimal(digits)) stats[total.key] = *value;
        }
    }
    return stats;
}

void loadTacticsIndex(DocumentsContext self, const fs::path& root, const std::string& requestId) {
    // The root, its files and their signature.
    const std::string rootPath = standardizedPath(root);
    const auto files = listTacticsPgnFiles(rootPath);
    const std::string signature = tacticsFolderSignature(rootPath, files);

    // The cache when it still describes the folder.
    auto entries = cachedEntries(self, rootPath, signature);
    if (!entries) {
        // Otherwise the report's rows, else one entry per PGN file.
        entries.emplace();
        if (auto report = readUtf8File(fs::path(rootPath) / TacticsReportFileName)) {
            const std::string rows = removingByteOrderMarks(*report);
            for (const auto& line : splitLines(rows)) {
                if (line.empty()) continue;
                if (auto entry = tacticsIndexEntryFromReportLine(line, rootPath)) entries->push_back(std::move(*entry));
            }
        }
        if (entries->empty())
            for (const auto& file : files) entries->push_back(tacticsIndexEntryFromPgn(file, rootPath));
        // The cache, the data first and the root last: the root is what makes
        // the cache count, so it is written once the rest is in place. It
        // holds the entries as the page receives them, a name that is not
        // UTF-8 with its replacement characters, so it is always written.
        const std::string json = pageJson(Json(*entries)).text;
        auto& settings = self.app.services.settings;
        settings.setData(SettingsKeys::TacticsIndexCache, std::vector<std::uint8_t>(json.begin(), json.end()));
        settings.setString(SettingsKeys::TacticsIndexSignature, signature);
        settings.setString(SettingsKeys::TacticsIndexRoot, rootPath);
    }
    // Categories follow the current rule, also for cached entries.
    for (auto& entry : *entries)
        entry["category"] = tacticsCategoryKey(textMemberOrEmpty(entry, "theme"), textMemberOrEmpty(entry, "path"));

    // The totals and the reply.
    self.app.sendNativeReply(TacticsReplyFunction, Json{{"requestId", requestId},
                                                    {"ok", true},
                                                    {"rootPath", rootPath},
                                                    {"entries", Json(std::move(*entries))},
                                                    {"stats", readTacticsIndexStats(rootPath)}});
}

} // namespace tavomac
