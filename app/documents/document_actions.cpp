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

void wireDocumentActions(ActionHandlers& handlers) {
    // Saving and exporting.
    handlers.handleSaveJpg = &handleSaveJpg;
    handlers.handleSaveBinary = &handleSaveBinary;
    handlers.handleSaveText = &handleSaveText;
    handlers.handleSavePlayerPhotoFolder = &handleSavePlayerPhotoFolder;
    // Auto-test archives and showing files.
    handlers.handleArchiveAutotestRun = &handleArchiveAutotestRun;
    handlers.handleOpenAutotestArchiveFolder = &handleOpenAutotestArchiveFolder;
    handlers.handleRevealPath = &handleRevealPath;
    // Durable game-database archives.
    handlers.handleRememberTvbDatabase = &handleRememberTvbDatabase;
    handlers.handleListRememberedTvbDatabases = &handleListRememberedTvbDatabases;
    handlers.handleLoadRememberedTvbDatabase = &handleLoadRememberedTvbDatabase;
    handlers.handleLoadRememberedTvbDatabaseChunk = &handleLoadRememberedTvbDatabaseChunk;
    handlers.handleForgetRememberedTvbDatabase = &handleForgetRememberedTvbDatabase;
    // Open panels.
    handlers.handleOpenPgn = &handleOpenPgn;
    handlers.handleOpenTvtTournament = &handleOpenTvtTournament;
    handlers.handlePickOpeningBook = &handlePickOpeningBook;
    // Recent opening books.
    handlers.handleListRecentOpeningBooks = &handleListRecentOpeningBooks;
    handlers.handleOpenRecentOpeningBook = &handleOpenRecentOpeningBook;
    handlers.handleForgetRecentOpeningBook = &handleForgetRecentOpeningBook;
    // HTML reports printed or saved as PDF.
    handlers.handlePrintHtml = &handlePrintHtml;
    handlers.handleSavePdf = &handleSavePdf;
    // Tactics collections.
    handlers.handleScanTacticsFolder = &handleScanTacticsFolder;
    handlers.presentTacticsFolderPanel = &presentTacticsFolderPanel;
    handlers.handleLoadTacticsPgn = &handleLoadTacticsPgn;
    handlers.handleAppendTacticsPgn = &handleAppendTacticsPgn;
}

} // namespace tavomac
