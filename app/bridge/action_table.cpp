/*
 * Maps each action name the page can post to the AppDelegate operation that serves it, and exposes
 * that mapping and a short list of store-restricted actions as spans. Each row of Rows holds the
 * action name, an optional alias, an adapter that calls the operation, a check for whether the
 * operation is wired, and the page function that answers the requester, or null when nothing
 * answers. The adapters are templates over a pointer to an ActionHandlers member. They read that
 * slot only when called, so an empty slot behaves like an unknown action. Some adapters call at
 * once. Others hand the slot to the delegate's performOnMain, performPanelActionOnMain or
 * performRequestOnMain, which run it later on the main queue and read the slot a second time. Four
 * rows pick their own arguments out of the body instead of using a generic adapter.
 */
#include "app/bridge/action_table.h"

#include "app/bridge/request.h"
#include "app/shell/app_delegate.h"

namespace tavomac {

namespace {

using Json = nlohmann::json;

// ---- How a row calls its slot --------------------------------------------
// Each reads the slot when it calls it: an empty slot does nothing, exactly
// as an action without a row.

template <BodyHandler ActionHandlers::*Slot>
void withBody(AppDelegate& self, const Json& body, const WebViewRef&) {
    // `self.actionHandlers.*Slot` selects the member that the template argument names, and its
    // truth value says whether it holds a callable. The handler receives the delegate as its first
    // argument. The unused WebViewRef parameter gives every adapter the same signature, so one
    // array can store them all.
    if (const auto& handler = self.actionHandlers.*Slot) handler(self, body);
}

// Same as withBody, but the sender is forwarded as received, even when it is empty.
template <BodyAndWebViewHandler ActionHandlers::*Slot>
void withBodyAndWebView(AppDelegate& self, const Json& body, const WebViewRef& sender) {
    // The sender here is whatever the dispatcher resolved. The DragNeedsASenderWebView test shows
    // that this falls back to the main web view when the posting view is gone.
    if (const auto& handler = self.actionHandlers.*Slot) handler(self, body, sender);
}

// For operations that act on the sender itself (a drag starts from it).
template <BodyAndWebViewHandler ActionHandlers::*Slot>
void onlyWithWebView(AppDelegate& self, const Json& body, const WebViewRef& sender) {
    // An empty sender drops the request before the slot is even read. This happens when the
    // posting view has gone and there is no main web view. The handler is then never called with a
    // null view, which is what DragNeedsASenderWebView expects.
    if (!sender) return;
    if (const auto& handler = self.actionHandlers.*Slot) handler(self, body, sender);
}

// Later on the main queue, with the delegate only; the body is not read.
template <DelegateStep ActionHandlers::*Slot>
void onMain(AppDelegate& self, const Json&, const WebViewRef&) {
    // The slot is checked now, so an unwired step is never queued.
    if (!(self.actionHandlers.*Slot)) return;
    // The lambda captures nothing. Slot is a template argument, and the delegate is handed back as
    // `later` when the queue runs it.
    self.performOnMain([](AppDelegate& later) {
        // The slot is read a second time at run time. If the slot was emptied between posting and
        // draining the queue, the step does nothing, as the OneLineRegistersAnAction test checks
        // with replace.
        if (const auto& step = later.actionHandlers.*Slot) step(later);
    });
}

// Immediate counterpart of onMain: it calls the slot at once with the delegate only, and the body
// and sender are ignored.
template <DelegateStep ActionHandlers::*Slot>
void withNothing(AppDelegate& self, const Json&, const WebViewRef&) {
    if (const auto& handler = self.actionHandlers.*Slot) handler(self);
}

template <PanelStep ActionHandlers::*Slot>
void panelOnMain(AppDelegate& self, const Json& body, const WebViewRef&) {
    // An empty slot returns before anything is queued, so no request identifier is taken from the
    // body.
    if (!(self.actionHandlers.*Slot)) return;
    // The delegate takes the request identifier from the body. The RowsReadTheirOwnArguments test
    // shows that a missing identifier arrives as "". No sender is passed on, so panel steps never
    // see the web view.
    self.performPanelActionOnMain(body, [](AppDelegate& later, const std::string& requestId) {
        // The slot is re-read when the queue runs, so emptying it in the meantime makes this a
        // no-op.
        if (const auto& step = later.actionHandlers.*Slot) step(later, requestId);
    });
}

template <RequestStep ActionHandlers::*Slot>
void requestOnMain(AppDelegate& self, const Json& body, const WebViewRef& sender) {
    // The slot is checked before the body and sender are handed to the queue.
    if (!(self.actionHandlers.*Slot)) return;
    // Unlike panelOnMain, this also forwards the sender. The step therefore knows which web view
    // asked, for example the pickTacticsFolder row.
    self.performRequestOnMain(body, sender,
                              [](AppDelegate& later, const WebViewRef& webView, const std::string& requestId) {
                                  // The slot is re-read at run time, like the other queued
                                  // adapters.
                                  if (const auto& step = later.actionHandlers.*Slot) step(later, webView, requestId);
                              });
}

// Whether the operation of a row has been built and wired.
template <auto Slot>
bool wired(const AppDelegate& self) {
    // `template <auto Slot>` accepts a pointer to a member of any slot type, so this one check
    // serves every shape. Rows whose adapter is hand-written name the slot that adapter reads;
    // both preference rows, for example, check handleSavePreferencesObject.
    return static_cast<bool>(self.actionHandlers.*Slot);
}

// ---- Rows with their own argument --------------------------------------------

void openPositionLearningWindow(AppDelegate& self, const Json& body, const WebViewRef&) {
    // The payload is looked up by key without creating it, because body is const.
    auto payload = body.find("payload");
    // A missing payload or a non-object one ends the call. The tests show this for an array such
    // as [1, 2], while an empty object {} still passes through.
    if (payload == body.end() || !payload->is_object()) return;
    // Only the inner payload object is handed on, not the whole body.
    if (const auto& handler = self.actionHandlers.handleOpenPositionLearningWindow) handler(self, *payload);
}

// Both preference rows share handleSavePreferencesObject. They differ only in the delegate's key
// member passed as the third argument.
void saveWorkspaceTabPreferences(AppDelegate& self, const Json& body, const WebViewRef&) {
    // Here that key is workspaceTabPreferencesKey. The test expects it to equal
    // "TavoMacWorkspaceTabPreferencesV1".
    if (const auto& handler = self.actionHandlers.handleSavePreferencesObject)
        handler(self, body, self.workspaceTabPreferencesKey);
}

// Same shared handler as above, but keyed by enginePreferencesKey.
void saveEnginePreferences(AppDelegate& self, const Json& body, const WebViewRef&) {
    // The test expects this key to equal "TavoMacEnginePreferencesV1".
    if (const auto& handler = self.actionHandlers.handleSavePreferencesObject)
        handler(self, body, self.enginePreferencesKey);
}

// The call is made at once. The success flag is always true and the error text is always empty.
void getOpenAIKeyStatus(AppDelegate& self, const Json& body, const WebViewRef&) {
    // requestIdOf yields an optional. A body without requestId, or with a number such as 9, ends
    // up as "" through value_or, as RowsReadTheirOwnArguments checks.
    if (const auto& handler = self.actionHandlers.handleGetOpenAIKeyStatus)
        handler(self, requestIdOf(body).value_or(std::string()), true, "");
}

using H = ActionHandlers;

// In compare order. Each row names the page function that answers the
// requester (nothing for operations that answer nothing, or that only push
// to another web view); the comment repeats it with what else is sent.
const ActionRow Rows[] = {
    {"saveJpg", nullptr, withBodyAndWebView<&H::handleSaveJpg>, wired<&H::handleSaveJpg>, "receiveNativeSaveResult"},
    {"saveBinary", nullptr, withBodyAndWebView<&H::handleSaveBinary>, wired<&H::handleSaveBinary>, "receiveNativeSaveResult"},
    {"savePlayerPhotoFolder", nullptr, withBodyAndWebView<&H::handleSavePlayerPhotoFolder>, wired<&H::handleSavePlayerPhotoFolder>, "receiveNativeSaveResult"},
    {"saveText", nullptr, withBodyAndWebView<&H::handleSaveText>, wired<&H::handleSaveText>, "receiveNativeSaveResult"},
    {"archiveAutotestRun", nullptr, withBody<&H::handleArchiveAutotestRun>, wired<&H::handleArchiveAutotestRun>, "receiveNativeSaveResult"},
    {"openAutotestArchiveFolder", nullptr, withBody<&H::handleOpenAutotestArchiveFolder>, wired<&H::handleOpenAutotestArchiveFolder>, "receiveNativeSaveResult"},
    {"revealPath", nullptr, withBody<&H::handleRevealPath>, wired<&H::handleRevealPath>, nullptr},
    {"savePdf", nullptr, withBodyAndWebView<&H::handleSavePdf>, wired<&H::handleSavePdf>, "receiveNativeSaveResult"},
    {"openPgn", nullptr, withBodyAndWebView<&H::handleOpenPgn>, wired<&H::handleOpenPgn>, "receiveNativeOpenResult"},
    {"rememberTvbDatabase", nullptr, withBody<&H::handleRememberTvbDatabase>, wired<&H::handleRememberTvbDatabase>, "receiveNativeOpenResult"},
    {"listRememberedTvbDatabases", nullptr, withBody<&H::handleListRememberedTvbDatabases>, wired<&H::handleListRememberedTvbDatabases>, "receiveNativeOpenResult"},
    {"loadRememberedTvbDatabase", nullptr, withBody<&H::handleLoadRememberedTvbDatabase>, wired<&H::handleLoadRememberedTvbDatabase>, "receiveNativeOpenResult"},
    {"loadRememberedTvbDatabaseChunk", nullptr, withBody<&H::handleLoadRememberedTvbDatabaseChunk>, wired<&H::handleLoadRememberedTvbDatabaseChunk>, "receiveNativeOpenResult"},
    {"forgetRememberedTvbDatabase", nullptr, withBody<&H::handleForgetRememberedTvbDatabase>, wired<&H::handleForgetRememberedTvbDatabase>, "receiveNativeOpenResult"},
    {"openTvtTournament", nullptr, withBodyAndWebView<&H::handleOpenTvtTournament>, wired<&H::handleOpenTvtTournament>, "receiveNativeOpenResult"},
    {"pickOpeningBook", nullptr, withBodyAndWebView<&H::handlePickOpeningBook>, wired<&H::handlePickOpeningBook>, "receiveNativeOpenResult"},
    {"pickInteractivePdf", nullptr, withBodyAndWebView<&H::handlePickInteractivePdf>, wired<&H::handlePickInteractivePdf>, "receiveNativeInteractivePdfResult"},
    {"pickTavoBookSource", nullptr, withBodyAndWebView<&H::handlePickTavoBookSource>, wired<&H::handlePickTavoBookSource>, "receiveNativeInteractivePdfResult"},
    {"pickTacticsFolder", nullptr, requestOnMain<&H::presentTacticsFolderPanel>, wired<&H::presentTacticsFolderPanel>, "receiveNativeTacticsResult"},
    {"scanTacticsFolder", nullptr, withBody<&H::handleScanTacticsFolder>, wired<&H::handleScanTacticsFolder>, "receiveNativeTacticsResult"},
    {"loadTacticsPgn", nullptr, withBody<&H::handleLoadTacticsPgn>, wired<&H::handleLoadTacticsPgn>, "receiveNativeTacticsResult"},
    {"appendTacticsPgn", nullptr, withBody<&H::handleAppendTacticsPgn>, wired<&H::handleAppendTacticsPgn>, "receiveNativeTacticsResult"},
    {"saveTavoBookSource", nullptr, withBody<&H::handleSaveTavoBookSource>, wired<&H::handleSaveTavoBookSource>, "receiveNativeInteractivePdfResult"},
    {"loadTavoBookSourceLanguage", nullptr, withBody<&H::handleLoadTavoBookSourceLanguage>, wired<&H::handleLoadTavoBookSourceLanguage>, "receiveNativeInteractivePdfResult"},
    {"beginInteractivePdfImport", nullptr, withBody<&H::handleBeginInteractivePdfImport>, wired<&H::handleBeginInteractivePdfImport>, "receiveNativeInteractivePdfResult"},
    {"appendInteractivePdfImport", nullptr, withBody<&H::handleAppendInteractivePdfImport>, wired<&H::handleAppendInteractivePdfImport>, "receiveNativeInteractivePdfResult"},
    {"finishInteractivePdfImport", nullptr, withBody<&H::handleFinishInteractivePdfImport>, wired<&H::handleFinishInteractivePdfImport>, "receiveNativeInteractivePdfResult"},
    {"openStoredInteractivePdf", nullptr, withBody<&H::handleOpenStoredInteractivePdf>, wired<&H::handleOpenStoredInteractivePdf>, "receiveNativeInteractivePdfResult"},
    {"listStoredInteractivePdfs", nullptr, withBody<&H::handleListStoredInteractivePdfs>, wired<&H::handleListStoredInteractivePdfs>, "receiveNativeInteractivePdfResult"},
    {"extractInteractivePdfDocumentData", nullptr, withBody<&H::handleExtractInteractivePdfDocumentData>, wired<&H::handleExtractInteractivePdfDocumentData>, "receiveNativeInteractivePdfResult"},
    {"analyzeChessBookPageImage", nullptr, withBody<&H::handleAnalyzeChessBookPageImage>, wired<&H::handleAnalyzeChessBookPageImage>, "receiveNativeInteractivePdfResult"},
    {"createInteractivePdfFromGames", nullptr, withBody<&H::handleCreateInteractivePdfFromGames>, wired<&H::handleCreateInteractivePdfFromGames>, "receiveNativeInteractivePdfResult"},
    {"beginInteractivePdfFileDrag", nullptr, onlyWithWebView<&H::handleBeginInteractivePdfFileDrag>, wired<&H::handleBeginInteractivePdfFileDrag>, nullptr},
    {"exportInteractivePdfFile", nullptr, withBodyAndWebView<&H::handleExportInteractivePdfFile>, wired<&H::handleExportInteractivePdfFile>, "receiveNativeSaveResult"},
    {"deleteStoredInteractivePdf", nullptr, withBody<&H::handleDeleteStoredInteractivePdf>, wired<&H::handleDeleteStoredInteractivePdf>, "receiveNativeInteractivePdfResult"},
    {"renderInteractivePdfPage", nullptr, withBody<&H::handleRenderInteractivePdfPage>, wired<&H::handleRenderInteractivePdfPage>, "receiveNativeInteractivePdfResult"},
    {"renderInteractivePdfRegion", nullptr, withBody<&H::handleRenderInteractivePdfRegion>, wired<&H::handleRenderInteractivePdfRegion>, "receiveNativeInteractivePdfResult"},
    {"listRecentOpeningBooks", nullptr, withBody<&H::handleListRecentOpeningBooks>, wired<&H::handleListRecentOpeningBooks>, "receiveNativeOpenResult"},
    {"openRecentOpeningBook", nullptr, withBody<&H::handleOpenRecentOpeningBook>, wired<&H::handleOpenRecentOpeningBook>, "receiveNativeOpenResult"},
    {"forgetRecentOpeningBook", nullptr, withBody<&H::handleForgetRecentOpeningBook>, wired<&H::handleForgetRecentOpeningBook>, "receiveNativeOpenResult"},
    {"pickEngine", nullptr, withBodyAndWebView<&H::handlePickEngine>, wired<&H::handlePickEngine>, "receiveNativeOpenResult"},
    {"installEngineUpdate", nullptr, withBody<&H::handleInstallEngineUpdate>, wired<&H::handleInstallEngineUpdate>, "receiveNativeUpdateResult"},
    {"pickVideoLink", nullptr, withBodyAndWebView<&H::handlePickVideoLink>, wired<&H::handlePickVideoLink>, "receiveNativeVideoLinkResult"},
    {"openVideoPath", nullptr, withBody<&H::handleOpenVideoPath>, wired<&H::handleOpenVideoPath>, nullptr},
    {"openVideoLink", nullptr, withBody<&H::handleOpenVideoLink>, wired<&H::handleOpenVideoLink>, "receiveNativeOpenVideoResult"},
    {"openTavoMediaWindow", nullptr, onMain<&H::openTavoMediaWindowOnMain>, wired<&H::openTavoMediaWindowOnMain>, nullptr},
    {"beginTavoMediaRecording", nullptr, onMain<&H::beginTavoMediaRecordingOnMain>, wired<&H::beginTavoMediaRecordingOnMain>, nullptr},
    {"openPositionLearningWindow", nullptr, openPositionLearningWindow, wired<&H::handleOpenPositionLearningWindow>, nullptr},
    {"positionLearningReady", nullptr, withNothing<&H::handlePositionLearningReady>, wired<&H::handlePositionLearningReady>, nullptr}, // pushes receiveNativePositionLearningSnapshot
    {"positionLearningUpdate", nullptr, withBody<&H::handlePositionLearningUpdate>, wired<&H::handlePositionLearningUpdate>, nullptr}, // pushes receiveNativePositionLearningUpdate
    {"scoreDiagramWithNativeCore", nullptr, withBody<&H::handleScoreDiagramWithNativeCore>, wired<&H::handleScoreDiagramWithNativeCore>, "receiveNativeDiagramCoreResult"},
    {"normalizeLichessClockWithNativeCore", nullptr, withBody<&H::handleNormalizeLichessClockWithNativeCore>, wired<&H::handleNormalizeLichessClockWithNativeCore>, "receiveNativeLichessClockResult"},
    {"closePositionLearningWindow", nullptr, onMain<&H::closePositionLearningWindowOnMain>, wired<&H::closePositionLearningWindowOnMain>, nullptr},
    {"printHtml", nullptr, withBodyAndWebView<&H::handlePrintHtml>, wired<&H::handlePrintHtml>, "receiveNativePrintResult"},
    {"pickBoardRegion", nullptr, panelOnMain<&H::handlePickBoardRegion>, wired<&H::handlePickBoardRegion>, "receiveNativeBoardRegionResult"},
    {"pickAndCaptureBoardRegion", nullptr, panelOnMain<&H::handlePickAndCaptureBoardRegion>, wired<&H::handlePickAndCaptureBoardRegion>, "receiveNativeCaptureResult"},
    {"captureBoardRegion", nullptr, withBody<&H::handleCaptureBoardRegion>, wired<&H::handleCaptureBoardRegion>, "receiveNativeCaptureResult"},
    {"captureBoardScanScreen", nullptr, withBody<&H::handleCaptureBoardScanScreen>, wired<&H::handleCaptureBoardScanScreen>, "receiveNativeScreenCaptureResult"},
    {"readClipboard", nullptr, withBody<&H::handleReadClipboard>, wired<&H::handleReadClipboard>, "receiveNativeClipboardResult"},
    {"formatLessonText", nullptr, withBodyAndWebView<&H::handleFormatLessonText>, wired<&H::handleFormatLessonText>, "receiveNativeLessonTextFormatResult"},
    {"saveBoardOrientation", nullptr, withBody<&H::handleSaveBoardOrientation>, wired<&H::handleSaveBoardOrientation>, nullptr},
    {"saveBoardVisualTheme", nullptr, withBody<&H::handleSaveBoardVisualTheme>, wired<&H::handleSaveBoardVisualTheme>, nullptr},
    {"saveStartupWorkspaceView", nullptr, withBody<&H::handleSaveStartupWorkspaceView>, wired<&H::handleSaveStartupWorkspaceView>, nullptr},
    {"saveWorkspaceTabPreferences", nullptr, saveWorkspaceTabPreferences, wired<&H::handleSavePreferencesObject>, nullptr},
    {"pickWorkspaceTabColor", nullptr, withBodyAndWebView<&H::handlePickWorkspaceTabColor>, wired<&H::handlePickWorkspaceTabColor>, "receiveNativeWorkspaceTabColorResult"},
    {"savePanelLayout", nullptr, withBody<&H::handleSavePanelLayout>, wired<&H::handleSavePanelLayout>, nullptr},
    {"saveEnginePreferences", nullptr, saveEnginePreferences, wired<&H::handleSavePreferencesObject>, nullptr},
    {"saveInterfaceLanguage", nullptr, withBody<&H::handleSaveInterfaceLanguage>, wired<&H::handleSaveInterfaceLanguage>, nullptr},
    {"detachedBoardReady", "detachedBoardRequestSnapshot", onMain<&H::requestDetachedBoardSnapshot>, wired<&H::requestDetachedBoardSnapshot>, nullptr}, // none: asks the main page
    {"detachedBoardSnapshot", nullptr, withBody<&H::handleDetachedBoardSnapshot>, wired<&H::handleDetachedBoardSnapshot>, nullptr}, // pushes receiveNativeDetachedBoardSnapshot
    {"detachedBoardCommand", nullptr, withBody<&H::handleDetachedBoardCommand>, wired<&H::handleDetachedBoardCommand>, nullptr}, // pushes receiveNativeDetachedBoardCommand
    {"forgetApprovedEngine", nullptr, withBody<&H::handleForgetApprovedEngine>, wired<&H::handleForgetApprovedEngine>, nullptr},
    {"getOpenAIKeyStatus", nullptr, getOpenAIKeyStatus, wired<&H::handleGetOpenAIKeyStatus>, "receiveNativeOpenAIResult"},
    {"promptOpenAIKey", nullptr, panelOnMain<&H::handlePromptOpenAIKey>, wired<&H::handlePromptOpenAIKey>, "receiveNativeOpenAIResult"},
    {"saveOpenAIKey", nullptr, withBody<&H::handleSaveOpenAIKey>, wired<&H::handleSaveOpenAIKey>, "receiveNativeOpenAIResult"},
    {"clearOpenAIKey", nullptr, withBody<&H::handleClearOpenAIKey>, wired<&H::handleClearOpenAIKey>, "receiveNativeOpenAIResult"},
    {"askAICoach", nullptr, withBody<&H::handleAskAICoach>, wired<&H::handleAskAICoach>, "receiveNativeOpenAIResult"},
    {"speakAICoach", nullptr, withBody<&H::handleSpeakAICoach>, wired<&H::handleSpeakAICoach>, "receiveNativeOpenAIResult"}, // receiveNativeOpenAIResult, then receiveNativeAICoachPlaybackState
    {"stopAICoachSpeech", nullptr, onMain<&H::handleStopAICoachSpeech>, wired<&H::handleStopAICoachSpeech>, "receiveNativeAICoachPlaybackState"},
    {"startAICoachListening", nullptr, withBody<&H::handleStartAICoachListening>, wired<&H::handleStartAICoachListening>, "receiveNativeOpenAIResult"},
    {"stopAICoachListening", nullptr, onMain<&H::handleStopAICoachListening>, wired<&H::handleStopAICoachListening>, "receiveNativeOpenAIResult"},
    {"startMoveCommentAudioRecording", nullptr, withBody<&H::handleStartMoveCommentAudioRecording>, wired<&H::handleStartMoveCommentAudioRecording>, "receiveNativeMoveAudioResult"},
    {"stopMoveCommentAudioRecording", nullptr, withBody<&H::handleStopMoveCommentAudioRecording>, wired<&H::handleStopMoveCommentAudioRecording>, "receiveNativeMoveAudioResult"},
};

// Each row repeats an action name and the same reply function its Rows entry names, paired with a
// message string. For example, pickEngine goes with receiveNativeOpenResult in both arrays. Only
// two actions are listed.
const StoreRestriction Restrictions[] = {
    {"pickEngine", "receiveNativeOpenResult",
     "La version Mac App Store utilise uniquement le moteur Tavo intégré et signé."},
    {"installEngineUpdate", "receiveNativeUpdateResult",
     "Les mises à jour de Tavo Engine sont livrées avec les mises à jour du Mac App Store."},
};

} // namespace

// The static array converts to a span over storage that lives for the whole program, so callers
// may keep the span. The rows appear in their declared order.
std::span<const ActionRow> actionTable() {
    // Returns a non-owning view; no rows are copied.
    return Rows;
}

// Returns a span over the static Restrictions array, which code outside this file reads.
std::span<const StoreRestriction> storeRestrictedActions() {
    return Restrictions;
}

} // namespace tavomac
