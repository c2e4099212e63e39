// The desktop secret store: the user's keyring through libsecret (the Secret
// Service over the D-Bus session bus). Items carry the attributes "service"
// and "account" under the schema "com.tavomac.GenericPassword" and live in the
// default collection. When no Secret Service can be reached every call answers
// NotAvailable: secrets are never written anywhere else.
#pragma once

#include "app/platform/secret_store.h"

namespace tavomac::platform {

class LibsecretSecretStore final : public SecretStore {
public:
    std::int32_t itemStatus(const std::string& service, const std::string& account) override;
    SecretReadResult read(const std::string& service, const std::string& account) override;
    std::int32_t update(const std::string& service, const std::string& account,
                        const std::vector<std::uint8_t>& secret) override;
    std::int32_t add(const std::string& service, const std::string& account,
                     const std::vector<std::uint8_t>& secret) override;
    std::int32_t remove(const std::string& service, const std::string& account) override;

    // True when a Secret Service answers on the session bus (tests use it to
    // decide whether the real store can be exercised on this machine).
    static bool serviceReachable();

    // The schema name stored with every item.
    static constexpr const char* SchemaName = "com.tavomac.GenericPassword";
};

} // namespace tavomac::platform
