#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Veltrane/Support/Data.h"
#include "Veltrane/Support/Error.h"
#include "Veltrane/Support/Log.h"
#include "Veltrane/Support/PropertyList.h"
#include "Veltrane/Support/Signal.h"

namespace veltrane {

class UserDefaultsError : public Error {
public:
    enum class Kind { invalidDomainName };

    UserDefaultsError(Kind kind, std::string domain);

    [[nodiscard]] Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// Throws UserDefaultsError (invalidDomainName) unless `name` can name a domain file: not empty, no
// "/" or NUL, not starting with ".".
void validateDefaultsDomainName(std::string_view name);

// Typed reading of defaults, with the platform's coercions:
//   boolForKey     absent: false. Boolean; integer or real not zero; text "yes" or "true" in any
//                  case, otherwise a leading integer that is not zero ("1", " 12abc"). Other
//                  types: false.
//   integerForKey  absent: 0. Integer; real truncated toward zero (clamped to the integer range,
//                  NaN: 0); Boolean 1 or 0; text's leading integer (clamped), otherwise 0.
//   doubleForKey   absent: 0. Real; integer; Boolean 1 or 0; text's leading number, otherwise 0.
//   stringForKey   text; an integer or real as its description ("12", "0.5", "3"); a Boolean as
//                  "1" or "0"; otherwise absent.
//   arrayForKey, dictionaryForKey, dataForKey: only that type.
//   stringArrayForKey: an array whose elements are all text; absent when any is not.
class UserDefaultsReader {
public:
    virtual ~UserDefaultsReader() = default;

    [[nodiscard]] virtual std::optional<PropertyListValue>
    objectForKey(std::string_view key) const = 0;

    [[nodiscard]] bool boolForKey(std::string_view key) const;
    [[nodiscard]] std::int64_t integerForKey(std::string_view key) const;
    [[nodiscard]] double doubleForKey(std::string_view key) const;
    [[nodiscard]] std::optional<std::string> stringForKey(std::string_view key) const;
    [[nodiscard]] std::optional<PropertyListValue::Array> arrayForKey(std::string_view key) const;
    [[nodiscard]] std::optional<PropertyListValue::Dictionary>
    dictionaryForKey(std::string_view key) const;
    [[nodiscard]] std::optional<Data> dataForKey(std::string_view key) const;
    [[nodiscard]] std::optional<std::vector<std::string>>
    stringArrayForKey(std::string_view key) const;
};

// Another application's domain, read once, read only.
class ReadOnlyDefaultsDomain final : public UserDefaultsReader {
public:
    ReadOnlyDefaultsDomain(std::string name, std::optional<PropertyListValue::Dictionary> values);

    [[nodiscard]] const std::string& name() const { return name_; }
    // Whether the domain had stored values at all.
    [[nodiscard]] bool exists() const { return exists_; }
    [[nodiscard]] const PropertyListValue::Dictionary& values() const { return values_; }

    [[nodiscard]] std::optional<PropertyListValue>
    objectForKey(std::string_view key) const override;

private:
    std::string name_;
    bool exists_;
    PropertyListValue::Dictionary values_;
};

// Where one domain's values are kept. A store is used by one UserDefaults, which serialises the
// calls to it; stores of the same domain (in this or other processes) coordinate among themselves.
class UserDefaultsStore {
public:
    using Snapshot = std::shared_ptr<const PropertyListValue::Dictionary>;
    // Changed keys: the new value, or absent for a removal.
    using Changes = std::map<std::string, std::optional<PropertyListValue>, std::less<>>;

    virtual ~UserDefaultsStore() = default;

    [[nodiscard]] virtual const std::string& domain() const = 0;
    // The stored values as they are now; `reload` reads them afresh even when they seem unchanged.
    // Unreadable stored values read as empty (and are reported), so this does not throw.
    [[nodiscard]] virtual Snapshot load(bool reload) = 0;
    // Applies `changes` on top of the latest stored values, keeping every other key as it is
    // stored, and stores the result as one step. Throws when it cannot; nothing is stored then.
    virtual Snapshot write(const Changes& changes) = 0;
    // Another domain's stored values; absent when it has none or they cannot be read. Throws
    // UserDefaultsError for a name that cannot be a domain.
    [[nodiscard]] virtual std::optional<PropertyListValue::Dictionary>
    readDomain(std::string_view name) = 0;
};

// `<preferences>/<domain>.plist`, a binary property list of mode 0600.
//
// Reads check the file's identity (device, inode, size, modification time) and re-read it when it
// changed, so another process's writes show on the next read.
//
// Writes take an exclusive flock on `<domain>.plist.lock` beside the file (a side file, because
// the domain file itself is replaced on every write), re-read the file, apply only the given
// changes and replace the file atomically. Two processes writing different keys therefore keep
// each other's keys, and neither undoes the other's removals.
//
// A file that exists but cannot be read as a dictionary reads as empty and is reported. The next
// write keeps it as `<domain>.plist.corrupt` (replacing an older copy) before writing the new
// file, so a damaged file is never silently thrown away.
class FileUserDefaultsStore final : public UserDefaultsStore {
public:
    static constexpr std::size_t maximumFileSize = 64 * 1024 * 1024;

