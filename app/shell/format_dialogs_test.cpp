/*
 * Checks the option parsers against tables of page values and expected results, then drives the
 * two actions end to end through a requesting page. Each dialog test scripts an alert's answer
 * with answerAlert before the ask or post that shows the alert. It then compares the reply script
 * text and the shown AlertSpec; an alert with no scripted answer comes back cancelled. The fixture
 * makes the page's window the main window, and two tests undo that to reach the requester's window
 * or the modal path.
 */
#include "app/shell/shell_services.h"
#include "app/tests/page_replies.h"

namespace tavomac {
namespace {

using Json = nlohmann::json;
using testing::RequestingPage;
using platform::AlertAccessory;
using platform::AlertResponse;
using platform::Color;

// ---- Option parsers -----------------------------------------------------------

TEST(FormatOptionParsers, Sizes) {
    // The value is optional so that a row can pass a null pointer, standing for an absent member.
    const struct {
        const char* label;
        std::optional<Json> value;
        std::int64_t fallback;
        std::int64_t expected;
    } rows[] = {
        {"100", Json(100), 12, 72},
        {"4", Json(4), 12, 8},
        {"13.9", Json(13.9), 12, 13},
        {"-13.9", Json(-13.9), 12, 8},
        {"\" 16 \"", Json(" 16 "), 12, 16},
        {"\"+20\"", Json("+20"), 12, 20},
        {"\"16px\"", Json("16px"), 12, 12},
        {"\"+-16\"", Json("+-16"), 12, 12},
        {"\"1.5\"", Json("1.5"), 30, 30},
        {"empty text", Json("  "), 14, 14},
        {"true", Json(true), 12, 8},
        {"1e300", Json(1e300), 12, 72},
        {"-1e300", Json(-1e300), 12, 8},
        {"overflowing text", Json("99999999999999999999999"), 20, 20},
        {"no value", std::nullopt, 14, 14},
        {"an array", Json::array({20}), 14, 14},
        {"a fallback outside the range", std::nullopt, 100, 72},
    };
    // Some rows are easy to misread. The overflowing string keeps its fallback of 20 rather than
    // clamping to 72. "1.5" keeps 30 rather than becoming 1. true is 1 until the clamp raises it
    // to 8.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        // Turns the optional into the pointer the parser expects, null for "no value" and "a
        // fallback outside the range".
        EXPECT_EQ(parseFormatSize(row.value ? &*row.value : nullptr, row.fallback), row.expected);
    }
}

TEST(FormatOptionParsers, AlignmentsAndBooleans) {
    // "middle" is not a known alignment, and the number 2 is not read as a pop-up index, so both
    // give "center".
    const Json right = "RIGHT", middle = "middle", left = " left\n", number = 2;
    EXPECT_EQ(parseFormatAlignment(&right), "right");
    EXPECT_EQ(parseFormatAlignment(&left), "left");
    EXPECT_EQ(parseFormatAlignment(&middle), "center");
    EXPECT_EQ(parseFormatAlignment(&number), "center");
    EXPECT_EQ(parseFormatAlignment(nullptr), "center");

    // 0.5 is true as a non-zero number, while "on" is not among the accepted words.
    const struct {
        Json value;
        bool expected;
    } rows[] = {
        {"Oui", true}, {1, true}, {true, true}, {" YES ", true}, {"1", true}, {0.5, true},
        {"no", false}, {"on", false}, {false, false}, {0, false}, {"", false}, {Json::object(), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value.dump());
        EXPECT_EQ(parseFormatBool(&row.value), row.expected);
    }
    EXPECT_FALSE(parseFormatBool(nullptr));
}

// "abc" fails parseHexColor for lack of '#', "#abcd" has five characters, and "#abcdeg" holds a
// non-hex digit.
TEST(FormatOptionParsers, ColourTexts) {
    const struct {
        Json value;
        const char* text;
    } rows[] = {
        {"#abc", "#abc"}, {" #A1b2C3 ", "#A1b2C3"}, {"abc", ""}, {"#abcd", ""}, {"#abcdeg", ""}, {12, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value.dump());
        EXPECT_EQ(parseHexColor(&row.value), row.text);
    }
    EXPECT_EQ(parseHexColor(nullptr), "");

    auto abc = colorFromHex("#abc");
    ASSERT_TRUE(abc.has_value());
    // 0xAA, 0xBB and 0xCC are 170, 187 and 204, and alpha is 1.
    EXPECT_EQ(*abc, (Color{170 / 255.0, 187 / 255.0, 204 / 255.0, 1.0}));
    // The round trip gives the long uppercase form, not the page's "#abc".
    EXPECT_EQ(colorHexString(*abc), "#AABBCC");
    EXPECT_EQ(colorFromHex("a1f"), colorFromHex("#AA11FF"));
    // The empty text gives no colour, and handleFormatLessonText relies on that to fall back to
    // the label colour.
    EXPECT_FALSE(colorFromHex("").has_value());
    EXPECT_FALSE(colorFromHex("#abcd").has_value());
    EXPECT_FALSE(colorFromHex("#12345z").has_value());
    // Halves away from zero; components outside 0 to 1 held at the ends.
    EXPECT_EQ(colorHexString(Color{0.5, 1.5, -0.2, 1}), "#80FF00");
    // The default tab colour in hex, which TabColour expects in the reply when the page sends no
    // colour.
    EXPECT_EQ(colorHexString(DefaultWorkspaceTabColor), "#D9C48C");
}

// ---- The dialogs ------------------------------------------------------------------

struct FormatDialogs : RequestingPage {
    // The page's window is the main window.
    FormatDialogs() { app.delegate->window = page->window(); }
    // The expected script checks that the page function exists before calling it. The expected
    // JSON texts list members alphabetically, because nlohmann::json keeps object keys sorted when
    // it dumps them.
    static std::string lessonReply(const std::string& json) {
        return "window.receiveNativeLessonTextFormatResult && window.receiveNativeLessonTextFormatResult(" + json + ");";
    }
    static std::string tabReply(const std::string& json) {
        return "window.receiveNativeWorkspaceTabColorResult && window.receiveNativeWorkspaceTabColorResult(" + json +
               ");";
    }
    // EXPECT rather than ASSERT lets a helper that returns a value report the failure. The empty
    // spec keeps back() from being called on an empty list.
    platform::AlertSpec lastAlert() {
        auto alerts = app.dialogs.shownAlerts();
        EXPECT_FALSE(alerts.empty());
        return alerts.empty() ? platform::AlertSpec{} : alerts.back().spec;
    }
    // "OK" with the controls of the last shown kind changed by `change`.
    void answerOk(std::function<void(std::vector<AlertAccessory>&)> change, std::vector<AlertAccessory> controls) {
        change(controls);
        app.dialogs.answerAlert(AlertResponse{0, controls});
    }
};

TEST_F(FormatDialogs, TextsOfEachContext) {
    const struct {
        const char* label;
        Json options;
        const char* message;
        const char* informative;
        const char* size;
    } rows[] = {
        {"node", Json::object(), "Format du texte du noeud", "Noeud", "12"},
        {"main node", {{"rootContext", true}}, "Format du texte du noeud principal", "Carte mentale", "14"},
        {"note", {{"noteContext", "oui"}}, "Format du texte de la note", "Note", "12"},
        {"note and main node", {{"noteContext", 1}, {"rootContext", true}}, "Format du texte de la note", "Note", "14"},
        {"a title", {{"title", "  Ouverture\n"}, {"rootContext", true}}, "Format du texte du noeud principal",
         "Ouverture", "14"},
    };
    // Each row posts a new request, so each check reads the newest alert.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        Json body = row.options;
        body["action"] = "formatLessonText";
        body["requestId"] = "f";
        post(body); // cancelled: no answer scripted
        const auto alert = lastAlert();
        EXPECT_EQ(alert.messageText, row.message);
        EXPECT_EQ(alert.informativeText, row.informative);
        EXPECT_EQ(alert.buttons, (std::vector<std::string>{"OK", "Annuler"}));
        EXPECT_EQ(alert.style, platform::AlertStyle::Informational);
        ASSERT_EQ(alert.accessories.size(), 6u);
        // The second control is the size field, which shows 14 whenever rootContext is set, even
        // together with noteContext.
        EXPECT_EQ(alert.accessories[1].text, row.size);
    }
}

