/*
 * Sets up the application's one long-lived delegate and its free helpers: the port rule, the
 * session token, the two start-up value normalizers and the icon loader. `create` builds the
 * delegate and then hands the local server an owner made of callbacks that hold the delegate only
 * weakly. The constructor has each subsystem register its actions against its own state. The
 * session token is a function-local static, so every delegate in the process reads the same text.
 */
#include "app/shell/app_delegate.h"

#include "app/shell/shell_services.h"
#include "app/shell/local_server.h"
#include "app/capture/capture.h"
#include "app/coach/coach.h"
#include "app/core/native_core_actions.h"
#include "app/coach/dictation_audio.h"
#include "app/documents/document_actions.h"
#include "app/engines/engine_actions.h"
#include "app/engines/engines_context.h"
#include "app/engines/engine_updates.h"
#include "app/pdf/pdf_actions.h"
#include "app/platform/paths.h"
#include "app/base/settings_keys.h"
#include "app/base/text.h"
#include "app/shell/windows.h"
#include "app/shell/video_window.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace tavomac {

namespace {

// Start-up views the page knows (case matters).
constexpr std::array<const char*, 7> StartupWorkspaceViews = {
    "playView", "openingsView", "basesView", "mediaView", "courseView", "lessonView", "tavoMediaView",
};

// Board themes, compared after lower-casing.
constexpr std::array<const char*, 4> BoardVisualThemes = {"classic", "tavomac", "sela", "hatch"};

constexpr unsigned int HistoricalUserId = 501; // the first user account of a Mac
constexpr const char* HistoricalPort = "27463";

} // namespace

// Worked numbers: uid 502 gives 28000 + 502 = 28502, and uid 10501 gives 28000 + 501 = 28501. The
// historical check compares the raw uid, so 10501 does not reach "27463". Every other uid lands in
// 28000..37999, which lies above 27463, so the two rules cannot give the same port.
std::string portForUserId(unsigned int userId) {
    if (userId == HistoricalUserId) return HistoricalPort;
    return std::to_string(28000u + userId % 10000u);
}

// `fill` either fills all 32 bytes or fails, and a failure returns nothing, never a partial token.
// Each byte gives two characters, high nibble first, so 0xa5 becomes "a5" and 32 bytes become
// exactly the 64 characters reserved below.
std::optional<std::string> makeSessionTokenHex(platform::SecureRandom& random) {
    std::array<std::uint8_t, 32> bytes{};
    if (!random.fill(bytes)) return std::nullopt;
    static constexpr char Digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(64);
    for (std::uint8_t byte : bytes) {
        text += Digits[byte >> 4];
        text += Digits[byte & 0x0F];
    }
    return text;
}

std::shared_ptr<AppDelegate> AppDelegate::create(const AppServices& services,
                                                 std::optional<std::string> portForTests) {
    // The constructor is private, so `make_shared` cannot reach it and a plain `new` is wrapped
    // instead. The weak pointer below needs this `shared_ptr` to exist first.
    auto delegate = std::shared_ptr<AppDelegate>(new AppDelegate(services, std::move(portForTests)));
    // The server's news reaches the delegate while it lives.
    std::weak_ptr<AppDelegate> weak = delegate;
    // The delegate owns the server, so callbacks that held the delegate strongly would form a
    // cycle. After the delegate is gone, the token callback yields an empty string and the event
    // callbacks do nothing.
    LocalServer::Owner owner;
    owner.sessionToken = [weak] {
        auto self = weak.lock();
        return self ? self->localSessionTokenHex() : std::string();
    };
    owner.startupFailed = [weak](const std::string& message) {
        if (auto self = weak.lock()) self->presentFatalStartupError(message);
    };
    owner.healthyAtStartup = [weak] {
        if (auto self = weak.lock()) self->loadMainApplication();
    };
    owner.restarted = [weak] {
        if (auto self = weak.lock()) self->handleLocalServerRestarted();
    };
    owner.quitting = [weak] {
        auto self = weak.lock();
        // With no delegate left, there is no workspace save to wait for, so quitting is reported
        // as allowed.
        return !self || self->terminationWorkspaceSaveCompleted;
    };
    delegate->localServer->setOwner(std::move(owner));
    return delegate;
}

// Members are built in header order: BridgeHost first, then `localServer` before `coach` and the
// queue. A test port replaces the uid-derived one. No queue starts a thread here, because
// WorkQueue starts threads only on the first `async`.
AppDelegate::AppDelegate(const AppServices& services, std::optional<std::string> portForTests)
    : BridgeHost(services),
      localServer(LocalServer::create(services, portForTests ? *portForTests : portForUserId(platform::realUserId()))),
      coach(std::make_shared<AudioEngine>(services.audioInput)),
      finderPgnImportQueue(SettingsKeys::FinderPgnImportQueue, platform::QualityOfService::UserInitiated) {
    // Each subsystem registers its own actions; any other action is unknown.
    registerDocumentActions(actions, DocumentsContext{documents, *this});
    registerPdfActions(actions, PdfContext{pdfLibrary, pdfWork, *this});
    registerEngineActions(actions, EnginesContext{engines, *this});
    engines.installedEngineUpdateManifestVersion = tavomac::installedEngineUpdateManifestVersion;
    registerCoachActions(actions, CoachContext{coach, *this});
    registerWindowActions(actions, *this);
    registerShellServiceActions(actions, *this);
    registerNativeCoreActions(actions, *this);
    registerVideoWindowActions(actions, *this);
    registerCaptureActions(actions, CaptureContext{capture, *this});
}

