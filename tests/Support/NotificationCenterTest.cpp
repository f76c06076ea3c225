#include "Veltrane/Support/NotificationCenter.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace veltrane {
namespace {

TEST(NotificationCenter, PostReachesOnlyObserversOfThatNameUntilRemoved) {
    NotificationCenter center;
    std::vector<std::string> heard;
    const auto first = center.observe("A", [&] { heard.push_back("first"); });
    center.observe("A", [&] { heard.push_back("second"); });
    center.observe("B", [&] { heard.push_back("other"); });

    center.post("A");
    EXPECT_EQ(heard, (std::vector<std::string>{"first", "second"}));

    center.remove(first);
    center.remove(first); // a second removal is harmless
    heard.clear();
    center.post("A");
    center.post("unobserved");
    EXPECT_EQ(heard, (std::vector<std::string>{"second"}));
    EXPECT_EQ(center.observerCount("A"), 1u);
}

TEST(NotificationCenter, HandlerMayRemoveItselfAndAddObserversWhilePosting) {
    NotificationCenter center;
    int calls = 0;
    int added = 0;
    NotificationCenter::ObserverToken self = 0;
    self = center.observe("A", [&] {
        ++calls;
        center.remove(self);
        center.observe("A", [&] { ++added; });
    });

    center.post("A");
    center.post("A");
    EXPECT_EQ(calls, 1);
    // The observer added during the first post hears only the second.
    EXPECT_EQ(added, 1);
}

} // namespace
} // namespace veltrane
