#pragma once

// Applications whose developer keeps them out of update management, by the Info.plist switch
// `SensitiveCompanyInternalApp` set to the Boolean true.
//
// Deciding also remembers identifying texts (paths, bundle identifiers, names) of every excluded
// application met so far, so that diagnostics can leave out any text that mentions one. That
// memory lives as long as the policy object: the application makes one and hands it to every
// component that asks; tests make their own. Nothing is cached about the decisions themselves:
// every call reads the Info.plist files again.

#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Veltrane/Model/AppInventoryItemFwd.h"
#include "Veltrane/Support/Error.h"
#include "Veltrane/Support/PropertyList.h"
#include "Veltrane/Support/URL.h"

namespace veltrane {

class PrivateApplicationPolicy {
public:
    // The Info.plist key of the switch.
    static constexpr std::string_view exclusionKey = "SensitiveCompanyInternalApp";

    // Raised by the download and installation paths for an excluded item.
    class ExcludedApplicationError : public Error {
    public:
        ExcludedApplicationError();
    };

    // Identifying texts of the excluded applications met so far. Grows only; thread-safe.
    class PrivateIdentities {
    public:
        // Adds each text of at least 4 characters; shorter ones identify nothing reliably.
        void remember(const std::vector<std::string>& texts);
        // Whether `text` contains one of the remembered texts, ignoring letter case.
        [[nodiscard]] bool matches(std::string_view text) const;

    private:
        mutable std::mutex mutex_;
        std::set<std::string> values_;
        // The lower-cased form of each value, for the containment test.
        std::set<std::string> lowercasedValues_;
    };

    PrivateApplicationPolicy() = default;
    PrivateApplicationPolicy(const PrivateApplicationPolicy&) = delete;
    PrivateApplicationPolicy& operator=(const PrivateApplicationPolicy&) = delete;

    // Whether the Info.plist dictionary of the bundle at `bundleURL` carries the switch (the
    // Boolean true; a text such as "YES" does not count). Remembers the bundle's path, identifier,
    // name and display name when it does.
    [[nodiscard]] bool excludesBundle(const PropertyListValue::Dictionary& infoDictionary,
                                      const URL& bundleURL);
    // Whether the location is, or lies anywhere inside, an application bundle that is excluded:
    // a tool, plug-in or nested application of an excluded application is excluded too. The root
    // folder is never examined.
    [[nodiscard]] bool excludesApplication(const URL& url);
    // The same, with the Info dictionary of the bundle at `url` itself given by the caller (who
    // may already have read it, and lends it without a copy: null when there is none); the
    // enclosing bundles are read as above.
    using OwnInfoDictionary = std::function<const PropertyListValue::Dictionary*()>;
    [[nodiscard]] bool excludesApplication(const URL& url, const OwnInfoDictionary& ownInfo);
    // Whether the item's own location, or the host application its catalog policy names for a
    // component installed inside another application, is excluded. Remembers the item's path,
    // bundle identifier and name as well when it is.
    [[nodiscard]] bool excludesItem(const AppInventoryItem& item);

    [[nodiscard]] PrivateIdentities& privateIdentities() { return identities_; }
    [[nodiscard]] const PrivateIdentities& privateIdentities() const { return identities_; }

private:
    // Walks from `url` up to the root folder, examining every folder with the extension "app".
    // `ownInfo`, when set, answers for `url` itself.
    bool excludesLocation(const URL& url, const OwnInfoDictionary& ownInfo = {});

    PrivateIdentities identities_;
};

} // namespace veltrane
