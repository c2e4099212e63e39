// Every action name of the table reaches its operation, with the arguments
// and at the moment its row says.
#include "app/bridge/action_registry.h"
#include "app/bridge/bridge_host.h"
#include "app/bridge/request.h"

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
    // Records the name of the entry whose slot was called, or "windowCommands" for the separate
    // window-command member. An aliased name logs the entry it resolves to, for example
    // detachedBoardReady.
    std::string operation;
    // Stays null for shapes that take no body, so the Nothing and Later cases can check is_null.
    nlohmann::json body;            // the body (or the payload) when the shape has one
    // Filled only by shapes that receive a web view. Panel steps leave it null, which the
    // PanelLater case relies on.
    ActionWebView webView;
    // Filled by the panel, request-step, key-status and request shapes; nullopt for all others.
    std::optional<std::string> requestId;
    // Only the key-status shape sets this.
    std::optional<bool> ok;
    std::optional<std::string> text; // error text, defaults key or window command
};

// Gives every registered action a recorder of its operation's shape, which
// records the action's name; the registration's own way of calling (later,
// payload only, defaults key…) stays.
void recordEveryOperation(ActionRegistry& actions, std::vector<Call>& calls) {
    // Window commands are a member of their own rather than a table entry, so they get their own
    // recorder. The command string goes into text and the posting view into webView.
    actions.windowCommands = [&calls](const std::string& command, const ActionWebView& view) {
        calls.push_back({"windowCommands", nullptr, view, std::nullopt, std::nullopt, command});
    };
    // The loop iterates by reference, so assigning to slot below replaces the operation the
    // registry dispatches to. Each registration's own wrapper stays in place: immediate or queued,
    // payload only, or defaults key.
    for (auto& entry : actions.entries()) {
        // The name is copied so that each recorder owns it by value. Only the calls vector is
        // captured by reference, so it has to outlive every message posted afterwards.
        const std::string operation = entry.action;
        // The generic lambda is instantiated once per alternative of the operation variant, and if
        // constexpr keeps the matching branch. The dependent static_assert in the final else stops
        // compilation when a shape is added without a recorder here.
        std::visit(
            [&calls, &operation](auto& slot) {
                using Slot = std::decay_t<decltype(slot)>;
                if constexpr (std::is_same_v<Slot, BodyHandler>)
                    slot = [&calls, operation](const nlohmann::json& body) {
                        // Body handler: only the body is recorded.
                        calls.push_back({operation, body, nullptr, std::nullopt, std::nullopt, std::nullopt});
                    };
                else if constexpr (std::is_same_v<Slot, BodyAndWebViewHandler>)
                    slot = [&calls, operation](const nlohmann::json& body, const ActionWebView& view) {
                        // The body and the web view the row passes on, which is the sender or the
                        // main view.
                        calls.push_back({operation, body, view, std::nullopt, std::nullopt, std::nullopt});
                    };
                else if constexpr (std::is_same_v<Slot, ActionStep>)
                    slot = [&calls, operation]() {
                        // Step without arguments: only the name is recorded, so body and view stay
                        // null.
                        calls.push_back({operation, nullptr, nullptr, std::nullopt, std::nullopt, std::nullopt});
                    };
                else if constexpr (std::is_same_v<Slot, PanelStep>)
                    slot = [&calls, operation](const std::string& requestId) {
                        // A panel step receives the request identifier but never a web view.
                        calls.push_back({operation, nullptr, nullptr, requestId, std::nullopt, std::nullopt});
                    };
                else if constexpr (std::is_same_v<Slot, RequestStep>)
                    slot = [&calls, operation](const ActionWebView& view, const std::string& requestId) {
                        // A request step receives both the web view and the identifier.
                        calls.push_back({operation, nullptr, view, requestId, std::nullopt, std::nullopt});
                    };
                else if constexpr (std::is_same_v<Slot, KeyStatusHandler>)
                    slot = [&calls, operation](const std::string& requestId, bool ok,
                                               const std::string& error) {
                        // The error text goes into text, next to the identifier and the success
                        // flag.
                        calls.push_back({operation, nullptr, nullptr, requestId, ok, error});
                    };
                else if constexpr (std::is_same_v<Slot, PreferencesObjectHandler>)
                    slot = [&calls, operation](const nlohmann::json& body, const std::string& key) {
                        // The defaults key goes into text, so the preference cases can compare it.
                        calls.push_back({operation, body, nullptr, std::nullopt, std::nullopt, key});
                    };
                else if constexpr (std::is_same_v<Slot, RequestHandler>)
                    slot = [&calls, operation](const Request& request) {
                        // One record takes the body, sender and identifier of the request object.
                        calls.push_back({operation, request.body(), request.sender(), request.id(), std::nullopt,
                                         std::nullopt});
                    };
                else
                    static_assert(sizeof(Slot) == 0, "an operation shape without a recorder");
            },
            entry.operation);
    }
}

