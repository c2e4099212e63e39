// The web view factory: every web view of the application comes from
// AppDelegate::makeWebView, with the "nativeWindow" channel, the drop and
// context-menu handlers of the web view class, and the document-start scripts
// that hand the page its start-up values. The values are read afresh for each
// new web view, so a window opened later sees the preferences stored since.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace tavomac {

// The page globals set at document start, in the order of their scripts.
namespace StartupGlobals {
inline constexpr const char* Shell = "window.__TAVO_NATIVE_SHELL__";
inline constexpr const char* EnforceShell = "window.__TAVO_ENFORCE_NATIVE_SHELL__";
inline constexpr const char* AppInfo = "window.__TAVO_NATIVE_APP_INFO__";
inline constexpr const char* InterfaceLanguage = "window.__TAVO_NATIVE_INTERFACE_LANGUAGE__";
inline constexpr const char* StartupWorkspace = "window.__TAVO_NATIVE_STARTUP_WORKSPACE__";
inline constexpr const char* BoardVisualTheme = "window.__TAVO_NATIVE_BOARD_VISUAL_THEME__";
inline constexpr const char* WorkspaceTabPreferences = "window.__TAVO_NATIVE_WORKSPACE_TAB_PREFERENCES__";
inline constexpr const char* PanelLayout = "window.__TAVO_NATIVE_PANEL_LAYOUT__";
inline constexpr const char* EnginePreferences = "window.__TAVO_NATIVE_ENGINE_PREFERENCES__";
// The ninth, the approved engines, is ApprovedEnginesGlobal (app/bridge/page_call.h).
} // namespace StartupGlobals

// Script 1: marks the page as shown by the native shell. It sets the shell
// flag, stores the function that puts the shell classes on the root element
// and the body (each only when it exists), runs it at once and again, once,
// when the document's content has loaded.
extern const char* const NativeShellScript;

// The 20 interface languages of the preferences, in their order.
inline constexpr const char* InterfaceLanguageCodes[] = {
    "fr", "en", "de", "zh", "hi", "ja", "ar", "ru", "es", "hr",
    "pt", "nb", "sv", "fi", "pl", "hu", "nl", "fa", "tr", "da",
};
// The language of a missing or unknown code.
inline constexpr const char* DefaultInterfaceLanguage = "fr";

// The text as a quoted JavaScript string literal, escaped by the JSON writer;
// "\"\"" when the writer refuses the text (not UTF-8).
std::string javaScriptStringLiteral(const std::string& text);

// The address of the update service used when the bundle names none: https,
// the host chosen at build time, path "/api/v1/app/version".
std::string defaultUpdateEndpoint();

// "<prefix> = <value>;", the form of scripts 2 to 9.
std::string startupGlobalScript(const char* global, const std::string& valueText);

} // namespace tavomac
