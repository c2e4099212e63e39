// The web view factory on the headless platform: the start-up scripts for
// the stored values a user can leave behind, and what every new web view is
// given.
#include "app/shell/web_view_factory.h"

#include "app/bridge/page_call.h"
#include "app/shell/web_view_class.h"
#include "app/tests/app_fixture.h"

#include <gtest/gtest.h>

#include <map>

namespace tavomac {
namespace {

using testing::HeadlessApp;

// Stands for the application information script in the expected lists; its
// members are checked on their own below.
constexpr const char* AppInfoScript = "<app info>";

// The application information holds fixture paths and versions, so it is replaced by a marker
// found by its prefix and checked in its own test.
std::vector<std::string> scriptsWithAppInfoMarked(const std::vector<std::string>& scripts) {
    std::vector<std::string> out;
    for (const auto& script : scripts)
        out.push_back(script.starts_with("window.__TAVO_NATIVE_APP_INFO__ = ") ? AppInfoScript : script);
    return out;
}

// The engines script is always last and lists nothing in the fixture. A language outside the list
// still yields a script holding "fr", while a workspace view or theme outside its list yields no
// script. A language stored as a number, an array, or text that is not JSON leaves its global
// unset.
TEST(StartupScripts, StoredValuesGiveTheirGlobalsOrNone) {
    struct Case {
        const char* label;
        std::map<std::string, nlohmann::json> stored;
        std::vector<std::string> expected; // after the shell script
    };
    const std::string engines = "window.__TAVO_NATIVE_APPROVED_ENGINES__ = [];";
    const std::vector<Case> cases = {
        {"nothing stored", {}, {AppInfoScript, engines}},
        {"language in capitals with blanks",
         {{"TavoMacInterfaceLanguageV1", " DE "}},
         {AppInfoScript, "window.__TAVO_NATIVE_INTERFACE_LANGUAGE__ = \"de\";", engines}},
        {"language outside the list falls back to French",
         {{"TavoMacInterfaceLanguageV1", "it"}},
         {AppInfoScript, "window.__TAVO_NATIVE_INTERFACE_LANGUAGE__ = \"fr\";", engines}},
        {"language stored as a number is no language", {{"TavoMacInterfaceLanguageV1", 3}}, {AppInfoScript, engines}},
        {"workspace view and theme outside their lists",
         {{"TavoselaStartupWorkspaceView", "chessView"}, {"TavoMacBoardVisualThemeV1", "wood"}},
         {AppInfoScript, engines}},
        {"workspace view and theme normalised",
         {{"TavoselaStartupWorkspaceView", " basesView\n"}, {"TavoMacBoardVisualThemeV1", " Sela "}},
         {AppInfoScript, "window.__TAVO_NATIVE_STARTUP_WORKSPACE__ = \"basesView\";",
          "window.__TAVO_NATIVE_BOARD_VISUAL_THEME__ = \"sela\";", engines}},
        {"tab preferences as an array", {{"TavoMacWorkspaceTabPreferencesV1", "[1,2]"}}, {AppInfoScript, engines}},
        {"tab preferences not JSON", {{"TavoMacWorkspaceTabPreferencesV1", "{tabs"}}, {AppInfoScript, engines}},
        {"tab preferences as an empty object",
         {{"TavoMacWorkspaceTabPreferencesV1", "{}"}},
         {AppInfoScript, "window.__TAVO_NATIVE_WORKSPACE_TAB_PREFERENCES__ = {};", engines}},
        {"every value stored, in script order",
         {{"TavoMacInterfaceLanguageV1", "ja"},
          {"TavoselaStartupWorkspaceView", "lessonView"},
          {"TavoMacBoardVisualThemeV1", "hatch"},
          {"TavoMacWorkspaceTabPreferencesV1", R"({"order":["a","b"]})"},
          {"TavoMacPanelLayoutV1", R"({"left":0.3})"},
          {"TavoMacEnginePreferencesV1", R"({"threads":4})"}},
         {AppInfoScript, "window.__TAVO_NATIVE_INTERFACE_LANGUAGE__ = \"ja\";",
          "window.__TAVO_NATIVE_STARTUP_WORKSPACE__ = \"lessonView\";",
          "window.__TAVO_NATIVE_BOARD_VISUAL_THEME__ = \"hatch\";",
          "window.__TAVO_NATIVE_WORKSPACE_TAB_PREFERENCES__ = {\"order\":[\"a\",\"b\"]};",
          "window.__TAVO_NATIVE_PANEL_LAYOUT__ = {\"left\":0.3};",
          "window.__TAVO_NATIVE_ENGINE_PREFERENCES__ = {\"threads\":4};", engines}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        HeadlessApp app;
        // Values are stored with their JSON type, so 3 stays a number and is not read as a
        // language.
        for (const auto& [key, value] : c.stored) app.settings.set(key, value);
        const auto scripts = app.delegate->startupScripts();
        ASSERT_FALSE(scripts.empty());
        // The shell script is always first and is left out of the expected lists.
        EXPECT_EQ(scripts.front(), NativeShellScript);
        EXPECT_EQ(scriptsWithAppInfoMarked(std::vector<std::string>(scripts.begin() + 1, scripts.end())),
                  c.expected);
    }
}

// Without a manifest version, or with one made only of blanks, engineVersion is "0.10.141"; any
// other text is kept with its blanks. An update address that is not text falls back to the
// default, while an empty text is kept unchanged.
TEST(StartupScripts, ApplicationInformation) {
    struct Case {
        const char* label;
        std::optional<nlohmann::json> manifestVersion;
        std::map<std::string, nlohmann::json> properties;
        std::map<std::string, std::string> expected;
    };
    const std::vector<Case> cases = {
        {"bare bundle",
         std::nullopt,
         {},
         {{"version", "unknown"}, {"build", "unknown"}, {"engineVersion", "0.10.141"},
          {"updateEndpoint", defaultUpdateEndpoint()}}},
        {"bundle versions and update address",
         std::nullopt,
         {{"CFBundleShortVersionString", "2.4"}, {"CFBundleVersion", "240"},
          {"TavoMacUpdateServerURL", "http://127.0.0.1:9/check"}},
         {{"version", "2.4"}, {"build", "240"}, {"updateEndpoint", "http://127.0.0.1:9/check"}}},
        {"update address empty is taken unchanged", std::nullopt, {{"TavoMacUpdateServerURL", ""}},
         {{"updateEndpoint", ""}}},
        {"update address that is not a text", std::nullopt, {{"TavoMacUpdateServerURL", 7}},
         {{"updateEndpoint", defaultUpdateEndpoint()}}},
        {"versions that are not texts", std::nullopt, {{"CFBundleShortVersionString", 2.4}},
         {{"version", "unknown"}}},
        {"manifest version with blanks kept", nlohmann::json(" 0.11.2 "), {}, {{"engineVersion", " 0.11.2 "}}},
        {"manifest version of blanks only", nlohmann::json("  \n"), {}, {{"engineVersion", "0.10.141"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        HeadlessApp app;
        // The resource folder is placed under the fixture's home so that resourcePath can be
        // compared below.
        app.bundle.resources = app.home.root() / "Resources";
        for (const auto& [key, value] : c.properties) app.bundle.properties[key] = value;
        if (c.manifestVersion)
            app.delegate->engines.installedEngineUpdateManifestVersion = [v = *c.manifestVersion] {
                return std::optional<nlohmann::json>(v);
            };
        const auto scripts = app.delegate->startupScripts();
        ASSERT_GE(scripts.size(), 2u);
        const std::string prefix = "window.__TAVO_NATIVE_APP_INFO__ = ";
        ASSERT_TRUE(scripts[1].starts_with(prefix));
        ASSERT_TRUE(scripts[1].ends_with(";"));
        // Cuts off the prefix and the closing ";" to leave the JSON value: for "P{...};" the
        // substring starts after P and is one character shorter than what remains.
        const auto info = nlohmann::json::parse(scripts[1].substr(prefix.size(), scripts[1].size() - prefix.size() - 1));
        // The eight members are the ones nativeAppInfo builds, and all of them are text.
        EXPECT_EQ(info.size(), 8u);
        for (const auto& [member, value] : info.items()) EXPECT_TRUE(value.is_string()) << member;
        EXPECT_EQ(info["platform"], "macOS");
        EXPECT_EQ(info["architecture"], "arm64");
        EXPECT_EQ(info["resourcePath"], (app.home.root() / "Resources").string());
        EXPECT_EQ(info["databaseStoragePath"], (app.home.dataHome() / "TavoMac/WebsiteData/storage").string());
        for (const auto& [member, value] : c.expected) EXPECT_EQ(info[member], value) << member;
    }
    // The host is a build setting, so only the scheme and the path are checked.
    EXPECT_TRUE(defaultUpdateEndpoint().starts_with("https://"));
    EXPECT_TRUE(defaultUpdateEndpoint().ends_with("/api/v1/app/version"));
}

// The text is written as a one-element JSON array whose brackets are stripped, so "fr" becomes
// ["fr"] and then "fr" in quotes. Text that is not UTF-8 gives the same empty literal as "".
TEST(JavaScriptStringLiteral, EscapesAsTheJsonWriterDoes) {
    EXPECT_EQ(javaScriptStringLiteral("fr"), "\"fr\"");
    EXPECT_EQ(javaScriptStringLiteral("a \"quoted\"\nline"), "\"a \\\"quoted\\\"\\nline\"");
    EXPECT_EQ(javaScriptStringLiteral("Échecs"), "\"Échecs\"");
    EXPECT_EQ(javaScriptStringLiteral(""), "\"\"");
    EXPECT_EQ(javaScriptStringLiteral("bad \xff byte"), "\"\""); // refused by the writer
}

TEST(MakeWebView, EveryWebViewGetsTheChannelTheScriptsAndTheHandlers) {
    HeadlessApp app;
    app.settings.set("TavoMacInterfaceLanguageV1", "en");
    auto view = std::dynamic_pointer_cast<platform::HeadlessWebView>(app.delegate->makeWebView());
    ASSERT_TRUE(view);
    ASSERT_EQ(app.application.webViewConfigurations().size(), 1u);
    const auto& configuration = app.application.webViewConfigurations()[0];
    EXPECT_TRUE(configuration.javaScriptCanOpenWindowsAutomatically);
    EXPECT_FALSE(configuration.mediaPlaybackRequiresUserGesture);
    EXPECT_TRUE(configuration.mediaStreamEnabled);
    EXPECT_FALSE(configuration.developerExtras);
    EXPECT_EQ(view->messageHandlerNames(), std::vector<std::string>{"nativeWindow"});
    EXPECT_FALSE(view->url().has_value()); // no page loaded
    std::vector<std::string> sources;
    for (const auto& script : view->userScripts()) {
        EXPECT_EQ(script.injectionTime, platform::UserScriptInjectionTime::AtDocumentStart);
        EXPECT_TRUE(script.forMainFrameOnly);
        sources.push_back(script.source);
    }
    EXPECT_EQ(sources, app.delegate->startupScripts());
    // Four scripts, because only the language is stored: the shell, the application information,
    // the language and the approved engines.
    EXPECT_EQ(sources.size(), 4u);

    // A later web view sees what was stored since.
    app.settings.set("TavoMacInterfaceLanguageV1", "de");
    auto later = std::dynamic_pointer_cast<platform::HeadlessWebView>(app.delegate->makeWebView());
    // Index 2 is the language script. Each web view keeps the scripts it was given when it was
    // created, so the first view still has "en".
    EXPECT_EQ(later->userScripts().at(2).source, "window.__TAVO_NATIVE_INTERFACE_LANGUAGE__ = \"de\";");
    EXPECT_EQ(view->userScripts().at(2).source, "window.__TAVO_NATIVE_INTERFACE_LANGUAGE__ = \"en\";");

    // The bridge answers requests of this web view's page (our server's top frame).
    view->loadURL(app.pageURL());
    view->postMessage("nativeWindow", {{"action", "readClipboard"}, {"requestId", "c1"}});
    app.mainQueue.runUntilIdle();
    ASSERT_EQ(view->evaluatedScripts().size(), 1u);
    EXPECT_TRUE(view->evaluatedScripts()[0].starts_with("window.receiveNativeClipboardResult && "));

    // Drops and menus go through the web view class.
    view->clearEvaluatedScripts();
    view->dropFiles({"/games/a.TVB", "/games/b.pgn"});
    EXPECT_EQ(view->evaluatedScripts(),
              std::vector<std::string>{"window.__TAVO_NATIVE_DROPPED_FILE_PATHS__ = Object.assign(\n"
                                       "  window.__TAVO_NATIVE_DROPPED_FILE_PATHS__ || {},\n"
                                       "  {\"a.TVB\":\"/games/a.TVB\"}\n);"});
    // A menu holding only a reload command leaves nothing, so no menu is shown.
    EXPECT_FALSE(view->openContextMenu({{"Recharger", "", false, {}, false}}).has_value());
}

// Destroying the fixture expires the delegate while the local pointer keeps the web view alive, so
// the drop closure finds no delegate.
TEST(MakeWebView, TheDropClosureHoldsNeitherTheDelegateNorTheWebView) {
    auto app = std::make_unique<HeadlessApp>();
    auto view = std::dynamic_pointer_cast<platform::HeadlessWebView>(app->delegate->makeWebView());
    std::weak_ptr<AppDelegate> weakDelegate = app->delegate;
    std::weak_ptr<platform::WebView> weakView = view;
    app.reset();
    EXPECT_TRUE(weakDelegate.expired());
    // The web view outlived the delegate: a drop registers nothing.
    view->dropFiles({"/games/a.tvb"});
    EXPECT_TRUE(view->evaluatedScripts().empty());
}

} // namespace
} // namespace tavomac
