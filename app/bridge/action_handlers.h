// The operations that the bridge's actions call, one slot each. A slot left
// empty makes its action behave as an unknown one (no call, no answer), so
// the action table can be complete before every subsystem is built; each
// subsystem fills its own slots when the AppDelegate is created.
//
// Every slot takes the AppDelegate first, so a member function fills it
// directly: `actionHandlers.handleReadClipboard = &AppDelegate::handleReadClipboard;`.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace tavomac {

class AppDelegate;
namespace platform {
class WebView;
}

using ActionWebView = std::shared_ptr<platform::WebView>;

// The shapes of the operations.
using StringMessageHandler = std::function<void(AppDelegate&, const std::string& command, const ActionWebView&)>;
using BodyHandler = std::function<void(AppDelegate&, const nlohmann::json& body)>;
using BodyAndWebViewHandler = std::function<void(AppDelegate&, const nlohmann::json& body, const ActionWebView&)>;
using DelegateStep = std::function<void(AppDelegate&)>;
using PanelStep = std::function<void(AppDelegate&, const std::string& requestId)>;
using RequestStep = std::function<void(AppDelegate&, const ActionWebView&, const std::string& requestId)>;
using KeyStatusHandler =
    std::function<void(AppDelegate&, const std::string& requestId, bool ok, const std::string& error)>;
using PreferencesObjectHandler =
    std::function<void(AppDelegate&, const nlohmann::json& body, const std::string& defaultsKey)>;

