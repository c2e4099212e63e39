/*
 * Turns a PDF into a TavoLivre workspace folder and serves such folders to the page through the
 * bridge. Each PDF page is read in turn: its text, or recognized text for a blank page, is cleaned
 * into paragraphs, and diagram markers found in the text and the content stream are numbered once
 * across the book. The result is written as HTML with JSON metadata and a diagram list. Opening
 * starts from the panel: a PDF is converted on bookSourceQueue and answered on the main thread,
 * while a workspace is read at once. Every folder opened either way joins openedBookSourceFolders,
 * which, together with the application's book source folder, bounds where save and load may read
 * and write.
 */
#include "app/pdf/book_sources.h"

#include "app/base/settings_keys.h"
#include "app/base/system_errors.h"
#include "app/bridge/request_fields.h"
#include "app/documents/file_services.h"
#include "app/pdf/page_recognition.h"
#include "app/pdf/pdf_opening.h"
#include "app/platform/pdf_document.h"
#include "app/platform/secure_random.h"
#include "app/platform/settings_store.h"
#include "app/pdf/pdf_context.h"
#include "app/platform/regular_expression.h"
#include "app/base/dates.h"
#include "app/base/platform_json.h"
#include "app/base/text.h"

#include <cmath>

namespace tavomac {

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

constexpr const char* InformationFile = "informations.json";
constexpr const char* ContentFile = "contenu.html";
constexpr const char* DiagramsFile = "diagrammes.json";
constexpr const char* SourcePdfFile = "source.pdf";
constexpr const char* TranslationsFolder = "traductions";
constexpr const char* WorkspaceExtension = ".tavolivre";
constexpr const char* DefaultTitle = "Livre importé";
constexpr const char* DefaultLanguage = "fr";

constexpr const char* PanelTitle = "Ouvrir une source TavoLivre";
constexpr const char* PanelMessage = "Choisis un dossier .tavolivre ou un PDF à transformer en source de travail.";
constexpr const char* PanelPrompt = "Ouvrir la source";
constexpr const char* OpenCancelled = "Ouverture de la source annulée.";
constexpr const char* OpenFailurePrefix = "Source TavoLivre illisible : ";
constexpr const char* InvalidContent = "Contenu TavoLivre invalide.";
constexpr const char* WorkspaceGone = "Le dossier TavoLivre n’existe plus.";
constexpr const char* SaveFailurePrefix = "Enregistrement impossible : ";
constexpr const char* SourceNotFound = "Source TavoLivre introuvable.";
constexpr const char* LoadFailurePrefix = "Lecture de la traduction impossible : ";
constexpr const char* EmptyPageText = "[Cette page ne contient pas de texte sélectionnable.]";

// Workspace files are documents of the user.
constexpr unsigned int DocumentFileMode = 0644;
// Pages without text are rendered within this many pixels for recognition.
constexpr double RecognitionWidth = 1600, RecognitionHeight = 2200;
// A paragraph is cut after a sentence once longer than this, and in any
// case once longer than the second (lengths in UTF-16 units).
constexpr std::size_t SentenceParagraphLength = 89;
constexpr std::size_t LongestParagraph = 1099;

// Errors of the workspace format carry the book-source domain; the codes used here are 1 for
// missing workspace files and 2 for an unreadable PDF.
AppError bookSourceError(int code, const char* text) {
    return AppError{BookSourceErrorDomain, code, text};
}

// File system failures go out in the Cocoa error domain with code 0, and their description ends up
// in the reply's error text.
AppError systemError(const std::string& description) {
    return AppError{"NSCocoaErrorDomain", 0, description};
}

// An error text that isn't empty becomes a thrown AppError, so each caller's single catch turns
// any failed write into a reply.
void writeOrThrow(const fs::path& file, std::string_view bytes) {
    if (auto error = platform::writeFileAtomically(file, bytes, DocumentFileMode); !error.empty())
        throw systemError(error);
}

std::string jsonTextOrThrow(const Json& value) {
    auto text = prettySortedJson(value);
    if (!text) throw systemError("Les données JSON n’ont pas pu être écrites.");
    return *text;
}

// The length of a UTF-8 text in UTF-16 units.
std::size_t utf16Length(std::string_view text) {
    // Counts every byte that is not a continuation byte (10xxxxxx), one per scalar, plus one more
    // for each four-byte lead byte. Example: "é" (two bytes) counts 1 and a four-byte emoji counts
    // 2, as in UTF-16.
    std::size_t length = 0;
    for (unsigned char c : text) {
        if ((c & 0xC0) != 0x80) ++length;
        if (c >= 0xF0) ++length; // a scalar beyond the basic plane takes two units
    }
    return length;
}

// `text` with every match of `pattern` removed.
std::string removingMatches(const platform::RegularExpression& pattern, const std::string& text) {
    // Copies each gap between successive matches, then the tail after the last match; with no
    // match the text comes back whole.
    std::string result;
    std::size_t from = 0;
    for (const auto& match : pattern.matches(text)) {
        result.append(text, from, match.begin - from);
        from = match.end;
    }
    result.append(text, from);
    return result;
}

// `text` with every run of white space as one space.
std::string collapsingWhiteSpace(const std::string& text) {
    // Same walk as removingMatches, but each match becomes one space; leading and trailing runs
    // also become a single space, which callers trim.
    static const auto pattern = platform::RegularExpression("\\s+");
    std::string result;
    std::size_t from = 0;
    for (const auto& match : pattern.matches(text)) {
        result.append(text, from, match.begin - from);
        result += ' ';
        from = match.end;
    }
    result.append(text, from);
    return result;
}

// Lines at every line break: line feed, vertical tab, form feed, next
// line, line and paragraph separators (carriage returns removed first).
std::vector<std::string> splitLines(const std::string& text) {
    // Starts with one empty line, so an empty text yields one empty line and a text ending in a
    // break yields an empty last line, which the cleaner treats as a paragraph end.
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\r') continue;
        if (c == '\n' || c == '\v' || c == '\f') {
            lines.emplace_back();
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) {
            lines.emplace_back();
            ++i;
        } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
            lines.emplace_back();
            i += 2;
        } else {
            lines.back() += static_cast<char>(c);
        }
    }
    return lines;
}

