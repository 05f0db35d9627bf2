// Raw SQLite writes of store rows: the baselines the store's writes are measured against.
#pragma once

#include "Interleaved.h"
#include "MarrowbyCore/JSON/Date.h"
#include "MarrowbyCore/Store/CollectionItem.h"
#include "MarrowbyCore/Store/LocalStore.h"
#include "MarrowbyCore/Store/SqliteDatabase.h"
#include "TempDir.h"

#include <filesystem>
#include <string>
#include <vector>

namespace marrowby::bench {

inline double seconds(Date date) {
    return static_cast<double>(date.time_since_epoch().count()) / 1000.0;
}

// An empty store file with the schema, opened raw.
inline SqliteDatabase rawStore(const std::filesystem::path& path) {
    { LocalStore schema(path); }
    return SqliteDatabase(path);
}

inline void insertRaw(SqliteDatabase& db, const std::vector<std::string>& bodies,
                      const std::vector<CollectionItem>& items, int dirty, bool oneTransaction) {
    if (oneTransaction) db.run("BEGIN IMMEDIATE");
    SqliteStatement insert = db.prepare(
        "INSERT INTO record (kind, id, body, updated_at, dirty, deleted) VALUES (?,?,?,?,?,?)");
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        insert.bindText(1, "item");
        insert.bindText(2, items[i].id);
        insert.bindText(3, bodies[i]);
        insert.bindReal(4, seconds(items[i].updatedAt));
        insert.bindBoolean(5, dirty != 0);
        insert.bindBoolean(6, items[i].deleted);
        insert.step();
        insert.reset();
    }
    insert = SqliteStatement();
    if (oneTransaction) db.run("COMMIT");
}

// The baseline of the writes: the same encoded rows, in input order, in one transaction, into a
// new file.
inline double bareInsert(const std::vector<std::string>& bodies,
                         const std::vector<CollectionItem>& items) {
    testsupport::TempDir dir;
    auto db = rawStore(dir / "baseline.sqlite");
    return secondsOf([&] { insertRaw(db, bodies, items, 1, true); });
}

}  // namespace marrowby::bench