// How a row hands the request to its operation.
enum class Given {
    Body,          // at once: the body
    BodyAndView,   // at once: the body and the sender web view
    Nothing,       // at once: no argument
    Payload,       // at once: the body's "payload" object
    // The value true and "" are fixed by the getOpenAIKeyStatus row, not taken from the body.
    KeyStatus,     // at once: the request identifier, true and ""
    TabPreferences, EnginePreferences, // at once: the body and that defaults key
    // Nothing is recorded until the main queue is drained.
    Later,         // on the main queue later: no argument
    PanelLater,    // on the main queue later: the request identifier
    RequestLater,  // on the main queue later: the sender web view and the request identifier
};

struct Expected {
    // The name as posted in the body's "action" field.
    const char* action;
    const char* operation; // the registered action that answers (the name itself, or what it aliases)
    // Chooses which recorded fields the loop checks, and whether the call has to wait for the main
    // queue.
    Given given;
};

// The whole table as the page knows it, in compare order.
const Expected Table[] = {
    {"saveJpg", "saveJpg", Given::BodyAndView},
    {"saveBinary", "saveBinary", Given::BodyAndView},
    {"savePlayerPhotoFolder", "savePlayerPhotoFolder", Given::BodyAndView},
    {"saveText", "saveText", Given::BodyAndView},
    {"archiveAutotestRun", "archiveAutotestRun", Given::Body},
    {"openAutotestArchiveFolder", "openAutotestArchiveFolder", Given::Body},
    {"revealPath", "revealPath", Given::Body},
    {"savePdf", "savePdf", Given::BodyAndView},
    {"openPgn", "openPgn", Given::BodyAndView},
    {"rememberTvbDatabase", "rememberTvbDatabase", Given::Body},
    {"listRememberedTvbDatabases", "listRememberedTvbDatabases", Given::Body},
    {"loadRememberedTvbDatabase", "loadRememberedTvbDatabase", Given::Body},
    {"loadRememberedTvbDatabaseChunk", "loadRememberedTvbDatabaseChunk", Given::Body},
    {"forgetRememberedTvbDatabase", "forgetRememberedTvbDatabase", Given::Body},
    {"openTvtTournament", "openTvtTournament", Given::BodyAndView},
    {"pickOpeningBook", "pickOpeningBook", Given::BodyAndView},
    {"pickInteractivePdf", "pickInteractivePdf", Given::BodyAndView},
    {"pickTavoBookSource", "pickTavoBookSource", Given::BodyAndView},
    {"pickTacticsFolder", "pickTacticsFolder", Given::RequestLater},
    {"scanTacticsFolder", "scanTacticsFolder", Given::Body},
    {"loadTacticsPgn", "loadTacticsPgn", Given::Body},
    {"appendTacticsPgn", "appendTacticsPgn", Given::Body},
    {"saveTavoBookSource", "saveTavoBookSource", Given::Body},
    {"loadTavoBookSourceLanguage", "loadTavoBookSourceLanguage", Given::Body},
    {"beginInteractivePdfImport", "beginInteractivePdfImport", Given::Body},
    {"appendInteractivePdfImport", "appendInteractivePdfImport", Given::Body},
    {"finishInteractivePdfImport", "finishInteractivePdfImport", Given::Body},
    {"openStoredInteractivePdf", "openStoredInteractivePdf", Given::Body},
    {"listStoredInteractivePdfs", "listStoredInteractivePdfs", Given::Body},
    {"extractInteractivePdfDocumentData", "extractInteractivePdfDocumentData", Given::Body},
    {"analyzeChessBookPageImage", "analyzeChessBookPageImage", Given::Body},
    {"createInteractivePdfFromGames", "createInteractivePdfFromGames", Given::Body},
    {"beginInteractivePdfFileDrag", "beginInteractivePdfFileDrag", Given::BodyAndView},
    {"exportInteractivePdfFile", "exportInteractivePdfFile", Given::BodyAndView},
    {"deleteStoredInteractivePdf", "deleteStoredInteractivePdf", Given::Body},
    {"renderInteractivePdfPage", "renderInteractivePdfPage", Given::Body},
    {"renderInteractivePdfRegion", "renderInteractivePdfRegion", Given::Body},
    {"listRecentOpeningBooks", "listRecentOpeningBooks", Given::Body},
    {"openRecentOpeningBook", "openRecentOpeningBook", Given::Body},
    {"forgetRecentOpeningBook", "forgetRecentOpeningBook", Given::Body},
    {"pickEngine", "pickEngine", Given::BodyAndView},
    {"installEngineUpdate", "installEngineUpdate", Given::Body},
    {"pickVideoLink", "pickVideoLink", Given::BodyAndView},
    {"openVideoPath", "openVideoPath", Given::Body},
    {"openVideoLink", "openVideoLink", Given::Body},
    {"openTavoMediaWindow", "openTavoMediaWindow", Given::Later},
    {"beginTavoMediaRecording", "beginTavoMediaRecording", Given::Later},
    {"openPositionLearningWindow", "openPositionLearningWindow", Given::Payload},
    {"positionLearningReady", "positionLearningReady", Given::Nothing},
    {"positionLearningUpdate", "positionLearningUpdate", Given::Body},
    {"scoreDiagramWithNativeCore", "scoreDiagramWithNativeCore", Given::Body},
    {"normalizeLichessClockWithNativeCore", "normalizeLichessClockWithNativeCore", Given::Body},
    {"closePositionLearningWindow", "closePositionLearningWindow", Given::Later},
    {"printHtml", "printHtml", Given::BodyAndView},
    {"pickBoardRegion", "pickBoardRegion", Given::PanelLater},
    {"pickAndCaptureBoardRegion", "pickAndCaptureBoardRegion", Given::PanelLater},
    {"captureBoardRegion", "captureBoardRegion", Given::Body},
    {"captureBoardScanScreen", "captureBoardScanScreen", Given::Body},
    {"readClipboard", "readClipboard", Given::Body},
    {"formatLessonText", "formatLessonText", Given::BodyAndView},
    {"saveBoardOrientation", "saveBoardOrientation", Given::Body},
    {"saveBoardVisualTheme", "saveBoardVisualTheme", Given::Body},
    {"saveStartupWorkspaceView", "saveStartupWorkspaceView", Given::Body},
    {"saveWorkspaceTabPreferences", "saveWorkspaceTabPreferences", Given::TabPreferences},
    {"pickWorkspaceTabColor", "pickWorkspaceTabColor", Given::BodyAndView},
    {"savePanelLayout", "savePanelLayout", Given::Body},
    {"saveEnginePreferences", "saveEnginePreferences", Given::EnginePreferences},
    {"saveInterfaceLanguage", "saveInterfaceLanguage", Given::Body},
    {"detachedBoardReady", "detachedBoardReady", Given::Later},
    {"detachedBoardRequestSnapshot", "detachedBoardReady", Given::Later},
    {"detachedBoardSnapshot", "detachedBoardSnapshot", Given::Body},
    {"detachedBoardCommand", "detachedBoardCommand", Given::Body},
    {"forgetApprovedEngine", "forgetApprovedEngine", Given::Body},
    {"getOpenAIKeyStatus", "getOpenAIKeyStatus", Given::KeyStatus},
    {"promptOpenAIKey", "promptOpenAIKey", Given::PanelLater},
    {"saveOpenAIKey", "saveOpenAIKey", Given::Body},
    {"clearOpenAIKey", "clearOpenAIKey", Given::Body},
    {"askAICoach", "askAICoach", Given::Body},
    {"speakAICoach", "speakAICoach", Given::Body},
    {"stopAICoachSpeech", "stopAICoachSpeech", Given::Later},
    {"startAICoachListening", "startAICoachListening", Given::Body},
    {"stopAICoachListening", "stopAICoachListening", Given::Later},
    {"startMoveCommentAudioRecording", "startMoveCommentAudioRecording", Given::Body},
    {"stopMoveCommentAudioRecording", "stopMoveCommentAudioRecording", Given::Body},
};

