/*
 * Keeps the API key in the platform secret store and moves a clear-text legacy value from the
 * settings into it on the first read or status check, deleting the settings copy once the store
 * holds the key. The page's actions (status, prompt, save, clear) and `withOpenAIKey` each run
 * their store work through `withKeyStore`: off the main thread, with the result handed back on the
 * main queue only while the bridge host is still alive. Save, prompt and clear all end with a
 * status reply to the same result function, carrying their own `ok` and error. The prompt is a
 * modal alert with a secure field whose "Coller" button reads the clipboard and shows the alert
 * again.
 */
#include "app/coach/openai_key.h"

#include "app/base/settings_keys.h"
#include "app/coach/coach_context.h"
#include "app/coach/coach.h"
#include "app/base/text.h"

namespace tavomac {

namespace S = platform::KeychainStatus;

namespace {

// The string's bytes as they are, with no conversion.
std::vector<std::uint8_t> utf8Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// The legacy value when it is a text that is not blank, trimmed.
std::optional<std::string> legacyKey(const OpenAIKeyLocation& where) {
    // A missing value or one that trims to nothing gives no legacy key.
    auto stored = where.settings.string(where.legacySettingsKey);
    if (!stored) return std::nullopt;
    std::string trimmed = trimWhitespaceAndNewlines(*stored);
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

} // namespace

OpenAIKeyLocation openAIKeyLocation(const AppServices& services) {
    return {services.secrets, services.settings, SettingsKeys::OpenAIKeychainService, SettingsKeys::OpenAIKeychainAccount,
            SettingsKeys::OpenAILocal};
}

// Only the item's status is asked for, without reading its data.
std::int32_t openAIKeychainItemStatus(const OpenAIKeyLocation& where) {
    return where.secrets.itemStatus(where.service, where.account);
}

OpenAIKeyResult readOpenAIKeyFromKeychain(const OpenAIKeyLocation& where) {
    auto read = where.secrets.read(where.service, where.account);
    // Any failure passes through unchanged, `ItemNotFound` included; `openAIKey` relies on that to
    // fall back to the legacy value.
    if (read.status != S::Success) return {std::nullopt, read.status};
    // A success without data reads as empty text, which then fails as `Decode` below.
    const std::string text = read.data ? std::string(read.data->begin(), read.data->end()) : std::string();
    // Stored but unusable text, whether invalid UTF-8 or blank once trimmed, is reported as
    // `Decode`, not as a missing item.
    if (!isValidUtf8(text)) return {std::nullopt, S::Decode};
    std::string key = trimWhitespaceAndNewlines(text);
    if (key.empty()) return {std::nullopt, S::Decode};
    return {std::move(key), S::Success};
}

OpenAIKeyResult openAIKey(const OpenAIKeyLocation& where) {
    auto stored = readOpenAIKeyFromKeychain(where);
    // Only a missing item falls back to the legacy value; a store that refuses or fails returns
    // its status and leaves the settings untouched.
    if (stored.status != S::ItemNotFound) return stored;
    if (auto legacy = legacyKey(where)) {
        // When migration fails the legacy key is not returned at all, so a key is only used once
        // the store holds it.
        if (!saveOpenAIKeyToKeychain(where, *legacy)) return {std::nullopt, S::NotAvailable};
        return {std::move(*legacy), S::Success};
    }
    return {std::nullopt, S::ItemNotFound};
}

bool saveOpenAIKeyToKeychain(const OpenAIKeyLocation& where, const std::string& key) {
    const std::string trimmed = trimWhitespaceAndNewlines(key);
    if (trimmed.empty()) return false;
    const auto bytes = utf8Bytes(trimmed);
    std::int32_t status = where.secrets.update(where.service, where.account, bytes);
    // Update first and add only when no item exists, so an existing item is overwritten rather
    // than duplicated.
    if (status == S::ItemNotFound) status = where.secrets.add(where.service, where.account, bytes);
    if (status != S::Success) return false;
    // The legacy copy in clear text goes as soon as the store holds the key.
    where.settings.remove(where.legacySettingsKey);
    return true;
}

std::int32_t openAIKeyStatusWithMigration(const OpenAIKeyLocation& where) {
    // Migration runs only when the store has no item; the status is then asked for again, so the
    // answer is what the store now reports.
    std::int32_t status = openAIKeychainItemStatus(where);
    if (status != S::ItemNotFound) return status;
    auto legacy = legacyKey(where);
    if (legacy && saveOpenAIKeyToKeychain(where, *legacy)) return openAIKeychainItemStatus(where);
    return S::ItemNotFound;
}

std::string openAIKeyAccessMessage(std::int32_t status, const std::string& featureName) {
    // Both refusals share one message; a cancel names the feature to run again; any other code is
    // shown as its number.
    switch (status) {
    case S::InteractionNotAllowed:
    case S::AuthFailed:
        return "La clé OpenAI est mémorisée, mais macOS refuse son accès. Autorise TavoSela dans la fenêtre du "
               "Trousseau, sans retaper la clé.";
    case S::ItemNotFound:
        return "Ajoute d'abord ta clé OpenAI dans Fichier > Préférences > Analyse.";
    case S::UserCanceled:
        return "L’accès à la clé OpenAI a été annulé. Relance " + featureName +
               " puis autorise TavoSela dans la fenêtre macOS.";
    default:
        return "TavoSela n’arrive pas à lire la clé OpenAI mémorisée dans le Trousseau (erreur " +
               std::to_string(status) + ").";
    }
}

// A 20-character key passes and a 19-character one fails, as does an empty one.
bool isAcceptableOpenAIKey(const std::string& trimmedKey) {
    // More than 19 characters: the first 19 are not the whole key.
    return stringPrefix(trimmedKey, 19).size() < trimmedKey.size();
}

} // namespace tavomac

// ---- The four actions ---------------------------------------------------------

namespace tavomac {

namespace {

constexpr const char* KeyIncomplete = "La clé OpenAI semble incomplète.";
constexpr const char* KeyNotSaved = "Impossible d'enregistrer la clé dans le Trousseau macOS.";
constexpr const char* KeyNotCleared = "Impossible d'effacer la clé du Trousseau macOS.";
constexpr const char* PromptCancelled = "Connexion au Coach IA annulée.";

// The alert's buttons, in order; the first is the default one.
enum PromptButton { Remember = 0, Cancel = 1, Paste = 2 };

// Gives an empty string when the body is not an object or the field is missing or not a string.
std::string textField(const nlohmann::json& body, const char* name) {
    if (!body.is_object()) return {};
    auto it = body.find(name);
    return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Runs `work` with the store off the main thread, then `then` with its
// result on the main queue.
template <class Result>
void withKeyStore(CoachContext self, std::function<Result(const OpenAIKeyLocation&)> work,
                  std::function<void(CoachContext, Result)> then) {
    // The host is held weakly, so an answer that arrives after the host is gone is dropped.
    std::weak_ptr<BridgeHost> weak = self.app.sharedHost();
    // Captured by reference: the services must outlive the store work and the queued answer.
    platform::MainQueue& mainQueue = self.app.services.mainQueue;
    auto where = std::make_shared<OpenAIKeyLocation>(openAIKeyLocation(self.app.services));
    self.app.services.secrets.perform(
        [weak, self, &mainQueue, where, work = std::move(work), then = std::move(then)](platform::SecretStore&) {
            Result result = work(*where);
            mainQueue.async([weak, self, result = std::move(result), then] {
                // `then` runs only if the host still exists when the queued task runs.
                if (auto host = weak.lock()) then(self, result);
            });
        });
}

// Saves a key the user typed or pasted, then replies with the status.
void saveUserKey(CoachContext self, const std::string& requestId, const std::string& typed) {
    // Trimmed before the length check; too short answers at once, without a status reply, unlike
    // `handleSaveOpenAIKey`.
    const std::string key = trimWhitespaceAndNewlines(typed);
    if (!isAcceptableOpenAIKey(key)) {
        self.app.sendNativeReply(OpenAIResultFunction,
                                 {{"requestId", requestId}, {"ok", false}, {"configured", false}, {"error", KeyIncomplete}});
        return;
    }
    withKeyStore<bool>(
        self, [key](const OpenAIKeyLocation& where) { return saveOpenAIKeyToKeychain(where, key); },
        [requestId](CoachContext later, bool saved) {
            handleGetOpenAIKeyStatus(later, requestId, saved, saved ? "" : KeyNotSaved);
        });
}

// One showing of the key alert; "Coller" shows it again.
void runKeyPrompt(CoachContext self, const std::string& requestId, const std::string& fieldText) {
    // The field starts with `fieldText`, which after "Coller" is the trimmed clipboard text or the
    // text typed before.
    platform::AlertAccessory field;
    field.kind = platform::AlertAccessory::Kind::SecureTextField;
    field.text = fieldText;
    field.placeholder = "sk-...";
    field.width = 390;
    field.height = 26;
    platform::AlertSpec alert;
    alert.style = platform::AlertStyle::Informational;
    alert.messageText = "Connecter le Coach IA";
    // Where the key goes, as this system keeps it.
    alert.informativeText = "Colle ta clé API OpenAI. Elle sera mémorisée de façon sécurisée dans le trousseau de "
                            "clés du système.";
    alert.buttons = {"Mémoriser", "Annuler", "Coller"};
    alert.accessories = {field};

    const auto answer = self.app.services.dialogs.runModalAlert(alert, self.app.hostWindow(nullptr));
    // With no accessory in the answer, the text the field was shown with is used.
    const std::string typed = !answer.accessories.empty() ? answer.accessories.front().text : fieldText;
    switch (answer.button) {
    // Each paste shows the alert once more from the clipboard callback; an empty or missing
    // clipboard beeps and keeps the typed text.
    case Paste: {
        std::weak_ptr<BridgeHost> weak = self.app.sharedHost();
        self.app.services.clipboard.readPlainText([weak, self, requestId, typed](std::optional<std::string> pasted) {
            auto host = weak.lock();
            if (!host) return;
            std::string next = typed;
            if (pasted && !pasted->empty())
                next = trimWhitespaceAndNewlines(*pasted);
            else
                self.app.services.dialogs.beep();
            runKeyPrompt(self, requestId, next);
        });
        return;
    }
    case Remember:
        saveUserKey(self, requestId, typed);
        return;
    // Cancel, and any other button index, answers with `cancelled` and not configured.
    default:
        self.app.sendNativeReply(OpenAIResultFunction, {{"requestId", requestId},
                                                        {"ok", false},
                                                        {"configured", false},
                                                        {"cancelled", true},
                                                        {"error", PromptCancelled}});
        return;
    }
}

} // namespace

void handleGetOpenAIKeyStatus(CoachContext self, const std::string& requestId, bool ok, const std::string& error) {
    withKeyStore<std::int32_t>(
        self, [](const OpenAIKeyLocation& where) { return openAIKeyStatusWithMigration(where); },
        [requestId, ok, error](CoachContext later, std::int32_t status) {
            // A refused or cancelled access still means that a key is stored.
            const bool configured = status == S::Success || status == S::UserCanceled ||
                                    status == S::InteractionNotAllowed || status == S::AuthFailed;
            // `masked` is always empty; `keychainAccessible` is true only on `Success`; `ok` and
            // `error` are the caller's.
            later.app.sendNativeReply(OpenAIResultFunction, {{"requestId", requestId},
                                                             {"ok", ok},
                                                             {"configured", configured},
                                                             {"masked", ""},
                                                             {"keychainAccessible", status == S::Success},
                                                             {"error", error}});
        });
}

void handlePromptOpenAIKey(CoachContext self, const std::string& requestId) {
    // The plain item status, without migration, decides whether the prompt is shown.
    withKeyStore<std::int32_t>(
        self, [](const OpenAIKeyLocation& where) { return openAIKeychainItemStatus(where); },
        [requestId](CoachContext later, std::int32_t status) {
            // A stored key, or a store that refuses access, needs no prompt;
            // a legacy value alone does not count.
            if (status != S::ItemNotFound) {
                handleGetOpenAIKeyStatus(later, requestId, true, "");
                return;
            }
            runKeyPrompt(later, requestId, "");
        });
}

void handleSaveOpenAIKey(CoachContext self, const nlohmann::json& body) {
    const std::string requestId = textField(body, "requestId");
    const std::string key = trimWhitespaceAndNewlines(textField(body, "key"));
    if (!isAcceptableOpenAIKey(key)) {
        // Unlike the prompt's save, a short key still gets a full status reply, with `ok` false.
        handleGetOpenAIKeyStatus(self, requestId, false, KeyIncomplete);
        return;
    }
    withKeyStore<bool>(
        self, [key](const OpenAIKeyLocation& where) { return saveOpenAIKeyToKeychain(where, key); },
        [requestId](CoachContext later, bool saved) {
            handleGetOpenAIKeyStatus(later, requestId, saved, saved ? "" : KeyNotSaved);
        });
}

void handleClearOpenAIKey(CoachContext self, const nlohmann::json& body) {
    const std::string requestId = textField(body, "requestId");
    withKeyStore<bool>(
        self,
        [](const OpenAIKeyLocation& where) {
            // The legacy value is removed whatever happens to the item; the clear counts only if
            // the removal succeeded or found nothing and a fresh status confirms that no item is
            // left.
            const std::int32_t removed = where.secrets.remove(where.service, where.account);
            where.settings.remove(where.legacySettingsKey);
            return (removed == S::Success || removed == S::ItemNotFound) &&
                   openAIKeychainItemStatus(where) == S::ItemNotFound;
        },
        [requestId](CoachContext later, bool cleared) {
            handleGetOpenAIKeyStatus(later, requestId, cleared, cleared ? "" : KeyNotCleared);
        });
}

void withOpenAIKey(CoachContext self, std::function<void(CoachContext, const OpenAIKeyResult&)> then) {
    // Reads the key with migration, through `openAIKey`, off the main thread and hands its result
    // and status to `then` on the main queue.
    withKeyStore<OpenAIKeyResult>(
        self, [](const OpenAIKeyLocation& where) { return openAIKey(where); },
        [then = std::move(then)](CoachContext later, OpenAIKeyResult result) { then(later, result); });
}

} // namespace tavomac
