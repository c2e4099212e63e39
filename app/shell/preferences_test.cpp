/*
 * Tests how preference actions posted by the page reach the settings store, none of them
 * answering. The orientation takes only JSON Booleans, while the theme and startup view are
 * normalised and keep their old value on an unknown name. The language always writes, and unknown
 * input falls back to fr. The panel layout is merged member by member under a 64 KiB bound,
 * refused whole past it and logged once per run of refusals. The tab and engine preferences
 * replace their whole object.
 */
#include "app/shell/shell_services.h"
#include "app/tests/page_replies.h"

namespace tavomac {
namespace {

using Json = nlohmann::json;
using testing::RequestingPage;

// Each test gets a fresh app whose page posts requests and whose settings live in memory.
struct Preferences : RequestingPage {
    platform::InMemorySettingsStore& settings = app.settings;

    // Posts the request; these actions never answer, even with a requestId.
    void save(Json body) {
        // A request id is added so the test shows these actions stay silent even when a reply
        // could be addressed.
        body["requestId"] = "p";
        EXPECT_TRUE(post(body).empty()) << body.dump();
    }
    // The stored value as JSON, or nothing when the key is absent.
    std::optional<Json> stored(const char* key) { return settings.object(key); }
    // Records a failure when the key holds no text, and returns a null JSON value so the
    // comparison that follows fails instead of throwing.
    Json storedObject(const char* key) {
        auto text = settings.string(key);
        EXPECT_TRUE(text.has_value()) << key;
        return text ? Json::parse(*text) : Json();
    }
};

TEST_F(Preferences, BoardOrientationTakesOnlyJsonBooleans) {
    // Text that reads true, a number and null are all refused, and so is a missing value.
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
    // The rows share one store and run in order, so each expected value depends on the rows before
    // it.
    const struct {
        const char* action;
        Json value;
        const char* key;
        // The theme is trimmed and lowercased: " Hatch \n" becomes hatch, while an unknown name or
        // a number keeps hatch. The startup view is trimmed but case-sensitive, so LessonView
        // stores nothing, " lessonView\n" stores lessonView, and settingsView is refused.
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
        // Presetting a value the rules never produce shows that every save writes.
        settings.setString("TavoMacInterfaceLanguageV1", "xx");
        Json body = {{"action", "saveInterfaceLanguage"}};
        if (row.value) body["value"] = *row.value;
        save(body);
        EXPECT_EQ(settings.string("TavoMacInterfaceLanguageV1"), row.expected);
    }
    // The start-up globals read a stored value by the same rule.
    settings.setString("TavoMacInterfaceLanguageV1", " DE ");
    // The read path normalises " DE " to de by the same rule.
    EXPECT_EQ(app.delegate->storedInterfaceLanguage(), "de");
}

TEST_F(Preferences, PanelLayoutIsMergedMemberByMember) {
    settings.setString("TavoMacPanelLayoutV1", R"({"left":280,"right":300,"dock":{"a":1,"b":2}})");
    // The merge is shallow: left is replaced, right is kept, and the nested dock object is
    // replaced whole, so a and b are gone.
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
    // A stored array, unparsable text, a number as text and a non-text value all give way to a
    // layout holding only the new member.
    for (const Json& old : {Json("[1,2]"), Json("not json"), Json("12"), Json(42)}) {
        SCOPED_TRACE(old.dump());
        settings.set("TavoMacPanelLayoutV1", old);
        save({{"action", "savePanelLayout"}, {"layout", {{"left", 320}}}});
        EXPECT_EQ(settings.string("TavoMacPanelLayoutV1"), R"({"left":320})");
    }
}

TEST_F(Preferences, PanelLayoutMergesOverAStoredTextChangedElsewhere) {
    // The remembered parse is checked against the stored text at every save. The second save
    // therefore merges onto the text written elsewhere rather than onto the earlier left member,
    // and after a removal it starts from nothing.
    save({{"action", "savePanelLayout"}, {"layout", {{"left", 320}}}});
    settings.setString("TavoMacPanelLayoutV1", R"({"right":300})");
    save({{"action", "savePanelLayout"}, {"layout", {{"bottom", 180}}}});
    EXPECT_EQ(storedObject("TavoMacPanelLayoutV1"), Json::parse(R"({"right":300,"bottom":180})"));
    settings.remove("TavoMacPanelLayoutV1");
    save({{"action", "savePanelLayout"}, {"layout", {{"top", 1}}}});
    EXPECT_EQ(settings.string("TavoMacPanelLayoutV1"), R"({"top":1})");
}

// The longest layout kept, as compact JSON text.
constexpr std::size_t PanelLayoutBound = 64 * 1024;

// The lines of the log that tell of a refused layout.
std::size_t refusedLayoutLines(const platform::RecordingLog& log) {
    std::size_t count = 0;
    // The comparison adds 1 for each matching line and 0 otherwise.
    for (const auto& line : log.lines()) count += line.find("panel layout not saved") != std::string::npos;
    return count;
}

TEST_F(Preferences, APanelLayoutPastItsBoundIsRefusedWholeAndTheStoredOneKept) {
    save({{"action", "savePanelLayout"}, {"layout", {{"left", 320}}}});
    // {"left":320,"note":"…"} is 22 bytes and the note's length.
    const std::size_t fits = PanelLayoutBound - 22;
    const struct {
        const char* label;
        Json layout;
        const char* expected; // the stored layout afterwards; nothing: unchanged
        std::size_t refusalsLogged;
    } rows[] = {
        {"one byte past the bound", {{"note", std::string(fits + 1, 'x')}, {"top", 1}}, nullptr, 1},
        {"far past it, in the same run of refusals", {{"other", std::string(PanelLayoutBound, 'y')}}, nullptr, 1},
        {"exactly at the bound", {{"note", std::string(fits, 'x')}}, "note", 1},
        {"a new member beside it", {{"top", 1}}, nullptr, 2},
        {"a replacement that shrinks it", {{"note", "short"}, {"top", 1}}, R"({"left":320,"note":"short","top":1})", 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        const auto before = settings.string("TavoMacPanelLayoutV1");
        save({{"action", "savePanelLayout"}, {"layout", row.layout}});
        const auto after = settings.string("TavoMacPanelLayoutV1");
        ASSERT_TRUE(after.has_value());
        // Whatever happens, the stored text never exceeds the bound.
        EXPECT_LE(after->size(), PanelLayoutBound);
        if (row.expected == nullptr)
            EXPECT_EQ(after, before);
        else if (std::string(row.expected) == "note")
            EXPECT_EQ(*after, R"({"left":320,"note":")" + std::string(fits, 'x') + "\"}");
        else
            EXPECT_EQ(Json::parse(*after), Json::parse(row.expected));
        EXPECT_EQ(refusedLayoutLines(app.log), row.refusalsLogged);
    }
}

TEST_F(Preferences, PanelLayoutStopsGrowingAtItsBoundAndKeepsEarlierMembers) {
    // Each save adds a member of about 1,000 bytes: the bound is reached
    // after some 64 of them.
    const auto name = [](int n) { return std::string(1000, 'p') + std::to_string(n); };
    // Posted without a request id and drained one at a time, so each save sees the layout the
    // previous one stored.
    for (int n = 0; n < 100; ++n) {
        page->postMessage("nativeWindow", {{"action", "savePanelLayout"}, {"layout", {{name(n), n}}}});
        app.mainQueue.runUntilIdle();
    }
    const auto text = settings.string("TavoMacPanelLayoutV1");
    ASSERT_TRUE(text.has_value());
    EXPECT_LE(text->size(), PanelLayoutBound);
    // Within one member's length of the bound, which shows saves kept succeeding until the next
    // member no longer fit.
    EXPECT_GT(text->size(), PanelLayoutBound - 1010);
    const Json layout = Json::parse(*text);
    EXPECT_TRUE(layout.contains(name(0)));
    EXPECT_FALSE(layout.contains(name(99)));
    // The saves refused in a row form one run, so they log a single line.
    EXPECT_EQ(refusedLayoutLines(app.log), 1u);
    // Members already stored can still change (to a value of the same length).
    save({{"action", "savePanelLayout"}, {"layout", {{name(0), 7}}}});
    EXPECT_EQ(storedObject("TavoMacPanelLayoutV1").at(name(0)), 7);
}

TEST_F(Preferences, AStoredPanelLayoutPastItsBoundGivesWayToTheNextSave) {
    Json bloated = Json::object();
    // Five thousand members push the compact text past 64 KiB.
    for (int n = 0; n < 5000; ++n) bloated["panel-" + std::to_string(n)] = n;
    ASSERT_GT(bloated.dump().size(), PanelLayoutBound);
    settings.setString("TavoMacPanelLayoutV1", bloated.dump());
    // The oversized stored layout is logged and dropped, so this save starts a new layout holding
    // only left.
    save({{"action", "savePanelLayout"}, {"layout", {{"left", 320}}}});
    EXPECT_EQ(settings.string("TavoMacPanelLayoutV1"), R"({"left":320})");
    save({{"action", "savePanelLayout"}, {"layout", {{"right", 300}}}});
    EXPECT_EQ(storedObject("TavoMacPanelLayoutV1"), Json::parse(R"({"left":320,"right":300})"));
    // The only log line is the one about the stored layout. The second save finds its own text
    // still stored and parses nothing again.
    ASSERT_EQ(app.log.lines().size(), 1u);
    EXPECT_NE(app.log.lines()[0].find("stored panel layout"), std::string::npos) << app.log.lines()[0];
}

// Uses the JSON file store: 300 rounds each save a new layout member, change left, and save the
// orientation. After a flush the file holds every member with left at 299 and the orientation of
// the last round, false for 299. Both the live store and a fresh store reading the file see the
// same layout.
TEST(PanelLayoutOnTheFileStore, ManySavesInARowAreAllStoredOnceTheWritesSettle) {
    testing::TempFolder folder;
    const auto file = folder / "TavoMac/user-defaults.json";
    platform::JsonFileSettingsStore store(file);
    testing::HeadlessAppOptions options;
    options.settings = &store;
    testing::HeadlessApp app(options);
    auto page = app.makeWebView();
    app.delegate->webView = page;
    // A new member and a changed one at every save, with another preference
    // saved between them.
    Json expected = Json::object();
    for (int n = 0; n < 300; ++n) {
        const std::string name = "panel-" + std::to_string(n);
        page->postMessage("nativeWindow", {{"action", "savePanelLayout"}, {"layout", {{name, n}, {"left", n}}}});
        page->postMessage("nativeWindow", {{"action", "saveBoardOrientation"}, {"value", n % 2 == 0}});
        app.mainQueue.runUntilIdle();
        expected[name] = n;
        expected["left"] = n;
    }
    store.flush();
    // No write error has been recorded by the time the writes settle.
    EXPECT_EQ(store.lastWriteError(), "");
    const auto onDisk = Json::parse(testing::readText(file));
    ASSERT_TRUE(onDisk.contains("TavoMacPanelLayoutV1"));
    EXPECT_EQ(Json::parse(onDisk.at("TavoMacPanelLayoutV1").get<std::string>()), expected);
    EXPECT_EQ(onDisk.at("TavoselaMainBoardFlipped"), false);
    EXPECT_EQ(store.object("TavoMacPanelLayoutV1"), onDisk.at("TavoMacPanelLayoutV1"));
    EXPECT_EQ(platform::JsonFileSettingsStore(file).object("TavoMacPanelLayoutV1"), onDisk.at("TavoMacPanelLayoutV1"));
}

TEST_F(Preferences, TabAndEnginePreferencesReplaceTheWholeObject) {
    const struct {
        const char* action;
        const char* key;
    } rows[] = {
        {"saveWorkspaceTabPreferences", "TavoMacWorkspaceTabPreferencesV1"},
        {"saveEnginePreferences", "TavoMacEnginePreferencesV1"},
    };
    // The second save drops a and b, because each action stores its object whole. Non-object
    // values and a missing preferences member leave the stored text as it was.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.action);
        save({{"action", row.action}, {"preferences", {{"a", 1}, {"b", {{"c", "é"}}}}}});
        // The accented character survives as UTF-8 text.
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
    // The compact writer refuses text that is not valid UTF-8, so nothing is stored.
    save({{"action", "saveEnginePreferences"}, {"preferences", {{"name", std::string("\xff\xfe")}}}});
    EXPECT_FALSE(stored("TavoMacEnginePreferencesV1").has_value());
}

} // namespace
} // namespace tavomac