// Checks that the registry's names, including aliases, are exactly the table's names, with no
// duplicates, and that each name resolves to the expected operation.
TEST(ActionTable, RegisteredActionsAreTheActionsOfThePage) {
    HeadlessApp app;
    // The registry here is the one the fixture's delegate built.
    const ActionRegistry& actions = app.delegate->actions;
    std::vector<std::string> names;
    // Aliases are collected together with primary names, because find answers both.
    for (const auto& entry : actions.entries()) {
        names.push_back(entry.action);
        if (!entry.alias.empty()) names.push_back(entry.alias);
    }
    std::set<std::string> expected;
    for (const auto& entry : Table) expected.insert(entry.action);
    // Set equality ignores order and duplicates, so distinctness is checked separately below.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected);
    // The table holds 84 names. Together with the distinctness and nameCount checks, 83 entries
    // means exactly one entry carries an alias.
    EXPECT_EQ(actions.entries().size(), 83u);
    // nameCount must count every primary name and every alias.
    EXPECT_EQ(actions.nameCount(), names.size());
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size()) << "names are distinct";
    for (const auto& entry : Table) {
        SCOPED_TRACE(entry.action);
        ASSERT_NE(actions.find(entry.action), nullptr);
        // An alias resolves to its target's entry. For example,
        // find("detachedBoardRequestSnapshot")->action is "detachedBoardReady".
        EXPECT_EQ(actions.find(entry.action)->action, entry.operation);
    }
    // A name that is not registered gives a null pointer rather than throwing.
    EXPECT_EQ(actions.find("unknownAction"), nullptr);
}