void flushPendingParagraph(std::string& pending, std::vector<std::string>& paragraphs) {
    // A paragraph that trims to nothing is dropped, so several blank lines in a row make no empty
    // paragraphs.
    std::string paragraph = trimWhitespaceAndNewlines(pending);
    if (!paragraph.empty()) paragraphs.push_back(std::move(paragraph));
    pending.clear();
}

std::string pageHeading(int page) {
    const std::string n = std::to_string(page);
    return "<h2 data-source-page=\"" + n + "\">Page " + n + "</h2>";
}

// The block number counts paragraphs across the whole book, while the page goes in its own
// attribute; only the paragraph text needs escaping.
std::string textBlock(std::int64_t block, int page, const std::string& paragraph) {
    return "<p data-block-id=\"pdf-" + std::to_string(block) + "\" data-source-page=\"" + std::to_string(page) + "\">" +
           escapedBookSourceText(paragraph) + "</p>";
}

std::string emptyPageBlock(int page) {
    const std::string n = std::to_string(page);
    // A page without paragraphs gets one placeholder whose id uses the page, not the running block
    // number, so the numbering of text blocks is left unchanged.
    return "<p data-block-id=\"pdf-" + n + "-empty\" data-source-page=\"" + n + "\">" + EmptyPageText + "</p>";
}

std::string diagramFigure(const BookSourceDiagram& diagram) {
    const std::string d = std::to_string(diagram.number);
    return "<figure class=\"tavolivre-diagram\" data-diagram-id=\"pdf-diagram-" + d + "\" data-diagram-number=\"" + d +
           "\" data-source-page=\"" + std::to_string(diagram.sourcePage) +
           "\" contenteditable=\"false\"><div class=\"diagram-placeholder\">Diagramme " + d +
           "</div><figcaption>Diagramme " + d + "</figcaption></figure>";
}

