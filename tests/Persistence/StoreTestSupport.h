#pragma once

// Row helpers for the store tests: write and read records through the SQLite wrapper, driven by
// the records' own property metadata.

#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "Veltrane/Persistence/SQLite.h"
#include "Veltrane/Persistence/StoredRecords.h"

namespace veltrane::testing {

template <class Record>
std::string columnList() {
    std::string list;
    for (const auto& property : Record::schemaMetadata()) {
        list += (list.empty() ? "" : ", ") + property.columnName;
    }
    return list;
}

// Inserts every property of `record` and returns the new row's Z_PK.
template <class Record>
std::int64_t insertRecord(SQLiteDatabase& database, const Record& record) {
    std::string placeholders;
    for (std::size_t i = 1; i <= Record::schemaMetadata().size(); ++i) {
        placeholders += fmt::format("{}?{}", i == 1 ? "" : ", ", i);
    }
    auto insert = database.prepare(fmt::format("INSERT INTO {} ({}) VALUES ({})",
                                               storeFileName(Record::entityName),
                                               columnList<Record>(), placeholders));
    const auto values = record.storedValues();
    for (std::size_t i = 0; i < values.size(); ++i) {
        insert.bind(static_cast<int>(i + 1), values[i]);
    }
    insert.run();
    return database.lastInsertRowID();
}

// Every row of the record's table in insertion order, with `persistentID` set.
template <class Record>
std::vector<Record> fetchAll(SQLiteDatabase& database) {
    auto select =
        database.prepare(fmt::format("SELECT Z_PK, {} FROM {} ORDER BY Z_PK", columnList<Record>(),
                                     storeFileName(Record::entityName)));
    std::vector<Record> records;
    while (select.step()) {
        std::vector<SQLiteValue> values;
        for (int column = 1; column < select.columnCount(); ++column) {
            values.push_back(select.columnValue(column));
        }
        Record record = Record::fromStoredValues(values);
        record.persistentID = select.columnInt64(0);
        records.push_back(std::move(record));
    }
    return records;
}

} // namespace veltrane::testing