// Posts every table name from an auxiliary web view. It checks when the operation runs, what it
// receives, and whether the request identifier is kept for a reply.
TEST(ActionTable, EveryActionReachesItsOperation) {
    HeadlessApp app;
    // A separate main view and sender make it possible to tell whether an operation received the
    // sender or fell back to the main view.
    auto main = app.makeWebView();
    auto sender = app.makeWebView(); // an auxiliary window's page
    app.delegate->webView = main;
    std::vector<Call> calls;
    // Every slot is replaced with a recorder before any message is posted.
    recordEveryOperation(app.delegate->actions, calls);
    std::set<std::string> reached;

    for (const auto& entry : Table) {
        SCOPED_TRACE(entry.action);
        // The recorders append across iterations, so the vector is cleared for each row.
        calls.clear();
        // A distinct identifier per row, such as "id-saveJpg", keeps the requestTargets checks of
        // different rows from colliding.
        const std::string requestId = std::string("id-") + entry.action;
        // The body carries requestId and an object payload, so openPositionLearningWindow's
        // payload check passes. The extra "field" shows that body handlers receive the whole body
        // unchanged.
        const nlohmann::json body = {{"action", entry.action},
                                     {"requestId", requestId},
                                     {"field", 7},
                                     {"payload", {{"fen", "8/8/8/8/8/8/8/8 w - - 0 1"}}}};
        // Uses the channel name that the dispatcher listens on.
        ASSERT_TRUE(sender->postMessage("nativeWindow", body));
        // Only the three queued kinds have to wait for the queue.
        const bool later = entry.given == Given::Later || entry.given == Given::PanelLater ||
                           entry.given == Given::RequestLater;
        // Checked before draining: immediate rows have already run, and queued rows must not have
        // run yet.
        EXPECT_EQ(calls.size(), later ? 0u : 1u) << "called at once or only later";
        // Draining the queue runs the queued steps. Immediate rows add nothing more, so the count
        // stays at 1 for both.
        app.mainQueue.runUntilIdle();
        ASSERT_EQ(calls.size(), 1u);
        const Call& call = calls[0];
        // For the alias row, the recorded operation is the aliased entry, not the posted name.
        EXPECT_EQ(call.operation, entry.operation);
        // Collected so that the end of the test can prove no entry goes unreached.
        reached.insert(call.operation);
        switch (entry.given) {
        case Given::Body:
            EXPECT_EQ(call.body, body);
            break;
        case Given::BodyAndView:
            EXPECT_EQ(call.body, body);
            EXPECT_EQ(call.webView, sender);
            break;
        case Given::Nothing:
        case Given::Later:
            // Both Nothing and Later use the argument-less recorder, which stores no body.
            EXPECT_TRUE(call.body.is_null());
            break;
        case Given::Payload:
            // Only the inner payload object arrives, not the envelope around it.
            EXPECT_EQ(call.body, body["payload"]);
            break;
        case Given::KeyStatus:
            EXPECT_EQ(call.requestId, requestId);
            EXPECT_EQ(call.ok, true);
            // Even though the body holds a requestId, the error text passed on is empty.
            EXPECT_EQ(call.text, "");
            break;
        case Given::TabPreferences:
            EXPECT_EQ(call.body, body);
            // The defaults key comes from the delegate, not from the body.
            EXPECT_EQ(call.text, "TavoMacWorkspaceTabPreferencesV1");
            break;
        case Given::EnginePreferences:
            EXPECT_EQ(call.body, body);
            EXPECT_EQ(call.text, "TavoMacEnginePreferencesV1");
            break;
        case Given::PanelLater:
            EXPECT_EQ(call.requestId, requestId);
            // Panel steps get the identifier but no view, even though the message came from
            // sender.
            EXPECT_EQ(call.webView, nullptr);
            break;
        case Given::RequestLater:
            EXPECT_EQ(call.requestId, requestId);
            // Request steps carry the posting view through the queue.
            EXPECT_EQ(call.webView, sender);
            break;
        }
        // Registered for the reply when the operation answers its requester.
        const ActionEntry* row = app.delegate->actions.find(entry.action);
        ASSERT_NE(row, nullptr);
        // A row with a reply function makes the dispatcher remember which web view asked. A row
        // without one leaves no entry behind.
        if (row->replyFunction != nullptr)
            EXPECT_EQ(app.delegate->requestTargets.at(requestId).value.lock(), sender);
        else
            EXPECT_EQ(app.delegate->requestTargets.count(requestId), 0u);
    }

    // Every registered action was reached.
    std::set<std::string> registered;
    // Primary names only. The alias maps onto an existing entry, so it adds no operation of its
    // own.
    for (const auto& entry : app.delegate->actions.entries()) registered.insert(entry.action);
    // Equality means every registered operation is reachable through at least one table name.
    EXPECT_EQ(reached, registered);
}

