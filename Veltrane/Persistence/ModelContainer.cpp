#include "Veltrane/Persistence/ModelContainer.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>

namespace veltrane {

namespace {

// The containers whose connection this thread holds through a live context: taking it again
// would wait forever on the thread's own lock.
thread_local std::set<const ModelContainer*> containersHeldByThisThread;

const StoredPropertyMetadata& propertyNamed(std::span<const StoredPropertyMetadata> properties,
                                            std::string_view entity, std::string_view name) {
    const auto found = std::find_if(properties.begin(), properties.end(),
                                    [&](const auto& property) { return property.name == name; });
    if (found == properties.end()) {
        throw ModelContextError(
            fmt::format("{} has no stored property named \"{}\".", entity, name));
    }
    return *found;
}

std::string columnList(std::span<const StoredPropertyMetadata> properties) {
    std::string list;
    for (const auto& property : properties) {
        list += (list.empty() ? "" : ", ") + property.columnName;
    }
    return list;
}

void bindAll(SQLiteStatement& statement, const std::vector<SQLiteValue>& values) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        statement.bind(static_cast<int>(i + 1), values[i]);
    }
}

} // namespace

ModelContextError::ModelContextError(const std::string& message)
    : Error(message) {}

ModelContainer::ModelContainer(OpenedPersistentStore store, MainExecutor& executor)
    : database_(std::move(store.database))
    , previousVersion_(store.previousVersion)
    , executor_(executor)
    , didSave_(std::make_shared<Signal<ChangedEntities>>()) {}

ModelContainer::~ModelContainer() = default;

std::unique_ptr<ModelContainer> ModelContainer::openFile(const std::filesystem::path& path,
                                                         MainExecutor& executor) {
    return std::make_unique<ModelContainer>(openPersistentStoreFile(path), executor);
}

std::unique_ptr<ModelContainer> ModelContainer::inMemory(MainExecutor& executor) {
    return std::make_unique<ModelContainer>(openInMemoryPersistentStore(), executor);
}

ModelContext ModelContainer::makeContext() {
    return ModelContext(*this);
}

ModelContext::ModelContext(ModelContainer& container)
    : container_(container) {}

ModelContext::~ModelContext() {
    // The transaction's own destructor rolls back; nothing can be reported from here.
    end();
}

void ModelContext::begin() {
    if (transaction_) {
        return;
    }
    if (containersHeldByThisThread.contains(&container_)) {
        throw std::logic_error("A thread may hold only one live context of a store at a time.");
    }
    lock_ = std::unique_lock(container_.mutex_);
    containersHeldByThisThread.insert(&container_);
    try {
        transaction_.emplace(container_.database_, SQLiteTransactionKind::immediate);
    } catch (...) {
        containersHeldByThisThread.erase(&container_);
        lock_.unlock();
        throw;
    }
}

void ModelContext::end() {
    if (!transaction_) {
        return;
    }
    // A statement left halfway by an error would otherwise keep its read open past the end of
    // the unit of work; resetting also drops the values bound to it.
    for (auto& [sql, cached] : container_.statements_) {
        try {
            cached.reset();
        } catch (const SQLiteError&) {
            // reset() repeats the statement's last error, which its caller has already seen.
        }
    }
    transaction_.reset();
    changedEntities_.clear();
    containersHeldByThisThread.erase(&container_);
    lock_.unlock();
}

SQLiteStatement& ModelContext::statement(const std::string& sql) {
    auto found = container_.statements_.find(sql);
    if (found == container_.statements_.end()) {
        found = container_.statements_.emplace(sql, container_.database_.prepare(sql)).first;
    } else {
        found->second.reset();
    }
    return found->second;
}

void ModelContext::save() {
    if (!transaction_) {
        return;
    }
    transaction_->commit();
    auto changed = std::move(changedEntities_);
    end();
    if (!changed.empty()) {
        container_.executor_.post([signal = container_.didSave_, changed = std::move(changed)] {
            signal->emit(changed);
        });
    }
}

void ModelContext::rollback() {
    if (!transaction_) {
        return;
    }
    transaction_->rollback();
    end();
}

