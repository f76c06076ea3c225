#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Veltrane/Support/Data.h"

namespace veltrane {

// The outcome of one secret-store call: done, no such item, or any other failure.
enum class KeychainStatus { success, itemNotFound, failure };

// When the system lets a stored secret be read.
enum class KeychainAccessibility { afterFirstUnlockThisDeviceOnly, whenUnlockedThisDeviceOnly };

// Selects one generic-password item: the pair (service, account) names it. The accessibility is an
// attribute of an added item; it does not take part in finding one.
struct KeychainItemQuery {
    std::string service;
    std::string account;
    KeychainAccessibility accessibility = KeychainAccessibility::afterFirstUnlockThisDeviceOnly;

    bool operator==(const KeychainItemQuery&) const = default;
};

struct KeychainReadResult {
    KeychainStatus status = KeychainStatus::failure;
    // The item's data, present only with success.
    std::optional<Data> data;
};

// Where secrets (passwords) are kept. The platform's secure store on a Mac; never a file in the
// clear. Calls may come from any thread.
class KeychainStore {
public:
    virtual ~KeychainStore() = default;

    // The data of the one matching item.
    [[nodiscard]] virtual KeychainReadResult copyMatching(const KeychainItemQuery& query) = 0;
    // Replaces the data of the matching item; itemNotFound when there is none.
    virtual KeychainStatus update(const KeychainItemQuery& query, const Data& data) = 0;
    // Adds a new item; failure when one with the same service and account exists.
    virtual KeychainStatus add(const KeychainItemQuery& query, const Data& data) = 0;
    // Deletes the matching item; itemNotFound when there is none.
    virtual KeychainStatus remove(const KeychainItemQuery& query) = 0;

    // Whether secrets outlive the running process.
    [[nodiscard]] virtual bool keepsSecretsAcrossLaunches() const = 0;
    // One sentence on where secrets are kept, for settings and health pages.
    [[nodiscard]] virtual std::string storageDescription() const = 0;
};

// Items kept in memory, wiped when removed, replaced or destroyed.
class InMemoryKeychainItems {
public:
    InMemoryKeychainItems() = default;
    ~InMemoryKeychainItems();
    InMemoryKeychainItems(const InMemoryKeychainItems&) = delete;
    InMemoryKeychainItems& operator=(const InMemoryKeychainItems&) = delete;

    [[nodiscard]] KeychainReadResult copyMatching(const KeychainItemQuery& query) const;
    KeychainStatus update(const KeychainItemQuery& query, const Data& data);
    KeychainStatus add(const KeychainItemQuery& query, const Data& data);
    KeychainStatus remove(const KeychainItemQuery& query);
    [[nodiscard]] std::size_t count() const;

private:
    mutable std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, Data> items_;
};

// Linux has no secure store we can rely on for every desktop, and a secret must never be written
// in the clear: the items live in this process's memory only, and the store says so. A password
// saved here is gone at the next launch.
class ProcessMemoryKeychainStore final : public KeychainStore {
public:
    [[nodiscard]] KeychainReadResult copyMatching(const KeychainItemQuery& query) override;
    KeychainStatus update(const KeychainItemQuery& query, const Data& data) override;
    KeychainStatus add(const KeychainItemQuery& query, const Data& data) override;
    KeychainStatus remove(const KeychainItemQuery& query) override;
    [[nodiscard]] bool keepsSecretsAcrossLaunches() const override { return false; }
    [[nodiscard]] std::string storageDescription() const override;

private:
    InMemoryKeychainItems items_;
};

// The store for tests: behaves as the in-memory store, records every call and can be told to
// fail the next calls of one kind.
class FakeKeychainStore final : public KeychainStore {
public:
    enum class Operation { copyMatching, update, add, remove };

    [[nodiscard]] KeychainReadResult copyMatching(const KeychainItemQuery& query) override;
    KeychainStatus update(const KeychainItemQuery& query, const Data& data) override;
    KeychainStatus add(const KeychainItemQuery& query, const Data& data) override;
    KeychainStatus remove(const KeychainItemQuery& query) override;
    [[nodiscard]] bool keepsSecretsAcrossLaunches() const override { return true; }
    [[nodiscard]] std::string storageDescription() const override;

    // Every later call of `operation` answers `status` (absent: behave normally again).
    void setForcedStatus(Operation operation, std::optional<KeychainStatus> status);
    [[nodiscard]] std::vector<Operation> calls() const;
    [[nodiscard]] std::size_t itemCount() const { return items_.count(); }

private:
    std::optional<KeychainStatus> forced(Operation operation);

    mutable std::mutex mutex_;
    std::map<Operation, KeychainStatus> forced_;
    std::vector<Operation> calls_;
    InMemoryKeychainItems items_;
};

} // namespace veltrane