// Every slot, as (shape, name). The one list that both declares the slots
// and lets a test visit them all.
#define TAVOMAC_ACTION_HANDLERS(X)                                  \
    /* window commands: a plain text body */                        \
    X(StringMessageHandler, handleStringMessage)                    \
    /* documents, databases and files */                            \
    X(BodyAndWebViewHandler, handleSaveJpg)                         \
    X(BodyAndWebViewHandler, handleSaveBinary)                      \
    X(BodyAndWebViewHandler, handleSavePlayerPhotoFolder)           \
    X(BodyAndWebViewHandler, handleSaveText)                        \
    X(BodyHandler, handleArchiveAutotestRun)                        \
    X(BodyHandler, handleOpenAutotestArchiveFolder)                 \
    X(BodyHandler, handleRevealPath)                                \
    X(BodyAndWebViewHandler, handleSavePdf)                         \
    X(BodyAndWebViewHandler, handleOpenPgn)                         \
    X(BodyHandler, handleRememberTvbDatabase)                       \
    X(BodyHandler, handleListRememberedTvbDatabases)                \
    X(BodyHandler, handleLoadRememberedTvbDatabase)                 \
    X(BodyHandler, handleLoadRememberedTvbDatabaseChunk)            \
    X(BodyHandler, handleForgetRememberedTvbDatabase)               \
    X(BodyAndWebViewHandler, handleOpenTvtTournament)               \
    X(BodyAndWebViewHandler, handlePickOpeningBook)                 \
    X(BodyAndWebViewHandler, handlePickInteractivePdf)              \
    X(BodyAndWebViewHandler, handlePickTavoBookSource)              \
    X(RequestStep, presentTacticsFolderPanel)                       \
    X(BodyHandler, handleScanTacticsFolder)                         \
    X(BodyHandler, handleLoadTacticsPgn)                            \
    X(BodyHandler, handleAppendTacticsPgn)                          \
    X(BodyHandler, handleListRecentOpeningBooks)                    \
    X(BodyHandler, handleOpenRecentOpeningBook)                     \
    X(BodyHandler, handleForgetRecentOpeningBook)                   \
    X(BodyAndWebViewHandler, handlePrintHtml)                       \
    /* interactive PDF and book sources */                          \
    X(BodyHandler, handleSaveTavoBookSource)                        \
    X(BodyHandler, handleLoadTavoBookSourceLanguage)                \
    X(BodyHandler, handleBeginInteractivePdfImport)                 \
    X(BodyHandler, handleAppendInteractivePdfImport)                \
    X(BodyHandler, handleFinishInteractivePdfImport)                \
    X(BodyHandler, handleOpenStoredInteractivePdf)                  \
    X(BodyHandler, handleListStoredInteractivePdfs)                 \
    X(BodyHandler, handleExtractInteractivePdfDocumentData)         \
    X(BodyHandler, handleAnalyzeChessBookPageImage)                 \
    X(BodyHandler, handleCreateInteractivePdfFromGames)             \
    X(BodyAndWebViewHandler, handleBeginInteractivePdfFileDrag)     \
    X(BodyAndWebViewHandler, handleExportInteractivePdfFile)        \
    X(BodyHandler, handleDeleteStoredInteractivePdf)                \
    X(BodyHandler, handleRenderInteractivePdfPage)                  \
    X(BodyHandler, handleRenderInteractivePdfRegion)                \
    /* engine management */                                         \
    X(BodyAndWebViewHandler, handlePickEngine)                      \
    X(BodyHandler, handleInstallEngineUpdate)                       \
    X(BodyHandler, handleForgetApprovedEngine)                      \
    /* the shell's own services and windows */                      \
    X(BodyAndWebViewHandler, handlePickVideoLink)                   \
    X(BodyHandler, handleOpenVideoPath)                             \
    X(BodyHandler, handleOpenVideoLink)                             \
    X(DelegateStep, openTavoMediaWindowOnMain)                      \
    X(DelegateStep, beginTavoMediaRecordingOnMain)                  \
    X(BodyHandler, handleOpenPositionLearningWindow)                \
    X(DelegateStep, handlePositionLearningReady)                    \
    X(BodyHandler, handlePositionLearningUpdate)                    \
    X(BodyHandler, handleScoreDiagramWithNativeCore)                \
    X(BodyHandler, handleNormalizeLichessClockWithNativeCore)       \
    X(DelegateStep, closePositionLearningWindowOnMain)              \
    X(BodyHandler, handleReadClipboard)                             \
    X(BodyAndWebViewHandler, handleFormatLessonText)                \
    X(BodyHandler, handleSaveBoardOrientation)                      \
    X(BodyHandler, handleSaveBoardVisualTheme)                      \
    X(BodyHandler, handleSaveStartupWorkspaceView)                  \
    X(PreferencesObjectHandler, handleSavePreferencesObject)        \
    X(BodyAndWebViewHandler, handlePickWorkspaceTabColor)           \
    X(BodyHandler, handleSavePanelLayout)                           \
    X(BodyHandler, handleSaveInterfaceLanguage)                     \
    X(DelegateStep, requestDetachedBoardSnapshot)                   \
    X(BodyHandler, handleDetachedBoardSnapshot)                     \
    X(BodyHandler, handleDetachedBoardCommand)                      \
    /* capture and AI coach */                                      \
    X(PanelStep, handlePickBoardRegion)                             \
    X(PanelStep, handlePickAndCaptureBoardRegion)                   \
    X(BodyHandler, handleCaptureBoardRegion)                        \
    X(BodyHandler, handleCaptureBoardScanScreen)                    \
    X(KeyStatusHandler, handleGetOpenAIKeyStatus)                   \
    X(PanelStep, handlePromptOpenAIKey)                             \
    X(BodyHandler, handleSaveOpenAIKey)                             \
    X(BodyHandler, handleClearOpenAIKey)                            \
    X(BodyHandler, handleAskAICoach)                                \
    X(BodyHandler, handleSpeakAICoach)                              \
    X(DelegateStep, handleStopAICoachSpeech)                        \
    X(BodyHandler, handleStartAICoachListening)                     \
    X(DelegateStep, handleStopAICoachListening)                     \
    X(BodyHandler, handleStartMoveCommentAudioRecording)            \
    X(BodyHandler, handleStopMoveCommentAudioRecording)

struct ActionHandlers {
#define TAVOMAC_DECLARE_ACTION_HANDLER(Shape, name) Shape name;
    TAVOMAC_ACTION_HANDLERS(TAVOMAC_DECLARE_ACTION_HANDLER)
#undef TAVOMAC_DECLARE_ACTION_HANDLER

    // Calls visit(name, slot) for every slot, in list order.
    template <class Visitor>
    void forEach(Visitor&& visit) {
#define TAVOMAC_VISIT_ACTION_HANDLER(Shape, name) visit(#name, name);
        TAVOMAC_ACTION_HANDLERS(TAVOMAC_VISIT_ACTION_HANDLER)
#undef TAVOMAC_VISIT_ACTION_HANDLER
    }
};

} // namespace tavomac
