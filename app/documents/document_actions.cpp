/*
 * Binds each document, database, file, report and tactics action name to its handler in one
 * registry, and each handler receives the same DocumentsContext. ContextActions wraps the registry
 * and the context. add registers a handler under an action name, with the name of the reply
 * function as the third argument. Replies are shared by group: the saves, the PDF export and the
 * auto-test archive actions name receiveNativeSaveResult, and the database, open-panel and
 * opening-book actions name receiveNativeOpenResult.
 */
#include "app/documents/document_actions.h"

#include "app/documents/autotest_archives.h"
#include "app/documents/database_archives.h"
#include "app/documents/html_reports.h"
#include "app/documents/open_panels.h"
#include "app/documents/opening_books.h"
#include "app/documents/player_photos.h"
#include "app/documents/save_panels.h"
#include "app/documents/tactics.h"

namespace tavomac {

// DocumentsContext is only two references, so passing it by value gives every registration the
// same documents state and bridge host.
void registerDocumentActions(ActionRegistry& registry, DocumentsContext documents) {
    ContextActions actions(registry, documents);
    // Saving and exporting.
    actions.add("saveJpg", &handleSaveJpg, "receiveNativeSaveResult");
    actions.add("saveBinary", &handleSaveBinary, "receiveNativeSaveResult");
    actions.add("saveText", &handleSaveText, "receiveNativeSaveResult");
    actions.add("savePlayerPhotoFolder", &handleSavePlayerPhotoFolder, "receiveNativeSaveResult");
    // Auto-test archives and showing files.
    actions.add("archiveAutotestRun", &handleArchiveAutotestRun, "receiveNativeSaveResult");
    actions.add("openAutotestArchiveFolder", &handleOpenAutotestArchiveFolder, "receiveNativeSaveResult");
    // revealPath is the one action registered with no reply function name.
    actions.add("revealPath", &handleRevealPath);
    // Durable game-database archives.
    actions.add("rememberTvbDatabase", &handleRememberTvbDatabase, "receiveNativeOpenResult");
    actions.add("listRememberedTvbDatabases", &handleListRememberedTvbDatabases, "receiveNativeOpenResult");
    actions.add("loadRememberedTvbDatabase", &handleLoadRememberedTvbDatabase, "receiveNativeOpenResult");
    actions.add("loadRememberedTvbDatabaseChunk", &handleLoadRememberedTvbDatabaseChunk, "receiveNativeOpenResult");
    actions.add("forgetRememberedTvbDatabase", &handleForgetRememberedTvbDatabase, "receiveNativeOpenResult");
    // Open panels.
    actions.add("openPgn", &handleOpenPgn, "receiveNativeOpenResult");
    actions.add("openTvtTournament", &handleOpenTvtTournament, "receiveNativeOpenResult");
    actions.add("pickOpeningBook", &handlePickOpeningBook, "receiveNativeOpenResult");
    // Recent opening books.
    actions.add("listRecentOpeningBooks", &handleListRecentOpeningBooks, "receiveNativeOpenResult");
    actions.add("openRecentOpeningBook", &handleOpenRecentOpeningBook, "receiveNativeOpenResult");
    actions.add("forgetRecentOpeningBook", &handleForgetRecentOpeningBook, "receiveNativeOpenResult");
    // HTML reports printed or saved as PDF.
    actions.add("printHtml", &handlePrintHtml, "receiveNativePrintResult");
    // savePdf answers through the save reply like the other exports, while printHtml uses its own
    // print reply function.
    actions.add("savePdf", &handleSavePdf, "receiveNativeSaveResult");
    // Tactics collections.
    actions.add("scanTacticsFolder", &handleScanTacticsFolder, "receiveNativeTacticsResult");
    // pickTacticsFolder is the only action registered through addOnMain, and it binds the panel
    // presenter directly instead of a handle function.
    actions.addOnMain("pickTacticsFolder", &presentTacticsFolderPanel, "receiveNativeTacticsResult");
    actions.add("loadTacticsPgn", &handleLoadTacticsPgn, "receiveNativeTacticsResult");
    actions.add("appendTacticsPgn", &handleAppendTacticsPgn, "receiveNativeTacticsResult");
}

} // namespace tavomac
