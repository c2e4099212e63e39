// The interactive PDF library: names, roles, the listing, the resolver and
// the two ways in (picked files and chunked imports), on real folders.
#include "app/pdf/pdf_import.h"
#include "app/pdf/pdf_library.h"
#include "app/pdf/pdf_test_support.h"
#include "app/platform/base64.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tavomac {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::PdfLibraryPage;

// Upper-case UUIDs in the 8-4-4-4-12 form, so that names built from them match
// librarySuffixPattern; UuidC is made only of digits.
constexpr const char* UuidA = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";
constexpr const char* UuidB = "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D";
constexpr const char* UuidC = "11111111-2222-4333-8444-555555555555";

// The names in the library folder.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(folder)) names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Whether `name` is base, "-", an upper-case UUID and ".pdf".
bool isLibraryName(const std::string& name, const std::string& base) {
    // 36 is the length of a UUID and 4 that of ".pdf", so the size test rules out any extra text
    // between the base and the suffix.
    if (name.size() != base.size() + 1 + 36 + 4 || !name.starts_with(base + "-") || !name.ends_with(".pdf")) return false;
    // Besides matching the pattern, the UUID part must hold no lower-case hex letter, which checks
    // that generated identifiers are upper case.
    return librarySuffixPattern().firstMatch(name.substr(0, name.size() - 4)).has_value() &&
           name.substr(base.size() + 1, 36).find_first_of("abcdef") == std::string::npos;
}

