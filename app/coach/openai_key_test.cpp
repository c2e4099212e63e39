// The AI-service key: its status, migration, saving, clearing and prompt,
// over the in-memory store (and the real one in a private keyring).
#include "app/coach/coach.h"
#include "app/coach/openai_key.h"
#include "app/platform/libsecret_secret_store.h"
#include "app/tests/app_fixture.h"
#include "app/tests/page_calls.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace tavomac {
namespace {

using testing::HeadlessApp;
using testing::pageCalls;
namespace S = platform::KeychainStatus;

// The store service, store account and legacy settings key that the app's key location is expected
// to use; stored() and the legacy checks below only work while these match what
// openAIKeyLocation() returns.
constexpr const char* Service = "com.tavosela.kestrum.openai";
constexpr const char* Account = "api-key";
constexpr const char* Legacy = "TavoMacOpenAIAPIKey";

// Raw bytes of `text`, in the form the secret store's add() takes.
std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

// A headless app whose delegate shows `main`, so the replies the handlers post to the page land on
// this view.
struct KeyApp : HeadlessApp {
    std::shared_ptr<platform::HeadlessWebView> main = makeWebView();
    KeyApp() { delegate->webView = main; }

    // Posts `body` as the page would and returns the replies it received.
    std::vector<nlohmann::json> post(nlohmann::json body) {
        // Scripts from earlier posts are cleared so the replies returned belong to this post
        // alone.
        main->clearEvaluatedScripts();
        main->postMessage("nativeWindow", body);
        // Runs the main queue until it is idle, so any reply that the handler leaves queued there
        // is delivered before the page calls are read.
        mainQueue.runUntilIdle();
        return pageCalls(*main, OpenAIResultFunction);
    }
    // Reads the item straight from the store; nullopt when there is none.
    std::optional<std::string> stored() {
        auto read = secrets.read(Service, Account);
        if (!read.data) return std::nullopt;
        return std::string(read.data->begin(), read.data->end());
    }
};

// The status reply the handlers send; `masked` is empty in every expected reply of these tests.
nlohmann::json statusReply(const std::string& requestId, bool ok, bool configured, bool accessible,
                           const std::string& error) {
    return {{"requestId", requestId}, {"ok", ok},       {"configured", configured}, {"masked", ""},
            {"keychainAccessible", accessible},        {"error", error}};
}

// `configured` is true for the statuses where an item exists but is refused; `accessible` is true
// only with Success. ItemNotFound, NotAvailable and Decode count as no key at all.
TEST(OpenAIKeyStatus, FollowsTheStoreStatus) {
    struct Case {
        std::int32_t status;
        bool configured, accessible;
    };
    const Case cases[] = {
        {S::Success, true, true},
        {S::UserCanceled, true, false},
        {S::InteractionNotAllowed, true, false},
        {S::AuthFailed, true, false},
        {S::ItemNotFound, false, false},
        {S::NotAvailable, false, false},
        {S::Decode, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        KeyApp app;
        // From here the store answers its calls with this status, whatever it holds.
        app.secrets.setForcedStatus(c.status);
        const auto replies = app.post({{"action", "getOpenAIKeyStatus"}, {"requestId", "s1"}});
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0], statusReply("s1", true, c.configured, c.accessible, ""));
    }
}

TEST(OpenAIKeyStatus, MovesALegacyKeyIntoTheStore) {
    KeyApp app;
    // The legacy value is stored with blanks around it, and the store must receive the trimmed 30
    // characters.
    const std::string key = "sk-legacy-0123456789abcdefghij"; // 30 characters
    ASSERT_EQ(key.size(), 30u);
    app.settings.setString(Legacy, "  " + key + "\n");
    // A requestId that is not a string is echoed as the empty string.
    const auto replies = app.post({{"action", "getOpenAIKeyStatus"}, {"requestId", 7}}); // not a text: ""
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0], statusReply("", true, true, true, ""));
    EXPECT_EQ(app.stored(), key);
    EXPECT_FALSE(app.settings.object(Legacy).has_value());
}

