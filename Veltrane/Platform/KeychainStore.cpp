#include "Veltrane/Platform/KeychainStore.h"

#include <openssl/crypto.h>

namespace veltrane {
namespace {

void wipe(Data& data) {
    if (!data.empty()) {
        OPENSSL_cleanse(data.data(), data.size());
    }
}

std::pair<std::string, std::string> itemKey(const KeychainItemQuery& query) {
    return {query.service, query.account};
}

} // namespace

InMemoryKeychainItems::~InMemoryKeychainItems() {
    for (auto& [key, data] : items_) {
        wipe(data);
    }
}

KeychainReadResult InMemoryKeychainItems::copyMatching(const KeychainItemQuery& query) const {
    std::lock_guard lock(mutex_);
    const auto found = items_.find(itemKey(query));
    if (found == items_.end()) {
        return {KeychainStatus::itemNotFound, std::nullopt};
    }
    return {KeychainStatus::success, found->second};
}

KeychainStatus InMemoryKeychainItems::update(const KeychainItemQuery& query, const Data& data) {
    std::lock_guard lock(mutex_);
    const auto found = items_.find(itemKey(query));
    if (found == items_.end()) {
        return KeychainStatus::itemNotFound;
    }
    wipe(found->second);
    found->second = data;
    return KeychainStatus::success;
}

KeychainStatus InMemoryKeychainItems::add(const KeychainItemQuery& query, const Data& data) {
    std::lock_guard lock(mutex_);
    const auto [position, inserted] = items_.try_emplace(itemKey(query), data);
    (void)position;
    return inserted ? KeychainStatus::success : KeychainStatus::failure;
}

KeychainStatus InMemoryKeychainItems::remove(const KeychainItemQuery& query) {
    std::lock_guard lock(mutex_);
    const auto found = items_.find(itemKey(query));
    if (found == items_.end()) {
        return KeychainStatus::itemNotFound;
    }
    wipe(found->second);
    items_.erase(found);
    return KeychainStatus::success;
}

std::size_t InMemoryKeychainItems::count() const {
    std::lock_guard lock(mutex_);
    return items_.size();
}

KeychainReadResult ProcessMemoryKeychainStore::copyMatching(const KeychainItemQuery& query) {
    return items_.copyMatching(query);
}

KeychainStatus ProcessMemoryKeychainStore::update(const KeychainItemQuery& query,
                                                  const Data& data) {
    return items_.update(query, data);
}

KeychainStatus ProcessMemoryKeychainStore::add(const KeychainItemQuery& query, const Data& data) {
    return items_.add(query, data);
}

KeychainStatus ProcessMemoryKeychainStore::remove(const KeychainItemQuery& query) {
    return items_.remove(query);
}

std::string ProcessMemoryKeychainStore::storageDescription() const {
    return "No secure password store is available on this system: passwords are kept only "
           "while Veltrane runs and must be entered again after it quits.";
}

KeychainReadResult FakeKeychainStore::copyMatching(const KeychainItemQuery& query) {
    if (const auto status = forced(Operation::copyMatching)) {
        return {*status, std::nullopt};
    }
    return items_.copyMatching(query);
}

KeychainStatus FakeKeychainStore::update(const KeychainItemQuery& query, const Data& data) {
    if (const auto status = forced(Operation::update)) {
        return *status;
    }
    return items_.update(query, data);
}

KeychainStatus FakeKeychainStore::add(const KeychainItemQuery& query, const Data& data) {
    if (const auto status = forced(Operation::add)) {
        return *status;
    }
    return items_.add(query, data);
}

KeychainStatus FakeKeychainStore::remove(const KeychainItemQuery& query) {
    if (const auto status = forced(Operation::remove)) {
        return *status;
    }
    return items_.remove(query);
}

std::string FakeKeychainStore::storageDescription() const {
    return "Test secret store.";
}

void FakeKeychainStore::setForcedStatus(Operation operation, std::optional<KeychainStatus> status) {
    std::lock_guard lock(mutex_);
    if (status) {
        forced_[operation] = *status;
    } else {
        forced_.erase(operation);
    }
}

std::vector<FakeKeychainStore::Operation> FakeKeychainStore::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::optional<KeychainStatus> FakeKeychainStore::forced(Operation operation) {
    std::lock_guard lock(mutex_);
    calls_.push_back(operation);
    if (const auto found = forced_.find(operation); found != forced_.end()) {
        return found->second;
    }
    return std::nullopt;
}

} // namespace veltrane