// The page rendered within 1600 × 2200 pixels, its proportions kept, as PNG;
// nothing when it cannot be rendered.
std::optional<std::string> recognitionImage(const platform::PdfDocument& document, int pageIndex) {
    // A missing box, or a width or height that is not positive (NaN included, through the negated
    // comparisons), yields nothing.
    auto box = document.mediaBox(pageIndex);
    if (!box || !(box->width > 0) || !(box->height > 0)) return std::nullopt;
    // The smaller scale keeps the page inside both bounds. Example: a 612 × 792 page gives
    // min(2.614, 2.778) = 2.614, so 1600 × 2071 pixels; max(1, …) keeps a sliver page at least one
    // pixel wide.
    const double scale = std::min(RecognitionWidth / box->width, RecognitionHeight / box->height);
    const int width = std::max(1, static_cast<int>(std::lround(box->width * scale)));
    const int height = std::max(1, static_cast<int>(std::lround(box->height * scale)));
    auto bitmap = document.render(pageIndex, {*box, width, height});
    if (!bitmap || bitmap->png.empty()) return std::nullopt;
    return bitmap->png;
}

// The translation file of a cleaned code.
fs::path translationFile(const fs::path& folder, const std::string& code) {
    // Callers pass codes through cleanedLanguageCode first, so the file name holds letters only.
    return folder / TranslationsFolder / (code + ".html");
}

std::string languageOfMetadata(const std::string& metadata) {
    // Parsed without exceptions: text that is not valid JSON, not an object, or lacks a string
    // translationLanguage falls back to fr.
    const Json parsed = Json::parse(metadata, nullptr, false);
    if (parsed.is_object()) {
        auto language = parsed.find("translationLanguage");
        if (language != parsed.end() && language->is_string()) return cleanedLanguageCode(language->get<std::string>());
    }
    return DefaultLanguage;
}

void replyOpenFailure(PdfContext self, const std::string& requestId, const std::string& description) {
    self.app.sendNativeReply(InteractivePdfReplyFunction,
                             {{"requestId", requestId}, {"ok", false}, {"error", OpenFailurePrefix + description}});
}

// The panel's answer: a PDF is converted away from the main thread, a
// workspace is read at once.
void completeBookSourceOpen(PdfContext self, const std::optional<std::vector<std::string>>& chosen,
                            const std::string& requestId) {
    // No choice, or an empty first path, is answered as a cancellation with cancelled set, so the
    // page can tell it apart from a failure.
    if (!chosen || chosen->empty() || chosen->front().empty()) {
        self.app.sendNativeReply(InteractivePdfReplyFunction,
                                 {{"requestId", requestId}, {"ok", false}, {"cancelled", true}, {"error", OpenCancelled}});
        return;
    }
    const std::string item = chosen->front();
    // The folder of the choice is remembered for the next panel, whether or not the open then
    // succeeds.
    self.app.services.settings.setString(SettingsKeys::LastPdfDirectory, parentFolderPath(item));
    if (asciiLowercased(pathExtension(item)) == "pdf") {
        // The identifier and creation time are made here from the application's services, so the
        // background conversion reads neither.
        BookSourceCreation creation;
        creation.uuid = platform::newUuidText(self.app.services.secureRandom);
        creation.createdAt = internetDateTime(self.app.services.clock.wallNow());
        // A strong reference to the host keeps the application's bridge alive until the background
        // conversion has posted its answer.
        auto keep = self.app.sharedHost();
        self.pdfWork.bookSourceQueue.async([keep, self, item, requestId, creation] {
            Json reply;
            std::optional<std::string> failure;
            try {
                reply = createBookSourceFromPdf(item, requestId, creation);
            } catch (const AppError& error) {
                failure = error.description;
            }
            // Back on the main thread, a successful conversion records its folder before replying,
            // so a save that follows the reply finds the folder reachable.
            self.app.performOnMain([main = self, reply = std::move(reply), failure, requestId] {
                if (failure) return replyOpenFailure(main, requestId, *failure);
                main.pdfWork.openedBookSourceFolders.insert(standardizedPathResolvingLinks(reply["path"].get<std::string>()));
                main.app.sendNativeReply(InteractivePdfReplyFunction, reply);
            });
        });
        return;
    }
    // Choosing a workspace's contenu.html (in any letter case) stands for its folder; any other
    // non-PDF choice is read as a folder path itself.
    const fs::path workspace =
        asciiLowercased(lastPathComponent(item)) == ContentFile ? fs::path(parentFolderPath(item)) : fs::path(item);
    try {
        Json reply = readBookSourceFolder(workspace, requestId);
        self.pdfWork.openedBookSourceFolders.insert(standardizedPathResolvingLinks(workspace));
        self.app.sendNativeReply(InteractivePdfReplyFunction, reply);
    } catch (const AppError& error) {
        replyOpenFailure(self, requestId, error.description);
    }
}

} // namespace