TEST(OpenAIKeyStatus, ALegacyKeyThatCannotBeStoredStaysWhereItIs) {
    KeyApp app;
    app.settings.setString(Legacy, "sk-legacy-0123456789abcdefghij");
    // Because the read reports no item and the add fails, the status reply stays ok with nothing
    // configured, and the legacy value is not removed.
    app.secrets.setForcedStatus(S::ItemNotFound); // finds nothing, and adds nothing either
    const auto replies = app.post({{"action", "getOpenAIKeyStatus"}, {"requestId", "m"}});
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0], statusReply("m", true, false, false, ""));
    EXPECT_TRUE(app.settings.object(Legacy).has_value());
    // A coach request reads it as a store that cannot be reached.
    auto location = openAIKeyLocation(app.delegate->services);
    // With the store unable to take the legacy key, openAIKey() reports NotAvailable instead of
    // falling back to the key in the settings.
    const auto key = openAIKey(location);
    EXPECT_FALSE(key.key.has_value());
    EXPECT_EQ(key.status, S::NotAvailable);
}

TEST(OpenAIKeySave, KeysOfNineteenCharactersAreRefusedTwentyAreSaved) {
    KeyApp app;
    // The é takes two bytes, so the length rule must count characters: 19 is refused even though
    // the size is 20 bytes.
    const std::string nineteen = "sk-é234567890123456"; // 19 characters, 20 bytes
    ASSERT_EQ(nineteen.size(), 20u);
    // The surrounding blank and newline are trimmed before counting, so this is 19 characters:
    // refused with no item written.
    auto replies = app.post({{"action", "saveOpenAIKey"}, {"requestId", "a"}, {"key", " " + nineteen + "\n"}});
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0], statusReply("a", false, false, false, "La clé OpenAI semble incomplète."));
    EXPECT_EQ(app.secrets.itemCount(), 0u);

    // One more character makes 20, which is accepted; the stored value is the trimmed text.
    replies = app.post({{"action", "saveOpenAIKey"}, {"requestId", "b"}, {"key", " " + nineteen + "x\n"}});
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0], statusReply("b", true, true, true, ""));
    EXPECT_EQ(app.stored(), nineteen + "x");
}

// The second save updates the existing item instead of adding one, and a successful save also
// removes the legacy setting.
TEST(OpenAIKeySave, TwoSavesKeepOneItemAndRemoveTheLegacyValue) {
    KeyApp app;
    app.settings.setString(Legacy, "old-legacy-value");
    app.post({{"action", "saveOpenAIKey"}, {"requestId", "1"}, {"key", "sk-first-0123456789abcd"}});
    app.post({{"action", "saveOpenAIKey"}, {"requestId", "2"}, {"key", "sk-second-0123456789abcd"}});
    EXPECT_EQ(app.secrets.itemCount(), 1u);
    EXPECT_EQ(app.stored(), "sk-second-0123456789abcd");
    EXPECT_FALSE(app.settings.object(Legacy).has_value());
}

TEST(OpenAIKeySave, AStoreThatRefusesKeepsWhatItHad) {
    KeyApp app;
    ASSERT_EQ(app.secrets.add(Service, Account, bytes("sk-kept-0123456789abcdef")), S::Success);
    // With every store call refused, the save fails with ok false and configured true; the item
    // that was already there is left as it was.
    app.secrets.setForcedStatus(S::InteractionNotAllowed);
    const auto replies = app.post({{"action", "saveOpenAIKey"}, {"requestId", "r"}, {"key", "sk-new-0123456789abcdef"}});
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0], statusReply("r", false, true, false,
                                      "Impossible d'enregistrer la clé dans le Trousseau macOS."));
    // The forced status is lifted so that stored() can read what the store really holds.
    app.secrets.setForcedStatus(std::nullopt);
    EXPECT_EQ(app.stored(), "sk-kept-0123456789abcdef");
}

