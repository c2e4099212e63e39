/*
 * Implements the secret store in memory, with a map keyed by the (service, account) pair. Every
 * call holds the one mutex. When a forced status is set, each operation returns it before touching
 * the map, so nothing is read or changed.
 */
#include "app/platform/secret_store.h"

namespace tavomac::platform {

std::int32_t InMemorySecretStore::itemStatus(const std::string& service, const std::string& account) {
    std::lock_guard lock(mutex_);
    if (forced_) return *forced_;
    // A map key matches at most one item, so the count is 0 or 1.
    return items_.count({service, account}) ? KeychainStatus::Success : KeychainStatus::ItemNotFound;
}

SecretReadResult InMemorySecretStore::read(const std::string& service, const std::string& account) {
    std::lock_guard lock(mutex_);
    // A forced status always comes back with no data, even for an existing item.
    if (forced_) return {*forced_, std::nullopt};
    auto it = items_.find({service, account});
    if (it == items_.end()) return {KeychainStatus::ItemNotFound, std::nullopt};
    return {KeychainStatus::Success, it->second};
}

std::int32_t InMemorySecretStore::update(const std::string& service, const std::string& account,
                                         const std::vector<std::uint8_t>& secret) {
    std::lock_guard lock(mutex_);
    if (forced_) return *forced_;
    auto it = items_.find({service, account});
    // Update never creates an item.
    if (it == items_.end()) return KeychainStatus::ItemNotFound;
    it->second = secret;
    return KeychainStatus::Success;
}

std::int32_t InMemorySecretStore::add(const std::string& service, const std::string& account,
                                      const std::vector<std::uint8_t>& secret) {
    std::lock_guard lock(mutex_);
    if (forced_) return *forced_;
    // `emplace` leaves an existing entry untouched, so a duplicate add keeps the first secret.
    if (!items_.emplace(std::make_pair(service, account), secret).second)
        return KeychainStatus::DuplicateItem;
    return KeychainStatus::Success;
}

std::int32_t InMemorySecretStore::remove(const std::string& service, const std::string& account) {
    std::lock_guard lock(mutex_);
    if (forced_) return *forced_;
    // `erase` returns how many items it removed, here 0 or 1.
    return items_.erase({service, account}) ? KeychainStatus::Success : KeychainStatus::ItemNotFound;
}

void InMemorySecretStore::setForcedStatus(std::optional<std::int32_t> status) {
    std::lock_guard lock(mutex_);
    forced_ = status;
}

std::size_t InMemorySecretStore::itemCount() const {
    // The count ignores the forced status.
    std::lock_guard lock(mutex_);
    return items_.size();
}

} // namespace tavomac::platform
