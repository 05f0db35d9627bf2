// The statement runner: binding by kind, reading by byte count, first statement only, failures.
#include "MarrowbyCore/Store/SqliteDatabase.h"
#include "MarrowbyCore/Store/StoreError.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace marrowby;
using marrowby::testsupport::TempDir;

namespace {

class SqliteRunner : public ::testing::Test {
protected:
    TempDir dir;
    SqliteDatabase db{dir / "runner.sqlite"};

    void SetUp() override { db.run("CREATE TABLE t (v UNIQUE)"); }

    struct Read {
        std::string type;
        std::string bytes;
    };
    std::vector<Read> readAll() {
        std::vector<Read> rows;
        db.run("SELECT typeof(v), v FROM t ORDER BY rowid", {}, [&](const SqliteStatement& row) {
            rows.push_back({row.text(0), row.isNull(1) ? "(null)" : row.blob(1)});
        });
        return rows;
    }

    std::string messageOf(const std::function<void()>& action) {
        try {
            action();
        } catch (const StoreError& error) {
            return error.message();
        }
        return "(no error)";
    }
};

}  // namespace

TEST_F(SqliteRunner, BindsEachKindAsItsOwnType) {
    const std::string nul("a\0b", 3);
    const SqliteValue values[] = {
        SqliteValue::null(),
        SqliteValue::text("text"),
        SqliteValue::integer(-7),
        SqliteValue::real(2.5),
        SqliteValue::boolean(true),
        SqliteValue::boolean(false),  // UNIQUE lets several NULLs in, but not two 1s
        SqliteValue::blob(std::string("\x00\xFF", 2)),
        SqliteValue::blob(""),  // an empty blob, not NULL
        SqliteValue::text(""),  // an empty text, not NULL
        SqliteValue::text(nul),
    };
    for (const auto& value : values) {
        const SqliteValue one[] = {value};
        db.run("INSERT INTO t (v) VALUES (?)", one);
    }
    const auto rows = readAll();
    ASSERT_EQ(rows.size(), std::size(values));
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"null", "(null)"},
        {"text", "text"},
        {"integer", "-7"},
        {"real", "2.5"},
        {"integer", "1"},
        {"integer", "0"},
        {"blob", std::string("\x00\xFF", 2)},
        {"blob", ""},
        {"text", ""},
        {"text", nul},  // the whole text, past its NUL
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].type, expected[i].first) << i;
        EXPECT_EQ(rows[i].bytes, expected[i].second) << i;
    }
}

TEST_F(SqliteRunner, TextWithNulFindsItsRowAndReadsBackWhole) {
    const std::string key("id\0tail", 7);
    const SqliteValue insert[] = {SqliteValue::text(key)};
    db.run("INSERT INTO t (v) VALUES (?)", insert);
    std::string found;
    db.run("SELECT v FROM t WHERE v = ?", insert,
           [&](const SqliteStatement& row) { found = row.text(0); });
    EXPECT_EQ(found, key);
    const SqliteValue prefix[] = {SqliteValue::text("id")};
    int hits = 0;
    db.run("SELECT v FROM t WHERE v = ?", prefix, [&](const SqliteStatement&) { ++hits; });
    EXPECT_EQ(hits, 0);
}

TEST_F(SqliteRunner, RunsOnlyTheFirstStatement) {
    db.run("INSERT INTO t (v) VALUES (1); INSERT INTO t (v) VALUES (2)");
    EXPECT_EQ(readAll().size(), 1u);
    db.run("  -- nothing to run\n");
    db.runScript("INSERT INTO t (v) VALUES (3); INSERT INTO t (v) VALUES (4)");
    EXPECT_EQ(readAll().size(), 3u);
}

TEST_F(SqliteRunner, FailuresCarrySqliteMessagesAndLeaveNothingOpen) {
    db.run("INSERT INTO t (v) VALUES (1)");
    EXPECT_EQ(messageOf([&] { db.run("INSERT INTO t (v) VALUES (1)"); }),
              "UNIQUE constraint failed: t.v");
    EXPECT_EQ(messageOf([&] { db.run("SELEC 1"); }), "near \"SELEC\": syntax error");
    EXPECT_EQ(messageOf([&] { db.runScript("CREATE TABLE u (x); SELEC 1"); }),
              "near \"SELEC\": syntax error");
    // A value the statement has no parameter for is refused, not dropped.
    const SqliteValue two[] = {SqliteValue::integer(5), SqliteValue::integer(6)};
    EXPECT_EQ(messageOf([&] { db.run("INSERT INTO t (v) VALUES (?)", two); }),
              "column index out of range");

    // Rows handed out before a failing step stay handed out.
    db.run("INSERT INTO t (v) VALUES ('not json')");
    int rows = 0;
    EXPECT_EQ(messageOf([&] {
                  db.run("SELECT json(v) FROM t ORDER BY rowid", {},
                         [&](const SqliteStatement&) { ++rows; });
              }),
              "malformed JSON");
    EXPECT_EQ(rows, 1);

    // A statement left half-stepped would keep the table locked.
    db.run("INSERT INTO t (v) VALUES (2)");
    EXPECT_THROW(db.run("SELECT v FROM t", {},
                        [](const SqliteStatement&) { throw std::runtime_error("row failed"); }),
                 std::runtime_error);
    EXPECT_FALSE(db.inTransaction());
    db.run("DROP TABLE t");
    db.run("CREATE TABLE t (v)");
    EXPECT_TRUE(readAll().empty());
}

TEST(SqliteDatabase, ParameterLimitOfTheLibrary) {
    TempDir dir;
    SqliteDatabase db(dir / "limit.sqlite");
    EXPECT_GE(db.variableLimit(), 999);
}
