// The interface preferences: one fire-and-forget action per preference. A
// request that cannot be used leaves the stored value as it was; only the
// interface language always writes.
#include "app/bridge/request_fields.h"
#include "app/shell/shell_services.h"
#include "app/shell/app_delegate.h"
#include "app/base/platform_json.h"
#include "app/base/settings_keys.h"

namespace tavomac {

void handleSaveBoardOrientation(AppDelegate& self, const nlohmann::json& body) {
    // A JSON Boolean only: the text "true" or a number is not an orientation.
    if (auto value = booleanMember(body, "value"))
        self.services.settings.setBoolean(SettingsKeys::BoardOrientation, *value);
}

void handleSaveBoardVisualTheme(AppDelegate& self, const nlohmann::json& body) {
    auto theme = AppDelegate::normalizedBoardVisualTheme(stringMember(body, "value"));
    if (theme) self.services.settings.setString(SettingsKeys::BoardVisualTheme, *theme);
}

void handleSaveStartupWorkspaceView(AppDelegate& self, const nlohmann::json& body) {
    auto view = AppDelegate::normalizedStartupWorkspaceView(stringMember(body, "value"));
    if (view) self.services.settings.setString(SettingsKeys::StartupWorkspace, *view);
}

void handleSavePanelLayout(AppDelegate& self, const nlohmann::json& body) {
    const nlohmann::json* layout = memberOf(body, "layout");
    if (layout == nullptr || !layout->is_object()) return;
    // A stored text that is not an object is replaced by the new members.
    nlohmann::json merged = self.storedJsonObject(SettingsKeys::PanelLayout).value_or(nlohmann::json::object());
    // Shallow: a nested object replaces the stored one whole.
    for (const auto& member : layout->items()) merged[member.key()] = member.value();
    if (auto text = compactJson(merged)) self.services.settings.setString(SettingsKeys::PanelLayout, *text);
}

void handleSavePreferencesObject(AppDelegate& self, const nlohmann::json& body, const std::string& defaultsKey) {
    const nlohmann::json* preferences = memberOf(body, "preferences");
    if (preferences == nullptr || !preferences->is_object()) return;
    if (auto text = compactJson(*preferences)) self.services.settings.setString(defaultsKey, *text);
}

void handleSaveInterfaceLanguage(AppDelegate& self, const nlohmann::json& body) {
    self.services.settings.setString(SettingsKeys::InterfaceLanguage,
                                     AppDelegate::normalizedInterfaceLanguage(stringMember(body, "value")));
}

} // namespace tavomac
