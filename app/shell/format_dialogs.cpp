// The lesson-text format dialog and the workspace tab colour panel: alerts
// with accessory controls, shown as a sheet on the requesting web view's
// window (modal for the application when there is no window at all), and
// the small parsers that turn the page's loosely typed options into typed
// ones.
#include "app/bridge/request_fields.h"
#include "app/shell/shell_services.h"
#include "app/shell/app_delegate.h"
#include "app/base/text.h"
#include "app/base/settings_keys.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>

namespace tavomac {

namespace {

// Names of the page functions that receive each action's reply. registerShellServiceActions
// registers the same two strings as the actions' reply functions, so a change here must be made
// there too.
constexpr const char* LessonTextFormatResultFunction = "receiveNativeLessonTextFormatResult";
constexpr const char* WorkspaceTabColorResultFunction = "receiveNativeWorkspaceTabColorResult";
// Error text of a cancelled lesson reply. A confirmed reply carries "" in its error member, and
// tab colour replies have no error member at all.
constexpr const char* FormatCancelled = "Formatage annulé.";

// Bounds that parseFormatSize applies to every result, its fallback included: 4 becomes 8 and 100
// becomes 72.
constexpr std::int64_t MinimumTextSize = 8;
constexpr std::int64_t MaximumTextSize = 72;
// The size of a main node's text, and of every other element's.
constexpr std::int64_t RootTextSize = 14;
// handleFormatLessonText picks the default from rootContext alone, so a note request gets 12
// unless rootContext is also set.
constexpr std::int64_t NodeTextSize = 12;

// The page values and the pop-up labels share indices, and the pop-up's selectedItem indexes
// Alignments directly. Both arrays must keep the same order and their length of three, which
// alignmentIndex and the clamp in completeLessonTextFormat also assume.
constexpr const char* Alignments[] = {"left", "center", "right"};
constexpr const char* AlignmentItems[] = {"Gauche", "Centre", "Droite"};
constexpr int CenterIndex = 1;

// The lesson dialog's layout, in points.
constexpr double LessonAccessoryWidth = 300;
constexpr double LessonAccessoryHeight = 142;
constexpr double LessonRowSpacing = 10;
// Used as the gap between check boxes that share one row.
constexpr double CheckBoxSpacing = 12;
constexpr double LabelWidth = 90;
constexpr double LabelSpacing = 10;
constexpr double AlignmentPopUpWidth = 140;
constexpr double SizeFieldWidth = 64;
constexpr double LessonColorWellWidth = 52;
// The tab colour panel: a container with one bordered well in its middle.
constexpr double TabColorAccessoryWidth = 240;
constexpr double TabColorAccessoryHeight = 50;
constexpr double TabColorWellWidth = 210;
constexpr double TabColorWellHeight = 34;

// The controls of the lesson dialog, in accessory order.
enum LessonControl { AlignmentPopUp, SizeField, ColorWell, BoldBox, ItalicBox, UnderlineBox, LessonControlCount };

// Returns true for an empty string, as std::all_of does on an empty range, so callers check the
// length first.
bool allHexDigits(const std::string& text) {
    return std::all_of(text.begin(), text.end(), isAsciiHexDigit);
}

// An exact, case-sensitive match, since parseFormatAlignment has already normalized the request's
// align. Anything else selects the centre item.
int alignmentIndex(const std::string& align) {
    for (int i = 0; i < 3; ++i)
        if (align == Alignments[i]) return i;
    return CenterIndex;
}

// A label before its control, as every row of the lesson dialog has one.
platform::AlertAccessory labeledControlRow(const std::string& label, platform::AlertAccessory control) {
    // The control arrives by value, so the caller's copy stays unlabelled.
    control.label = label;
    control.labelWidth = LabelWidth;
    control.labelSpacing = LabelSpacing;
    return control;
}

// With sharesRow set, the box goes on the previous accessory's row. The dialog starts a row with
// "Gras" and puts "Italique" and "Souligné" beside it.
platform::AlertAccessory checkBox(const std::string& title, bool checked, bool sharesRow) {
    platform::AlertAccessory box;
    box.kind = platform::AlertAccessory::Kind::CheckBox;
    box.text = title;
    box.checked = checked;
    box.sharesPreviousRow = sharesRow;
    return box;
}

// A parsed "formatLessonText" request.
struct LessonTextRequest {
    std::string requestId;
    std::string title;
    bool rootContext = false;
    bool noteContext = false;
    // Holds both the colour for the well and the page's colour text. The text is empty when the
    // page sent no valid colour, and color then holds the label colour.
    LessonTextFormat format;
};

// The colour member is the format's colorText. A cancelled reply therefore echoes the page's own
// text (lowercase, three digits, or empty), while a confirmed reply carries six uppercase digits
// from colorHexString.
nlohmann::json lessonTextReply(const LessonTextRequest& request, bool ok, const LessonTextFormat& format) {
    return {{"requestId", request.requestId},
            {"ok", ok},
            {"align", format.align},
            {"size", format.size},
            {"color", format.colorText},
            {"bold", format.bold},
            {"italic", format.italic},
            {"underline", format.underline},
            {"error", ok ? "" : FormatCancelled}};
}

platform::AlertSpec lessonTextAlert(const LessonTextRequest& request) {
    platform::AlertSpec alert;
    alert.style = platform::AlertStyle::Informational;
    // The note's texts win when both contexts are set.
    alert.messageText = request.noteContext   ? "Format du texte de la note"
                        : request.rootContext ? "Format du texte du noeud principal"
                                              : "Format du texte du noeud";
    // A non-empty title replaces only the informative text; the message still follows the context.
    // The title arrives trimmed, so a blank title falls back to the context's name.
    alert.informativeText = !request.title.empty() ? request.title
                            : request.noteContext  ? "Note"
                            : request.rootContext  ? "Carte mentale"
                                                   : "Noeud";
    // "OK" must stay first, because both completions treat button 0 as confirmation and every
    // other answer as cancellation.
    alert.buttons = {"OK", "Annuler"};

    const LessonTextFormat& format = request.format;
    platform::AlertAccessory alignment;
    alignment.kind = platform::AlertAccessory::Kind::PopUpButton;
    alignment.items.assign(std::begin(AlignmentItems), std::end(AlignmentItems));
    // Gives 0, 1 or 2; for example "right" gives 2, which shows "Droite".
    alignment.selectedItem = alignmentIndex(format.align);
    alignment.width = AlignmentPopUpWidth;
    platform::AlertAccessory size;
    size.kind = platform::AlertAccessory::Kind::TextField;
    // The size is shown as decimal text, and parseFormatSize reads it back when the dialog is
    // confirmed.
    size.text = std::to_string(format.size);
    size.textAlignedRight = true;
    size.width = SizeFieldWidth;
    platform::AlertAccessory color;
    color.kind = platform::AlertAccessory::Kind::ColorWell;
    color.color = format.color;
    color.width = LessonColorWellWidth;
    // This order must match LessonControl, because completeLessonTextFormat reads the answered
    // controls by those indices.
    alert.accessories = {
        labeledControlRow("Alignement", alignment),
        labeledControlRow("Taille", size),
        labeledControlRow("Couleur", color),
        checkBox("Gras", format.bold, false),
        checkBox("Italique", format.italic, true),
        checkBox("Souligné", format.underline, true),
    };
    alert.accessoryWidth = LessonAccessoryWidth;
    alert.accessoryHeight = LessonAccessoryHeight;
    alert.rowSpacing = LessonRowSpacing;
    alert.rowItemSpacing = CheckBoxSpacing;
    return alert;
}

// The reply to a lesson dialog's answer: the controls' values after "OK",
// the request's own values otherwise.
void completeLessonTextFormat(AppDelegate& self, const LessonTextRequest& request,
                              const platform::AlertResponse& response) {
    // Any button but the first, or an answer whose control count differs from the six shown, gets
    // a reply with ok false and the request's own format. The page then gets back what it sent.
    if (response.button != 0 || response.accessories.size() != LessonControlCount) {
        self.sendNativeReply(LessonTextFormatResultFunction, lessonTextReply(request, false, request.format));
        return;
    }
    const auto& controls = response.accessories;
    LessonTextFormat chosen;
    // An out-of-range pop-up index is held at the ends: 7 gives "right" and -1 gives "left".
    chosen.align = Alignments[std::clamp(controls[AlignmentPopUp].selectedItem, 0, 2)];
    // The typed text goes through the same string parsing as the page's option, with the request's
    // size as the fallback. "200" gives 72, and an emptied field gives back the request's size.
    const nlohmann::json sizeText = controls[SizeField].text;
    chosen.size = parseFormatSize(&sizeText, request.format.size);
    chosen.color = controls[ColorWell].color;
    // The colour text is taken from the well rather than from the request, so a confirmed reply
    // always has six uppercase hex digits.
    chosen.colorText = colorHexString(controls[ColorWell].color);
    chosen.bold = controls[BoldBox].checked;
    chosen.italic = controls[ItalicBox].checked;
    chosen.underline = controls[UnderlineBox].checked;
    self.sendNativeReply(LessonTextFormatResultFunction, lessonTextReply(request, true, chosen));
}

// Shows `alert` as a sheet on the window of `webView`, or modal for the
// application when there is no window at all; `answered` gets the response.
void presentAlertFor(AppDelegate& self, const platform::AlertSpec& alert, const WebViewRef& webView,
                     std::function<void(AppDelegate&, const platform::AlertResponse&)> answered) {
    // When hostWindow yields a window, a sheet is shown and its answer arrives later through the
    // callback. Without a window, runModalAlert blocks and answered runs before this function
    // returns.
    if (WindowRef host = self.hostWindow(webView)) {
        // The callback holds a shared pointer to the delegate, which keeps it alive until the
        // sheet is answered. shared_from_this requires the delegate to be owned by a
        // std::shared_ptr.
        auto keep = self.shared_from_this();
        self.services.dialogs.beginAlertSheet(
            alert, host, [keep, answered = std::move(answered)](const platform::AlertResponse& response) {
                answered(*keep, response);
            });
        return;
    }
    answered(self, self.services.dialogs.runModalAlert(alert));
}

void presentLessonTextFormatDialog(AppDelegate& self, const LessonTextRequest& request, const WebViewRef& webView) {
    // The request is captured by value because a sheet is answered after this call has returned.
    presentAlertFor(self, lessonTextAlert(request), webView,
                    [request](AppDelegate& later, const platform::AlertResponse& response) {
                        completeLessonTextFormat(later, request, response);
                    });
}

struct TabColorRequest {
    std::string requestId;
    std::string viewId;
    std::string colorText;
    platform::Color color;
};

void replyWorkspaceTabColor(AppDelegate& self, const TabColorRequest& request, const platform::AlertResponse& response) {
    // Only the first button, with exactly one well in the answer, confirms; anything else counts
    // as cancelled.
    const bool ok = response.button == 0 && response.accessories.size() == 1;
    self.sendNativeReply(WorkspaceTabColorResultFunction,
                         {{"requestId", request.requestId},
                          {"ok", ok},
                          {"viewId", request.viewId},
                          {"color", ok ? colorHexString(response.accessories.front().color) : request.colorText}});
}

void presentWorkspaceTabColorPanel(AppDelegate& self, const TabColorRequest& request, const WebViewRef& webView) {
    platform::AlertSpec alert;
    alert.style = platform::AlertStyle::Informational;
    alert.messageText = "Couleur de l'onglet";
    alert.informativeText = "Choisis une couleur personnalisée pour cet onglet.";
    alert.buttons = {"OK", "Annuler"};
    platform::AlertAccessory well;
    well.kind = platform::AlertAccessory::Kind::ColorWell;
    // handlePickWorkspaceTabColor has already resolved this to the page's colour or to
    // DefaultWorkspaceTabColor.
    well.color = request.color;
    well.width = TabColorWellWidth;
    well.height = TabColorWellHeight;
    alert.accessories = {well};
    alert.accessoryWidth = TabColorAccessoryWidth;
    alert.accessoryHeight = TabColorAccessoryHeight;
    // Centres the single well inside the wider container instead of laying out labelled rows.
    alert.centresAccessories = true;
    presentAlertFor(self, alert, webView, [request](AppDelegate& later, const platform::AlertResponse& response) {
        replyWorkspaceTabColor(later, request, response);
    });
}

} // namespace

// ---- Option parsers ---------------------------------------------------------

bool parseFormatBool(const nlohmann::json* value) {
    // An absent member reads as false.
    if (value == nullptr) return false;
    // A number or boolean is true when non-zero, so 0.5 is true and 0 or false is false.
    if (auto number = numberOrBoolean(*value)) return *number != 0;
    // Objects, arrays and null are false.
    if (!value->is_string()) return false;
    const std::string text = lowercased(trimWhitespaceAndNewlines(value->get_ref<const std::string&>()));
    // Only these four words count, after trimming and lowercasing; "on", "no" and "" are false.
    return text == "1" || text == "true" || text == "yes" || text == "oui";
}

// Trims and lowercases before matching, so "RIGHT" and " left\n" are accepted and returned in
// lowercase. Unknown words such as "middle", and every non-string, give "center".
std::string parseFormatAlignment(const nlohmann::json* value) {
    if (value != nullptr && value->is_string()) {
        const std::string text = lowercased(trimWhitespaceAndNewlines(value->get_ref<const std::string&>()));
        for (const char* known : Alignments)
            if (text == known) return text;
    }
    return Alignments[CenterIndex];
}

// Numbers go through integerOrBoolean: 13.9 gives 13, and true gives 1, which the clamp raises to
// 8. A string must be a whole decimal integer. Anything else, such as an array, keeps the
// fallback.
std::int64_t parseFormatSize(const nlohmann::json* value, std::int64_t fallback) {
    std::int64_t size = fallback;
    if (value != nullptr) {
        if (auto number = integerOrBoolean(*value)) {
            size = *number;
        } else if (value->is_string()) {
            const std::string text = trimWhitespaceAndNewlines(value->get_ref<const std::string&>());
            // An optional sign, then decimal digits only; from_chars takes
            // the minus sign itself but not the plus sign.
            std::size_t start = !text.empty() && text[0] == '+' ? 1 : 0;
            // When a '+' was stripped, signOnce rejects an empty rest ("+") and a second sign
            // ("+-16"). Without it, from_chars would read "+-16" as minus sixteen.
            const char* first = text.data() + start;
            const char* last = text.data() + text.size();
            const bool signOnce = start == 0 || (first != last && *first != '-');
            std::int64_t parsed = 0;
            auto [end, error] = std::from_chars(first, last, parsed);
            // "16px" and "1.5" stop before the end, so they keep the fallback. A value past the
            // int64 range sets a from_chars error and also keeps the fallback instead of being
            // clamped. An all-blank string trims to empty and is rejected too.
            if (!text.empty() && signOnce && error == std::errc() && end == last) size = parsed;
        }
    }
    // The fallback is clamped as well, so a fallback of 100 comes out as 72.
    return std::clamp(size, MinimumTextSize, MaximumTextSize);
}

// Accepts only '#' followed by three or six hex digits, after trimming. The text comes back
// trimmed with its case kept, so " #A1b2C3 " gives "#A1b2C3". Every other input, including "abc"
// without '#', gives an empty string.
std::string parseHexColor(const nlohmann::json* value) {
    if (value == nullptr || !value->is_string()) return {};
    const std::string text = trimWhitespaceAndNewlines(value->get_ref<const std::string&>());
    // The length test comes first, so text[0] is never read from an empty string.
    const bool shaped = (text.size() == 4 || text.size() == 7) && text[0] == '#' && allHexDigits(text.substr(1));
    return shaped ? text : std::string();
}

// This is looser than parseHexColor: every '#' is dropped wherever it stands, so "a1f" and
// "#AA11FF" give the same colour. An empty or misshapen text gives no colour.
std::optional<platform::Color> colorFromHex(const std::string& text) {
    std::string digits;
    for (char c : trimWhitespaceAndNewlines(text))
        if (c != '#') digits += c;
    // Each of the three digits is doubled, so "abc" becomes "aabbcc".
    if (digits.size() == 3) digits = {digits[0], digits[0], digits[1], digits[1], digits[2], digits[2]};
    if (digits.size() != 6 || !allHexDigits(digits)) return std::nullopt;
    // The value is at most 0xFFFFFF, so it fits, and allHexDigits has already ruled out any text
    // stoul would reject.
    const unsigned long value = std::stoul(digits, nullptr, 16);
    // Alpha is always 1. For "#abc", 0xAABBCC gives 170/255, 187/255 and 204/255.
    return platform::Color{static_cast<double>((value >> 16) & 0xFF) / 255.0,
                           static_cast<double>((value >> 8) & 0xFF) / 255.0,
                           static_cast<double>(value & 0xFF) / 255.0, 1.0};
}

std::string colorHexString(const platform::Color& color) {
    // Components outside 0 to 1 (wide-gamut values) are held at the ends.
    auto component = [](double value) {
        // Each component is rounded before it is clamped: 0.5 gives 127.5, which rounds to 128
        // ("80"); 1.5 gives 255 and -0.2 gives 0.
        return static_cast<int>(std::clamp(std::round(value * 255.0), 0.0, 255.0));
    };
    // Room for '#', six digits and the terminating zero; the clamp keeps each component to two
    // digits. Alpha is never written.
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", component(color.red), component(color.green),
                  component(color.blue));
    return text;
}