AppDelegate::~AppDelegate() = default;

WindowRef AppDelegate::hostWindow(const WebViewRef& requester) const {
    // The kept auxiliary window, else the web view's own window, else the
    // main window (which may be absent).
    if (requester) {
        // An auxiliary page whose kept window has already been cleared falls back to its own
        // view's window.
        auto kept = [&](const WindowRef& keptWindow) { return keptWindow ? keptWindow : requester->window(); };
        WindowRef found;
        if (requester == spectatorWebView)
            found = kept(spectatorWindow);
        else if (requester == detachedBoardWebView)
            found = kept(detachedBoardWindow);
        else if (requester == positionLearningWebView)
            found = kept(positionLearningWindow);
        else
            found = requester->window();
        // A null result, for example from a view that is no longer in any window, falls through to
        // the main window.
        if (found) return found;
    }
    return window;
}


std::string AppDelegate::installedEngineVersion() const {
    // The qualified name is needed: unqualified, the member function of the same name would hide
    // the free function.
    return tavomac::installedEngineVersion(engines);
}

bool AppDelegate::isOwnServerPage(const std::string& frameURL) const {
    // Our origin is not enough: in a gap between two servers of ours,
    // whoever took the port would serve the page the bridge answers.
    return isLocalServerPageURL(frameURL, localServer->port) && localServer->holdsPort();
}

std::string AppDelegate::pageOriginForLog(const std::string& url) const {
    return originForLog(url);
}

void AppDelegate::performOnMain(std::function<void(AppDelegate&)> work) {
    // The host's step holds the delegate strongly until it has run.
    BridgeHost::performOnMain([this, work = std::move(work)] { work(*this); });
}

std::string AppDelegate::localSessionTokenHex() const {
    // Drawn once per process and kept: the server and every address of one
    // run share it. A process without a secure random source cannot give its
    // server a token it could trust, so it stops.
    static std::once_flag once;
    static std::string token;
    // Function statics are shared by every AppDelegate in the process. Only the first caller's
    // `services.secureRandom` is drawn from; later delegates' sources are never used. Concurrent
    // first calls wait until that single draw has finished.
    std::call_once(once, [this] {
        auto drawn = makeSessionTokenHex(services.secureRandom);
        // When the injected source fails, the system source is tried before giving up.
        if (!drawn) {
            platform::SystemSecureRandom system;
            drawn = makeSessionTokenHex(system);
        }
        if (!drawn) {
            std::fputs("TavoMac: no secure random source for the session token\n", stderr);
            std::abort();
        }
        token = *drawn;
    });
    return token;
}

// Matching is exact and case-sensitive after trimming: "  basesView\n" gives "basesView", while
// "BasesView" and "" give nothing.
std::optional<std::string> AppDelegate::normalizedStartupWorkspaceView(const std::optional<std::string>& value) {
    if (!value) return std::nullopt;
    std::string trimmed = trimWhitespaceAndNewlines(*value);
    for (const char* view : StartupWorkspaceViews)
        if (trimmed == view) return trimmed;
    return std::nullopt;
}

std::optional<std::string> AppDelegate::normalizedBoardVisualTheme(const std::optional<std::string>& value) {
    if (!value) return std::nullopt;
    // The value is lower-cased before comparing, so " Hatch " and "HATCH" both give "hatch";
    // unknown names give nothing.
    std::string theme = lowercased(trimWhitespaceAndNewlines(*value));
    for (const char* known : BoardVisualThemes)
        if (theme == known) return theme;
    return std::nullopt;
}

platform::RegularExpression AppDelegate::makeRegularExpression(const std::string& pattern,
                                                               platform::RegularExpressionOptions options) {
    // A pattern that fails to compile throws from this constructor; nothing here catches it.
    return platform::RegularExpression(pattern, options);
}

void AppDelegate::applyApplicationIcon() {
    const auto resources = services.bundle.resourceFolder();
    if (!resources) return;
    const auto icon = *resources / "TavoMac.icns";
    std::error_code ec;
    // The `error_code` overload does not throw. A missing folder, a missing file or a directory
    // all yield false, which keeps the current icon.
    if (!std::filesystem::is_regular_file(icon, ec)) return;
    services.application.setApplicationIconFromFile(icon.string());
}

} // namespace tavomac
