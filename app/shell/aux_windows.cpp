// The four auxiliary windows (spectator, detached board, media window and
// position-learning workshop) and the relays by which the application carries
// data between their pages and the main page: board snapshots and board
// commands, and the learning payload. Each window exists at most once; it is
// created hidden and shown by the navigation step once its page has loaded.
//
// Their pages are served by the local server at fixed addresses without the
// session token, as that server serves them; the bridge only trusts their top
// frame on our origin. A page refused while the port is not our server's is
// loaded once our server holds it again.
#include "app/base/settings_keys.h"
#include "app/shell/app_delegate.h"

#include "app/bridge/page_call.h"
#include "app/shell/local_server.h"
#include "app/base/platform_json.h"
#include "app/shell/windows.h"

#include <algorithm>
#include <cmath>

namespace tavomac {

using namespace std::chrono_literals;

namespace {

// One row per window: how it looks and what it loads.
struct AuxiliaryWindowSpec {
    AuxiliaryWindowKind kind;
    const char* title;
    platform::Frame initialFrame; // before the saved frame or the centring replaces it
    double minWidth, minHeight;
    const char* path;
    bool ignoreCaches;
    std::chrono::milliseconds timeout;
};

constexpr AuxiliaryWindowSpec SpectatorSpec{AuxiliaryWindowKind::Spectator, "Spectateur TavoSela",
                                            {180, 120, 1120, 760}, 720, 480, "/?window=spectator", false, 60s};
constexpr AuxiliaryWindowSpec DetachedBoardSpec{AuxiliaryWindowKind::DetachedBoard, "Échiquier TavoSela",
                                                {160, 90, 0, 0}, 360, 440, "/?window=board", false, 60s};
constexpr AuxiliaryWindowSpec TavoMediaSpec{AuxiliaryWindowKind::TavoMedia, "TavoMedia · TavoSela",
                                            {100, 70, 0, 0}, 900, 620, "/?window=tavomedia", true, 30s};
constexpr AuxiliaryWindowSpec PositionLearningSpec{
    AuxiliaryWindowKind::PositionLearning, "Atelier d’apprentissage des diagrammes · TavoSela", {120, 90, 0, 0}, 560,
    430, "/?window=positionlearning", true, 30s};

// The screens assumed when there is none: the board's and the others'.
constexpr platform::Frame NoScreenForBoard{0, 0, 1280, 800};
constexpr platform::Frame NoScreenForOthers{0, 0, 1440, 900};

platform::Frame centredOn(const platform::Frame& visible, double width, double height) {
    return {visible.x + std::floor((visible.width - width) / 2), visible.y + std::floor((visible.height - height) / 2),
            width, height};
}

bool isScreen(const platform::Frame& frame) { return frame.width > 0 && frame.height > 0; }

// Evaluates a page call later on the main queue, in the web view that the
// delegate holds then.
void pushLater(AppDelegate& self, std::function<void(AppDelegate&)> push) {
    std::weak_ptr<AppDelegate> weakSelf = self.weak_from_this();
    self.services.mainQueue.async([weakSelf, push = std::move(push)] {
        if (auto again = weakSelf.lock()) push(*again);
    });
}

// The compact JSON text of an array or object; nothing for anything else
// (the platform's writer takes only those at the top) or what does not serialise.
std::optional<std::string> topLevelJson(const nlohmann::json& value) {
    if (!value.is_array() && !value.is_object()) return std::nullopt;
    return compactJson(value);
}

} // namespace

platform::Frame auxiliaryWindowDefaultFrame(AuxiliaryWindowKind kind, const std::optional<platform::Frame>& visible) {
    const bool hasScreen = visible && isScreen(*visible);
    switch (kind) {
    case AuxiliaryWindowKind::Spectator: {
        const platform::Frame v = hasScreen ? *visible : NoScreenForOthers;
        return centredOn(v, SpectatorSpec.initialFrame.width, SpectatorSpec.initialFrame.height);
    }
    case AuxiliaryWindowKind::DetachedBoard: {
        const platform::Frame v = hasScreen ? *visible : NoScreenForBoard;
        const double height = std::min(v.height - 50, 920.0);
        const double width = std::min(std::max(0.82 * height, 560.0), v.width - 70);
        // Centred on V's middle point.
        return {v.x + (v.width - width) / 2, v.y + (v.height - height) / 2, width, height};
    }
    case AuxiliaryWindowKind::TavoMedia: {
        const platform::Frame v = hasScreen ? *visible : NoScreenForOthers;
        return centredOn(v, std::min(v.width - 40, 1480.0), std::min(v.height - 40, 960.0));
    }
    case AuxiliaryWindowKind::PositionLearning: {
        const platform::Frame v = hasScreen ? *visible : NoScreenForOthers;
        return centredOn(v, std::min(v.width - 60, 880.0), std::min(v.height - 60, 650.0));
    }
    }
    return {};
}

namespace {

// The visible frame of the main window's screen, else of the main screen.
std::optional<platform::Frame> visibleScreenFrame(const AppDelegate& self) {
    if (self.window) {
        const platform::Frame frame = self.window->screenVisibleFrame();
        if (isScreen(frame)) return frame;
    }
    auto main = self.services.application.mainScreenVisibleFrame();
    if (main && isScreen(*main)) return main;
    return std::nullopt;
}

// The shared steps of the four show operations. Returns true when a new
// window was made; false when the existing one was brought forward.
bool showAuxiliaryWindow(AppDelegate& self, const AuxiliaryWindowSpec& spec, WindowRef& storedWindow,
                         WebViewRef& storedWebView, const std::string& autosaveName,
                         const std::function<void(AppDelegate&)>& alreadyOpen) {
    // An existing window comes to the front.
    if (storedWindow) {
        storedWindow->makeKeyAndOrderFront();
        self.services.application.activateIgnoringOtherApps();
        if (alreadyOpen) alreadyOpen(self);
        return false;
    }
    // Otherwise a new web view in a new window, hidden.
    WebViewRef view = self.makeWebView();
    platform::Frame initial = spec.initialFrame;
    const platform::Frame sized = auxiliaryWindowDefaultFrame(spec.kind, visibleScreenFrame(self));
    initial.width = sized.width;
    initial.height = sized.height;
    WindowRef created = self.services.application.createWindow(initial);
    created->setTitle(spec.title);
    created->setMinSize(spec.minWidth, spec.minHeight);
    created->setFrameAutosaveName(autosaveName);
    created->setDelegate(std::weak_ptr<platform::WindowDelegate>(self.shared_from_this()));
    created->setContentWebView(view);
    if (!created->setFrameUsingName(autosaveName)) {
        if (spec.kind == AuxiliaryWindowKind::DetachedBoard)
            created->setFrame(sized);
        else
            created->center();
    }
    // Stored, replacing any earlier ones.
    if (storedWindow || storedWebView) self.detachWindow(storedWindow, storedWebView);
    storedWindow = created;
    storedWebView = view;
    return true;
}

// The page of a newly made window, loaded once the window is stored; an
// address that cannot be formed leaves the window stored, hidden and empty.
// While the port is not our server's, the load waits until our server holds
// it again, for as long as the window keeps this web view.
void loadAuxiliaryPage(AppDelegate& self, const AuxiliaryWindowSpec& spec, const WebViewRef& view,
                       WebViewRef AppDelegate::*stored) {
    auto origin = localServerOrigin(self.localServer->port);
    if (!origin || !view) return;
    if (!self.localServer->mayServe(std::string("the ") + spec.path + " page is not loaded")) {
        std::weak_ptr<AppDelegate> weakSelf = self.weak_from_this();
        std::weak_ptr<platform::WebView> weakView = view;
        self.localServer->whenPortIsOursAgain([weakSelf, weakView, &spec, stored] {
            auto again = weakSelf.lock();
            auto waiting = weakView.lock();
            if (again && waiting && (*again).*stored == waiting) loadAuxiliaryPage(*again, spec, waiting, stored);
        });
        return;
    }
    view->load(platform::URLLoadRequest{*origin + spec.path, spec.ignoreCaches, spec.timeout});
}

} // namespace

// ---- Showing the windows ---------------------------------------------------------

void AppDelegate::showSpectatorWindow() {
    if (showAuxiliaryWindow(*this, SpectatorSpec, spectatorWindow, spectatorWebView, SettingsKeys::SpectatorWindowAutosave, {}))
        loadAuxiliaryPage(*this, SpectatorSpec, spectatorWebView, &AppDelegate::spectatorWebView);
}

void AppDelegate::showDetachedBoardWindow() {
    const bool created = showAuxiliaryWindow(*this, DetachedBoardSpec, detachedBoardWindow, detachedBoardWebView,
                                             SettingsKeys::DetachedBoardWindowAutosave, [](AppDelegate& self) {
                                                 self.performOnMain([](AppDelegate& later) {
                                                     later.requestDetachedBoardSnapshot();
                                                 });
                                             });
    if (!created) return;
    // The main page learns that the board is connected, before the board's own
    // page loads.
    if (webView) webView->evaluateJavaScript(pageFunctionCallScript("receiveNativeDetachedBoardConnection", "true"));
    loadAuxiliaryPage(*this, DetachedBoardSpec, detachedBoardWebView, &AppDelegate::detachedBoardWebView);
}

void AppDelegate::showTavoMediaWindow() {
    if (showAuxiliaryWindow(*this, TavoMediaSpec, tavoMediaWindow, tavoMediaWebView, SettingsKeys::TavoMediaWindowAutosave, {}))
        loadAuxiliaryPage(*this, TavoMediaSpec, tavoMediaWebView, &AppDelegate::tavoMediaWebView);
}

void AppDelegate::showPositionLearningWindow() {
    if (showAuxiliaryWindow(*this, PositionLearningSpec, positionLearningWindow, positionLearningWebView,
                            SettingsKeys::PositionLearningWindowAutosave,
                            [](AppDelegate& self) { self.handlePositionLearningReady(); }))
        loadAuxiliaryPage(*this, PositionLearningSpec, positionLearningWebView,
                          &AppDelegate::positionLearningWebView);
}

// ---- Media window ------------------------------------------------------------------

void AppDelegate::openTavoMediaWindowOnMain() { showTavoMediaWindow(); }

void AppDelegate::beginTavoMediaRecordingOnMain() {
    // The media window goes behind the main window before the main page is
    // told to begin: the recording is the main page's business.
    if (tavoMediaWindow) tavoMediaWindow->orderBack();
    if (window) window->makeKeyAndOrderFront();
    services.application.activateIgnoringOtherApps();
    if (webView) webView->evaluateJavaScript(pageFunctionCallScript("beginTavoMediaRecordingFromLibrary", ""));
}

// ---- Tear-downs -----------------------------------------------------------------------

void AppDelegate::tearDownDetachedBoard() {
    if (!detachedBoardWindow) {
        if (webView)
            webView->evaluateJavaScript(pageFunctionCallScript("receiveNativeDetachedBoardConnection", "false"));
        return;
    }
    WindowRef closing = detachedBoardWindow;
    closing->saveFrameUsingName(SettingsKeys::DetachedBoardWindowAutosave);
    // Its will-close handling detaches the web view and tells the main page.
    closing->close();
    if (window) {
        window->deminiaturize();
        window->makeKeyAndOrderFront();
    }
    services.application.activateIgnoringOtherApps();
}

void AppDelegate::closePositionLearningWindowOnMain() {
    if (positionLearningWindow) positionLearningWindow->close();
}

// ---- Detached-board relays -------------------------------------------------------------

void AppDelegate::requestDetachedBoardSnapshot() {
    if (webView) webView->evaluateJavaScript(pageFunctionCallScript("sendDetachedBoardSnapshot", ""));
}

void AppDelegate::handleDetachedBoardSnapshot(const nlohmann::json& body) {
    auto snapshot = body.find("snapshot");
    if (snapshot == body.end()) return;
    auto text = topLevelJson(*snapshot);
    if (!text) return;
    pushLater(*this, [json = std::move(*text)](AppDelegate& self) { self.pushDetachedBoardSnapshot(json); });
}

void AppDelegate::pushDetachedBoardSnapshot(const std::string& json) {
    if (detachedBoardWebView)
        detachedBoardWebView->evaluateJavaScript(pageFunctionCallScript("receiveNativeDetachedBoardSnapshot", json));
}

void AppDelegate::handleDetachedBoardCommand(const nlohmann::json& body) {
    auto command = body.find("command");
    if (command == body.end()) return;
    auto text = topLevelJson(*command);
    if (!text) return;
    pushLater(*this, [json = std::move(*text)](AppDelegate& self) { self.pushDetachedBoardCommand(json); });
}

void AppDelegate::pushDetachedBoardCommand(const std::string& json) {
    if (!webView) return;
    // Whatever the outcome, the board gets a fresh snapshot.
    std::weak_ptr<AppDelegate> weakSelf = weak_from_this();
    webView->evaluateJavaScript(pageFunctionCallScript("receiveNativeDetachedBoardCommand", json),
                                [weakSelf](const platform::JavaScriptResult&) {
                                    if (auto self = weakSelf.lock())
                                        self->performOnMain([](AppDelegate& later) {
                                            later.requestDetachedBoardSnapshot();
                                        });
                                });
}

// ---- Position-learning relays ------------------------------------------------------------

void AppDelegate::handleOpenPositionLearningWindow(const nlohmann::json& payload) {
    if (!payload.is_object()) return;
    positionLearningPayload = payload;
    pushLater(*this, [](AppDelegate& self) { self.showPositionLearningWindow(); });
}

void AppDelegate::handlePositionLearningReady() {
    if (!positionLearningWebView || !positionLearningPayload) return;
    auto text = topLevelJson(*positionLearningPayload);
    if (!text) return;
    pushLater(*this, [json = std::move(*text)](AppDelegate& self) { self.pushPositionLearningSnapshot(json); });
}

void AppDelegate::pushPositionLearningSnapshot(const std::string& json) {
    if (positionLearningWebView)
        positionLearningWebView->evaluateJavaScript(
            pageFunctionCallScript("receiveNativePositionLearningSnapshot", json));
}

void AppDelegate::handlePositionLearningUpdate(const nlohmann::json& body) {
    auto payload = body.find("payload");
    if (payload == body.end() || !payload->is_object()) return;
    auto text = compactJson(*payload);
    if (!text) return;
    positionLearningPayload = *payload;
    pushLater(*this, [json = std::move(*text)](AppDelegate& self) { self.pushPositionLearningUpdate(json); });
}

void AppDelegate::pushPositionLearningUpdate(const std::string& json) {
    if (webView) webView->evaluateJavaScript(pageFunctionCallScript("receiveNativePositionLearningUpdate", json));
}

// ---- The actions of the bridge ----------------------------------------------------------

void registerWindowActions(ActionRegistry& registry, AppDelegate& self) {
    ContextActions actions(registry, std::ref(self));
    actions.setWindowCommands(&AppDelegate::handleStringMessage);
    actions.addOnMain("openTavoMediaWindow", &AppDelegate::openTavoMediaWindowOnMain);
    actions.addOnMain("beginTavoMediaRecording", &AppDelegate::beginTavoMediaRecordingOnMain);
    actions.addWithPayload("openPositionLearningWindow", &AppDelegate::handleOpenPositionLearningWindow);
    actions.add("positionLearningReady", &AppDelegate::handlePositionLearningReady);
    actions.add("positionLearningUpdate", &AppDelegate::handlePositionLearningUpdate);
    actions.addOnMain("closePositionLearningWindow", &AppDelegate::closePositionLearningWindowOnMain);
    actions.addOnMain("detachedBoardReady", &AppDelegate::requestDetachedBoardSnapshot);
    actions.addAlias("detachedBoardRequestSnapshot", "detachedBoardReady");
    actions.add("detachedBoardSnapshot", &AppDelegate::handleDetachedBoardSnapshot);
    actions.add("detachedBoardCommand", &AppDelegate::handleDetachedBoardCommand);
}

} // namespace tavomac