std::vector<ModelContext::Row>
ModelContext::fetchRows(std::string_view entity, std::span<const StoredPropertyMetadata> properties,
                        const FetchDescriptor& descriptor) {
    // Validate before touching the store, so a bad request never takes the connection.
    std::string where;
    for (const auto& predicate : descriptor.predicates) {
        const auto& property = propertyNamed(properties, entity, predicate.property);
        // IS compares like = but also matches NULL with NULL, so "absent" is a value to ask for.
        where += fmt::format("{} {} IS ?", where.empty() ? " WHERE" : " AND", property.columnName);
    }
    std::string order = " ORDER BY ";
    if (descriptor.sortBy) {
        const auto& property = propertyNamed(properties, entity, descriptor.sortBy->property);
        order += fmt::format("{} {}, ", property.columnName,
                             descriptor.sortBy->ascending ? "ASC" : "DESC");
    }
    order += "Z_PK";
    std::string limit;
    if (descriptor.fetchLimit) {
        if (*descriptor.fetchLimit == 0) {
            throw ModelContextError(fmt::format("A fetch of {} asks for no records.", entity));
        }
        // Bound, not spliced, so one prepared statement serves every limit.
        limit = fmt::format(" LIMIT ?{}", descriptor.predicates.size() + 1);
    }

    begin();
    auto& select = statement(fmt::format("SELECT Z_PK, {} FROM {}{}{}{}", columnList(properties),
                                         storeFileName(entity), where, order, limit));
    for (std::size_t i = 0; i < descriptor.predicates.size(); ++i) {
        select.bind(static_cast<int>(i + 1), descriptor.predicates[i].value);
    }
    if (descriptor.fetchLimit) {
        select.bindInt64(static_cast<int>(descriptor.predicates.size() + 1),
                         static_cast<std::int64_t>(std::min<std::size_t>(
                             *descriptor.fetchLimit, std::numeric_limits<std::int64_t>::max())));
    }
    std::vector<Row> rows;
    while (select.step()) {
        Row row;
        row.persistentID = select.columnInt64(0);
        row.values.reserve(properties.size());
        for (int column = 1; column < select.columnCount(); ++column) {
            row.values.push_back(select.columnValue(column));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::int64_t ModelContext::insertRow(std::string_view entity,
                                     std::span<const StoredPropertyMetadata> properties,
                                     const std::vector<SQLiteValue>& values) {
    std::string placeholders;
    for (std::size_t i = 1; i <= properties.size(); ++i) {
        placeholders += fmt::format("{}?{}", i == 1 ? "" : ", ", i);
    }
    std::string sql = fmt::format("INSERT INTO {} ({}) VALUES ({})", storeFileName(entity),
                                  columnList(properties), placeholders);
    const auto unique = std::find_if(properties.begin(), properties.end(),
                                     [](const auto& property) { return property.isUnique; });
    if (unique != properties.end()) {
        std::string assignments;
        for (const auto& property : properties) {
            assignments += fmt::format("{}{} = excluded.{}", assignments.empty() ? "" : ", ",
                                       property.columnName, property.columnName);
        }
        sql += fmt::format(" ON CONFLICT({}) DO UPDATE SET {}", unique->columnName, assignments);
    }
    // The row id of an insert that became an update is not the last inserted row id.
    sql += " RETURNING Z_PK";

    begin();
    auto& insert = statement(sql);
    bindAll(insert, values);
    std::optional<std::int64_t> persistentID;
    while (insert.step()) {
        persistentID = insert.columnInt64(0);
    }
    if (!persistentID) {
        throw ModelContextError(fmt::format("A record of {} was not written.", entity));
    }
    changedEntities_.insert(std::string(entity));
    return *persistentID;
}

void ModelContext::updateRow(std::string_view entity,
                             std::span<const StoredPropertyMetadata> properties,
                             std::optional<std::int64_t> persistentID,
                             const std::vector<SQLiteValue>& values) {
    if (!persistentID) {
        throw ModelContextError(
            fmt::format("A record of {} that was never saved cannot be updated.", entity));
    }
    std::string assignments;
    for (std::size_t i = 0; i < properties.size(); ++i) {
        assignments +=
            fmt::format("{}{} = ?{}", i == 0 ? "" : ", ", properties[i].columnName, i + 1);
    }
    begin();
    auto& update = statement(fmt::format("UPDATE {} SET {} WHERE Z_PK = ?{}", storeFileName(entity),
                                         assignments, properties.size() + 1));
    bindAll(update, values);
    update.bindInt64(static_cast<int>(properties.size() + 1), *persistentID);
    update.run();
    if (container_.database_.changes() == 0) {
        throw ModelContextError(
            fmt::format("A record of {} is no longer in the store and cannot be updated.", entity));
    }
    changedEntities_.insert(std::string(entity));
}

void ModelContext::removeRow(std::string_view entity, std::optional<std::int64_t> persistentID) {
    if (!persistentID) {
        throw ModelContextError(
            fmt::format("A record of {} that was never saved cannot be removed.", entity));
    }
    begin();
    auto& remove = statement(fmt::format("DELETE FROM {} WHERE Z_PK = ?1", storeFileName(entity)));
    remove.bindInt64(1, *persistentID);
    remove.run();
    if (container_.database_.changes() > 0) {
        changedEntities_.insert(std::string(entity));
    }
}

} // namespace veltrane
