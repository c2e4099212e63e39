/*
 * Tests the Keychain-style contract of `SecretStore` against the in-memory store and the libsecret
 * store. `exerciseContract` walks one item through absent, added, duplicate, updated, binary and
 * removed states, and both stores run it. Tests that use a real keyring skip unless the private
 * Secret Service environment variable is set. Two further tests check that libsecret calls run off
 * the calling thread and fail when no session bus is reachable.
 */
#include "app/platform/libsecret_secret_store.h"
#include "app/platform/secret_store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <thread>
#include <libsecret/secret.h>
#include <unistd.h>

namespace tavomac::platform {
namespace {

// Turns the characters of `text` into bytes, one per character.
std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

// The Keychain contract that the AI coach's key storage relies on, for any store.
void exerciseContract(SecretStore& store, const std::string& service) {
    const std::string account = "api-key";
    // The result is ignored: this only clears an item a previous run of a real keyring may have
    // left behind.
    store.remove(service, account); // a clean start

    EXPECT_EQ(store.itemStatus(service, account), KeychainStatus::ItemNotFound);
    auto missing = store.read(service, account);
    EXPECT_EQ(missing.status, KeychainStatus::ItemNotFound);
    EXPECT_FALSE(missing.data.has_value());
    // An update of a missing item must not create it, which the following remove also confirms.
    EXPECT_EQ(store.update(service, account, bytes("x")), KeychainStatus::ItemNotFound);
    EXPECT_EQ(store.remove(service, account), KeychainStatus::ItemNotFound);

    EXPECT_EQ(store.add(service, account, bytes("sk-first-key-0123456789")), KeychainStatus::Success);
    EXPECT_EQ(store.itemStatus(service, account), KeychainStatus::Success);
    // The refused second add must not overwrite the first secret, which the read below checks.
    EXPECT_EQ(store.add(service, account, bytes("other")), KeychainStatus::DuplicateItem);
    auto first = store.read(service, account);
    EXPECT_EQ(first.status, KeychainStatus::Success);
    EXPECT_EQ(first.data, bytes("sk-first-key-0123456789"));

    // An update changes the value of the one item.
    EXPECT_EQ(store.update(service, account, bytes("sk-second-key-ABCDEFGHIJ")), KeychainStatus::Success);
    EXPECT_EQ(store.read(service, account).data, bytes("sk-second-key-ABCDEFGHIJ"));

    // Items are told apart by service and by account.
    EXPECT_EQ(store.itemStatus(service + ".other", account), KeychainStatus::ItemNotFound);
    EXPECT_EQ(store.itemStatus(service, "other-account"), KeychainStatus::ItemNotFound);

    // Binary values come back byte for byte.
    const std::vector<std::uint8_t> binary = {0xff, 0x00, 0x80, 'a'};
    EXPECT_EQ(store.update(service, account, binary), KeychainStatus::Success);
    EXPECT_EQ(store.read(service, account).data, binary);

    EXPECT_EQ(store.remove(service, account), KeychainStatus::Success);
    EXPECT_EQ(store.itemStatus(service, account), KeychainStatus::ItemNotFound);
    // A second removal must report ItemNotFound.
    EXPECT_EQ(store.remove(service, account), KeychainStatus::ItemNotFound);
}

TEST(InMemorySecretStore, KeychainContract) {
    InMemorySecretStore store;
    exerciseContract(store, "com.tavosela.kestrum.openai");
    // Zero items shows the lookups under other names created nothing and the final remove emptied
    // the store.
    EXPECT_EQ(store.itemCount(), 0u);
}

TEST(InMemorySecretStore, ForcedStatusPlaysARefusingKeychain) {
    InMemorySecretStore store;
    ASSERT_EQ(store.add("s", "a", bytes("v")), KeychainStatus::Success);
    store.setForcedStatus(KeychainStatus::InteractionNotAllowed);
    EXPECT_EQ(store.itemStatus("s", "a"), KeychainStatus::InteractionNotAllowed);
    EXPECT_EQ(store.read("s", "a").status, KeychainStatus::InteractionNotAllowed);
    EXPECT_FALSE(store.read("s", "a").data.has_value());
    // The forced remove must leave the item in place, as the read after clearing the status shows.
    EXPECT_EQ(store.remove("s", "a"), KeychainStatus::InteractionNotAllowed);
    store.setForcedStatus(std::nullopt);
    EXPECT_EQ(store.read("s", "a").data, bytes("v")); // nothing changed meanwhile
}

TEST(InMemorySecretStore, StatusCodesAreTheKeychainOnes) {
    // Pins the numeric codes, so the callers' status tables keep matching.
    EXPECT_EQ(KeychainStatus::ItemNotFound, -25300);
    EXPECT_EQ(KeychainStatus::DuplicateItem, -25299);
    EXPECT_EQ(KeychainStatus::InteractionNotAllowed, -25308);
    EXPECT_EQ(KeychainStatus::AuthFailed, -25293);
    EXPECT_EQ(KeychainStatus::UserCanceled, -128);
    EXPECT_EQ(KeychainStatus::NotAvailable, -25291);
    EXPECT_EQ(KeychainStatus::Decode, -26275);
}

// The real store runs only inside the private Secret Service that the
// app_secret_service test starts (dbus-run-session with a throw-away
// gnome-keyring), never against the user's own keyring.
TEST(LibsecretSecretStore, KeychainContractOnTheSessionKeyring) {
    // Skips unless the private Secret Service environment variable is set, which keeps the user's
    // own keyring untouched.
    if (std::getenv("TAVOMAC_PRIVATE_SECRET_SERVICE") == nullptr)
        GTEST_SKIP() << "runs inside app_secret_service only";
    ASSERT_TRUE(LibsecretSecretStore::serviceReachable()) << "no Secret Service reachable";
    LibsecretSecretStore store;
    // The process id in the service name keeps items of concurrent runs apart.
    exerciseContract(store, "com.tavomac.test." + std::to_string(::getpid()));
}

// An item that lives outside the default collection (here the session one)
// is updated in place: no second item appears.
TEST(LibsecretSecretStore, UpdateChangesTheItemInItsOwnCollection) {
    if (std::getenv("TAVOMAC_PRIVATE_SECRET_SERVICE") == nullptr)
        GTEST_SKIP() << "runs inside app_secret_service only";
    // Uses the store's schema name with string attributes for service and account; the null entry
    // ends the attribute list.
    static const SecretSchema schema = {
        LibsecretSecretStore::SchemaName, SECRET_SCHEMA_NONE,
        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    const std::string service = "com.tavomac.test.session." + std::to_string(::getpid());
    GError* error = nullptr;
    // The item is put in the session collection rather than the default one.
    ASSERT_TRUE(secret_password_store_sync(&schema, SECRET_COLLECTION_SESSION, "session item", "old", nullptr,
                                           &error, "service", service.c_str(), "account", "api-key", nullptr))
        << (error != nullptr ? error->message : "");
    LibsecretSecretStore store;
    EXPECT_EQ(store.update(service, "api-key", bytes("new")), KeychainStatus::Success);
    EXPECT_EQ(store.read(service, "api-key").data, bytes("new"));
    // `SECRET_SEARCH_ALL` returns every match, so a count of 1 proves the update changed the item
    // in place instead of adding another.
    GList* items = secret_password_search_sync(&schema, SECRET_SEARCH_ALL, nullptr, &error, "service",
                                               service.c_str(), "account", "api-key", nullptr);
    EXPECT_EQ(g_list_length(items), 1u);
    g_list_free_full(items, g_object_unref);
    store.remove(service, "api-key");
}

TEST(LibsecretSecretStore, CallsRunOffTheCallingThread) {
    LibsecretSecretStore store;
    std::promise<std::thread::id> ran;
    // The promise is fulfilled on whichever thread runs `work`. The 10-second wait keeps the test
    // from hanging if `work` never runs.
    store.perform([&](SecretStore&) { ran.set_value(std::this_thread::get_id()); });
    auto id = ran.get_future();
    ASSERT_EQ(id.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_NE(id.get(), std::this_thread::get_id());
}

TEST(LibsecretSecretStore, WithoutASessionBusEveryCallIsNotAvailable) {
    // With no bus address the store must refuse, never fall back elsewhere.
    const char* saved = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // The value is copied, since a later `setenv` may invalidate the pointer `getenv` returned.
    std::string savedValue = saved ? saved : "";
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tavomac-test-bus", 1);
    ::unsetenv("DISPLAY");
    // The test skips if some Secret Service still answers despite the bogus bus address.
    if (LibsecretSecretStore::serviceReachable()) GTEST_SKIP() << "a Secret Service answered anyway";
    LibsecretSecretStore store;
    EXPECT_NE(store.itemStatus("com.tavomac.test", "api-key"), KeychainStatus::Success);
    EXPECT_NE(store.add("com.tavomac.test", "api-key", bytes("v")), KeychainStatus::Success);
    EXPECT_NE(store.read("com.tavomac.test", "api-key").status, KeychainStatus::Success);
    // Puts back the bus address the test started with, or removes it if there was none.
    if (saved)
        ::setenv("DBUS_SESSION_BUS_ADDRESS", savedValue.c_str(), 1);
    else
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

} // namespace
} // namespace tavomac::platform
