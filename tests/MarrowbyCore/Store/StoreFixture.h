// A store on a real file in a private folder, with a manual clock, numbered ids and a scripted
// prune draw; rows are read back through the store's own connection.
#pragma once

#include "ManualClock.h"
#include "MarrowbyCore/Store/LocalStore.h"
#include "MarrowbyCore/Store/SqliteValue.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace marrowby::testsupport {

struct StoredRow {
    std::string body;
    double updatedAt = 0;
    std::int64_t dirty = 0;
    std::int64_t deleted = 0;
};

class StoreFixture : public ::testing::Test {
protected:
    using ms = std::chrono::milliseconds;

    TempDir dir;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::atomic<int> idsHandedOut{0};
    std::atomic<int> draws{0};
    std::atomic<int> drawValue{1};  // anything but 0: no prune
    std::unique_ptr<LocalStore> store = open("store.sqlite");

    std::unique_ptr<LocalStore> open(const std::string& name) {
        LocalStore::Seams seams;
        seams.clock = clock;
        seams.newId = [this] { return "id-" + std::to_string(++idsHandedOut); };
        seams.pruneDraw = [this] {
            ++draws;
            return drawValue.load();
        };
        return std::make_unique<LocalStore>(dir / name, std::move(seams));
    }

    // The clock's time as a whole-millisecond stamp (the manual clock starts on a millisecond).
    Date now() const { return std::chrono::floor<ms>(clock->wallNow()); }

    std::optional<StoredRow> row(std::string_view kind, const std::string& id) {
        std::optional<StoredRow> found;
        const SqliteValue bindings[] = {SqliteValue::text(std::string(kind)),
                                        SqliteValue::text(id)};
        store->run("SELECT body, updated_at, dirty, deleted FROM record WHERE kind = ? AND id = ?",
                   bindings, [&](const SqliteStatement& r) {
                       found = StoredRow{r.text(0), r.real(1), r.integer(2), r.integer(3)};
                   });
        return found;
    }

    std::int64_t count(const std::string& sql) {
        std::int64_t n = -1;
        store->run(sql, {}, [&](const SqliteStatement& r) { n = r.integer(0); });
        return n;
    }

    // Makes every write of the record `id` fail with "refused"; ROLLBACK also ends the
    // transaction around it.
    void refuseRecord(const std::string& id, const std::string& action = "ABORT") {
        for (const char* event : {"INSERT", "UPDATE"}) {
            store->run("CREATE TRIGGER refuse_" + std::string(event) + " BEFORE " + event +
                       " ON record WHEN NEW.id = '" + id + "' BEGIN SELECT RAISE(" + action +
                       ", 'refused'); END");
        }
    }
};

inline double seconds(Date date) {
    return static_cast<double>(date.time_since_epoch().count()) / 1000.0;
}

inline CollectionItem holding(std::string id, std::int64_t printingId = 100) {
    CollectionItem item;
    item.id = std::move(id);
    item.printingId = printingId;
    item.cardId = printingId / 10;
    item.condition = Condition::nm;
    return item;
}

}  // namespace marrowby::testsupport