// Each source goes through libraryFileName with the default base "Document" and the UUID "U".
// "archive.tar.gz" loses only ".gz", "" and "..." fall back to the default, and "dossier.v2/livre"
// keeps its inner dot because the slash comes after it.
TEST(PdfLibraryNames, BasesDropExtensionsSeparatorsAndLeadingDots) {
    struct Case { const char* source; const char* name; };
    const Case cases[] = {
        {"a/b:c.pdf", "a-b-c-U.pdf"},
        {"Partie 12.PDF", "Partie 12-U.pdf"},
        {"archive.tar.gz", "archive.tar-U.pdf"},
        {"", "Document-U.pdf"},
        {".pdf", "pdf-U.pdf"}, // a dot file has no extension
        {"..hidden.pdf", "hidden-U.pdf"},
        {"...", "Document-U.pdf"},
        {"dossier.v2/livre", "dossier.v2-livre-U.pdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(libraryFileName(c.source, "Document", "U"), c.name);
    }
}

// The rows are tried in order, not by position in the text: Morphy comes before opera in the
// keyword table, and mate in three before mate in two. "Mat étouffé" misses the keyword
// "etouffee", "Mat en 1" lacks "tactique", and an exercise book without a band falls through to no
// role.
TEST(PdfLibraryRoles, TheFirstMatchingRowGivesTheRole) {
    struct Case { const char* title; const char* role; };
    const Case cases[] = {
        {"VALMORIN — Les Principes Fondamentaux (6 positions)", "starter-book"},
        {"Brisa 6-positions", "brisa-six-clickable"},
        {"1000 exercices ELO 1200-1499", "tactics-1000-elo-1200-1499"},
        {"1000 Exercices — Élo 2100-2400", "tactics-1000-elo-2100-2400"},
        {"1000 exercices sans classement", ""},
        {"Tactique : mat en 3 et mat en 2", "tactics-mate-in-three-plus"},
        {"TACTIQUE mat en 2", "tactics-mate-in-two"},
        {"Tactique — mat en 1", "tactics-mate-in-one"},
        {"Mat en 1", ""},
        {"Le mat de l'opéra et Morphy", "mate-pattern-morphy"},
        {"Mat d’Anastasie", "mate-pattern-anastasia"},
        {"Les mats arabes", "mate-pattern-arabian"},
        {"Mat étouffé", ""},
        {"Mat Étouffée", "mate-pattern-smothered"},
        {"Épaulettes", "mate-pattern-epaulettes"},
        {"Pillsbury.pdf", "mate-pattern-pillsbury"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(bundledRoleForTitle(c.title), c.role);
    }
    // Without a title, the file name decides.
    EXPECT_EQ(bundledRoleForPdf("/x/Boden.pdf", std::nullopt), "mate-pattern-boden");
    // A title that gives a role wins over the file name.
    EXPECT_EQ(bundledRoleForPdf("/x/Boden.pdf", "Tactique mat en 2"), "tactics-mate-in-two");
    // A title that gives no role falls back to the file name.
    EXPECT_EQ(bundledRoleForPdf("/x/Boden.pdf", "Sans rôle"), "mate-pattern-boden");
}

// Four stored files are listed, and each left-out item shows one rule: vide.pdf is empty,
// dossier.pdf is a folder, .cache.pdf is hidden and note.txt has another extension.
TEST_F(PdfLibraryPage, TheListingShowsStoredDocumentsNewestFirstThenTheSamples) {
    const std::string partie = "Partie 12-" + std::string(UuidA) + ".pdf";
    onePagePdf(library / partie);
    // 1700000000 s plus 123456789 ns becomes 1700000000123 ms, with the part below a millisecond
    // truncated.
    setModified(library / partie, 1700000000, 123456789);
    onePagePdf(library / "Notes.pdf");
    setModified(library / "Notes.pdf", 1700000500);
    // A name that is nothing but the suffix is shown with its suffix, since stripping it would
    // leave no name.
    const std::string onlySuffix = "-" + std::string(UuidB) + ".pdf";
    onePagePdf(library / onlySuffix);
    setModified(library / onlySuffix, 1600000000);
    // An upper-case extension is still listed, and it is shown as lowercase ".pdf".
    onePagePdf(library / "MAJUSCULES.PDF");
    setModified(library / "MAJUSCULES.PDF", 1650000000);
    testing::writeText(library / "vide.pdf", "");
    fs::create_directories(library / "dossier.pdf");
    onePagePdf(library / ".cache.pdf");
    testing::writeText(library / "note.txt", "x");
    // Samples get addedAt 1 and follow every stored file here; the empty sample is skipped just
    // like the empty stored file.
    onePagePdf(samples / "Zeta.pdf");
    onePagePdf(samples / "Brisa 6 positions.pdf");
    onePagePdf(samples / "Mat etouffee.pdf");
    testing::writeText(samples / "vide.pdf", "");

    const json reply = request("listStoredInteractivePdfs");
    ASSERT_EQ(reply["ok"], true);
    // Stored files come by date from 1700000500 down to 1600000000, then the samples by name. The
    // six-position sample appears under its fixed name, and "Mat etouffee" carries its role.
    const json expected = json::array({
        {{"fileName", "Notes.pdf"}, {"path", (library / "Notes.pdf").string()}, {"addedAt", 1700000500000LL}},
        {{"fileName", "Partie 12.pdf"}, {"path", (library / partie).string()}, {"addedAt", 1700000000123LL}},
        {{"fileName", "MAJUSCULES.pdf"}, {"path", (library / "MAJUSCULES.PDF").string()}, {"addedAt", 1650000000000LL}},
        {{"fileName", onlySuffix}, {"path", (library / onlySuffix).string()}, {"addedAt", 1600000000000LL}},
        {{"fileName", "Brisa - 6 positions cliquables.pdf"}, {"path", (samples / "Brisa 6 positions.pdf").string()},
         {"addedAt", 1}, {"bundled", true}, {"bundledRole", "brisa-six-clickable"}},
        {{"fileName", "Mat etouffee.pdf"}, {"path", (samples / "Mat etouffee.pdf").string()},
         {"addedAt", 1}, {"bundled", true}, {"bundledRole", "mate-pattern-smothered"}},
        {{"fileName", "Zeta.pdf"}, {"path", (samples / "Zeta.pdf").string()},
         {"addedAt", 1}, {"bundled", true}, {"bundledRole", ""}},
    });
    EXPECT_EQ(reply["pdfs"], expected);
    EXPECT_EQ(reply["requestId"], "r");
}

// Both files get the same date, so the reply must follow the system's own listing order, read here
// through a directory_iterator.
TEST_F(PdfLibraryPage, EqualDatesKeepTheListingOrderAndRequestsWithoutIdentifierAreDropped) {
    onePagePdf(library / "a.pdf");
    onePagePdf(library / "b.pdf");
    setModified(library / "a.pdf", 1700000000);
    setModified(library / "b.pdf", 1700000000);
    std::vector<std::string> listed;
    for (const auto& item : fs::directory_iterator(library)) listed.push_back(item.path().filename().string());
    const json reply = request("listStoredInteractivePdfs");
    ASSERT_EQ(reply["pdfs"].size(), 2u);
    EXPECT_EQ(reply["pdfs"][0]["fileName"], listed[0]);
    EXPECT_EQ(reply["pdfs"][1]["fileName"], listed[1]);
    // A numeric requestId is not taken as an identifier, so the request gets no reply.
    EXPECT_TRUE(post({{"action", "listStoredInteractivePdfs"}, {"requestId", 3}}).empty());
}

TEST_F(PdfLibraryPage, AFileWhoseNameIsNotUtf8IsLeftOutAndTheRestAnswered) {
    onePagePdf(library / "Bon.pdf");
    // This name is not valid UTF-8, so it cannot go into the JSON reply.
    onePagePdf(library / "Mauvais-\xE9t\xE9.pdf"); // Latin-1, as another system may have written it
    const json reply = request("listStoredInteractivePdfs");
    ASSERT_EQ(reply["ok"], true);
    ASSERT_EQ(reply["pdfs"].size(), 1u);
    EXPECT_EQ(reply["pdfs"][0]["fileName"], "Bon.pdf");
    const auto lines = app.log.lines();
    // The skipped file leaves a log line that mentions "not UTF-8".
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.find("not UTF-8") != std::string::npos; }));
}

