#include "app/bridge/action_table.h"

#include "app/shell/app_delegate.h"

namespace tavomac {

namespace {

using Json = nlohmann::json;

// ---- How a row calls its slot --------------------------------------------
// Each reads the slot when it calls it: an empty slot does nothing, exactly
// as an action without a row.

template <BodyHandler ActionHandlers::*Slot>
void withBody(AppDelegate& self, const Json& body, const WebViewRef&) {
    if (const auto& handler = self.actionHandlers.*Slot) handler(self, body);
}

template <BodyAndWebViewHandler ActionHandlers::*Slot>
void withBodyAndWebView(AppDelegate& self, const Json& body, const WebViewRef& sender) {
    if (const auto& handler = self.actionHandlers.*Slot) handler(self, body, sender);
}

// For operations that act on the sender itself (a drag starts from it).
template <BodyAndWebViewHandler ActionHandlers::*Slot>
void onlyWithWebView(AppDelegate& self, const Json& body, const WebViewRef& sender) {
    if (!sender) return;
    if (const auto& handler = self.actionHandlers.*Slot) handler(self, body, sender);
}

// Later on the main queue, with the delegate only; the body is not read.
template <DelegateStep ActionHandlers::*Slot>
void onMain(AppDelegate& self, const Json&, const WebViewRef&) {
    if (!(self.actionHandlers.*Slot)) return;
    self.performOnMain([](AppDelegate& later) {
        if (const auto& step = later.actionHandlers.*Slot) step(later);
    });
}

template <DelegateStep ActionHandlers::*Slot>
void withNothing(AppDelegate& self, const Json&, const WebViewRef&) {
    if (const auto& handler = self.actionHandlers.*Slot) handler(self);
}

template <PanelStep ActionHandlers::*Slot>
void panelOnMain(AppDelegate& self, const Json& body, const WebViewRef&) {
    if (!(self.actionHandlers.*Slot)) return;
    self.performPanelActionOnMain(body, [](AppDelegate& later, const std::string& requestId) {
        if (const auto& step = later.actionHandlers.*Slot) step(later, requestId);
    });
}

template <RequestStep ActionHandlers::*Slot>
void requestOnMain(AppDelegate& self, const Json& body, const WebViewRef& sender) {
    if (!(self.actionHandlers.*Slot)) return;
    self.performRequestOnMain(body, sender,
                              [](AppDelegate& later, const WebViewRef& webView, const std::string& requestId) {
                                  if (const auto& step = later.actionHandlers.*Slot) step(later, webView, requestId);
                              });
}

std::string textRequestId(const Json& body) {
    auto it = body.find("requestId");
    return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// ---- Rows with their own argument --------------------------------------------

void openPositionLearningWindow(AppDelegate& self, const Json& body, const WebViewRef&) {
    auto payload = body.find("payload");
    if (payload == body.end() || !payload->is_object()) return;
    if (const auto& handler = self.actionHandlers.handleOpenPositionLearningWindow) handler(self, *payload);
}

void saveWorkspaceTabPreferences(AppDelegate& self, const Json& body, const WebViewRef&) {
    if (const auto& handler = self.actionHandlers.handleSavePreferencesObject)
        handler(self, body, self.workspaceTabPreferencesKey);
}

void saveEnginePreferences(AppDelegate& self, const Json& body, const WebViewRef&) {
    if (const auto& handler = self.actionHandlers.handleSavePreferencesObject)
        handler(self, body, self.enginePreferencesKey);
}

void getOpenAIKeyStatus(AppDelegate& self, const Json& body, const WebViewRef&) {
    if (const auto& handler = self.actionHandlers.handleGetOpenAIKeyStatus)
        handler(self, textRequestId(body), true, "");
}

using H = ActionHandlers;

// In compare order. The comment of each row names the page function that
// answers the requester ("none" for operations that answer nothing).
const ActionRow Rows[] = {
    {"saveJpg", nullptr, withBodyAndWebView<&H::handleSaveJpg>},                    // receiveNativeSaveResult
    {"saveBinary", nullptr, withBodyAndWebView<&H::handleSaveBinary>},              // receiveNativeSaveResult
    {"savePlayerPhotoFolder", nullptr, withBodyAndWebView<&H::handleSavePlayerPhotoFolder>}, // receiveNativeSaveResult
    {"saveText", nullptr, withBodyAndWebView<&H::handleSaveText>},                  // receiveNativeSaveResult
    {"archiveAutotestRun", nullptr, withBody<&H::handleArchiveAutotestRun>},        // receiveNativeSaveResult
    {"openAutotestArchiveFolder", nullptr, withBody<&H::handleOpenAutotestArchiveFolder>}, // receiveNativeSaveResult
    {"revealPath", nullptr, withBody<&H::handleRevealPath>},                        // none
    {"savePdf", nullptr, withBodyAndWebView<&H::handleSavePdf>},                    // receiveNativeSaveResult
    {"openPgn", nullptr, withBodyAndWebView<&H::handleOpenPgn>},                    // receiveNativeOpenResult
    {"rememberTvbDatabase", nullptr, withBody<&H::handleRememberTvbDatabase>},      // receiveNativeOpenResult
    {"listRememberedTvbDatabases", nullptr, withBody<&H::handleListRememberedTvbDatabases>}, // receiveNativeOpenResult
    {"loadRememberedTvbDatabase", nullptr, withBody<&H::handleLoadRememberedTvbDatabase>},   // receiveNativeOpenResult
    {"loadRememberedTvbDatabaseChunk", nullptr, withBody<&H::handleLoadRememberedTvbDatabaseChunk>}, // receiveNativeOpenResult
    {"forgetRememberedTvbDatabase", nullptr, withBody<&H::handleForgetRememberedTvbDatabase>}, // receiveNativeOpenResult
    {"openTvtTournament", nullptr, withBodyAndWebView<&H::handleOpenTvtTournament>}, // receiveNativeOpenResult
    {"pickOpeningBook", nullptr, withBodyAndWebView<&H::handlePickOpeningBook>},    // receiveNativeOpenResult
    {"pickInteractivePdf", nullptr, withBodyAndWebView<&H::handlePickInteractivePdf>}, // receiveNativeInteractivePdfResult
    {"pickTavoBookSource", nullptr, withBodyAndWebView<&H::handlePickTavoBookSource>}, // receiveNativeInteractivePdfResult
    {"pickTacticsFolder", nullptr, requestOnMain<&H::presentTacticsFolderPanel>},   // receiveNativeTacticsResult
    {"scanTacticsFolder", nullptr, withBody<&H::handleScanTacticsFolder>},          // receiveNativeTacticsResult
    {"loadTacticsPgn", nullptr, withBody<&H::handleLoadTacticsPgn>},                // receiveNativeTacticsResult
    {"appendTacticsPgn", nullptr, withBody<&H::handleAppendTacticsPgn>},            // receiveNativeTacticsResult
    {"saveTavoBookSource", nullptr, withBody<&H::handleSaveTavoBookSource>},        // receiveNativeInteractivePdfResult
    {"loadTavoBookSourceLanguage", nullptr, withBody<&H::handleLoadTavoBookSourceLanguage>}, // receiveNativeInteractivePdfResult
    {"beginInteractivePdfImport", nullptr, withBody<&H::handleBeginInteractivePdfImport>},   // receiveNativeInteractivePdfResult
    {"appendInteractivePdfImport", nullptr, withBody<&H::handleAppendInteractivePdfImport>}, // receiveNativeInteractivePdfResult
    {"finishInteractivePdfImport", nullptr, withBody<&H::handleFinishInteractivePdfImport>}, // receiveNativeInteractivePdfResult
    {"openStoredInteractivePdf", nullptr, withBody<&H::handleOpenStoredInteractivePdf>},     // receiveNativeInteractivePdfResult
    {"listStoredInteractivePdfs", nullptr, withBody<&H::handleListStoredInteractivePdfs>},   // receiveNativeInteractivePdfResult
    {"extractInteractivePdfDocumentData", nullptr, withBody<&H::handleExtractInteractivePdfDocumentData>}, // receiveNativeInteractivePdfResult
    {"analyzeChessBookPageImage", nullptr, withBody<&H::handleAnalyzeChessBookPageImage>},   // receiveNativeInteractivePdfResult
    {"createInteractivePdfFromGames", nullptr, withBody<&H::handleCreateInteractivePdfFromGames>}, // receiveNativeInteractivePdfResult
    {"beginInteractivePdfFileDrag", nullptr, onlyWithWebView<&H::handleBeginInteractivePdfFileDrag>}, // none
    {"exportInteractivePdfFile", nullptr, withBodyAndWebView<&H::handleExportInteractivePdfFile>},    // receiveNativeSaveResult
    {"deleteStoredInteractivePdf", nullptr, withBody<&H::handleDeleteStoredInteractivePdf>}, // receiveNativeInteractivePdfResult
    {"renderInteractivePdfPage", nullptr, withBody<&H::handleRenderInteractivePdfPage>},     // receiveNativeInteractivePdfResult
    {"renderInteractivePdfRegion", nullptr, withBody<&H::handleRenderInteractivePdfRegion>}, // receiveNativeInteractivePdfResult
    {"listRecentOpeningBooks", nullptr, withBody<&H::handleListRecentOpeningBooks>}, // receiveNativeOpenResult
    {"openRecentOpeningBook", nullptr, withBody<&H::handleOpenRecentOpeningBook>},   // receiveNativeOpenResult
    {"forgetRecentOpeningBook", nullptr, withBody<&H::handleForgetRecentOpeningBook>}, // receiveNativeOpenResult
    {"pickEngine", nullptr, withBodyAndWebView<&H::handlePickEngine>},              // receiveNativeOpenResult
    {"installEngineUpdate", nullptr, withBody<&H::handleInstallEngineUpdate>},      // receiveNativeUpdateResult
    {"pickVideoLink", nullptr, withBodyAndWebView<&H::handlePickVideoLink>},        // receiveNativeVideoLinkResult
    {"openVideoPath", nullptr, withBody<&H::handleOpenVideoPath>},                  // none
    {"openVideoLink", nullptr, withBody<&H::handleOpenVideoLink>},                  // receiveNativeOpenVideoResult
    {"openTavoMediaWindow", nullptr, onMain<&H::openTavoMediaWindowOnMain>},        // none
    {"beginTavoMediaRecording", nullptr, onMain<&H::beginTavoMediaRecordingOnMain>}, // none
    {"openPositionLearningWindow", nullptr, openPositionLearningWindow},            // none
    {"positionLearningReady", nullptr, withNothing<&H::handlePositionLearningReady>}, // pushes receiveNativePositionLearningSnapshot
    {"positionLearningUpdate", nullptr, withBody<&H::handlePositionLearningUpdate>}, // pushes receiveNativePositionLearningUpdate
    {"scoreDiagramWithNativeCore", nullptr, withBody<&H::handleScoreDiagramWithNativeCore>}, // receiveNativeDiagramCoreResult
    {"normalizeLichessClockWithNativeCore", nullptr, withBody<&H::handleNormalizeLichessClockWithNativeCore>}, // receiveNativeLichessClockResult
    {"closePositionLearningWindow", nullptr, onMain<&H::closePositionLearningWindowOnMain>}, // none
    {"printHtml", nullptr, withBodyAndWebView<&H::handlePrintHtml>},                // receiveNativePrintResult
    {"pickBoardRegion", nullptr, panelOnMain<&H::handlePickBoardRegion>},           // receiveNativeBoardRegionResult
    {"pickAndCaptureBoardRegion", nullptr, panelOnMain<&H::handlePickAndCaptureBoardRegion>}, // receiveNativeCaptureResult
    {"captureBoardRegion", nullptr, withBody<&H::handleCaptureBoardRegion>},        // receiveNativeCaptureResult
    {"captureBoardScanScreen", nullptr, withBody<&H::handleCaptureBoardScanScreen>}, // receiveNativeScreenCaptureResult
    {"readClipboard", nullptr, withBody<&H::handleReadClipboard>},                  // receiveNativeClipboardResult
    {"formatLessonText", nullptr, withBodyAndWebView<&H::handleFormatLessonText>},  // receiveNativeLessonTextFormatResult
    {"saveBoardOrientation", nullptr, withBody<&H::handleSaveBoardOrientation>},    // none
    {"saveBoardVisualTheme", nullptr, withBody<&H::handleSaveBoardVisualTheme>},    // none
    {"saveStartupWorkspaceView", nullptr, withBody<&H::handleSaveStartupWorkspaceView>}, // none
    {"saveWorkspaceTabPreferences", nullptr, saveWorkspaceTabPreferences},          // none
    {"pickWorkspaceTabColor", nullptr, withBodyAndWebView<&H::handlePickWorkspaceTabColor>}, // receiveNativeWorkspaceTabColorResult
    {"savePanelLayout", nullptr, withBody<&H::handleSavePanelLayout>},              // none
    {"saveEnginePreferences", nullptr, saveEnginePreferences},                      // none
    {"saveInterfaceLanguage", nullptr, withBody<&H::handleSaveInterfaceLanguage>},  // none
    {"detachedBoardReady", "detachedBoardRequestSnapshot", onMain<&H::requestDetachedBoardSnapshot>}, // none: asks the main page
    {"detachedBoardSnapshot", nullptr, withBody<&H::handleDetachedBoardSnapshot>},  // pushes receiveNativeDetachedBoardSnapshot
    {"detachedBoardCommand", nullptr, withBody<&H::handleDetachedBoardCommand>},    // pushes receiveNativeDetachedBoardCommand
    {"forgetApprovedEngine", nullptr, withBody<&H::handleForgetApprovedEngine>},    // none
    {"getOpenAIKeyStatus", nullptr, getOpenAIKeyStatus},                            // receiveNativeOpenAIResult
    {"promptOpenAIKey", nullptr, panelOnMain<&H::handlePromptOpenAIKey>},           // receiveNativeOpenAIResult
    {"saveOpenAIKey", nullptr, withBody<&H::handleSaveOpenAIKey>},                  // receiveNativeOpenAIResult
    {"clearOpenAIKey", nullptr, withBody<&H::handleClearOpenAIKey>},                // receiveNativeOpenAIResult
    {"askAICoach", nullptr, withBody<&H::handleAskAICoach>},                        // receiveNativeOpenAIResult
    {"speakAICoach", nullptr, withBody<&H::handleSpeakAICoach>},                    // receiveNativeOpenAIResult, then receiveNativeAICoachPlaybackState
    {"stopAICoachSpeech", nullptr, onMain<&H::handleStopAICoachSpeech>},            // receiveNativeAICoachPlaybackState
    {"startAICoachListening", nullptr, withBody<&H::handleStartAICoachListening>},  // receiveNativeOpenAIResult
    {"stopAICoachListening", nullptr, onMain<&H::handleStopAICoachListening>},      // receiveNativeOpenAIResult
    {"startMoveCommentAudioRecording", nullptr, withBody<&H::handleStartMoveCommentAudioRecording>}, // receiveNativeMoveAudioResult
    {"stopMoveCommentAudioRecording", nullptr, withBody<&H::handleStopMoveCommentAudioRecording>},   // receiveNativeMoveAudioResult
};

const StoreRestriction Restrictions[] = {
    {"pickEngine", "receiveNativeOpenResult",
     "La version Mac App Store utilise uniquement le moteur Tavo intégré et signé."},
    {"installEngineUpdate", "receiveNativeUpdateResult",
     "Les mises à jour de Tavo Engine sont livrées avec les mises à jour du Mac App Store."},
};

} // namespace

std::span<const ActionRow> actionTable() {
    return Rows;
}

std::span<const StoreRestriction> storeRestrictedActions() {
    return Restrictions;
}

} // namespace tavomac