// ---- The two actions ------------------------------------------------------------

void handleFormatLessonText(AppDelegate& self, const nlohmann::json& body, const ActionWebView& webView) {
    // A request whose requestId is not a string, such as the number 5, shows no dialog.
    auto requestId = stringMember(body, "requestId");
    if (!requestId) return; // nobody to answer
    LessonTextRequest request;
    request.requestId = *requestId;
    // The title is trimmed here, so a title of only blanks falls back to the context's name in
    // lessonTextAlert.
    request.title = trimWhitespaceAndNewlines(stringMemberOr(body, "title"));
    request.rootContext = parseFormatBool(memberOf(body, "rootContext"));
    request.noteContext = parseFormatBool(memberOf(body, "noteContext"));
    LessonTextFormat& format = request.format;
    format.align = parseFormatAlignment(memberOf(body, "align"));
    format.bold = parseFormatBool(memberOf(body, "bold"));
    format.italic = parseFormatBool(memberOf(body, "italic"));
    format.underline = parseFormatBool(memberOf(body, "underline"));
    // Requests with rootContext default to 14, including note requests that also set it. All
    // others default to 12.
    format.size = parseFormatSize(memberOf(body, "size"), request.rootContext ? RootTextSize : NodeTextSize);
    format.colorText = parseHexColor(memberOf(body, "color"));
    // When parseHexColor rejects the colour, colorText is empty and colorFromHex("") gives
    // nothing. The well then starts from the label colour, while a cancelled reply sends "".
    format.color = colorFromHex(format.colorText).value_or(self.services.dialogs.labelColor());
    // The request and the web view are copied into the closure, and the dialog is built and shown
    // through performOnMain.
    self.performOnMain([request, webView](AppDelegate& later) { presentLessonTextFormatDialog(later, request, webView); });
}