    // Throws UserDefaultsError for a domain name that cannot name a file. `log` (may be null:
    // then standard error) hears about unreadable files.
    FileUserDefaultsStore(std::filesystem::path preferencesFolder, std::string domain,
                          LogSink* log = nullptr);

    [[nodiscard]] const std::string& domain() const override { return domain_; }
    [[nodiscard]] Snapshot load(bool reload) override;
    Snapshot write(const Changes& changes) override;
    [[nodiscard]] std::optional<PropertyListValue::Dictionary>
    readDomain(std::string_view name) override;

    [[nodiscard]] std::filesystem::path filePath() const;
    [[nodiscard]] std::filesystem::path corruptCopyPath() const;

    struct FileIdentity {
        bool exists = false;
        bool regular = false;
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::uint64_t size = 0;
        std::int64_t modified = 0; // nanoseconds

        bool operator==(const FileIdentity&) const = default;
    };

private:
    std::filesystem::path pathFor(std::string_view domain) const;

    std::filesystem::path folder_;
    std::string domain_;
    LogSink* log_;
    std::optional<FileIdentity> identity_;
    Snapshot snapshot_;
    // The unreadable file last reported, so a file is reported once, not on every read.
    std::optional<FileIdentity> reportedUnreadable_;
};

// Domains kept in memory, shared by the in-memory stores made on it as processes share the
// preferences folder.
class InMemoryPreferences {
public:
    [[nodiscard]] std::optional<PropertyListValue::Dictionary> domain(std::string_view name) const;
    void setDomain(const std::string& name, PropertyListValue::Dictionary values);

    [[nodiscard]] UserDefaultsStore::Snapshot snapshot(std::string_view name) const;
    UserDefaultsStore::Snapshot apply(const std::string& name,
                                      const UserDefaultsStore::Changes& changes);

private:
    mutable std::mutex mutex_;
    std::map<std::string, UserDefaultsStore::Snapshot, std::less<>> domains_;
};

// The store for tests: same behaviour as the file store, no file.
class InMemoryUserDefaultsStore final : public UserDefaultsStore {
public:
    // Throws UserDefaultsError for a name that cannot be a domain, as the file store does.
    explicit InMemoryUserDefaultsStore(
        std::string domain,
        std::shared_ptr<InMemoryPreferences> preferences = std::make_shared<InMemoryPreferences>());

    [[nodiscard]] const std::string& domain() const override { return domain_; }
    [[nodiscard]] Snapshot load(bool reload) override;
    Snapshot write(const Changes& changes) override;
    [[nodiscard]] std::optional<PropertyListValue::Dictionary>
    readDomain(std::string_view name) override;

    [[nodiscard]] const std::shared_ptr<InMemoryPreferences>& preferences() const {
        return preferences_;
    }

private:
    std::string domain_;
    std::shared_ptr<InMemoryPreferences> preferences_;
};

// One application's defaults: the values stored in its domain, over a registration domain of
// fallbacks that lives only in this object.
//
// A change is applied here at once and written through to the store. When the write fails it is
// reported and kept; the next change or `synchronize()` writes it again, and reads see it in the
// meantime. Reads look at the store's latest values (a file store notices other processes' writes).
class UserDefaults final : public UserDefaultsReader {
public:
    // `log` (may be null: then standard error) hears about failed writes.
    explicit UserDefaults(std::shared_ptr<UserDefaultsStore> store, LogSink* log = nullptr);
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    [[nodiscard]] static std::unique_ptr<UserDefaults>
    fileBacked(const std::filesystem::path& preferencesFolder, std::string domain,
               LogSink* log = nullptr);
    [[nodiscard]] static std::unique_ptr<UserDefaults> inMemory(
        std::string domain = "test",
        std::shared_ptr<InMemoryPreferences> preferences = std::make_shared<InMemoryPreferences>());

    [[nodiscard]] const std::string& domain() const;

    // This object's pending change, else the stored value, else the registered one.
    [[nodiscard]] std::optional<PropertyListValue>
    objectForKey(std::string_view key) const override;

    // Throws PropertyListError, before anything changes, when the key or value could not be
    // stored (text that is not UTF-8 or holds NUL; nesting too deep).
    void set(std::string_view key, PropertyListValue value);
    void removeObject(std::string_view key);

    // Adds fallbacks for keys without a stored value. They are never stored; a later registration
    // of the same key replaces the earlier one.
    void registerDefaults(const PropertyListValue::Dictionary& defaults);

    // Writes changes that a failed write left behind and reads the stored values afresh. False
    // when changes are still unwritten.
    bool synchronize();

    // Another application's domain, read now. Throws UserDefaultsError for an invalid name.
    [[nodiscard]] ReadOnlyDefaultsDomain openDomain(std::string_view name) const;

    // Fired after a change made through this object (set or removal), with its key.
    Signal<const std::string&>& didChange() { return didChange_; }

private:
    bool writePendingLocked();
    void report(LogLevel level, const std::string& message) const;

    std::shared_ptr<UserDefaultsStore> store_;
    LogSink* log_;
    mutable std::mutex mutex_;
    UserDefaultsStore::Changes pending_;
    PropertyListValue::Dictionary registered_;
    Signal<const std::string&> didChange_;
};

} // namespace veltrane