TEST(OpenAIKeyClear, ClearsTheItemAndTheLegacyValue) {
    struct Case {
        const char* label;
        bool item;
        std::optional<std::int32_t> forced;
        bool ok;
    };
    // Clearing with no item still succeeds; a store that refuses makes the reply fail and leaves
    // the item in place.
    const Case cases[] = {
        {"nothing to clear", false, std::nullopt, true},
        {"an item", true, std::nullopt, true},
        {"a refusing store", true, S::InteractionNotAllowed, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        KeyApp app;
        if (c.item) {
            ASSERT_EQ(app.secrets.add(Service, Account, bytes("sk-0123456789abcdefghij")), S::Success);
        }
        app.settings.setString(Legacy, "legacy");
        app.secrets.setForcedStatus(c.forced);
        const auto replies = app.post({{"action", "clearOpenAIKey"}, {"requestId", "c"}});
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0]["ok"], c.ok);
        EXPECT_EQ(replies[0]["error"], c.ok ? "" : "Impossible d'effacer la clé du Trousseau macOS.");
        // The legacy setting is removed even when the store refuses to delete the item.
        EXPECT_FALSE(app.settings.object(Legacy).has_value()) << "removed in any case";
        app.secrets.setForcedStatus(std::nullopt);
        EXPECT_EQ(app.secrets.itemCount(), c.ok ? 0u : 1u);
    }
}

TEST(OpenAIKeyRead, StoredValuesThatAreNoKeyReadAsDecodeFailures) {
    // A value that is only blanks and a value with bytes that are not valid UTF-8 both read as
    // Decode, with no key.
    for (const std::string& value : {std::string(" \n\t "), std::string("sk-\xff\xfe-not-utf8")}) {
        KeyApp app;
        ASSERT_EQ(app.secrets.add(Service, Account, bytes(value)), S::Success);
        const auto key = openAIKey(openAIKeyLocation(app.delegate->services));
        EXPECT_FALSE(key.key.has_value());
        EXPECT_EQ(key.status, S::Decode);
    }
}

TEST(OpenAIKeyAccessMessage, WordsEachStatus) {
    struct Case {
        std::int32_t status;
        const char* text;
    };
    const Case cases[] = {
        {S::InteractionNotAllowed, "La clé OpenAI est mémorisée, mais macOS refuse son accès. Autorise TavoSela dans "
                                   "la fenêtre du Trousseau, sans retaper la clé."},
        {S::AuthFailed, "La clé OpenAI est mémorisée, mais macOS refuse son accès. Autorise TavoSela dans la fenêtre "
                        "du Trousseau, sans retaper la clé."},
        {S::ItemNotFound, "Ajoute d'abord ta clé OpenAI dans Fichier > Préférences > Analyse."},
        {S::UserCanceled, "L’accès à la clé OpenAI a été annulé. Relance la voix naturelle puis autorise TavoSela "
                          "dans la fenêtre macOS."},
        {S::DuplicateItem, "TavoSela n’arrive pas à lire la clé OpenAI mémorisée dans le Trousseau (erreur -25299)."},
    };
    // InteractionNotAllowed and AuthFailed share one wording, ItemNotFound points to the
    // preferences, UserCanceled names the feature, and DuplicateItem gets a generic wording that
    // quotes the status number.
    for (const auto& c : cases) EXPECT_EQ(openAIKeyAccessMessage(c.status, "la voix naturelle"), c.text);
}

// ---- The prompt -------------------------------------------------------------

platform::AlertResponse press(int button, std::optional<std::string> field = std::nullopt) {
    // `button` is an index into the alert's buttons (0 save, 1 cancel, 2 paste), and -1 stands for
    // an alert closed without a button; `field` becomes the secure field's text.
    platform::AlertResponse response;
    response.button = button;
    if (field) {
        platform::AlertAccessory accessory;
        accessory.kind = platform::AlertAccessory::Kind::SecureTextField;
        accessory.text = *field;
        response.accessories = {accessory};
    }
    return response;
}

