/*
 * Keeps secrets in the user's keyring through libsecret's blocking calls, each keyed by a
 * "service" and "account" attribute table under one shared schema. Any GError is turned into a
 * Keychain status by statusForError, which also frees it. add() searches first and stores only
 * when nothing matches. update() rewrites the secret of every matching item where it already
 * lives, and remove() clears the matches. perform() runs work on the store's own queue, and the
 * destructor waits for that queue, so queued work never outlives the store.
 */
#include "app/platform/libsecret_secret_store.h"

#include <cstdlib>
#include <libsecret/secret.h>

namespace tavomac::platform {

namespace {

// Built once on first use, and the same pointer is returned after that. The entry with a null name
// ends the attribute list, and the trailing zeros fill the schema's reserved fields.
const SecretSchema* schema() {
    static const SecretSchema value = {
        LibsecretSecretStore::SchemaName,
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &value;
}

// Owns the attribute table of one query; the strings stay owned by the caller.
struct Attributes {
    // The table is made without destroy functions, so it frees neither keys nor values. Its values
    // point into the caller's strings, which must outlive this object.
    Attributes(const std::string& service, const std::string& account)
        : table(g_hash_table_new(g_str_hash, g_str_equal)) {
        g_hash_table_insert(table, const_cast<char*>("service"), const_cast<char*>(service.c_str()));
        g_hash_table_insert(table, const_cast<char*>("account"), const_cast<char*>(account.c_str()));
    }
    ~Attributes() { g_hash_table_unref(table); }
    // Copying is refused so that the table is unreferenced exactly once.
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;
    GHashTable* table;
};

// Maps a libsecret or D-Bus failure to the Keychain status the callers know.
std::int32_t statusForError(GError* error) {
    // Any failure not matched below, such as an unreachable bus, stays NotAvailable.
    std::int32_t status = KeychainStatus::NotAvailable;
    if (error->domain == G_IO_ERROR && error->code == G_IO_ERROR_CANCELLED)
        status = KeychainStatus::UserCanceled;
    else if (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED)
        status = KeychainStatus::InteractionNotAllowed;
    else if (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_NO_SUCH_OBJECT)
        status = KeychainStatus::ItemNotFound;
    else if (error->domain == G_DBUS_ERROR && error->code == G_DBUS_ERROR_ACCESS_DENIED)
        status = KeychainStatus::AuthFailed;
    // The error is freed here, so callers must not read it after this call.
    g_error_free(error);
    return status;
}

// Success when at least one item matches, without loading any secret.
std::int32_t search(const std::string& service, const std::string& account) {
    Attributes attributes(service, account);
    GError* error = nullptr;
    // Only presence matters: no secret value is loaded, and any non-empty list counts as found.
    GList* items = secret_password_searchv_sync(schema(), attributes.table, SECRET_SEARCH_NONE,
                                                nullptr, &error);
    if (error != nullptr) return statusForError(error);
    const bool found = items != nullptr;
    g_list_free_full(items, g_object_unref);
    return found ? KeychainStatus::Success : KeychainStatus::ItemNotFound;
}

std::int32_t store(const std::string& service, const std::string& account,
                   const std::vector<std::uint8_t>& secret) {
    Attributes attributes(service, account);
    SecretValue* value = secret_value_new(reinterpret_cast<const gchar*>(secret.data()),
                                          static_cast<gssize>(secret.size()),
                                          "application/octet-stream");
    // For example, service "x" and account "y" give the label "TavoMac: x (y)".
    const std::string label = "TavoMac: " + service + " (" + account + ")";
    GError* error = nullptr;
    gboolean stored = secret_password_storev_binary_sync(schema(), attributes.table,
                                                         SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                         value, nullptr, &error);
    secret_value_unref(value);
    if (error != nullptr) return statusForError(error);
    // A false result with no error is reported as NotAvailable, not as a missing item.
    return stored ? KeychainStatus::Success : KeychainStatus::NotAvailable;
}

} // namespace

std::int32_t LibsecretSecretStore::itemStatus(const std::string& service, const std::string& account) {
    return search(service, account);
}

SecretReadResult LibsecretSecretStore::read(const std::string& service, const std::string& account) {
    Attributes attributes(service, account);
    GError* error = nullptr;
    SecretValue* value = secret_password_lookupv_binary_sync(schema(), attributes.table, nullptr, &error);
    // The error is checked before the value. A null value with no error means no item matched.
    if (error != nullptr) return {statusForError(error), std::nullopt};
    if (value == nullptr) return {KeychainStatus::ItemNotFound, std::nullopt};
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    // The bytes belong to `value`, so they are copied out before it is released below.
    std::vector<std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes),
                                   reinterpret_cast<const std::uint8_t*>(bytes) + length);
    secret_value_unref(value);
    return {KeychainStatus::Success, std::move(data)};
}

