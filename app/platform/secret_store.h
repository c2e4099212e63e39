// The secret store: generic-password items named by a service and an account,
// as the Keychain keeps them. Results are the Keychain's status codes so that
// the callers' status tables apply unchanged. There is never a plain-text
// fallback: an implementation that cannot reach a secure store reports
// NotAvailable.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavomac::platform {

// Keychain status codes (OSStatus values of the Security framework).
namespace KeychainStatus {
inline constexpr std::int32_t Success = 0;
inline constexpr std::int32_t UserCanceled = -128;            // errSecUserCanceled
inline constexpr std::int32_t NotAvailable = -25291;          // errSecNotAvailable: no keychain
inline constexpr std::int32_t AuthFailed = -25293;            // errSecAuthFailed
inline constexpr std::int32_t DuplicateItem = -25299;         // errSecDuplicateItem
inline constexpr std::int32_t ItemNotFound = -25300;          // errSecItemNotFound
inline constexpr std::int32_t InteractionNotAllowed = -25308; // errSecInteractionNotAllowed
inline constexpr std::int32_t Decode = -26275;                // errSecDecode
} // namespace KeychainStatus

struct SecretReadResult {
    std::int32_t status = KeychainStatus::ItemNotFound;
    std::optional<std::vector<std::uint8_t>> data; // present only with Success
};

class SecretStore {
public:
    virtual ~SecretStore() = default;

    // Whether one item matches, without reading its secret (a copy-matching
    // query that returns attributes only): Success or ItemNotFound, or a failure.
    virtual std::int32_t itemStatus(const std::string& service, const std::string& account) = 0;
    // The secret of the matching item (a copy-matching query that returns data).
    virtual SecretReadResult read(const std::string& service, const std::string& account) = 0;
    // Replaces the secret of the existing item; ItemNotFound when there is none.
    virtual std::int32_t update(const std::string& service, const std::string& account,
                                const std::vector<std::uint8_t>& secret) = 0;
    // Adds a new item, readable after first unlock; DuplicateItem when one exists.
    virtual std::int32_t add(const std::string& service, const std::string& account,
                             const std::vector<std::uint8_t>& secret) = 0;
    // Deletes the matching items; ItemNotFound when there was none.
    virtual std::int32_t remove(const std::string& service, const std::string& account) = 0;

    // Runs `work` with this store, off the calling thread when a call may
    // block: a locked keyring asks for its password before it answers, and
    // the windows must not freeze meanwhile. Callers on the main thread use
    // this and hop back to the main queue with the results. The in-memory
    // store never blocks and runs `work` at once.
    virtual void perform(std::function<void(SecretStore& store)> work) { work(*this); }
};

// Items kept in memory, for tests and the command line. A test can make every
// call fail with a chosen status to play a refusing keychain.
class InMemorySecretStore final : public SecretStore {
public:
    std::int32_t itemStatus(const std::string& service, const std::string& account) override;
    SecretReadResult read(const std::string& service, const std::string& account) override;
    std::int32_t update(const std::string& service, const std::string& account,
                        const std::vector<std::uint8_t>& secret) override;
    std::int32_t add(const std::string& service, const std::string& account,
                     const std::vector<std::uint8_t>& secret) override;
    std::int32_t remove(const std::string& service, const std::string& account) override;

    // Every call answers `status` (no change is made) until cleared.
    void setForcedStatus(std::optional<std::int32_t> status);
    std::size_t itemCount() const;

private:
    mutable std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, std::vector<std::uint8_t>> items_;
    std::optional<std::int32_t> forced_;
};

} // namespace tavomac::platform
