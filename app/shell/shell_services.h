// The shell's own bridge services: the interface preferences the page keeps
// in the user defaults, the lesson-text and tab-colour dialogs with their
// option parsers and colour texts, and the clipboard read. Every operation is
// entered on the main thread.
#pragma once

#include "app/bridge/action_registry.h"
#include "app/platform/dialogs.h"

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace tavomac {

class AppDelegate;

// ---- Interface preferences (app/shell/preferences.cpp) --------------------
// Fire and forget: each validates and stores, or ignores the request; none
// answers the page.
void handleSaveBoardOrientation(AppDelegate& self, const nlohmann::json& body);
void handleSaveBoardVisualTheme(AppDelegate& self, const nlohmann::json& body);
void handleSaveStartupWorkspaceView(AppDelegate& self, const nlohmann::json& body);
// Merges "layout" over the stored layout, member by member.
void handleSavePanelLayout(AppDelegate& self, const nlohmann::json& body);
// Replaces the object stored under `defaultsKey` with "preferences".
void handleSavePreferencesObject(AppDelegate& self, const nlohmann::json& body, const std::string& defaultsKey);
// Always stores a language code ("fr" for anything unusable).
void handleSaveInterfaceLanguage(AppDelegate& self, const nlohmann::json& body);

// ---- Lesson text and tab colour dialogs (app/shell/format_dialogs.cpp) ----
// The text format of a mind-map element.
struct LessonTextFormat {
    std::string align = "center"; // "left", "center" or "right"
    std::int64_t size = 12;       // 8 to 72
    platform::Color color;
    std::string colorText;        // the request's valid colour text, else empty
    bool bold = false, italic = false, underline = false;
};

// The page's loosely typed option values (nullptr: no value). JSON true and
// false count as the numbers 1 and 0 wherever a number is read.
bool parseFormatBool(const nlohmann::json* value);
std::string parseFormatAlignment(const nlohmann::json* value);
// The integer part of a number or a decimal integer text, else `fallback`;
// then held within 8 to 72.
std::int64_t parseFormatSize(const nlohmann::json* value, std::int64_t fallback);
// "#" and 3 or 6 hexadecimal digits (trimmed), else the empty text.
std::string parseHexColor(const nlohmann::json* value);
// The colour of a colour text (number signs ignored, 3 digits doubled);
// nothing for anything else.
std::optional<platform::Color> colorFromHex(const std::string& text);
// "#RRGGBB" in upper case, each component rounded half away from zero.
std::string colorHexString(const platform::Color& color);

// The tab colour's default (red 0.85, green 0.77, blue 0.55).
inline constexpr platform::Color DefaultWorkspaceTabColor{0.85, 0.77, 0.55, 1.0};

void handleFormatLessonText(AppDelegate& self, const nlohmann::json& body, const ActionWebView& webView);
void handlePickWorkspaceTabColor(AppDelegate& self, const nlohmann::json& body, const ActionWebView& webView);

// Registers these actions.
void registerShellServiceActions(ActionRegistry& registry, AppDelegate& self);

} // namespace tavomac