void handlePickWorkspaceTabColor(AppDelegate& self, const nlohmann::json& body, const ActionWebView& webView) {
    TabColorRequest request;
    request.requestId = stringMemberOr(body, "requestId");
    request.viewId = stringMemberOr(body, "viewId");
    // Both identifiers are required: a missing or empty requestId or viewId shows nothing and
    // sends no reply.
    if (request.requestId.empty() || request.viewId.empty()) return;
    request.colorText = parseHexColor(memberOf(body, "color"));
    // Without a valid colour from the page, the panel starts from DefaultWorkspaceTabColor, and a
    // cancelled reply still sends the page's text, here "".
    request.color = colorFromHex(request.colorText).value_or(DefaultWorkspaceTabColor);
    self.performOnMain([request, webView](AppDelegate& later) { presentWorkspaceTabColorPanel(later, request, webView); });
}

void registerShellServiceActions(ActionRegistry& registry, AppDelegate& self) {
    // std::ref passes the delegate as a reference, not a copy.
    ContextActions actions(registry, std::ref(self));
    actions.add("saveBoardOrientation", handleSaveBoardOrientation);
    actions.add("saveBoardVisualTheme", handleSaveBoardVisualTheme);
    actions.add("saveStartupWorkspaceView", handleSaveStartupWorkspaceView);
    actions.add("savePanelLayout", handleSavePanelLayout);
    // The two preference actions share one handler and differ only in the settings key passed.
    actions.addPreferences("saveWorkspaceTabPreferences", handleSavePreferencesObject,
                           SettingsKeys::WorkspaceTabPreferences);
    actions.addPreferences("saveEnginePreferences", handleSavePreferencesObject, SettingsKeys::EnginePreferences);
    actions.add("saveInterfaceLanguage", handleSaveInterfaceLanguage);
    // The third argument names the reply function, the same string as the constant the handler
    // replies through.
    actions.add("formatLessonText", handleFormatLessonText, "receiveNativeLessonTextFormatResult");
    actions.add("pickWorkspaceTabColor", handlePickWorkspaceTabColor, "receiveNativeWorkspaceTabColorResult");
    actions.add("readClipboard", &AppDelegate::handleReadClipboard, "receiveNativeClipboardResult");
}

} // namespace tavomac
