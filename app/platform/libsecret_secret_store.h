// The desktop secret store: the user's keyring through libsecret (the Secret
// Service over the D-Bus session bus). Items carry the attributes "service"
// and "account" under the schema "com.tavomac.GenericPassword" and live in the
// default collection; an update changes the secret of the items it finds, in
// whatever collection they are. When no Secret Service can be reached every
// call answers NotAvailable: secrets are never written anywhere else. The
// calls block (an unlock prompt may come first): perform() runs them on the
// store's own queue.
#pragma once

#include "app/platform/secret_store.h"
#include "app/platform/work_queue.h"

namespace tavomac::platform {

class LibsecretSecretStore final : public SecretStore {
public:
    LibsecretSecretStore();
    ~LibsecretSecretStore() override; // lets queued work finish

    std::int32_t itemStatus(const std::string& service, const std::string& account) override;
    SecretReadResult read(const std::string& service, const std::string& account) override;
    std::int32_t update(const std::string& service, const std::string& account,
                        const std::vector<std::uint8_t>& secret) override;
    std::int32_t add(const std::string& service, const std::string& account,
                     const std::vector<std::uint8_t>& secret) override;
    std::int32_t remove(const std::string& service, const std::string& account) override;
    void perform(std::function<void(SecretStore& store)> work) override;

    // True when a Secret Service answers on the session bus (tests use it to
    // decide whether the real store can be exercised on this machine).
    static bool serviceReachable();

    // The schema name stored with every item.
    static constexpr const char* SchemaName = "com.tavomac.GenericPassword";

private:
    WorkQueue queue_;
};

} // namespace tavomac::platform