// Feeds malformed or incomplete bodies to the rows that pick their own arguments. It checks
// whether they call through and what identifier they pass.
TEST(ActionTable, RowsReadTheirOwnArguments) {
    HeadlessApp app;
    auto main = app.makeWebView();
    app.delegate->webView = main;
    std::vector<Call> calls;
    recordEveryOperation(app.delegate->actions, calls);
    struct Case {
        const char* label;
        nlohmann::json body;
        std::size_t calls;
        std::optional<std::string> requestId;
    };
    // A payload that is missing or is an array gives no call, while an empty object gives one. A
    // missing or numeric requestId reaches the key-status, panel and request-step rows as "".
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
        // These are posted from the main view, so the sender is always present.
        main->postMessage("nativeWindow", c.body);
        // Drained each time, so queued panel and request rows are counted too.
        app.mainQueue.runUntilIdle();
        ASSERT_EQ(calls.size(), c.calls);
        // The identifier is compared only where a case states one.
        if (c.calls == 1 && c.requestId) {
            EXPECT_EQ(calls[0].requestId, c.requestId);
        }
    }
}

// A plain string message, not an object, is a window command. It goes straight to windowCommands
// with the posting view and keeps no request target.
TEST(ActionTable, WindowCommandsGoToTheirOwnOperation) {
    HeadlessApp app;
    auto main = app.makeWebView();
    std::vector<Call> calls;
    recordEveryOperation(app.delegate->actions, calls);
    main->postMessage("nativeWindow", "appReady");
    // Recorded at once, without draining the queue.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].operation, "windowCommands");
    EXPECT_EQ(calls[0].text, "appReady");
    EXPECT_EQ(calls[0].webView, main);
    // A window command has no requestId, so nothing is kept for a reply.
    EXPECT_TRUE(app.delegate->requestTargets.empty());
}

