#include "app/shell/web_view_factory.h"

#include "app/bridge/page_call.h"
#include "app/engines/approved_engines.h"
#include "app/platform/paths.h"
#include "app/shell/app_delegate.h"
#include "app/shell/page_contract.h"
#include "app/base/platform_json.h"
#include "app/base/settings_keys.h"
#include "app/base/text.h"
#include "app/shell/web_view_class.h"

#ifndef TAVOMAC_UPDATE_SERVICE_HOST
#error "TAVOMAC_UPDATE_SERVICE_HOST names the host of the update service (a CMake cache setting)"
#endif

namespace tavomac {

namespace {

// What the bundle does not say.
constexpr const char* UnknownVersion = "unknown";
constexpr const char* UpdateServicePath = "/api/v1/app/version";

std::string bundleText(const platform::BundleInfo& bundle, const char* key, const std::string& fallback) {
    auto value = bundle.infoProperty(key);
    return value && value->is_string() ? value->get<std::string>() : fallback;
}

} // namespace

const char* const NativeShellScript =
    "window.__TAVO_NATIVE_SHELL__ = true;\n"
    "window.__TAVO_ENFORCE_NATIVE_SHELL__ = function () {\n"
    "  if (document.documentElement) document.documentElement.classList.add(\"native-shell-root\");\n"
    "  if (document.body) document.body.classList.add(\"native-shell\");\n"
    "};\n"
    "window.__TAVO_ENFORCE_NATIVE_SHELL__();\n"
    "document.addEventListener(\"DOMContentLoaded\", window.__TAVO_ENFORCE_NATIVE_SHELL__, { once: true });\n";

std::string javaScriptStringLiteral(const std::string& text) {
    auto json = compactJson(nlohmann::json::array({text}));
    if (!json || json->size() <= 1) return "\"\"";
    return json->substr(1, json->size() - 2);
}

std::string defaultUpdateEndpoint() {
    return std::string("https://") + TAVOMAC_UPDATE_SERVICE_HOST + UpdateServicePath;
}

std::string startupGlobalScript(const char* global, const std::string& valueText) {
    return std::string(global) + " = " + valueText + ";";
}

nlohmann::json AppDelegate::nativeAppInfo() const {
    const auto& bundle = services.bundle;
    const auto resources = bundle.resourceFolder();
    const auto indexedDB = platform::indexedDBStorageFolder();
    const auto update = bundle.infoProperty("TavoMacUpdateServerURL");
    return {
        {"version", bundleText(bundle, "CFBundleShortVersionString", UnknownVersion)},
        {"build", bundleText(bundle, "CFBundleVersion", UnknownVersion)},
        {"platform", PageContract::PlatformName},
        {"architecture", PageContract::Architecture},
        {"engineVersion", installedEngineVersion()},
        {"resourcePath", resources ? resources->string() : std::string()},
        // Where this system's web views really keep IndexedDB (see paths.h).
        {"databaseStoragePath", indexedDB ? indexedDB->string() : std::string()},
        // Taken unchanged, an empty text included.
        {"updateEndpoint", update && update->is_string() ? update->get<std::string>() : defaultUpdateEndpoint()},
    };
}

std::optional<std::string> AppDelegate::storedInterfaceLanguage() const {
    auto stored = services.settings.string(SettingsKeys::InterfaceLanguage);
    if (!stored) return std::nullopt;
    return normalizedInterfaceLanguage(stored);
}

std::string AppDelegate::normalizedInterfaceLanguage(const std::optional<std::string>& value) {
    if (!value) return DefaultInterfaceLanguage;
    const std::string code = lowercased(trimWhitespaceAndNewlines(*value));
    for (const char* known : InterfaceLanguageCodes)
        if (code == known) return code;
    return DefaultInterfaceLanguage;
}

std::optional<nlohmann::json> AppDelegate::storedJsonObject(const std::string& key) const {
    auto stored = services.settings.string(key);
    if (!stored || !isValidUtf8(*stored)) return std::nullopt;
    auto parsed = nlohmann::json::parse(*stored, nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_object()) return std::nullopt; // arrays, scalars and text that is not JSON
    return parsed;
}

std::vector<std::string> AppDelegate::startupScripts() const {
    std::vector<std::string> scripts{NativeShellScript};
    // Each value is optional: one that is missing or does not serialise
    // leaves its global unset and the page keeps its own default.
    auto addJson = [&](const char* global, const std::optional<nlohmann::json>& value) {
        if (!value) return;
        if (auto json = compactJson(*value)) scripts.push_back(startupGlobalScript(global, *json));
    };
    auto addText = [&](const char* global, const std::optional<std::string>& value) {
        if (value) scripts.push_back(startupGlobalScript(global, javaScriptStringLiteral(*value)));
    };
    addJson(StartupGlobals::AppInfo, nativeAppInfo());
    addText(StartupGlobals::InterfaceLanguage, storedInterfaceLanguage());
    addText(StartupGlobals::StartupWorkspace,
            normalizedStartupWorkspaceView(services.settings.string(SettingsKeys::StartupWorkspace)));
    addText(StartupGlobals::BoardVisualTheme,
            normalizedBoardVisualTheme(services.settings.string(SettingsKeys::BoardVisualTheme)));
    addJson(StartupGlobals::WorkspaceTabPreferences, storedJsonObject(SettingsKeys::WorkspaceTabPreferences));
    addJson(StartupGlobals::PanelLayout, storedJsonObject(SettingsKeys::PanelLayout));
    addJson(StartupGlobals::EnginePreferences, storedJsonObject(SettingsKeys::EnginePreferences));
    addJson(ApprovedEnginesGlobal, approvedEnginesForPage());
    return scripts;
}

WebViewRef AppDelegate::makeWebView() {
    // Windows opened by scripts and media that plays by itself; no
    // inspector. Every web view shares the one persistent network session.
    platform::WebViewConfiguration configuration;
    configuration.javaScriptCanOpenWindowsAutomatically = true;
    configuration.mediaPlaybackRequiresUserGesture = false;
    configuration.developerExtras = false;
    // The page records from the microphone and camera (granted to our own
    // page only, by the UI delegate).
    configuration.mediaStreamEnabled = true;
    WebViewRef view = services.application.createWebView(configuration);
    // The bridge channel, before any start-up script, so that the scripts
    // find it from the document's start.
    view->addScriptMessageHandler(NativeWindowHandlerName,
                                  std::weak_ptr<platform::ScriptMessageHandler>(shared_from_this()));
    // The start-up scripts, top frame only, at document start.
    for (auto& source : startupScripts())
        view->addUserScript(platform::UserScript{std::move(source), platform::UserScriptInjectionTime::AtDocumentStart,
                                                 /*forMainFrameOnly=*/true});
    // The delegate answers the navigations and the page's requests of
    // every web view; swipes move through the history.
    view->setNavigationDelegate(std::weak_ptr<platform::NavigationDelegate>(shared_from_this()));
    view->setUIDelegate(std::weak_ptr<platform::UIDelegate>(shared_from_this()));
    view->setAllowsBackForwardNavigationGestures(true);
    // Dropped archives are registered for this web view's page; the
    // closure holds neither the delegate nor the web view alive.
    std::weak_ptr<AppDelegate> weakSelf = weak_from_this();
    std::weak_ptr<platform::WebView> weakView = view;
    view->setDropHandler([weakSelf, weakView](platform::WebView&, const std::vector<std::string>& paths) {
        injectDroppedFilePaths(paths, weakSelf, weakView);
    });
    view->setContextMenuHandler(contextMenuForItems);
    return view;
}

void AppDelegate::addApprovedEnginesUserScript(platform::WebView& view) const {
    auto json = compactJson(approvedEnginesForPage());
    if (!json) return; // a list that cannot be serialised adds no script
    view.addUserScript(platform::UserScript{startupGlobalScript(ApprovedEnginesGlobal, *json),
                                            platform::UserScriptInjectionTime::AtDocumentStart,
                                            /*forMainFrameOnly=*/true});
}

} // namespace tavomac