TEST_F(FormatDialogs, ControlsStartFromTheRequestAndKeepTheLayout) {
    // "RIGHT" normalizes to index 2, "Oui" and true check their boxes, and 0 leaves italic clear.
    post({{"action", "formatLessonText"}, {"requestId", "f"}, {"align", "RIGHT"}, {"size", "20"},
          {"color", "#abc"}, {"bold", "Oui"}, {"italic", 0}, {"underline", true}});
    const auto shown = app.dialogs.shownAlerts();
    ASSERT_EQ(shown.size(), 1u);
    // The page has a window, so the alert is a sheet on the requester's window.
    EXPECT_TRUE(shown[0].sheet);
    EXPECT_EQ(shown[0].host, page->window()); // the requester's window
    const auto& alert = shown[0].spec;
    EXPECT_EQ(alert.accessoryWidth, 300);
    EXPECT_EQ(alert.accessoryHeight, 142);
    EXPECT_EQ(alert.rowSpacing, 10);
    EXPECT_EQ(alert.rowItemSpacing, 12);
    const auto& c = alert.accessories;
    ASSERT_EQ(c.size(), 6u);
    EXPECT_EQ(c[0].kind, AlertAccessory::Kind::PopUpButton);
    EXPECT_EQ(c[0].items, (std::vector<std::string>{"Gauche", "Centre", "Droite"}));
    EXPECT_EQ(c[0].selectedItem, 2);
    EXPECT_EQ(c[0].width, 140);
    EXPECT_EQ(c[1].kind, AlertAccessory::Kind::TextField);
    EXPECT_EQ(c[1].text, "20");
    EXPECT_TRUE(c[1].textAlignedRight);
    EXPECT_EQ(c[1].width, 64);
    EXPECT_EQ(c[2].kind, AlertAccessory::Kind::ColorWell);
    // "#abc" reaches the well expanded to 0xAABBCC.
    EXPECT_EQ(colorHexString(c[2].color), "#AABBCC");
    EXPECT_EQ(c[2].width, 52);
    const char* labels[] = {"Alignement", "Taille", "Couleur"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(c[i].label, labels[i]);
        EXPECT_EQ(c[i].labelWidth, 90);
        EXPECT_EQ(c[i].labelSpacing, 10);
        EXPECT_FALSE(c[i].sharesPreviousRow);
    }
    const char* boxes[] = {"Gras", "Italique", "Souligné"};
    const bool checked[] = {true, false, true};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(c[3 + i].kind, AlertAccessory::Kind::CheckBox);
        EXPECT_EQ(c[3 + i].text, boxes[i]);
        EXPECT_EQ(c[3 + i].checked, checked[i]);
        // "Gras" starts the check-box row, and the two other boxes share it.
        EXPECT_EQ(c[3 + i].sharesPreviousRow, i > 0);
        EXPECT_TRUE(c[3 + i].label.empty());
    }
}

