// Reading a tactics collection and adding a training position to one, only
// inside the remembered root; an append brings the report up to date and
// empties the index cache, so that the next scan counts again.
#include "app/base/settings_keys.h"
#include "app/documents/tactics.h"

#include "app/bridge/request_fields.h"
#include "app/documents/file_services.h"
#include "app/documents/tactics_text.h"
#include "app/platform/regular_expression.h"
#include "app/platform/settings_store.h"
#include "app/base/app_error.h"
#include "app/base/text.h"

namespace tavomac {

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

constexpr const char* LoadMissingText = "Dossier ou fichier tactique manquant.";
constexpr const char* LoadInvalidPathText = "Chemin PGN tactique invalide.";
constexpr const char* LoadFailedPrefix = "Lecture du PGN impossible : ";
constexpr const char* AppendMissingText = "Position, solution ou fichier de destination manquant.";
constexpr const char* AppendInvalidPathText = "Chemin PGN d’entraînement invalide.";
constexpr const char* DuplicateText = "Cette position existe déjà dans cette catégorie et cette tranche Elo.";
constexpr const char* AppendFailedPrefix = "Ajout impossible : ";
// A stored puzzle's FEN: a whole line "[FEN "…"]".
constexpr const char* FenTagPattern = R"((?m)^\[FEN\s+\"([^\"]+)\"\]\s*$)";
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
// Collections are documents of the user.
constexpr unsigned int CollectionFileMode = 0644;

// The file a request names inside the root, or nothing when it leaves the
// root, names the root itself or is not a PGN file. Links are resolved on
// both sides (the root, and the target as far as it exists), so a link
// inside the root cannot lead outside it.
std::optional<std::string> tacticsTarget(const fs::path& root, const std::string& path) {
    const std::string rootPath = standardizedPath(root);
    // Joined as text: an absolute request path stays below the root.
    const std::string target = standardizedPath(rootPath + "/" + path);
    if (!isPathInsideFolder(target, rootPath)) return std::nullopt;
    if (asciiLowercased(pathExtension(target)) != "pgn") return std::nullopt;
    if (!isPathInsideFolder(standardizedPathResolvingLinks(target), standardizedPathResolvingLinks(rootPath)))
        return std::nullopt;
    return target;
}

void replyTactics(DocumentsContext self, Json payload) {
    self.app.sendNativeReply(TacticsReplyFunction, payload);
}

void replyTacticsError(DocumentsContext self, const std::string& requestId, const std::string& error) {
    replyTactics(self, {{"requestId", requestId}, {"ok", false}, {"error", error}});
}

// Whether the text holds a FEN tag of the same position.
bool holdsPosition(const std::string& text, const std::string& key) {
    static const platform::RegularExpression fenTag(FenTagPattern);
    for (const auto& match : fenTag.matches(text))
        if (match.groups.size() > 1 && match.groups[1] && fenPositionKey(*match.groups[1]) == key) return true;
    return false;
}

std::string replacingAll(std::string text, char from, std::string_view to) {
    std::string out;
    for (char c : text) {
        if (c == from)
            out.append(to);
        else
            out.push_back(c);
    }
    return out;
}

// A report row's band and theme: ";" would split the columns and a line
// break the row.
std::string reportBand(const std::string& band) {
    return replacingAll(replacingAll(replacingAll(band, ';', "-"), '\n', ""), '\r', "");
}
std::string reportTheme(const std::string& theme) {
    return replacingAll(replacingAll(replacingAll(theme, ';', ","), '\n', " "), '\r', "");
}

std::string statusText(std::int64_t count, std::int64_t target) {
    return count < target ? "INCOMPLET" : "OK";
}

} // namespace

std::string fenPositionKey(std::string_view fen) {
    std::string key;
    int fields = 0;
    std::size_t i = 0;
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (i < fen.size() && fields < 4) {
        while (i < fen.size() && isSpace(fen[i])) ++i;
        const std::size_t start = i;
        while (i < fen.size() && !isSpace(fen[i])) ++i;
        if (i == start) break;
        if (fields++ > 0) key += ' ';
        key.append(fen.substr(start, i - start));
    }
    return key;
}

