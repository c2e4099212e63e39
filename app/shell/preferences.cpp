// The interface preferences: one fire-and-forget action per preference. A
// request that cannot be used leaves the stored value as it was; only the
// interface language always writes.
#include "app/bridge/request_fields.h"
#include "app/shell/shell_services.h"
#include "app/shell/app_delegate.h"
#include "app/base/platform_json.h"
#include "app/base/settings_keys.h"
#include "app/base/text.h"

#include <cassert>
#include <cstddef>
#include <optional>
#include <string>

namespace tavomac {

namespace {

// The longest panel layout kept, as compact JSON text. The page keeps a few
// dozen sizes and flags in it; the bound keeps the settings file from growing
// with every new member name, and the work of each save small.
constexpr std::size_t MaximumPanelLayoutBytes = 64u << 10;
constexpr const char* MaximumPanelLayoutText = "64 KiB";

// The stored layout text parsed last, its object and the length of that
// object's compact text: a save of a few members then neither parses nor
// measures the whole layout again. It only remembers what a text parses to:
// every save first compares it with the stored text, which other code or
// another instance may have changed. One per thread, as the handlers run on
// the main thread.
struct ParsedPanelLayout {
    std::optional<std::string> text; // nothing: no stored text
    nlohmann::json layout = nlohmann::json::object();
    std::size_t bytes = 2;
    // A save too large for the bound was logged since the text was stored:
    // a run of such saves logs one line.
    bool refusalLogged = false;
};
thread_local ParsedPanelLayout parsedPanelLayout;

// The length of `"name":value` in compact JSON text; nothing when the writer
// refuses the name or the value (a non-finite number, text that is not UTF-8).
std::optional<std::size_t> memberBytes(const std::string& name, const nlohmann::json& value) {
    auto nameText = compactJson(nlohmann::json(name));
    auto valueText = compactJson(value);
    if (!nameText || !valueText) return std::nullopt;
    return nameText->size() + 1 + valueText->size();
}

// The stored layout, parsed again only when the stored text is not the one
// read or written last. A stored text that is not a JSON object, or whose
// object is past the bound, gives an empty layout: the save starts a new one.
ParsedPanelLayout& storedPanelLayout(AppDelegate& self) {
    ParsedPanelLayout& parsed = parsedPanelLayout;
    auto stored = self.services.settings.string(SettingsKeys::PanelLayout);
    if (stored == parsed.text) return parsed;
    parsed = ParsedPanelLayout{std::move(stored)};
    if (!parsed.text || !isValidUtf8(*parsed.text)) return parsed;
    auto object = nlohmann::json::parse(*parsed.text, nullptr, /*allow_exceptions=*/false);
    if (!object.is_object()) return parsed;
    auto compact = compactJson(object);
    if (!compact) return parsed;
    if (compact->size() > MaximumPanelLayoutBytes) {
        self.services.log.write("TavoMac: the stored panel layout (" + std::to_string(compact->size()) +
                                " bytes) is past " + MaximumPanelLayoutText + "; the next save starts a new one");
        return parsed;
    }
    parsed.layout = std::move(object);
    parsed.bytes = compact->size();
    return parsed;
}

} // namespace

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
    ParsedPanelLayout& stored = storedPanelLayout(self);

    // The merged layout's length, from the members the save adds or replaces.
    std::size_t bytes = stored.bytes;
    std::size_t members = stored.layout.size();
    for (const auto& member : layout->items()) {
        auto added = memberBytes(member.key(), member.value());
        if (!added) return; // the writer refuses it: nothing is stored
        if (auto it = stored.layout.find(member.key()); it != stored.layout.end()) {
            bytes = bytes + *added - memberBytes(member.key(), *it).value_or(0);
        } else {
            bytes += *added + (members > 0 ? 1 : 0); // and a comma
            ++members;
        }
    }
    if (bytes > MaximumPanelLayoutBytes) {
        // Refused whole, as any preference too large to keep: the stored
        // layout stays as it was.
        if (!stored.refusalLogged)
            self.services.log.write("TavoMac: panel layout not saved: it would be " + std::to_string(bytes) +
                                    " bytes, past " + MaximumPanelLayoutText);
        stored.refusalLogged = true;
        return;
    }

    // Shallow: a nested object replaces the stored one whole.
    for (const auto& member : layout->items()) stored.layout[member.key()] = member.value();
    auto text = compactJson(stored.layout);
    if (!text) { // cannot happen: every member was written above
        stored = ParsedPanelLayout{};
        return;
    }
    assert(text->size() == bytes);
    self.services.settings.setString(SettingsKeys::PanelLayout, *text);
    stored.text = std::move(*text);
    stored.bytes = bytes;
    stored.refusalLogged = false;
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