TEST_F(FormatDialogs, LessonReplies) {
    const Json request = {{"action", "formatLessonText"}, {"requestId", "f"}, {"align", "left"}, {"size", 18},
                          {"color", "#abc"}, {"bold", true}};
    // Cancelled: the request's own values.
    EXPECT_EQ(ask(request),
              lessonReply(R"({"align":"left","bold":true,"color":"#abc","error":"Formatage annulé.","italic":false,"ok":false,"requestId":"f","size":18,"underline":false})"));
    // The cancelled alert's controls serve as the template for the answers below.
    const auto controls = lastAlert().accessories;
    // "OK" with every control changed, "200" typed.
    answerOk([](auto& c) {
        c[0].selectedItem = 2;
        c[1].text = "200";
        c[2].color = Color{0.2, 0.4, 0.6, 1};
        c[3].checked = false;
        c[4].checked = true;
        c[5].checked = true;
    }, controls);
    // "200" is clamped to 72, and the well's 0.2, 0.4 and 0.6 become 51, 102 and 153, which is
    // "#336699".
    EXPECT_EQ(ask(request),
              lessonReply(R"({"align":"right","bold":false,"color":"#336699","error":"","italic":true,"ok":true,"requestId":"f","size":72,"underline":true})"));
    // "OK" with the size field emptied: the request's size; a pop-up index
    // out of range is held at its ends.
    answerOk([](auto& c) {
        // Index 7 is held at 2, which is "right".
        c[0].selectedItem = 7;
        c[1].text = "";
    }, controls);
    // The emptied field falls back to the request's 18. The unchanged well comes back as
    // "#AABBCC", not as the request's "#abc".
    EXPECT_EQ(ask(request),
              lessonReply(R"({"align":"right","bold":true,"color":"#AABBCC","error":"","italic":false,"ok":true,"requestId":"f","size":18,"underline":false})"));
    // "OK" unchanged, with an invalid colour text: the well held the label colour.
    app.dialogs.answerAlert(AlertResponse{0, {}}); // the controls as shown
    // "abc" lacks its '#', so colorText is empty and the well starts from the label colour, which
    // comes back confirmed as "#000000". With no size given, the node default of 12 applies.
    EXPECT_EQ(ask({{"action", "formatLessonText"}, {"requestId", "g"}, {"color", "abc"}}),
              lessonReply(R"({"align":"center","bold":false,"color":"#000000","error":"","italic":false,"ok":true,"requestId":"g","size":12,"underline":false})"));
    // Cancelled with an invalid colour text: the empty text.
    EXPECT_EQ(ask({{"action", "formatLessonText"}, {"requestId", "h"}, {"color", "#abcd"}}),
              lessonReply(R"({"align":"center","bold":false,"color":"","error":"Formatage annulé.","italic":false,"ok":false,"requestId":"h","size":12,"underline":false})"));
}

TEST_F(FormatDialogs, WithoutAnyWindowTheDialogsRunModally) {
    // Both the main window and the page's own window are removed, so no window can host a sheet.
    app.delegate->window = nullptr;
    page->setWindow({});
    // The reply still reaches the requester, registered by its requestId.
    EXPECT_EQ(ask({{"action", "formatLessonText"}, {"requestId", "m"}}),
              lessonReply(R"({"align":"center","bold":false,"color":"","error":"Formatage annulé.","italic":false,"ok":false,"requestId":"m","size":12,"underline":false})"));
    // A cancelled tab reply with no colour sent carries "" and, unlike the lesson reply, no error
    // member.
    EXPECT_EQ(ask({{"action", "pickWorkspaceTabColor"}, {"requestId", "t"}, {"viewId", "v"}}),
              tabReply(R"({"color":"","ok":false,"requestId":"t","viewId":"v"})"));
    ASSERT_EQ(app.dialogs.shownAlerts().size(), 2u);
    for (const auto& shown : app.dialogs.shownAlerts()) {
        // Both alerts ran modally, with no host.
        EXPECT_FALSE(shown.sheet);
        EXPECT_EQ(shown.host, nullptr);
    }
}

TEST_F(FormatDialogs, WithoutTheMainWindowTheRequestersWindowHostsTheSheet) {
    const auto own = page->window();
    // Only the main window is removed, so the page's own window still hosts the sheet.
    app.delegate->window = nullptr;
    ask({{"action", "pickWorkspaceTabColor"}, {"requestId", "t"}, {"viewId", "v"}});
    ASSERT_EQ(app.dialogs.shownAlerts().size(), 1u);
    EXPECT_TRUE(app.dialogs.shownAlerts()[0].sheet);
    EXPECT_EQ(app.dialogs.shownAlerts()[0].host, own);
}

TEST_F(FormatDialogs, TabColour) {
    const Json request = {{"action", "pickWorkspaceTabColor"}, {"requestId", "t"}, {"viewId", "playView"}};
    // No colour: the default; "OK" returns the well's colour.
    app.dialogs.answerAlert(AlertResponse{0, {}});
    EXPECT_EQ(ask(request), tabReply(R"({"color":"#D9C48C","ok":true,"requestId":"t","viewId":"playView"})"));
    const auto alert = lastAlert();
    EXPECT_EQ(alert.messageText, "Couleur de l'onglet");
    EXPECT_EQ(alert.informativeText, "Choisis une couleur personnalisée pour cet onglet.");
    EXPECT_EQ(alert.buttons, (std::vector<std::string>{"OK", "Annuler"}));
    EXPECT_EQ(alert.accessoryWidth, 240);
    EXPECT_EQ(alert.accessoryHeight, 50);
    EXPECT_TRUE(alert.centresAccessories);
    ASSERT_EQ(alert.accessories.size(), 1u);
    EXPECT_EQ(alert.accessories[0].kind, AlertAccessory::Kind::ColorWell);
    EXPECT_EQ(alert.accessories[0].width, 210);
    EXPECT_EQ(alert.accessories[0].height, 34);
    EXPECT_EQ(alert.accessories[0].color, DefaultWorkspaceTabColor);
    // A chosen colour.
    AlertAccessory chosen = alert.accessories[0];
    chosen.color = Color{1, 0, 0.5, 1};
    // 1, 0 and 0.5 become 255, 0 and 128, which is "#FF0080".
    app.dialogs.answerAlert(AlertResponse{0, {chosen}});
    Json withColor = request;
    withColor["color"] = "#abc";
    EXPECT_EQ(ask(withColor), tabReply(R"({"color":"#FF0080","ok":true,"requestId":"t","viewId":"playView"})"));
    // The well started from the request's "#abc".
    EXPECT_EQ(colorHexString(lastAlert().accessories[0].color), "#AABBCC");
    // Cancelled: the request's colour text, no error member.
    EXPECT_EQ(ask(withColor), tabReply(R"({"color":"#abc","ok":false,"requestId":"t","viewId":"playView"})"));
}

TEST_F(FormatDialogs, RequestsWithoutTheirIdentifiersAreDropped) {
    // A lesson request needs a string requestId, and a tab request needs both identifiers
    // non-empty.
    const Json dropped[] = {
        {{"action", "formatLessonText"}},
        {{"action", "formatLessonText"}, {"requestId", 5}},
        {{"action", "pickWorkspaceTabColor"}, {"requestId", "t"}},
        {{"action", "pickWorkspaceTabColor"}, {"requestId", "t"}, {"viewId", ""}},
        {{"action", "pickWorkspaceTabColor"}, {"requestId", ""}, {"viewId", "v"}},
        {{"action", "pickWorkspaceTabColor"}, {"viewId", "v"}},
    };
    for (const auto& body : dropped) {
        SCOPED_TRACE(body.dump());
        // A dropped request produces no reply script at all.
        EXPECT_TRUE(post(body).empty());
    }
    // No dialog was shown for any dropped request.
    EXPECT_TRUE(app.dialogs.shownAlerts().empty());
}

} // namespace
} // namespace tavomac