void updateTacticsReport(const fs::path& root, const std::string& path, std::int64_t count, const std::string& theme,
                         const std::string& band) {
    const fs::path reportFile = fs::path(standardizedPath(root)) / TacticsReportFileName;
    const auto original = readUtf8File(reportFile);
    if (!original) return;
    const bool hadMark = original->rfind(ByteOrderMark, 0) == 0;
    const std::string text = removingByteOrderMarks(*original);

    // Lines with their own breaks, so that a CR LF file stays CR LF.
    struct Line {
        std::string text;
        std::string lineBreak;
    };
    std::vector<Line> lines;
    std::string fileBreak;
    for (const auto& line : splitLinesKeepingBreaks(text)) {
        lines.push_back({std::string(line.text), std::string(line.lineBreak)});
        if (fileBreak.empty()) fileBreak = line.lineBreak;
    }
    if (fileBreak.empty()) fileBreak = "\n";

    bool matched = false;
    for (auto& line : lines) {
        auto fields = splitFields(line.text, ';');
        if (fields.size() < 4 || trimWhitespaceAndNewlines(fields[2]) != path) continue;
        matched = true;
        std::vector<std::string> updated(fields.begin(), fields.end());
        updated[3] = std::to_string(count);
        if (updated.size() >= 7) {
            const auto target = signedDecimal(trimWhitespaceAndNewlines(updated[5])).value_or(count);
            updated[6] = statusText(count, target);
        }
        std::string joined;
        for (std::size_t i = 0; i < updated.size(); ++i) joined += (i ? ";" : "") + updated[i];
        line.text = std::move(joined);
    }
    if (!matched) {
        if (band.empty() || theme.empty()) return;
        // A path with ";" or a line break cannot be written as one row.
        if (path.find_first_of(";\r\n") != std::string::npos) return;
        while (!lines.empty() && lines.back().text.empty()) lines.pop_back();
        if (!lines.empty()) lines.back().lineBreak = fileBreak;
        const std::string counted = std::to_string(count);
        lines.push_back({reportBand(band) + ";" + reportTheme(theme) + ";" + path + ";" + counted + ";" + counted +
                             ";" + std::to_string(TacticsTargetCount) + ";" + statusText(count, TacticsTargetCount),
                         fileBreak});
        lines.push_back({"", ""});
    }
    std::string out(hadMark ? ByteOrderMark : std::string_view());
    for (const auto& line : lines) out += line.text + line.lineBreak;
    (void)platform::writeFileAtomically(reportFile, out, CollectionFileMode); // the append stands without it
}

void handleLoadTacticsPgn(DocumentsContext self, const Json& body) {
    const std::string requestId = stringMemberOr(body, "requestId");
    const std::string path = trimWhitespaceAndNewlines(stringMemberOr(body, "path"));
    const auto root = resolveTacticsRoot(self);
    if (!root || path.empty()) return replyTacticsError(self, requestId, LoadMissingText);
    const auto target = tacticsTarget(*root, path);
    if (!target) return replyTacticsError(self, requestId, LoadInvalidPathText);
    try {
        std::string text = readUtf8FileThrowing(*target);
        replyTactics(self, {{"requestId", requestId}, {"ok", true}, {"path", path}, {"text", std::move(text)}});
    } catch (const AppError& error) {
        replyTacticsError(self, requestId, LoadFailedPrefix + error.description);
    }
}

void handleAppendTacticsPgn(DocumentsContext self, const Json& body) {
    // The fields and what must be present.
    const std::string requestId = stringMemberOr(body, "requestId");
    const std::string path = trimWhitespaceAndNewlines(stringMemberOr(body, "path"));
    const std::string pgn = trimWhitespaceAndNewlines(stringMemberOr(body, "pgn"));
    const std::string theme = trimWhitespaceAndNewlines(stringMemberOr(body, "theme"));
    const std::string band = trimWhitespaceAndNewlines(stringMemberOr(body, "band"));
    const std::string key = fenPositionKey(stringMemberOr(body, "fen"));
    const auto root = resolveTacticsRoot(self);
    if (!root || path.empty() || pgn.empty() || key.empty()) return replyTacticsError(self, requestId, AppendMissingText);
    // Only a PGN file inside the root.
    const auto target = tacticsTarget(*root, path);
    if (!target) return replyTacticsError(self, requestId, AppendInvalidPathText);

    // The current text; a missing file is empty, one that cannot be read
    // as UTF-8 is left as it is.
    std::string current;
    std::error_code linkError;
    if (itemExists(*target) || fs::is_symlink(*target, linkError)) {
        try {
            current = readUtf8FileThrowing(*target);
        } catch (const AppError& error) {
            return replyTacticsError(self, requestId, AppendFailedPrefix + error.description);
        }
    }
    // One position once per file, checked before anything is written.
    if (holdsPosition(current, key)) {
        replyTactics(self, {{"requestId", requestId}, {"ok", false}, {"duplicate", true}, {"error", DuplicateText}});
        return;
    }
    // The new text, its folder, the file.
    std::string text = trimWhitespaceAndNewlines(current);
    if (!text.empty()) text += "\n\n";
    text += pgn + "\n";
    if (auto error = createFolders(fs::path(*target).parent_path()); !error.empty())
        return replyTacticsError(self, requestId, AppendFailedPrefix + error);
    if (auto error = platform::writeFileAtomically(*target, text, CollectionFileMode); !error.empty())
        return replyTacticsError(self, requestId, AppendFailedPrefix + error);

    // Once the file is written: its count, the report, and the index cache,
    // which no longer describes the folder.
    const std::int64_t count = tacticsPuzzleCount(text);
    updateTacticsReport(*root, path, count, theme, band);
    auto& settings = self.app.services.settings;
    settings.remove(SettingsKeys::TacticsIndexCache);
    settings.remove(SettingsKeys::TacticsIndexSignature);
    settings.remove(SettingsKeys::TacticsIndexRoot);
    // The reply with the new count.
    replyTactics(self, {{"requestId", requestId}, {"ok", true}, {"path", path}, {"count", count}});
}

} // namespace tavomac
