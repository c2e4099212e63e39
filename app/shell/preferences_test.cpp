#include "app/shell/shell_services.h"
#include "app/tests/page_replies.h"

namespace tavomac {
namespace {

using Json = nlohmann::json;
using testing::RequestingPage;

struct Preferences : RequestingPage {
    platform::InMemorySettingsStore& settings = app.settings;

    // Posts the request; these actions never answer, even with a requestId.
    void save(Json body) {
        body["requestId"] = "p";
        EXPECT_TRUE(post(body).empty()) << body.dump();
    }
    std::optional<Json> stored(const char* key) { return settings.object(key); }
    Json storedObject(const char* key) {
        auto text = settings.string(key);
        EXPECT_TRUE(text.has_value()) << key;
        return text ? Json::parse(*text) : Json();
    }
};

TEST_F(Preferences, BoardOrientationTakesOnlyJsonBooleans) {
    for (const Json& value : {Json("true"), Json(1), Json(nullptr)}) {
        save({{"action", "saveBoardOrientation"}, {"value", value}});
        EXPECT_FALSE(stored("TavoselaMainBoardFlipped").has_value()) << value;
    }
    save({{"action", "saveBoardOrientation"}});
    EXPECT_FALSE(stored("TavoselaMainBoardFlipped").has_value());
    save({{"action", "saveBoardOrientation"}, {"value", true}});
    EXPECT_EQ(stored("TavoselaMainBoardFlipped"), Json(true));
    save({{"action", "saveBoardOrientation"}, {"value", false}});
    EXPECT_EQ(stored("TavoselaMainBoardFlipped"), Json(false));
}

TEST_F(Preferences, ThemeAndStartupViewKeepTheirValueOnAnUnknownName) {
    const struct {
        const char* action;
        Json value;
        const char* key;
        std::optional<std::string> expected; // after the earlier rows
    } rows[] = {
        {"saveBoardVisualTheme", " Hatch \n", "TavoMacBoardVisualThemeV1", "hatch"},
        {"saveBoardVisualTheme", "dark", "TavoMacBoardVisualThemeV1", "hatch"},
        {"saveBoardVisualTheme", 3, "TavoMacBoardVisualThemeV1", "hatch"},
        {"saveBoardVisualTheme", "SELA", "TavoMacBoardVisualThemeV1", "sela"},
        {"saveStartupWorkspaceView", "LessonView", "TavoselaStartupWorkspaceView", std::nullopt},
        {"saveStartupWorkspaceView", " lessonView\n", "TavoselaStartupWorkspaceView", "lessonView"},
        {"saveStartupWorkspaceView", "settingsView", "TavoselaStartupWorkspaceView", "lessonView"},
        {"saveStartupWorkspaceView", "tavoMediaView", "TavoselaStartupWorkspaceView", "tavoMediaView"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.action) + " " + row.value.dump());
        save({{"action", row.action}, {"value", row.value}});
        EXPECT_EQ(settings.string(row.key), row.expected);
    }
}

TEST_F(Preferences, InterfaceLanguageAlwaysStoresACode) {
    const struct {
        std::optional<Json> value;
        const char* expected;
    } rows[] = {
        {Json(" EN "), "en"}, {Json("it"), "fr"}, {Json(7), "fr"}, {std::nullopt, "fr"}, {Json("da\n"), "da"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value ? row.value->dump() : "none");
        settings.setString("TavoMacInterfaceLanguageV1", "xx");
        Json body = {{"action", "saveInterfaceLanguage"}};
        if (row.value) body["value"] = *row.value;
        save(body);
        EXPECT_EQ(settings.string("TavoMacInterfaceLanguageV1"), row.expected);
    }
    // The start-up globals read a stored value by the same rule.
    settings.setString("TavoMacInterfaceLanguageV1", " DE ");
    EXPECT_EQ(app.delegate->storedInterfaceLanguage(), "de");
}

TEST_F(Preferences, PanelLayoutIsMergedMemberByMember) {
    settings.setString("TavoMacPanelLayoutV1", R"({"left":280,"right":300,"dock":{"a":1,"b":2}})");
    save({{"action", "savePanelLayout"}, {"layout", {{"left", 320}, {"dock", {{"c", 3}}}}}});
    EXPECT_EQ(storedObject("TavoMacPanelLayoutV1"),
              Json::parse(R"({"left":320,"right":300,"dock":{"c":3}})"));
    // Compact text.
    EXPECT_EQ(settings.string("TavoMacPanelLayoutV1")->find(' '), std::string::npos);
    // Not an object: ignored.
    for (const Json& layout : {Json::array({1}), Json("{}"), Json(nullptr)}) {
        save({{"action", "savePanelLayout"}, {"layout", layout}});
        EXPECT_EQ(storedObject("TavoMacPanelLayoutV1"), Json::parse(R"({"left":320,"right":300,"dock":{"c":3}})"));
    }
}

TEST_F(Preferences, PanelLayoutOverAStoredTextThatIsNoObjectStartsAfresh) {
    for (const Json& old : {Json("[1,2]"), Json("not json"), Json("12"), Json(42)}) {
        SCOPED_TRACE(old.dump());
        settings.set("TavoMacPanelLayoutV1", old);
        save({{"action", "savePanelLayout"}, {"layout", {{"left", 320}}}});
        EXPECT_EQ(settings.string("TavoMacPanelLayoutV1"), R"({"left":320})");
    }
}

TEST_F(Preferences, TabAndEnginePreferencesReplaceTheWholeObject) {
    const struct {
        const char* action;
        const char* key;
    } rows[] = {
        {"saveWorkspaceTabPreferences", "TavoMacWorkspaceTabPreferencesV1"},
        {"saveEnginePreferences", "TavoMacEnginePreferencesV1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.action);
        save({{"action", row.action}, {"preferences", {{"a", 1}, {"b", {{"c", "é"}}}}}});
        EXPECT_EQ(storedObject(row.key), Json::parse(R"({"a":1,"b":{"c":"é"}})"));
        save({{"action", row.action}, {"preferences", {{"z", true}}}});
        EXPECT_EQ(settings.string(row.key), R"({"z":true})");
        for (const Json& bad : {Json::array(), Json("x"), Json(1)}) {
            save({{"action", row.action}, {"preferences", bad}});
            EXPECT_EQ(settings.string(row.key), R"({"z":true})");
        }
        save({{"action", row.action}});
        EXPECT_EQ(settings.string(row.key), R"({"z":true})");
    }
    // Each action writes its own key only.
    EXPECT_EQ(settings.keys().size(), 2u);
}

TEST_F(Preferences, TextThatIsNotUtf8StoresNothing) {
    save({{"action", "saveEnginePreferences"}, {"preferences", {{"name", std::string("\xff\xfe")}}}});
    EXPECT_FALSE(stored("TavoMacEnginePreferencesV1").has_value());
}

} // namespace
} // namespace tavomac
