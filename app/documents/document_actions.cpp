#include "app/documents/document_actions.h"

#include "app/documents/database_archives.h"

namespace tavomac {

void wireDocumentActions(ActionHandlers& handlers) {
    // Durable game-database archives.
    handlers.handleRememberTvbDatabase = &handleRememberTvbDatabase;
    handlers.handleListRememberedTvbDatabases = &handleListRememberedTvbDatabases;
    handlers.handleLoadRememberedTvbDatabase = &handleLoadRememberedTvbDatabase;
    handlers.handleLoadRememberedTvbDatabaseChunk = &handleLoadRememberedTvbDatabaseChunk;
    handlers.handleForgetRememberedTvbDatabase = &handleForgetRememberedTvbDatabase;
}

} // namespace tavomac