// ---- Places -------------------------------------------------------------------------

std::optional<fs::path> bookSourcesDirectoryURL() {
    return appSupportDirectoryURL(BookSourcesFolderName);
}

bool isReachableBookSource(PdfContext self, const std::string& path) {
    // Links are resolved on both sides, so a path that reaches an opened folder or the book source
    // folder through a link still counts, and one that leads out of them does not.
    const std::string resolved = standardizedPathResolvingLinks(path);
    if (self.pdfWork.openedBookSourceFolders.count(resolved)) return true;
    auto folder = bookSourcesDirectoryURL();
    return folder && isPathInsideFolder(resolved, standardizedPathResolvingLinks(*folder));
}

// ---- Text ------------------------------------------------------------------------------

std::vector<std::string> cleanRecognizedPageText(const std::string& text) {
    // Removes runs of eight digits 1–8, optionally followed by eight letters a–h and a "Diagramme
    // N" caption, from inside lines.
    static const auto coordinateRun = platform::RegularExpression(
        "(?:\\b[1-8]\\s+){7}\\b[1-8]\\b\\s*(?:(?:[a-h]\\s+){7}[a-h]\\b)?\\s*(?:Diagramme\\s*\\d+\\.?\\s*)?");
    platform::RegularExpressionOptions caseInsensitive;
    caseInsensitive.caseInsensitive = true;
    // Whole lines made only of eight such digits, eight such letters, or a "Diagramme N" caption
    // are skipped, in any letter case.
    static const auto droppedLine = platform::RegularExpression(
        "^(?:[1-8]\\s*){8}$|^(?:[a-h]\\s*){8}$|^Diagramme\\s*\\d+\\.?$", caseInsensitive);
    // A line that ends in . ! ? : or ;, with an optional closing double quote, counts as ending a
    // sentence.
    static const auto sentenceEnd = platform::RegularExpression("[.!?:;]\"?$");

    std::vector<std::string> paragraphs;
    std::string pending;
    for (const std::string& raw : splitLines(text)) {
        if (trimWhitespaceAndNewlines(raw).empty()) {
            flushPendingParagraph(pending, paragraphs);
            continue;
        }
        std::string line = trimWhitespaceAndNewlines(collapsingWhiteSpace(raw));
        // Lines with these markers never reach the text; diagram markers are read separately from
        // the uncleaned page text.
        if (line.find("TAVOMAC_DIAGRAM") != std::string::npos || line.find("TAVOVAR:") != std::string::npos) continue;
        line = trimWhitespaceAndNewlines(removingMatches(coordinateRun, line));
        if (line.empty() || droppedLine.firstMatch(line)) continue;
        if (!pending.empty()) pending += ' ';
        pending += line;
        const std::size_t length = utf16Length(pending);
        // Example: a pending paragraph of 95 units whose latest line ends in "." is cut at once;
        // at 95 units without such an ending it keeps growing until a later sentence end or until
        // it passes 1099.
        if (length > LongestParagraph || (length > SentenceParagraphLength && sentenceEnd.firstMatch(line)))
            flushPendingParagraph(pending, paragraphs);
    }
    // The page's last paragraph is kept even without a blank line or a sentence end after it.
    flushPendingParagraph(pending, paragraphs);
    return paragraphs;
}