// When an item exists, the prompt replies with the status and shows no alert.
TEST(OpenAIKeyPrompt, AStoredKeyNeedsNoAlert) {
    KeyApp app;
    ASSERT_EQ(app.secrets.add(Service, Account, bytes("sk-0123456789abcdefghij")), S::Success);
    const auto replies = app.post({{"action", "promptOpenAIKey"}, {"requestId", "p"}});
    EXPECT_TRUE(app.dialogs.shownAlerts().empty());
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0], statusReply("p", true, true, true, ""));
}

TEST(OpenAIKeyPrompt, TheAlertAsksForTheKeyInASecureField) {
    KeyApp app;
    // The answer is queued before the post so the alert, once shown, can be cancelled at once.
    app.dialogs.answerAlert(press(1));
    app.post({{"action", "promptOpenAIKey"}, {"requestId", "p"}});
    const auto alerts = app.dialogs.shownAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    const auto& alert = alerts[0].spec;
    EXPECT_FALSE(alerts[0].sheet);
    EXPECT_EQ(alert.style, platform::AlertStyle::Informational);
    EXPECT_EQ(alert.messageText, "Connecter le Coach IA");
    EXPECT_EQ(alert.informativeText, "Colle ta clé API OpenAI. Elle sera mémorisée de façon sécurisée dans le "
                                     "trousseau de clés du système.");
    EXPECT_EQ(alert.buttons, (std::vector<std::string>{"Mémoriser", "Annuler", "Coller"}));
    ASSERT_EQ(alert.accessories.size(), 1u);
    EXPECT_EQ(alert.accessories[0].kind, platform::AlertAccessory::Kind::SecureTextField);
    EXPECT_EQ(alert.accessories[0].placeholder, "sk-...");
    EXPECT_EQ(alert.accessories[0].width, 390);
    EXPECT_EQ(alert.accessories[0].height, 26);
}

// The prompt stands over the main window when there is one, and is left to
// the middle of the screen otherwise.
TEST(OpenAIKeyPrompt, TheAlertStandsOverTheMainWindow) {
    // The alert is checked both with a main window and without one.
    for (const bool withWindow : {true, false}) {
        SCOPED_TRACE(withWindow);
        KeyApp app;
        if (withWindow) app.delegate->window = platform::HeadlessWindow::create(app.mainQueue);
        app.dialogs.answerAlert(press(1));
        app.post({{"action", "promptOpenAIKey"}, {"requestId", "p"}});
        const auto alerts = app.dialogs.shownAlerts();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_FALSE(alerts[0].sheet);
        // The host is the delegate's window, which is null when there is no window.
        EXPECT_EQ(alerts[0].host, app.delegate->window);
        if (withWindow) {
            EXPECT_NE(alerts[0].host, nullptr);
        }
    }
}

TEST(OpenAIKeyPrompt, PasteWithAnEmptyClipboardBeepsAndAsksAgainThenCancel) {
    KeyApp app;
    // Queued answers are used in order: paste with "typed" in the field, then cancel on the second
    // alert.
    app.dialogs.answerAlert(press(2, "typed"));
    app.dialogs.answerAlert(press(1));
    const auto replies = app.post({{"action", "promptOpenAIKey"}, {"requestId", "p"}});
    // The clipboard is empty, so pasting beeps and shows the alert again instead of saving
    // anything.
    EXPECT_EQ(app.dialogs.beepCount(), 1);
    const auto alerts = app.dialogs.shownAlerts();
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[1].spec.accessories[0].text, "typed"); // shown again with the field as it was
    ASSERT_EQ(replies.size(), 1u);
    // The cancel reply has a `cancelled` flag and no `masked` or `keychainAccessible` fields.
    EXPECT_EQ(replies[0], (nlohmann::json{{"requestId", "p"},
                                          {"ok", false},
                                          {"configured", false},
                                          {"cancelled", true},
                                          {"error", "Connexion au Coach IA annulée."}}));
    EXPECT_EQ(app.secrets.itemCount(), 0u);
}