// Shows that the drag row refuses to start without any web view, and falls back to the main view
// when the posting one has gone.
TEST(ActionTable, DragNeedsASenderWebView) {
    HeadlessApp app;
    std::vector<Call> calls;
    recordEveryOperation(app.delegate->actions, calls);
    const nlohmann::json body = {{"action", "beginInteractivePdfFileDrag"}, {"paths", {"/a.pdf"}}};
    std::weak_ptr<platform::WebView> gone;
    {
        // This view is destroyed at the end of the block, so gone is already expired when it is
        // used.
        auto view = platform::HeadlessWebView::create();
        gone = view;
    }
    // Posted from a web view that has gone, with no main web view either.
    app.delegate->handleScriptMessage({"nativeWindow", body, gone, true, app.pageURL()});
    // There is no live sender and no main view, so onlyWithWebView drops the request.
    EXPECT_TRUE(calls.empty());
    // With a main web view, the drag starts from it.
    auto main = app.makeWebView();
    app.delegate->webView = main;
    // The same expired sender, but now the dispatcher substitutes the main web view.
    app.delegate->handleScriptMessage({"nativeWindow", body, gone, true, app.pageURL()});
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].webView, main);
}

// Actions whose slot is empty must act like unknown names: nothing runs, no script reaches the
// page, and no reply target is kept.
TEST(ActionTable, OperationsNotYetBuiltAnswerNothing) {
    HeadlessApp app;
    auto main = app.makeWebView();
    app.delegate->webView = main;
    // Two operations not there: their actions behave as unknown ones.
    app.delegate->actions.replace("saveJpg", BodyAndWebViewHandler());
    // A queued panel row is emptied too, so the queued path is also covered.
    app.delegate->actions.replace("pickBoardRegion", PanelStep());
    // A name that is not registered, with a requestId, serves as the baseline.
    main->postMessage("nativeWindow", {{"action", "noSuchAction"}, {"requestId", "u-none"}});
    for (const auto& row : app.delegate->actions.entries()) {
        const std::string action = row.action;
        // isWired reads the same slot the row's adapter calls.
        if (row.isWired()) continue; // built: tested with its subsystem
        main->postMessage("nativeWindow", {{"action", action}, {"requestId", "u-" + action}});
    }
    app.mainQueue.runUntilIdle();
    // No reply script reached the page for the unknown name or the unwired actions.
    EXPECT_TRUE(main->evaluatedScripts().empty());
    // Even rows that name a reply function left nothing behind, because their operation is
    // missing.
    EXPECT_TRUE(app.delegate->requestTargets.empty()); // nothing will answer them
}