std::string escapedBookSourceText(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    // Works byte by byte: multi-byte UTF-8 passes through unchanged, since none of its bytes
    // equals these four characters; single quotes are left as they are.
    for (char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

std::string cleanedLanguageCode(std::string_view code) {
    std::string cleaned;
    for (char c : lowercased(code))
        if (c >= 'a' && c <= 'z') cleaned += c;
    return cleaned.empty() ? DefaultLanguage : cleaned;
}

// ---- Diagrams ------------------------------------------------------------------------------

std::vector<BookSourceDiagram> diagramEntriesFromMarkers(const std::string& searched, int page) {
    std::vector<BookSourceDiagram> entries;
    // Each marker becomes an entry tagged with the page it was found on.
    for (auto& marker : readDiagramMarkers(searched))
        entries.push_back({marker.number, std::move(marker.fen), std::move(marker.side), page});
    return entries;
}

std::vector<BookSourceDiagram> diagramEntriesWithNewNumbers(const std::vector<BookSourceDiagram>& entries,
                                                            std::set<std::int64_t>& seen) {
    std::vector<BookSourceDiagram> kept;
    // Numbers in seen persist across pages: if page 3 had diagrams 1 and 2 and page 4 has 2 and 3,
    // page 4 keeps only 3; within one page a repeated number keeps its first entry.
    for (const auto& entry : entries)
        if (seen.insert(entry.number).second) kept.push_back(entry);
    return kept;
}

// ---- Workspaces ------------------------------------------------------------------------------

Json createBookSourceFromPdf(const fs::path& pdf, const std::string& requestId, const BookSourceCreation& creation) {
    auto document = platform::PdfDocument::load(pdf.string());
    // A PDF that cannot be loaded or has no pages fails before any folder is made.
    if (!document || document->pageCount() < 1) throw bookSourceError(2, BookSourcePdfUnreadable);
    const int pageCount = document->pageCount();

    std::string title = deletingPathExtension(lastPathComponent(pdf.string()));
    // Slashes and colons are replaced with hyphens before the title becomes part of the folder
    // name.
    for (char& c : title)
        if (c == '/' || c == ':') c = '-';
    if (title.empty()) title = DefaultTitle;

    auto sources = bookSourcesDirectoryURL();
    if (!sources) throw settingsFolderError();
    // The UUID keeps two imports of the same file in separate folders.
    const fs::path folder = *sources / (title + "-" + creation.uuid + WorkspaceExtension);
    if (auto error = createFolders(folder / TranslationsFolder); !error.empty()) throw systemError(error);

    std::vector<std::string> fragments;
    Json diagrams = Json::array();
    std::set<std::int64_t> seenNumbers;
    std::int64_t block = 0;
    for (int index = 0; index < pageCount; ++index) {
        const int page = index + 1;
        auto pageText = document->pageText(index);
        // Such a page gets no heading and no block at all, while pageCount in the information
        // still counts it.
        if (!pageText) continue; // a page that cannot be fetched
        std::string text = *pageText;
        if (trimWhitespaceAndNewlines(text).empty()) {
            // Only a page without selectable text is rendered and recognized; creation.recognize,
            // when set, replaces the platform's recognition. If rendering fails the blank text
            // stays and the page gets the empty block.
            if (auto image = recognitionImage(*document, index))
                text = creation.recognize ? creation.recognize(*image)
                                          : recognizePageText(platform::PdfBitmap{0, 0, *image});
        }
        // Markers are searched both in the page text and in the page's content stream text.
        std::string searched = text + "\n";
        if (auto content = document->pageContentStreamText(index)) searched += *content;
        const auto found = diagramEntriesWithNewNumbers(diagramEntriesFromMarkers(searched, page), seenNumbers);

        fragments.push_back(pageHeading(page));
        const auto paragraphs = cleanRecognizedPageText(text);
        if (paragraphs.empty()) fragments.push_back(emptyPageBlock(page));
        // ++block numbers text blocks from 1 and keeps counting across pages.
        for (const auto& paragraph : paragraphs) fragments.push_back(textBlock(++block, page, paragraph));
        for (const auto& diagram : found) {
            fragments.push_back(diagramFigure(diagram));
            diagrams.push_back(
                {{"number", diagram.number}, {"fen", diagram.fen}, {"side", diagram.side}, {"source_page", page}});
        }
    }
    // Fragments are joined with line feeds, and the file ends with one.
    std::string html;
    for (const auto& fragment : fragments) {
        if (!html.empty()) html += '\n';
        html += fragment;
    }
    html += '\n';

    const Json information{{"title", title},
                           {"translatedTitle", title},
                           {"sourceFormat", "PDF"},
                           {"sourcePDF", lastPathComponent(pdf.string())},
                           {"pageCount", pageCount},
                           {"translationLanguage", DefaultLanguage},
                           {"createdAt", creation.createdAt}};
    writeOrThrow(folder / InformationFile, jsonTextOrThrow(information));
    writeOrThrow(folder / ContentFile, html);
    // The fr translation starts as a copy of the content; saves overwrite it later.
    writeOrThrow(translationFile(folder, DefaultLanguage), html);
    writeOrThrow(folder / DiagramsFile, jsonTextOrThrow(diagrams));
    std::error_code ec;
    // copy_options::none fails when source.pdf already exists, and that error ends the import like
    // any other failure.
    fs::copy_file(pdf, folder / SourcePdfFile, fs::copy_options::none, ec);
    if (ec) throw systemError(systemErrorDescription(ec));
    // The reply is built by reading the folder back, so it matches what a later open of the same
    // workspace returns.
    return readBookSourceFolder(folder, requestId);
}

Json readBookSourceFolder(const fs::path& folder, const std::string& requestId) {
    // Only informations.json and contenu.html are required; the translation and the diagram list
    // fall back below.
    if (!fs::is_regular_file(folder / InformationFile) || !fs::is_regular_file(folder / ContentFile))
        throw bookSourceError(1, BookSourceFilesMissing);
    const std::string metadata = readWholeFileThrowing(folder / InformationFile);
    const std::string language = languageOfMetadata(metadata);
    const std::string source = readWholeFileThrowing(folder / ContentFile);
    std::string translation;
    // The translation in the recorded language, else the fr file, else the source content itself.
    try {
        translation = readWholeFileThrowing(translationFile(folder, language));
    } catch (const AppError&) {
        try {
            translation = readWholeFileThrowing(translationFile(folder, DefaultLanguage));
        } catch (const AppError&) {
            translation = source;
        }
    }
    std::string diagramsText = "[]";
    try {
        diagramsText = readWholeFileThrowing(folder / DiagramsFile);
    } catch (const AppError&) {
    }
    // diagramsText goes out as read even when it is not valid JSON; only the count checks it, and
    // the count is 0 unless the text is an array of objects.
    const Json diagrams = Json::parse(diagramsText, nullptr, false);
    std::int64_t diagramCount = 0;
    if (diagrams.is_array() && std::all_of(diagrams.begin(), diagrams.end(), [](const Json& d) { return d.is_object(); }))
        diagramCount = static_cast<std::int64_t>(diagrams.size());
    const std::string path = standardizedPath(folder);
    return {{"requestId", requestId},
            {"ok", true},
            {"path", path},
            {"fileName", lastPathComponent(path)},
            {"metadataText", metadata},
            {"sourceHTML", source},
            {"translationHTML", translation},
            {"diagramsText", diagramsText},
            {"diagramCount", diagramCount},
            {"error", ""}};
}

// ---- Bridge actions ---------------------------------------------------------------------------

void handlePickTavoBookSource(PdfContext self, const Json& body, const ActionWebView& webView) {
    // Without a requestId there is nobody to answer, so the request is dropped.
    const auto requestId = stringMember(body, "requestId");
    if (!requestId) return;
    self.app.performOnMain([main = self, webView, requestId = *requestId] {
        platform::OpenPanelSpec panel;
        panel.title = PanelTitle;
        panel.message = PanelMessage;
        panel.prompt = PanelPrompt;
        // The toolkit's chooser offers files or folders, not both: a PDF, or
        // the contenu.html of a workspace.
        panel.canChooseFiles = true;
        panel.canChooseDirectories = false;
        panel.allowsMultipleSelection = false;
        panel.directory = main.app.services.settings.string(SettingsKeys::LastPdfDirectory);
        auto host = main.app.hostWindow(webView);
        // Weak reference: if the host is gone when the panel answers, the answer is dropped.
        std::weak_ptr<BridgeHost> weak = main.app.sharedHost();
        main.app.services.dialogs.beginOpenPanel(panel, host,
                                                 [weak, main, requestId](std::optional<std::vector<std::string>> chosen) {
                                                     if (auto alive = weak.lock()) completeBookSourceOpen(main, chosen, requestId);
                                                 });
    });
}

void handleSaveTavoBookSource(PdfContext self, const Json& body) {
    const std::string requestId = stringMemberOr(body, "requestId");
    auto reply = [&](Json payload) {
        payload["requestId"] = requestId;
        self.app.sendNativeReply(InteractivePdfReplyFunction, payload);
    };
    const auto path = stringMember(body, "path");
    const auto source = stringMember(body, "sourceHTML");
    const auto translation = stringMember(body, "translationHTML");
    // A path neither opened in this session nor under the book source folder is refused as invalid
    // content before anything is touched.
    if (!path || path->empty() || !source || !translation || !isReachableBookSource(self, *path))
        return reply({{"ok", false}, {"error", InvalidContent}});
    const fs::path folder = *path;
    // A folder whose informations.json has gone is reported as gone rather than recreated.
    if (!fs::exists(folder / InformationFile)) return reply({{"ok", false}, {"error", WorkspaceGone}});
    const std::string language = stringMemberOr(body, "translationLanguage", DefaultLanguage);
    try {
        // The traductions folder is made again when missing, so saving a new language does not
        // fail on it.
        if (auto error = createFolders(folder / TranslationsFolder); !error.empty()) throw systemError(error);
        writeOrThrow(folder / ContentFile, *source);
        writeOrThrow(translationFile(folder, cleanedLanguageCode(language)), *translation);
        // Metadata that cannot be read as an object is left as it is.
        std::optional<Json> metadata;
        try {
            Json parsed = Json::parse(readWholeFileThrowing(folder / InformationFile), nullptr, false);
            if (parsed.is_object()) metadata = std::move(parsed);
        } catch (const AppError&) {
        }
        // An unreadable or non-object informations.json is left as it is; the content and the
        // translation have still been saved.
        if (metadata) {
            (*metadata)["translationLanguage"] = lowercased(language);
            writeOrThrow(folder / InformationFile, jsonTextOrThrow(*metadata));
        }
    } catch (const AppError& error) {
        return reply({{"ok", false}, {"error", SaveFailurePrefix + error.description}});
    }
    // The reply repeats the path as the page sent it.
    reply({{"ok", true}, {"path", *path}, {"error", ""}});
}

void handleLoadTavoBookSourceLanguage(PdfContext self, const Json& body) {
    const std::string requestId = stringMemberOr(body, "requestId");
    auto reply = [&](Json payload) {
        payload["requestId"] = requestId;
        self.app.sendNativeReply(InteractivePdfReplyFunction, payload);
    };
    const auto path = stringMember(body, "path");
    if (!path || path->empty() || !isReachableBookSource(self, *path))
        return reply({{"ok", false}, {"error", SourceNotFound}});
    const fs::path folder = *path;
    // Example: "EN-us" reads traductions/enus.html.
    const std::string language = cleanedLanguageCode(stringMemberOr(body, "language", DefaultLanguage));
    try {
        const std::string source = readWholeFileThrowing(folder / ContentFile);
        const fs::path file = translationFile(folder, language);
        // A language never saved is answered with exists false and the source content as its
        // starting translation.
        const bool exists = fs::exists(file);
        reply({{"ok", true},
               {"language", language},
               {"exists", exists},
               {"translationHTML", exists ? readWholeFileThrowing(file) : source}});
    } catch (const AppError& error) {
        reply({{"ok", false}, {"error", LoadFailurePrefix + error.description}});
    }
}

} // namespace tavomac
