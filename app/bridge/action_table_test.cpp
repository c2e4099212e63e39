// Every action name of the table reaches its operation, with the arguments
// and at the moment its row says.
#include "app/bridge/action_table.h"

#include "app/tests/app_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <type_traits>

namespace tavomac {
namespace {

using testing::HeadlessApp;

// One call of an operation, whatever its shape.
struct Call {
    std::string operation;
    nlohmann::json body;            // the body (or the payload) when the shape has one
    // The web view that reached the operation, or nullptr for shapes that take none.
    ActionWebView webView;
    // Set only by shapes that take a request identifier; left empty otherwise so a wrong shape
    // shows up as a mismatch.
    std::optional<std::string> requestId;
    // Only the key status shape fills this.
    std::optional<bool> ok;
    std::optional<std::string> text; // error text, defaults key or window command
};

// Fills every slot with a recorder of its own shape.
void recordEveryOperation(ActionHandlers& handlers, std::vector<Call>& calls) {
    // forEach hands each operation slot to this generic lambda with its name, so one body is
    // instantiated per slot type and the if constexpr chain picks the recorder whose signature
    // fits that slot. The static_assert depends on Slot, so it fires only if a slot type matches
    // no branch, and a new handler shape then fails to compile instead of going unrecorded.
    handlers.forEach([&calls](const char* name, auto& slot) {
        using Slot = std::decay_t<decltype(slot)>;
        // Copied into a std::string and captured by value, so each recorder keeps its own
        // operation name; calls is captured by reference, so every recorder appends to the test's
        // single vector.
        const std::string operation = name;
        if constexpr (std::is_same_v<Slot, StringMessageHandler>)
            slot = [&calls, operation](AppDelegate&, const std::string& command, const ActionWebView& view) {
                // Window commands carry no body, so body stays null and the command string goes
                // into text, with the web view the command came from.
                calls.push_back({operation, nullptr, view, std::nullopt, std::nullopt, command});
            };
        else if constexpr (std::is_same_v<Slot, BodyHandler>)
            slot = [&calls, operation](AppDelegate&, const nlohmann::json& body) {
                calls.push_back({operation, body, nullptr, std::nullopt, std::nullopt, std::nullopt});
            };
        else if constexpr (std::is_same_v<Slot, BodyAndWebViewHandler>)
            slot = [&calls, operation](AppDelegate&, const nlohmann::json& body, const ActionWebView& view) {
                calls.push_back({operation, body, view, std::nullopt, std::nullopt, std::nullopt});
            };
        else if constexpr (std::is_same_v<Slot, DelegateStep>)
            slot = [&calls, operation](AppDelegate&) {
                // A no-argument step records nullptr as its body, which is how the Nothing and
                // Later cases below are recognised.
                calls.push_back({operation, nullptr, nullptr, std::nullopt, std::nullopt, std::nullopt});
            };
        else if constexpr (std::is_same_v<Slot, PanelStep>)
            slot = [&calls, operation](AppDelegate&, const std::string& requestId) {
                // Panel steps get only the request identifier, so the recorded web view stays
                // nullptr even when a sender posted the message.
                calls.push_back({operation, nullptr, nullptr, requestId, std::nullopt, std::nullopt});
            };
        else if constexpr (std::is_same_v<Slot, RequestStep>)
            slot = [&calls, operation](AppDelegate&, const ActionWebView& view, const std::string& requestId) {
                calls.push_back({operation, nullptr, view, requestId, std::nullopt, std::nullopt});
            };
        else if constexpr (std::is_same_v<Slot, KeyStatusHandler>)
            slot = [&calls, operation](AppDelegate&, const std::string& requestId, bool ok, const std::string& error) {
                // The key status reply keeps its flag in ok and its error text in text, so the
                // test can check the fixed true and "" passed by that row.
                calls.push_back({operation, nullptr, nullptr, requestId, ok, error});
            };
        else if constexpr (std::is_same_v<Slot, PreferencesObjectHandler>)
            slot = [&calls, operation](AppDelegate&, const nlohmann::json& body, const std::string& key) {
                // The defaults key the row chose goes into text, which separates the two
                // preference rows that share one operation.
                calls.push_back({operation, body, nullptr, std::nullopt, std::nullopt, key});
            };
        else
            static_assert(sizeof(Slot) == 0, "a slot shape without a recorder");
    });
}

// How a row hands the request to its operation.
enum class Given {
    Body,          // at once: the body
    BodyAndView,   // at once: the body and the sender web view
    Nothing,       // at once: no argument
    Payload,       // at once: the body's "payload" object
    KeyStatus,     // at once: the request identifier, true and ""
    TabPreferences, EnginePreferences, // at once: the body and that defaults key
    // The three later shapes are the only ones expected to record nothing until the main queue is
    // drained.
    Later,         // on the main queue later: no argument
    PanelLater,    // on the main queue later: the request identifier
    RequestLater,  // on the main queue later: the sender web view and the request identifier
};

// One name the page may send, the operation slot it must reach, and how the arguments arrive.
struct Expected {
    const char* action;
    const char* operation;
    Given given;
};

// The whole table as the page knows it, in compare order.
const Expected Table[] = {
    {"saveJpg", "handleSaveJpg", Given::BodyAndView},
    {"saveBinary", "handleSaveBinary", Given::BodyAndView},
    {"savePlayerPhotoFolder", "handleSavePlayerPhotoFolder", Given::BodyAndView},
    {"saveText", "handleSaveText", Given::BodyAndView},
    {"archiveAutotestRun", "handleArchiveAutotestRun", Given::Body},
    {"openAutotestArchiveFolder", "handleOpenAutotestArchiveFolder", Given::Body},
    {"revealPath", "handleRevealPath", Given::Body},
    {"savePdf", "handleSavePdf", Given::BodyAndView},
    {"openPgn", "handleOpenPgn", Given::BodyAndView},
    {"rememberTvbDatabase", "handleRememberTvbDatabase", Given::Body},
    {"listRememberedTvbDatabases", "handleListRememberedTvbDatabases", Given::Body},
    {"loadRememberedTvbDatabase", "handleLoadRememberedTvbDatabase", Given::Body},
    {"loadRememberedTvbDatabaseChunk", "handleLoadRememberedTvbDatabaseChunk", Given::Body},
    {"forgetRememberedTvbDatabase", "handleForgetRememberedTvbDatabase", Given::Body},
    {"openTvtTournament", "handleOpenTvtTournament", Given::BodyAndView},
    {"pickOpeningBook", "handlePickOpeningBook", Given::BodyAndView},
    {"pickInteractivePdf", "handlePickInteractivePdf", Given::BodyAndView},
    {"pickTavoBookSource", "handlePickTavoBookSource", Given::BodyAndView},
    {"pickTacticsFolder", "presentTacticsFolderPanel", Given::RequestLater},
    {"scanTacticsFolder", "handleScanTacticsFolder", Given::Body},
    {"loadTacticsPgn", "handleLoadTacticsPgn", Given::Body},
    {"appendTacticsPgn", "handleAppendTacticsPgn", Given::Body},
    {"saveTavoBookSource", "handleSaveTavoBookSource", Given::Body},
    {"loadTavoBookSourceLanguage", "handleLoadTavoBookSourceLanguage", Given::Body},
    {"beginInteractivePdfImport", "handleBeginInteractivePdfImport", Given::Body},
    {"appendInteractivePdfImport", "handleAppendInteractivePdfImport", Given::Body},
    {"finishInteractivePdfImport", "handleFinishInteractivePdfImport", Given::Body},
    {"openStoredInteractivePdf", "handleOpenStoredInteractivePdf", Given::Body},
    {"listStoredInteractivePdfs", "handleListStoredInteractivePdfs", Given::Body},
    {"extractInteractivePdfDocumentData", "handleExtractInteractivePdfDocumentData", Given::Body},
    {"analyzeChessBookPageImage", "handleAnalyzeChessBookPageImage", Given::Body},
    {"createInteractivePdfFromGames", "handleCreateInteractivePdfFromGames", Given::Body},
    {"beginInteractivePdfFileDrag", "handleBeginInteractivePdfFileDrag", Given::BodyAndView},
    {"exportInteractivePdfFile", "handleExportInteractivePdfFile", Given::BodyAndView},
    {"deleteStoredInteractivePdf", "handleDeleteStoredInteractivePdf", Given::Body},
    {"renderInteractivePdfPage", "handleRenderInteractivePdfPage", Given::Body},
    {"renderInteractivePdfRegion", "handleRenderInteractivePdfRegion", Given::Body},
    {"listRecentOpeningBooks", "handleListRecentOpeningBooks", Given::Body},
    {"openRecentOpeningBook", "handleOpenRecentOpeningBook", Given::Body},
    {"forgetRecentOpeningBook", "handleForgetRecentOpeningBook", Given::Body},
    {"pickEngine", "handlePickEngine", Given::BodyAndView},
    {"installEngineUpdate", "handleInstallEngineUpdate", Given::Body},
    {"pickVideoLink", "handlePickVideoLink", Given::BodyAndView},
    {"openVideoPath", "handleOpenVideoPath", Given::Body},
    {"openVideoLink", "handleOpenVideoLink", Given::Body},
    {"openTavoMediaWindow", "openTavoMediaWindowOnMain", Given::Later},
    {"beginTavoMediaRecording", "beginTavoMediaRecordingOnMain", Given::Later},
    {"openPositionLearningWindow", "handleOpenPositionLearningWindow", Given::Payload},
    {"positionLearningReady", "handlePositionLearningReady", Given::Nothing},
    {"positionLearningUpdate", "handlePositionLearningUpdate", Given::Body},
    {"scoreDiagramWithNativeCore", "handleScoreDiagramWithNativeCore", Given::Body},
    {"normalizeLichessClockWithNativeCore", "handleNormalizeLichessClockWithNativeCore", Given::Body},
    {"closePositionLearningWindow", "closePositionLearningWindowOnMain", Given::Later},
    {"printHtml", "handlePrintHtml", Given::BodyAndView},
    {"pickBoardRegion", "handlePickBoardRegion", Given::PanelLater},
    {"pickAndCaptureBoardRegion", "handlePickAndCaptureBoardRegion", Given::PanelLater},
    {"captureBoardRegion", "handleCaptureBoardRegion", Given::Body},
    {"captureBoardScanScreen", "handleCaptureBoardScanScreen", Given::Body},
    {"readClipboard", "handleReadClipboard", Given::Body},
    {"formatLessonText", "handleFormatLessonText", Given::BodyAndView},
    {"saveBoardOrientation", "handleSaveBoardOrientation", Given::Body},
    {"saveBoardVisualTheme", "handleSaveBoardVisualTheme", Given::Body},
    {"saveStartupWorkspaceView", "handleSaveStartupWorkspaceView", Given::Body},
    {"saveWorkspaceTabPreferences", "handleSavePreferencesObject", Given::TabPreferences},
    {"pickWorkspaceTabColor", "handlePickWorkspaceTabColor", Given::BodyAndView},
    {"savePanelLayout", "handleSavePanelLayout", Given::Body},
    {"saveEnginePreferences", "handleSavePreferencesObject", Given::EnginePreferences},
    {"saveInterfaceLanguage", "handleSaveInterfaceLanguage", Given::Body},
    {"detachedBoardReady", "requestDetachedBoardSnapshot", Given::Later},
    {"detachedBoardRequestSnapshot", "requestDetachedBoardSnapshot", Given::Later},
    {"detachedBoardSnapshot", "handleDetachedBoardSnapshot", Given::Body},
    {"detachedBoardCommand", "handleDetachedBoardCommand", Given::Body},
    {"forgetApprovedEngine", "handleForgetApprovedEngine", Given::Body},
    {"getOpenAIKeyStatus", "handleGetOpenAIKeyStatus", Given::KeyStatus},
    {"promptOpenAIKey", "handlePromptOpenAIKey", Given::PanelLater},
    {"saveOpenAIKey", "handleSaveOpenAIKey", Given::Body},
    {"clearOpenAIKey", "handleClearOpenAIKey", Given::Body},
    {"askAICoach", "handleAskAICoach", Given::Body},
    {"speakAICoach", "handleSpeakAICoach", Given::Body},
    {"stopAICoachSpeech", "handleStopAICoachSpeech", Given::Later},
    {"startAICoachListening", "handleStartAICoachListening", Given::Body},
    {"stopAICoachListening", "handleStopAICoachListening", Given::Later},
    {"startMoveCommentAudioRecording", "handleStartMoveCommentAudioRecording", Given::Body},
    {"stopMoveCommentAudioRecording", "handleStopMoveCommentAudioRecording", Given::Body},
};

// Each row contributes its action and then its alias, so the flattened list must equal Table in
// the same order. Table holds 84 names against 83 rows, so exactly one row carries an alias, and
// the alias must sit right after its row's action.
TEST(ActionTable, RowsAreTheActionsOfThePageInCompareOrder) {
    std::vector<std::string> names;
    for (const auto& row : actionTable()) {
        names.push_back(row.action);
        if (row.alias != nullptr) names.push_back(row.alias);
    }
    std::vector<std::string> expected;
    for (const auto& entry : Table) expected.push_back(entry.action);
    EXPECT_EQ(names, expected);
    EXPECT_EQ(actionTable().size(), 83u);
    // A repeated name would let find_if, like any in-order compare, reach only the first row
    // holding it.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size()) << "names are distinct";
}

// Posts every Table entry from a web view other than the main one, drains the main queue, and
// checks the operation reached, its arguments, and whether a reply target was kept for the
// requester.
TEST(ActionTable, EveryActionReachesItsOperation) {
    HeadlessApp app;
    auto main = app.makeWebView();
    // Kept separate from main so the checks can tell the sender web view apart from the main one.
    auto sender = app.makeWebView(); // an auxiliary window's page
    app.delegate->webView = main;
    std::vector<Call> calls;
    recordEveryOperation(app.delegate->actionHandlers, calls);
    std::set<std::string> reached;

    for (const auto& entry : Table) {
        SCOPED_TRACE(entry.action);
        calls.clear();
        // A per-action identifier, such as "id-saveJpg", keeps the request target entries of
        // different iterations apart.
        const std::string requestId = std::string("id-") + entry.action;
        // The extra field and the payload object make the full body differ from its "payload"
        // member, so a row that passes the whole body cannot be mistaken for one that passes only
        // the payload.
        const nlohmann::json body = {{"action", entry.action},
                                     {"requestId", requestId},
                                     {"field", 7},
                                     {"payload", {{"fen", "8/8/8/8/8/8/8/8 w - - 0 1"}}}};
        ASSERT_TRUE(sender->postMessage("nativeWindow", body));
        const bool later = entry.given == Given::Later || entry.given == Given::PanelLater ||
                           entry.given == Given::RequestLater;
        // Rows run at once record one call before the queue is drained; later rows must have
        // recorded none yet.
        EXPECT_EQ(calls.size(), later ? 0u : 1u) << "called at once or only later";
        app.mainQueue.runUntilIdle();
        // After draining, exactly one call means the queued step ran and no operation ran twice
        // for one message.
        ASSERT_EQ(calls.size(), 1u);
        const Call& call = calls[0];
        EXPECT_EQ(call.operation, entry.operation);
        reached.insert(call.operation);
        switch (entry.given) {
        case Given::Body:
            // The whole body, action and requestId included, must arrive unchanged.
            EXPECT_EQ(call.body, body);
            break;
        case Given::BodyAndView:
            EXPECT_EQ(call.body, body);
            EXPECT_EQ(call.webView, sender);
            break;
        case Given::Nothing:
        case Given::Later:
            // Both shapes land in a no-argument recorder, which stores nullptr as the body.
            EXPECT_TRUE(call.body.is_null());
            break;
        case Given::Payload:
            // Only the inner object, here the one holding "fen", reaches the operation.
            EXPECT_EQ(call.body, body["payload"]);
            break;
        case Given::KeyStatus:
            EXPECT_EQ(call.requestId, requestId);
            // This row always passes true and an empty error text with the requester's identifier.
            EXPECT_EQ(call.ok, true);
            EXPECT_EQ(call.text, "");
            break;
        case Given::TabPreferences:
            EXPECT_EQ(call.body, body);
            EXPECT_EQ(call.text, "TavoMacWorkspaceTabPreferencesV1");
            break;
        case Given::EnginePreferences:
            EXPECT_EQ(call.body, body);
            EXPECT_EQ(call.text, "TavoMacEnginePreferencesV1");
            break;
        case Given::PanelLater:
            EXPECT_EQ(call.requestId, requestId);
            // The panel step is queued with the identifier only, so no web view reaches it.
            EXPECT_EQ(call.webView, nullptr);
            break;
        case Given::RequestLater:
            EXPECT_EQ(call.requestId, requestId);
            EXPECT_EQ(call.webView, sender);
            break;
        }
        // Registered for the reply when the operation answers its requester.
        const auto row = std::find_if(actionTable().begin(), actionTable().end(),
                                      [&](const ActionRow& r) { return r.matches(entry.action); });
        ASSERT_NE(row, actionTable().end());
        // at throws when no entry exists, so a row that answers its requester fails the test
        // unless its identifier was registered with a weak reference to the sender; rows without a
        // reply function must register nothing.
        if (row->replyFunction != nullptr)
            EXPECT_EQ(app.delegate->requestTargets.at(requestId).value.lock(), sender);
        else
            EXPECT_EQ(app.delegate->requestTargets.count(requestId), 0u);
    }

    // Every operation slot but the window commands' belongs to some action.
    std::set<std::string> slots;
    // The set merges the actions that share one operation, such as the two preference rows, so
    // reached and slots compare as sets of operation names.
    app.delegate->actionHandlers.forEach([&](const char* name, auto&) { slots.insert(name); });
    // Window commands reach this slot through plain string messages, not through an action row, so
    // it is left out.
    slots.erase("handleStringMessage");
    EXPECT_EQ(reached, slots);
}

// Checks that malformed arguments are handled per row: the payload row runs only when "payload" is
// an object, even an empty one, while rows that read a request identifier still run and get ""
// when it is missing or not a string.
TEST(ActionTable, RowsReadTheirOwnArguments) {
    HeadlessApp app;
    auto main = app.makeWebView();
    app.delegate->webView = main;
    std::vector<Call> calls;
    recordEveryOperation(app.delegate->actionHandlers, calls);
    struct Case {
        const char* label;
        nlohmann::json body;
        std::size_t calls;
        std::optional<std::string> requestId;
    };
    const Case cases[] = {
        {"payload missing", {{"action", "openPositionLearningWindow"}}, 0, std::nullopt},
        {"payload an array", {{"action", "openPositionLearningWindow"}, {"payload", {1, 2}}}, 0, std::nullopt},
        {"payload an empty object", {{"action", "openPositionLearningWindow"}, {"payload", nlohmann::json::object()}}, 1,
         std::nullopt},
        {"key status without requestId", {{"action", "getOpenAIKeyStatus"}}, 1, ""},
        {"key status with a number as requestId", {{"action", "getOpenAIKeyStatus"}, {"requestId", 9}}, 1, ""},
        {"panel without requestId", {{"action", "pickBoardRegion"}}, 1, ""},
        {"tactics panel with a number as requestId", {{"action", "pickTacticsFolder"}, {"requestId", 9}}, 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        calls.clear();
        // Posted from the main web view, then the queue is drained so rows run at once and later
        // rows are judged alike.
        main->postMessage("nativeWindow", c.body);
        app.mainQueue.runUntilIdle();
        ASSERT_EQ(calls.size(), c.calls);
        // Cases with no expected identifier, the payload ones, check only the call count.
        if (c.calls == 1 && c.requestId) {
            EXPECT_EQ(calls[0].requestId, c.requestId);
        }
    }
}

// A message whose body is a plain string, not an object, goes straight to the window command slot
// at once, with the posting web view and no request target kept.
TEST(ActionTable, WindowCommandsGoToTheirOwnOperation) {
    HeadlessApp app;
    auto main = app.makeWebView();
    std::vector<Call> calls;
    recordEveryOperation(app.delegate->actionHandlers, calls);
    main->postMessage("nativeWindow", "appReady");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].operation, "handleStringMessage");
    EXPECT_EQ(calls[0].text, "appReady");
    EXPECT_EQ(calls[0].webView, main);
    EXPECT_TRUE(app.delegate->requestTargets.empty());
}

// A drag needs a web view to start from: with the sender gone and no main web view the operation
// is not called, and once a main web view exists the drag starts from it instead.
TEST(ActionTable, DragNeedsASenderWebView) {
    HeadlessApp app;
    std::vector<Call> calls;
    recordEveryOperation(app.delegate->actionHandlers, calls);
    const nlohmann::json body = {{"action", "beginInteractivePdfFileDrag"}, {"paths", {"/a.pdf"}}};
    std::weak_ptr<platform::WebView> gone;
    {
        // The view is destroyed at the end of this block, so gone is already expired when the
        // messages are handled.
        auto view = platform::HeadlessWebView::create();
        gone = view;
    }
    // Posted from a web view that has gone, with no main web view either.
    app.delegate->handleScriptMessage({"nativeWindow", body, gone, true, app.pageURL()});
    EXPECT_TRUE(calls.empty());
    // With a main web view, the drag starts from it.
    auto main = app.makeWebView();
    app.delegate->webView = main;
    app.delegate->handleScriptMessage({"nativeWindow", body, gone, true, app.pageURL()});
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].webView, main);
}

// For every row whose operation is not wired, posting the action with a request identifier must
// evaluate no script in the page and keep no request target, since nothing will ever answer it.
TEST(ActionTable, OperationsNotYetBuiltAnswerNothing) {
    HeadlessApp app;
    auto main = app.makeWebView();
    app.delegate->webView = main;
    for (const auto& row : actionTable()) {
        const std::string action = row.action;
        // Wired rows are skipped; only unwired ones are posted here.
        if (row.isWired(*app.delegate)) continue; // built: tested with its subsystem
        main->postMessage("nativeWindow", {{"action", action}, {"requestId", "u-" + action}});
    }
    app.mainQueue.runUntilIdle();
    // No script evaluated means no reply function was called back for any unwired row.
    EXPECT_TRUE(main->evaluatedScripts().empty());
    EXPECT_TRUE(app.delegate->requestTargets.empty()); // nothing will answer them
}

} // namespace
} // namespace tavomac