// Shows each registration form: immediate with a reply function, queued, alias, and request
// object. It also shows that the slot is read when a queued step runs.
TEST(ActionRegistry, OneLineRegistersAnAction) {
    HeadlessApp app;
    auto main = app.makeWebView();
    auto sender = app.makeWebView();
    app.delegate->webView = main;
    ActionRegistry& actions = app.delegate->actions;
    std::vector<std::string> calls;
    // The third argument names the reply function, so requests to this action keep their sender as
    // target.
    actions.add("extraAction", BodyHandler([&calls](const nlohmann::json& body) {
                    calls.push_back("now " + body.value("field", std::string()));
                }),
                "receiveExtraResult");
    // No reply function is given, so no target is kept for this step.
    actions.addOnMain("extraLater", ActionStep([&calls]() { calls.push_back("later"); }));
    // The alias points at an existing name and shares its queued behaviour.
    actions.addAlias("extraLaterToo", "extraLater");
    // A RequestHandler answers through the Request object itself.
    actions.addRequest("extraRequest", RequestHandler([](const Request& request) {
                    request.reply("receiveExtraResult", {{"requestId", request.idOrEmpty()},
                                                         {"field", request.stringOr("field")}});
                }),
                "receiveExtraResult");

    // An immediate handler runs during postMessage, so its effect is visible straight away.
    sender->postMessage("nativeWindow", {{"action", "extraAction"}, {"requestId", "e1"}, {"field", "x"}});
    EXPECT_EQ(calls, std::vector<std::string>{"now x"});
    // "e1" is kept because extraAction names a reply function.
    EXPECT_EQ(app.delegate->requestTargets.at("e1").value.lock(), sender);
    // Posting through the alias defers the step like the target name would.
    sender->postMessage("nativeWindow", {{"action", "extraLaterToo"}, {"requestId", "e2"}});
    EXPECT_EQ(calls.size(), 1u) << "not at once";
    // "e2" is not kept because extraLater names no reply function.
    EXPECT_EQ(app.delegate->requestTargets.count("e2"), 0u) << "answers nobody: not kept";
    app.mainQueue.runUntilIdle();
    EXPECT_EQ(calls, (std::vector<std::string>{"now x", "later"}));

    // The reply must reach sender, the view that asked, not the main view.
    sender->postMessage("nativeWindow", {{"action", "extraRequest"}, {"requestId", "e3"}, {"field", "y"}});
    app.mainQueue.runUntilIdle();
    ASSERT_EQ(sender->evaluatedScripts().size(), 1u);
    // The reply wraps the JSON in a guarded call of the named page function. The keys come out
    // sorted, because nlohmann::json objects default to a sorted map.
    EXPECT_EQ(sender->evaluatedScripts()[0],
              "window.receiveExtraResult && window.receiveExtraResult({\"field\":\"y\",\"requestId\":\"e3\"});");
    // The main view receives nothing, so the reply went only to the requester.
    EXPECT_TRUE(main->evaluatedScripts().empty());

    // A later step emptied before it runs does nothing.
    sender->postMessage("nativeWindow", {{"action", "extraLater"}});
    // replace returns true for a known name. The queued step reads the now-empty slot when it
    // runs.
    EXPECT_TRUE(actions.replace("extraLater", ActionStep()));
    app.mainQueue.runUntilIdle();
    // The count stays at 2, so the emptied step did not run.
    EXPECT_EQ(calls.size(), 2u);
    // replace returns false for a name that is not registered and adds nothing.
    EXPECT_FALSE(actions.replace("noSuchAction", ActionStep()));
}