TEST(OpenAIKeyPrompt, PastedKeyIsTrimmedIntoTheFieldAndRemembered) {
    KeyApp app;
    // Blanks around the clipboard text are trimmed before the text is put into the field.
    app.clipboard.setPlainText("  sk-pasted-0123456789abcdef \n");
    app.dialogs.answerAlert(press(2));
    app.dialogs.answerAlert(press(0)); // the field keeps what was pasted
    const auto replies = app.post({{"action", "promptOpenAIKey"}, {"requestId", "p"}});
    EXPECT_EQ(app.dialogs.beepCount(), 0);
    ASSERT_EQ(app.dialogs.shownAlerts().size(), 2u);
    // The second alert shows the pasted key, trimmed, in its field.
    EXPECT_EQ(app.dialogs.shownAlerts()[1].spec.accessories[0].text, "sk-pasted-0123456789abcdef");
    ASSERT_EQ(replies.size(), 1u);
    // The save button's answer carries no field text, yet the pasted key is the one saved.
    EXPECT_EQ(replies[0], statusReply("p", true, true, true, ""));
    EXPECT_EQ(app.stored(), "sk-pasted-0123456789abcdef");
}

TEST(OpenAIKeyPrompt, AShortKeyIsRefusedAndAClosedAlertCancels) {
    KeyApp app;
    app.dialogs.answerAlert(press(0, "sk-short"));
    auto replies = app.post({{"action", "promptOpenAIKey"}, {"requestId", "p"}});
    ASSERT_EQ(replies.size(), 1u);
    // A key that is too short gets an error reply without `cancelled`, and nothing is saved.
    EXPECT_EQ(replies[0], (nlohmann::json{{"requestId", "p"},
                                          {"ok", false},
                                          {"configured", false},
                                          {"error", "La clé OpenAI semble incomplète."}}));
    // Closing the alert cancels the prompt even though the field holds a key long enough to be
    // accepted.
    app.dialogs.answerAlert(press(-1, "sk-0123456789abcdefghijklm"));
    replies = app.post({{"action", "promptOpenAIKey"}, {"requestId", "q"}});
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0]["cancelled"], true);
    EXPECT_EQ(app.secrets.itemCount(), 0u);
}

// The real store, in the private keyring of app_secret_service.
TEST(OpenAIKeyOnTheSessionKeyring, SavesReadsMigratesAndClears) {
    // The test runs only when this variable is set, so a run without it never touches a real
    // keyring.
    if (std::getenv("TAVOMAC_PRIVATE_SECRET_SERVICE") == nullptr)
        GTEST_SKIP() << "runs inside app_secret_service only";
    platform::LibsecretSecretStore secrets;
    platform::InMemorySettingsStore settings;
    // The process id makes the service unique, so concurrent runs do not share one item.
    const OpenAIKeyLocation where{secrets, settings, "com.tavomac.test.openai." + std::to_string(::getpid()),
                                  Account, Legacy};
    // An item left over from an earlier run is removed first, so the run starts from ItemNotFound.
    secrets.remove(where.service, where.account);
    EXPECT_EQ(openAIKeychainItemStatus(where), S::ItemNotFound);
    settings.setString(Legacy, "  sk-legacy-0123456789abcdefghij\n");
    // The migration moves the trimmed legacy value into the store and deletes it from the
    // settings.
    EXPECT_EQ(openAIKeyStatusWithMigration(where), S::Success);
    EXPECT_FALSE(settings.object(Legacy).has_value());
    auto key = openAIKey(where);
    EXPECT_EQ(key.status, S::Success);
    EXPECT_EQ(key.key, "sk-legacy-0123456789abcdefghij");
    // The saved key is trimmed of its blanks, and the save replaces the migrated key.
    EXPECT_TRUE(saveOpenAIKeyToKeychain(where, " sk-second-0123456789abcdef "));
    EXPECT_EQ(readOpenAIKeyFromKeychain(where).key, "sk-second-0123456789abcdef");
    // After the item is removed directly, openAIKey() finds neither an item nor a legacy value.
    EXPECT_EQ(secrets.remove(where.service, where.account), S::Success);
    EXPECT_EQ(openAIKey(where).status, S::ItemNotFound);
}

} // namespace
} // namespace tavomac
