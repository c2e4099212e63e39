// The user's key of the AI service, kept as one generic-password item of the
// secret store (never in clear text anywhere else). A key that an older
// version kept in the settings is moved into the store on first use and
// removed from the settings.
//
// The operations take the stores they work on: the handlers run them through
// SecretStore::perform(), off the main thread (a locked keyring may prompt).
#pragma once

#include "app/bridge/app_services.h"
#include "app/coach/coach_context.h"
#include "app/platform/secret_store.h"
#include "app/platform/settings_store.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tavomac {

// Where the key lives: the store item's service and account, and the legacy
// settings key.
struct OpenAIKeyLocation {
    platform::SecretStore& secrets;
    platform::SettingsStore& settings;
    std::string service;
    std::string account;
    std::string legacySettingsKey;
};

OpenAIKeyLocation openAIKeyLocation(const AppServices& services);

struct OpenAIKeyResult {
    std::optional<std::string> key; // present only with status Success
    std::int32_t status = platform::KeychainStatus::ItemNotFound;
};

// Whether the item exists, without reading the secret.
std::int32_t openAIKeychainItemStatus(const OpenAIKeyLocation& where);
// The stored key, trimmed; Decode when it is not UTF-8 or only blanks.
OpenAIKeyResult readOpenAIKeyFromKeychain(const OpenAIKeyLocation& where);
// The key for a request: the stored one, else a legacy one moved into the
// store (NotAvailable when that move fails), else ItemNotFound.
OpenAIKeyResult openAIKey(const OpenAIKeyLocation& where);
// Updates the item, or adds it when there is none; removes the legacy value
// on success. A key empty after trimming is refused without a change.
bool saveOpenAIKeyToKeychain(const OpenAIKeyLocation& where, const std::string& key);
// The item's status after moving a legacy value into the store when the
// store has no item.
std::int32_t openAIKeyStatusWithMigration(const OpenAIKeyLocation& where);

// The French guidance when a coach feature ("le Coach IA", "la voix
// naturelle", "la dictée IA") finds no usable key.
std::string openAIKeyAccessMessage(std::int32_t status, const std::string& featureName);

// A key typed or pasted by the user is accepted from 20 characters (user-
// perceived characters, after trimming).
bool isAcceptableOpenAIKey(const std::string& trimmedKey);

// Runs openAIKey() through the secret store's queue, then `then` on the main
// queue with the context (dropped if the application is gone by then).
void withOpenAIKey(CoachContext self, std::function<void(CoachContext, const OpenAIKeyResult&)> then);

} // namespace tavomac