// A subsystem registers its handlers with its own context first: the shape
// follows from the handler's parameters, a context of a few references is
// copied (the registration may pass a temporary), and the application's own
// object is passed through std::ref.
TEST(ContextActions, BindsTheContextAndTakesTheShapeFromTheParameters) {
    // Here the app's main web view is left unset, so every action is posted from sender.
    HeadlessApp app;
    auto sender = app.makeWebView();
    ActionRegistry& registry = app.delegate->actions;
    // The context holds only a reference, so a copy of it still points at the same vector.
    struct Notes {
        std::vector<std::string>& calls;
    };
    std::vector<std::string> calls;
    {
        Notes notes{calls};
        // ContextActions binds notes to every handler registered through it.
        ContextActions actions(registry, notes);
        // A handler taking (context, body) becomes a BodyHandler.
        actions.add("ctxBody", [](Notes& n, const nlohmann::json& body) {
            n.calls.push_back("body " + body.value("field", std::string()));
        });
        // Adding a web view parameter makes it a BodyAndWebViewHandler.
        actions.add("ctxSender", [](Notes& n, const nlohmann::json&, const ActionWebView& view) {
            n.calls.push_back(view ? "sender" : "no sender");
        });
        // A handler that takes only the context becomes an ActionStep.
        actions.add("ctxStep", [](Notes& n) { n.calls.push_back("step"); });
        // addOnMain with a string identifier gives a queued PanelStep.
        actions.addOnMain("ctxPanel", [](Notes& n, const std::string& id) { n.calls.push_back("panel " + id); });
        // addOnMain with a view and an identifier gives a queued RequestStep.
        actions.addOnMain("ctxRequestStep", [](Notes& n, const ActionWebView& view, const std::string& id) {
            n.calls.push_back(std::string(view ? "request step " : "request step without sender ") + id);
        });
    } // the context is gone: each operation holds its copy
    // operation<T> finds the slot only when T matches the deduced shape, which confirms the
    // deduction after the context has gone out of scope.
    EXPECT_NE(registry.operation<BodyHandler>("ctxBody"), nullptr);
    EXPECT_NE(registry.operation<BodyAndWebViewHandler>("ctxSender"), nullptr);
    EXPECT_NE(registry.operation<ActionStep>("ctxStep"), nullptr);
    EXPECT_NE(registry.operation<PanelStep>("ctxPanel"), nullptr);
    EXPECT_NE(registry.operation<RequestStep>("ctxRequestStep"), nullptr);

    sender->postMessage("nativeWindow", {{"action", "ctxBody"}, {"field", "x"}});
    sender->postMessage("nativeWindow", {{"action", "ctxSender"}});
    sender->postMessage("nativeWindow", {{"action", "ctxStep"}});
    // The three immediate shapes ran during postMessage, in posting order.
    EXPECT_EQ(calls, (std::vector<std::string>{"body x", "sender", "step"}));
    sender->postMessage("nativeWindow", {{"action", "ctxPanel"}, {"requestId", "p1"}});
    sender->postMessage("nativeWindow", {{"action", "ctxRequestStep"}, {"requestId", "p2"}});
    // The panel and request steps are still waiting on the main queue.
    EXPECT_EQ(calls.size(), 3u) << "not at once";
    app.mainQueue.runUntilIdle();
    // The request step received the live sender. The panel step received "p1" without any view.
    EXPECT_EQ(calls, (std::vector<std::string>{"body x", "sender", "step", "panel p1", "request step p2"}));

    // The host itself as the context, through std::ref: its reply path
    // answers the sender.
    ContextActions hosted(registry, std::ref(static_cast<BridgeHost&>(*app.delegate)));
    hosted.add("ctxHosted", [](BridgeHost& host, const nlohmann::json& body) {
        // sendNativeReply reaches sender because "h1" was kept as its target, thanks to the reply
        // function named below.
        host.sendNativeReply("receiveHostedResult", {{"requestId", body.value("requestId", std::string())}});
    }, "receiveHostedResult");
    sender->postMessage("nativeWindow", {{"action", "ctxHosted"}, {"requestId", "h1"}});
    // The queue is drained before the evaluated scripts are checked.
    app.mainQueue.runUntilIdle();
    ASSERT_EQ(sender->evaluatedScripts().size(), 1u);
    // The reply has the same guarded-call form as the registry's own replies.
    EXPECT_EQ(sender->evaluatedScripts()[0],
              "window.receiveHostedResult && window.receiveHostedResult({\"requestId\":\"h1\"});");
}

} // namespace
} // namespace tavomac