TEST_F(PdfLibraryPage, ALibraryFolderThatCannotBeMadeFailsTheWholeListing) {
    onePagePdf(samples / "Zeta.pdf");
    fs::create_directories(library.parent_path());
    // A plain file sits where the library folder should be, so createFolders fails.
    testing::writeText(library, "not a folder");
    const json reply = request("listStoredInteractivePdfs");
    // A sample exists, yet no pdfs member is sent: the failure ends the listing before the samples
    // are gathered.
    EXPECT_EQ(reply["ok"], false);
    EXPECT_TRUE(reply["error"].get<std::string>().starts_with("La bibliothèque des PDF ne peut pas être parcourue : "))
        << reply;
    // The error is longer than the prefix alone, so a description of the failure follows it.
    EXPECT_GT(reply["error"].get<std::string>().size(), std::string("La bibliothèque des PDF ne peut pas être parcourue : ").size());
    EXPECT_FALSE(reply.contains("pdfs"));
}

TEST_F(PdfLibraryPage, TheResolverFindsTheCurrentSampleAndTheNewestLibraryCopy) {
    const auto sample = onePagePdf(samples / "Brisa 6 positions.pdf");
    struct Case { const char* label; std::string path; std::optional<std::string> fileName; std::string resolved; };
    // This path holds the sample marker but belongs to another copy. Its file name gives the
    // six-position role, so the current sample is returned.
    const std::string oldCopy = "/Applications/TavoMac 1.app/Contents/Resources/app/samples-brisa/pdf/Brisa 6 positions.pdf";
    // "ancien.pdf" gives no role, so the role comes from the page's file name instead.
    const std::string linuxCopy = "/opt/tavomac-0.9/Resources/app/samples-brisa/pdf/ancien.pdf";

    // Candidates for the base "Partie" are B at 1700000900 s and C at 1700000100 s. "Partie 2" at
    // 1800000000 s is newer but has another base.
    onePagePdf(library / ("Partie-" + std::string(UuidB) + ".pdf"));
    setModified(library / ("Partie-" + std::string(UuidB) + ".pdf"), 1700000900);
    onePagePdf(library / ("Partie-" + std::string(UuidC) + ".pdf"));
    setModified(library / ("Partie-" + std::string(UuidC) + ".pdf"), 1700000100);
    onePagePdf(library / ("Partie 2-" + std::string(UuidA) + ".pdf"));
    setModified(library / ("Partie 2-" + std::string(UuidA) + ".pdf"), 1800000000);
    // This file is never created, so it is unusable and the resolver looks for a replacement.
    const std::string deleted = (library / ("Partie-" + std::string(UuidA) + ".pdf")).string();
    // C exists and is not empty, so it is returned as it is, even though B is newer.
    const std::string usable = (library / ("Partie-" + std::string(UuidC) + ".pdf")).string();

    // Third case: the base "Partie" comes from "Partie.pdf", the prefix "Partie-" selects B and C,
    // and B wins on seconds. Without the page's name, the base is "Partie-" plus UuidA, which no
    // file extends. The last path lies outside the library and is only standardised.
    const std::vector<Case> cases = {
        {"a sample of an older copy", oldCopy, std::nullopt, sample.string()},
        {"a sample of another installation, role from the page's name", linuxCopy,
         "Brisa 6 positions.pdf", sample.string()},
        {"a deleted library file: the newest of its base", deleted, "Partie.pdf",
         (library / ("Partie-" + std::string(UuidB) + ".pdf")).string()},
        {"without the page's name the base keeps the suffix: nothing found", deleted, std::nullopt, deleted},
        {"the base from the page's name", (library / "x.pdf").string(), "Partie.pdf",
         (library / ("Partie-" + std::string(UuidB) + ".pdf")).string()},
        {"a usable library file is kept", usable, std::nullopt, usable},
        {"no file of that base", (library / ("Autre-" + std::string(UuidA) + ".pdf")).string(), std::nullopt,
         (library / ("Autre-" + std::string(UuidA) + ".pdf")).string()},
        {"elsewhere, standardised", "/tmp/./x/../livre.pdf", std::nullopt, "/tmp/livre.pdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(resolveStoredPdfURL(pdfContext(), c.path, c.fileName), c.resolved);
    }
}

// A chunked import runs begin, append and finish under one importId. begin creates an empty file
// in the library, and each append adds the decoded bytes of one chunk.
TEST_F(PdfLibraryPage, ChunkedImportsFillALibraryFileAndOpenIt) {
    auto pdfBytes = [](const fs::path& file) { return testing::readText(file); };
    const auto source = onePagePdf(elsewhere / "source.pdf", "Importé");
    const std::string bytes = pdfBytes(source);

    EXPECT_EQ(request("beginInteractivePdfImport", {{"importId", "i1"}, {"fileName", "a/b:c.pdf"}}),
              (json{{"requestId", "r"}, {"ok", true}}));
    ASSERT_EQ(app.delegate->pdfLibrary.interactivePdfImportURLs.count("i1"), 1u);
    const fs::path file = app.delegate->pdfLibrary.interactivePdfImportURLs["i1"];
    EXPECT_EQ(file.parent_path(), library);
    // "a/b:c.pdf" becomes the base "a-b-c", just as libraryFileName would make it.
    EXPECT_TRUE(isLibraryName(file.filename().string(), "a-b-c")) << file;
    EXPECT_EQ(fs::file_size(file), 0u);

    // A second import runs beside the first.
    EXPECT_EQ(request("beginInteractivePdfImport", {{"importId", "i2"}})["ok"], true);
    // No fileName, or an empty one, falls back to the base "Document".
    EXPECT_TRUE(isLibraryName(fs::path(app.delegate->pdfLibrary.interactivePdfImportURLs["i2"]).filename().string(), "Document"));
    EXPECT_EQ(request("beginInteractivePdfImport", {{"importId", "i3"}, {"fileName", ""}})["ok"], true);
    EXPECT_TRUE(isLibraryName(fs::path(app.delegate->pdfLibrary.interactivePdfImportURLs["i3"]).filename().string(), "Document"));

    // The first half goes in as one chunk and must reach the file unchanged.
    const std::size_t half = bytes.size() / 2;
    EXPECT_EQ(request("appendInteractivePdfImport", {{"importId", "i1"}, {"chunk", platform::base64Encode(bytes.substr(0, half))}}),
              (json{{"requestId", "r"}, {"ok", true}}));
    // Dropped without a reply: a line break in the chunk, an unknown import, no chunk.
    const std::string rest = platform::base64Encode(bytes.substr(half));
    const std::string broken = rest.substr(0, 4) + "\n" + rest.substr(4);
    EXPECT_TRUE(post({{"action", "appendInteractivePdfImport"}, {"requestId", "r"}, {"importId", "i1"}, {"chunk", broken}}).empty());
    EXPECT_TRUE(post({{"action", "appendInteractivePdfImport"}, {"requestId", "r"}, {"importId", "zz"}, {"chunk", "AAAA"}}).empty());
    EXPECT_TRUE(post({{"action", "appendInteractivePdfImport"}, {"requestId", "r"}, {"importId", "i1"}}).empty());
    // None of the three dropped appends wrote anything, so the file still holds only the first
    // half.
    EXPECT_EQ(fs::file_size(file), half);
    EXPECT_EQ(request("appendInteractivePdfImport", {{"importId", "i1"}, {"chunk", platform::base64Encode(bytes.substr(half))}})["ok"], true);
    // After the second half, the file equals the source byte for byte.
    EXPECT_EQ(pdfBytes(file), bytes);

    // The reply uses the fileName given at finish, not the one given at begin, and marks the file
    // as managed.
    const json opened = request("finishInteractivePdfImport", {{"importId", "i1"}, {"fileName", "Mon livre.pdf"}});
    EXPECT_EQ(opened, (json{{"requestId", "r"}, {"ok", true}, {"fileName", "Mon livre.pdf"}, {"path", file.string()},
                            {"managed", true}, {"bundledRole", ""}, {"pageCount", 1}, {"pageIndex", 0},
                            {"pageTexts", json::array()}, {"pageEncodedTexts", json::array()},
                            {"deferredPageRender", true}}));
    // Finishing the import makes the imported file the state's current document.
    EXPECT_EQ(app.delegate->pdfLibrary.interactivePdfURL, file.string());
    // The second finish of the same import gets no reply.
    EXPECT_TRUE(post({{"action", "finishInteractivePdfImport"}, {"requestId", "r"}, {"importId", "i1"}}).empty());

    // An unfinished empty import is not a document: its finish fails, the
    // current document stays.
    const json empty = request("finishInteractivePdfImport", {{"importId", "i2"}});
    // i2 never got a chunk, so its empty file cannot be read and its finish fails.
    EXPECT_EQ(empty, (json{{"requestId", "r"}, {"ok", false}, {"error", "Ce PDF ne peut pas être lu ou n’existe plus."}}));
    EXPECT_EQ(app.delegate->pdfLibrary.interactivePdfURL, file.string());
}

// A second begin with the same importId maps that id to a new file. The first file stays on disk,
// empty, and later chunks go to the second.
TEST_F(PdfLibraryPage, ABeginWithAnIdentifierInUseRedirectsLaterChunks) {
    request("beginInteractivePdfImport", {{"importId", "i"}, {"fileName", "premier.pdf"}});
    const fs::path first = app.delegate->pdfLibrary.interactivePdfImportURLs["i"];
    request("beginInteractivePdfImport", {{"importId", "i"}, {"fileName", "second.pdf"}});
    const fs::path second = app.delegate->pdfLibrary.interactivePdfImportURLs["i"];
    EXPECT_NE(first, second);
    request("appendInteractivePdfImport", {{"importId", "i"}, {"chunk", platform::base64Encode(std::string("%PDF"))}});
    EXPECT_TRUE(fs::exists(first));
    EXPECT_EQ(fs::file_size(first), 0u);
    EXPECT_EQ(testing::readText(second), "%PDF");
    // Without the fields it needs, a begin is dropped.
    EXPECT_TRUE(post({{"action", "beginInteractivePdfImport"}, {"requestId", "r"}, {"importId", ""}}).empty());
    EXPECT_TRUE(post({{"action", "beginInteractivePdfImport"}, {"importId", "x"}}).empty());
}

// With a plain file in the library's place, begin fails with the preparation prefix and records no
// import.
TEST_F(PdfLibraryPage, APreparationThatCannotCreateItsFileSaysWhy) {
    fs::create_directories(library.parent_path());
    testing::writeText(library, "not a folder");
    const json reply = request("beginInteractivePdfImport", {{"importId", "i"}});
    EXPECT_EQ(reply["ok"], false);
    EXPECT_TRUE(reply["error"].get<std::string>().starts_with("Préparation du PDF impossible : ")) << reply;
    EXPECT_TRUE(app.delegate->pdfLibrary.interactivePdfImportURLs.empty());
}

// When stored permanently, the picked file is copied into the library under its own base plus a
// UUID. The original stays where it was, and its folder is remembered in the settings.
TEST_F(PdfLibraryPage, APickedFileIsCopiedIntoTheLibraryOrOpenedWhereItLies) {
    const auto picked = onePagePdf(elsewhere / "livres" / "Mat en 2.pdf", "Exercice");
    app.dialogs.answerOpenPanel(std::vector<std::string>{picked.string()});
    const json stored = request("pickInteractivePdf", {{"storePermanently", true}});
    ASSERT_EQ(stored["ok"], true) << stored;
    EXPECT_EQ(stored["fileName"], "Mat en 2.pdf");
    EXPECT_EQ(stored["managed"], true);
    const fs::path copy = stored["path"].get<std::string>();
    EXPECT_EQ(copy.parent_path(), library);
    EXPECT_TRUE(isLibraryName(copy.filename().string(), "Mat en 2")) << copy;
    EXPECT_TRUE(fs::exists(picked));
    EXPECT_EQ(app.settings.string("TavoselaLastPdfDirectory"), (elsewhere / "livres").string());
    // Without a given title, the panel shows its default French texts, accepts a single PDF file
    // and has no starting folder.
    const auto panel = app.dialogs.shownOpenPanels().back();
    EXPECT_EQ(panel.title, "Ouvrir un PDF vivant");
    EXPECT_EQ(panel.message, "Choisis un document PDF contenant des diagrammes d’échecs.");
    EXPECT_EQ(panel.prompt, "Ouvrir le PDF");
    EXPECT_EQ(panel.allowedExtensions, std::vector<std::string>{"pdf"});
    EXPECT_FALSE(panel.allowsMultipleSelection);
    EXPECT_FALSE(panel.canChooseDirectories);
    EXPECT_FALSE(panel.directory.has_value());

    app.dialogs.answerOpenPanel(std::vector<std::string>{picked.string()});
    // Without storePermanently, the file opens where it lies, unmanaged. The panel takes the given
    // title and starts in the folder remembered by the first pick.
    const json inPlace = request("pickInteractivePdf", {{"title", "Choisir"}});
    EXPECT_EQ(inPlace["managed"], false);
    EXPECT_EQ(inPlace["path"], picked.string());
    EXPECT_EQ(app.dialogs.shownOpenPanels().back().title, "Choisir");
    EXPECT_EQ(app.dialogs.shownOpenPanels().back().directory, (elsewhere / "livres").string());
    // Opening in place makes no copy, so the library still holds only the first one.
    EXPECT_EQ(namesIn(library).size(), 1u);

    app.dialogs.answerOpenPanel(std::nullopt);
    // A cancelled panel gets a reply with cancelled true and a French error text.
    EXPECT_EQ(request("pickInteractivePdf"),
              (json{{"requestId", "r"}, {"ok", false}, {"cancelled", true}, {"error", "Sélection du PDF annulée."}}));
    // Without a requestId, the pick gets no reply.
    EXPECT_TRUE(post({{"action", "pickInteractivePdf"}}).empty());
}

} // namespace
} // namespace tavomac
