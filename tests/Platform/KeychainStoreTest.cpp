#include "Veltrane/Platform/KeychainStore.h"

#include <memory>

#include <gtest/gtest.h>

namespace veltrane {
namespace {

// The behaviour the secret stores share, run against the Linux store and the fake.
class KeychainStores : public ::testing::TestWithParam<bool> {
protected:
    std::unique_ptr<KeychainStore> makeStore() const {
        if (GetParam()) {
            return std::make_unique<ProcessMemoryKeychainStore>();
        }
        return std::make_unique<FakeKeychainStore>();
    }
};

TEST_P(KeychainStores, ItemsAreAddedUpdatedAndRemoved) {
    const auto store = makeStore();
    const KeychainItemQuery item{"service", "account"};
    const KeychainItemQuery other{"service", "other"};
    EXPECT_EQ(store->copyMatching(item).status, KeychainStatus::itemNotFound);
    EXPECT_EQ(store->update(item, Data{1}), KeychainStatus::itemNotFound);
    EXPECT_EQ(store->remove(item), KeychainStatus::itemNotFound);

    EXPECT_EQ(store->add(item, Data{1, 2}), KeychainStatus::success);
    EXPECT_EQ(store->add(item, Data{3}), KeychainStatus::failure); // one item per name
    EXPECT_EQ(store->copyMatching(item).data, (Data{1, 2}));
    EXPECT_EQ(store->copyMatching(other).status, KeychainStatus::itemNotFound);

    EXPECT_EQ(store->update(item, Data{9}), KeychainStatus::success);
    const auto read = store->copyMatching(item);
    EXPECT_EQ(read.status, KeychainStatus::success);
    EXPECT_EQ(read.data, (Data{9}));
    EXPECT_EQ(store->remove(item), KeychainStatus::success);
    EXPECT_EQ(store->copyMatching(item).status, KeychainStatus::itemNotFound);
}

INSTANTIATE_TEST_SUITE_P(LinuxAndFake, KeychainStores, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Linux" : "Fake"; });

TEST(KeychainStore, LinuxStoreSaysSecretsLastOnlyForThisProcess) {
    ProcessMemoryKeychainStore store;
    EXPECT_FALSE(store.keepsSecretsAcrossLaunches());
    EXPECT_NE(store.storageDescription().find("only while Veltrane runs"), std::string::npos);
}

TEST(KeychainStore, FakeRecordsCallsAndFailsOnRequest) {
    FakeKeychainStore store;
    const KeychainItemQuery item{"s", "a"};
    store.setForcedStatus(FakeKeychainStore::Operation::add, KeychainStatus::failure);
    EXPECT_EQ(store.add(item, Data{1}), KeychainStatus::failure);
    EXPECT_EQ(store.itemCount(), 0U);
    store.setForcedStatus(FakeKeychainStore::Operation::add, std::nullopt);
    EXPECT_EQ(store.add(item, Data{1}), KeychainStatus::success);
    EXPECT_EQ(store.calls(),
              (std::vector<FakeKeychainStore::Operation>{FakeKeychainStore::Operation::add,
                                                         FakeKeychainStore::Operation::add}));
}

} // namespace
} // namespace veltrane