LibsecretSecretStore::LibsecretSecretStore() : queue_("TavoMac.secrets", QualityOfService::UserInitiated) {}

LibsecretSecretStore::~LibsecretSecretStore() {
    // perform() captures `this`, so the destructor waits until queued work has finished.
    queue_.waitUntilIdle();
}

void LibsecretSecretStore::perform(std::function<void(SecretStore& store)> work) {
    queue_.async([this, work = std::move(work)] { work(*this); });
}

std::int32_t LibsecretSecretStore::update(const std::string& service, const std::string& account,
                                          const std::vector<std::uint8_t>& secret) {
    // The secret of each item found is replaced where it lives: storing
    // under the same attributes would add a second item to the default
    // collection when the first one lives in another.
    GError* error = nullptr;
    SecretService* secretService = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (error != nullptr) return statusForError(error);
    Attributes attributes(service, account);
    // ALL returns every match in every collection, not just the first. UNLOCK may bring up a
    // prompt for locked items.
    GList* items = secret_service_search_sync(secretService, schema(), attributes.table,
                                              static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK),
                                              nullptr, &error);
    // An empty result gives ItemNotFound and skips the loop. A search error overrides either
    // status.
    std::int32_t status = items != nullptr ? KeychainStatus::Success : KeychainStatus::ItemNotFound;
    if (error != nullptr) status = statusForError(error);
    SecretValue* value = secret_value_new(reinterpret_cast<const gchar*>(secret.data()),
                                          static_cast<gssize>(secret.size()), "application/octet-stream");
    // The loop stops at the first item that fails, and items already rewritten keep their new
    // secret.
    for (GList* item = items; item != nullptr && status == KeychainStatus::Success; item = item->next) {
        if (!secret_item_set_secret_sync(SECRET_ITEM(item->data), value, nullptr, &error))
            status = error != nullptr ? statusForError(error) : KeychainStatus::NotAvailable;
    }
    secret_value_unref(value);
    g_list_free_full(items, g_object_unref);
    g_object_unref(secretService);
    return status;
}

std::int32_t LibsecretSecretStore::add(const std::string& service, const std::string& account,
                                       const std::vector<std::uint8_t>& secret) {
    // A match means DuplicateItem. A lookup failure other than not-found is returned as it is,
    // without storing.
    const std::int32_t status = search(service, account);
    if (status == KeychainStatus::Success) return KeychainStatus::DuplicateItem;
    if (status != KeychainStatus::ItemNotFound) return status;
    return store(service, account, secret);
}

std::int32_t LibsecretSecretStore::remove(const std::string& service, const std::string& account) {
    Attributes attributes(service, account);
    GError* error = nullptr;
    gboolean removed = secret_password_clearv_sync(schema(), attributes.table, nullptr, &error);
    if (error != nullptr) return statusForError(error);
    // A false result with no error means nothing matched the attributes.
    return removed ? KeychainStatus::Success : KeychainStatus::ItemNotFound;
}

bool LibsecretSecretStore::serviceReachable() {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (bus == nullptr || *bus == '\0') return false; // no session bus: do not try to autolaunch one
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (error != nullptr) {
        g_error_free(error);
        return false;
    }
    // A null service with no error is also treated as unreachable.
    if (service == nullptr) return false;
    g_object_unref(service);
    return true;
}

} // namespace tavomac::platform
