#include "MarrowbyCore/Store/LocalStore.h"

#include "MarrowbyCore/Crypto/SecureRandom.h"
#include "MarrowbyCore/JSON/JSON.h"
#include "MarrowbyCore/Store/StoreError.h"
#include "MarrowbyCore/Support/FileSync.h"
#include "MarrowbyCore/Support/Unicode.h"
#include "MarrowbyCore/Support/Uuid.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <future>
#include <iterator>
#include <numeric>
#include <system_error>
#include <thread>
#include <utility>

namespace marrowby {
namespace {

namespace fs = std::filesystem;

// Today's tables, each as its name and its definition.
struct Table {
    std::string_view name;
    std::string_view definition;
};
constexpr Table kTables[] = {
    {"record",
     "record (kind TEXT NOT NULL, id TEXT NOT NULL, body TEXT NOT NULL,\n"
     "  updated_at REAL NOT NULL, dirty INTEGER NOT NULL DEFAULT 1, deleted INTEGER NOT NULL "
     "DEFAULT 0,\n"
     "  PRIMARY KEY (kind, id))"},
    {"card_cache",
     "card_cache (id INTEGER PRIMARY KEY, body TEXT NOT NULL, cached_at REAL NOT NULL)"},
    {"meta", "meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)"},
    {"http_cache",
     "http_cache (url TEXT PRIMARY KEY, etag TEXT NOT NULL, body BLOB NOT NULL,\n"
     "  stored_at REAL NOT NULL)"},
    {"valuation", "valuation (key TEXT PRIMARY KEY, body TEXT NOT NULL, items INTEGER NOT NULL)"},
    {"valuation_item",
     "valuation_item (key TEXT NOT NULL, pos INTEGER NOT NULL, body TEXT NOT NULL,\n"
     "  PRIMARY KEY (key, pos)) WITHOUT ROWID"},
};

// The tables in one transaction: a new file costs one commit (one fsync), not one per table.
std::string schemaScript() {
    std::string script = "PRAGMA journal_mode = WAL;\nBEGIN;\n";
    for (const Table& table : kTables) {
        script += "CREATE TABLE IF NOT EXISTS ";
        script += table.definition;
        script += ";\n";
    }
    return script + "COMMIT;";
}

constexpr std::string_view kUpsert =
    "INSERT INTO record (kind, id, body, updated_at, dirty, deleted) VALUES (?,?,?,?,?,?)\n"
    "ON CONFLICT(kind, id) DO UPDATE SET body = excluded.body, updated_at = "
    "excluded.updated_at,\n"
    "  dirty = excluded.dirty, deleted = excluded.deleted\n"
    "WHERE excluded.updated_at >= record.updated_at";
static_assert(kUpsert.size() == 276);

constexpr std::string_view kApplyRemote =
    "INSERT INTO record (kind, id, body, updated_at, dirty, deleted) VALUES (?,?,?,?,0,?)\n"
    "ON CONFLICT(kind, id) DO UPDATE SET body = excluded.body, updated_at = "
    "excluded.updated_at, dirty = 0,\n"
    "  deleted = excluded.deleted";
static_assert(kApplyRemote.size() == 216);

// Newest first; sorted after reading (below) rather than by SQLite, whose sorter spills a
// collection's worth of bodies to temporary files.
constexpr std::string_view kList =
    "SELECT updated_at, body FROM record WHERE kind = ? AND (? OR deleted = 0)";
constexpr std::string_view kCountKind = "SELECT count(*) FROM record WHERE kind = ?";
constexpr std::string_view kLiveById =
    "SELECT body FROM record WHERE kind = ? AND id = ? AND deleted = 0";
constexpr std::string_view kDirty = "SELECT body FROM record WHERE kind = ? AND dirty = 1";
constexpr std::string_view kPending = "SELECT count(*) FROM record WHERE dirty = 1";
constexpr std::string_view kReadStamp =
    "SELECT updated_at, dirty FROM record WHERE kind = ? AND id = ?";
constexpr std::string_view kMarkClean =
    "UPDATE record SET dirty = 0 WHERE kind = ? AND id = ? AND abs(updated_at - ?) < 0.0005";
constexpr std::string_view kMarkAllDirty = "UPDATE record SET dirty = 1";
constexpr std::string_view kCacheCard =
    "INSERT OR REPLACE INTO card_cache (id, body, cached_at) VALUES (?,?,?)";
constexpr std::string_view kReadMeta = "SELECT value FROM meta WHERE key = ?";
constexpr std::string_view kWriteMeta = "INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)";
constexpr std::string_view kDeleteMeta = "DELETE FROM meta WHERE key = ?";
// A valuation is cached as a header (the valuation without its items) and one row per item, so a
// change rewrites only the rows that changed.
constexpr std::string_view kReadValuation = "SELECT body, items FROM valuation WHERE key = ?";
constexpr std::string_view kReadValuationItems =
    "SELECT body FROM valuation_item WHERE key = ? ORDER BY pos";
constexpr std::string_view kWriteValuation =
    "INSERT OR REPLACE INTO valuation (key, body, items) VALUES (?,?,?)";
constexpr std::string_view kWriteValuationItem =
    "INSERT INTO valuation_item (key, pos, body) VALUES (?,?,?)\n"
    "ON CONFLICT(key, pos) DO UPDATE SET body = excluded.body WHERE body IS NOT excluded.body";
constexpr std::string_view kTrimValuationItems =
    "DELETE FROM valuation_item WHERE key = ? AND pos >= ?";
// Valuations of the older form, one whole document per meta row.
constexpr std::string_view kOldValuationPrefix = "valuation:";
constexpr std::string_view kDropOldValuations =
    "DELETE FROM meta WHERE key >= 'valuation:' AND key < 'valuation;'";
constexpr std::string_view kLookup = "SELECT etag, body FROM http_cache WHERE url = ?";
constexpr std::string_view kStore =
    "INSERT OR REPLACE INTO http_cache (url, etag, body, stored_at) VALUES (?,?,?,?)";
constexpr std::string_view kPrune =
    "DELETE FROM http_cache WHERE url NOT IN (SELECT url FROM http_cache ORDER BY stored_at DESC "
    "LIMIT 2000)";

// Records per transaction in the batch forms: one commit (one fsync) per chunk, and short enough
// holds of the mutex that other callers get in between.
constexpr std::size_t kChunk = 1000;
// Card ids per lookup statement, well below every build's parameter limit.
constexpr std::size_t kIdsPerStatement = 500;
// Records encoded together (on a few threads) before their groups are written.
constexpr std::size_t kEncodeGroup = 8 * kChunk;
// Rows read before they are decoded, when listing.
constexpr std::size_t kListBatch = 4096;
// Below this many bodies, coding on one thread is quicker than starting others.
constexpr std::size_t kParallelFrom = 2000;
constexpr unsigned kMaxThreads = 4;
// 16 MiB of page cache, taken as pages are read: at 100,000 holdings the import and the listing
// keep their pace against bare SQLite (the 2 MB default slowed the import), and a listing no
// longer keeps 64 MiB of pages for the life of the program.
constexpr std::string_view kCacheSize = "PRAGMA cache_size = -16384";

double seconds(Date date) {
    return static_cast<double>(date.time_since_epoch().count()) / 1000.0;
}

Date afterMillisecond(Date date) {
    // Date::max() cannot move on; such a stamp fails to encode anyway.
    return date == Date::max() ? date : date + std::chrono::milliseconds(1);
}

// The creator's folders only: each missing one is made 0700 (whatever the umask), existing ones
// are left alone.
void makeFolders(const fs::path& folder) {
    if (folder.empty()) return;
    std::error_code error;
    if (fs::is_directory(folder, error)) return;
    const fs::path parent = folder.parent_path();
    if (parent != folder) makeFolders(parent);
    if (::mkdir(folder.c_str(), 0700) != 0) {
        const int code = errno;
        if (code == EEXIST && fs::is_directory(folder, error)) return;
        throw fs::filesystem_error("cannot create folder", folder,
                                   std::error_code(code, std::generic_category()));
    }
    ::chmod(folder.c_str(), 0700);
}

// A new store file is private from its first byte; SQLite gives -wal and -shm the mode of the
// file.
void createPrivately(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_CLOEXEC | O_RDWR, 0600);
    if (fd < 0) {
        const int code = errno;
        if (code == EEXIST) return;
        throw StoreError(std::string("cannot create the store file: ") + std::strerror(code),
                         StoreError::causeOfErrno(code));
    }
    ::fchmod(fd, 0600);
    ::close(fd);
}

// The side files SQLite keeps beside a WAL-mode store.
constexpr const char* kSideFiles[] = {"-wal", "-shm"};

bool isThere(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error);
}

// False for a file that holds bytes but not a database's header; a file that cannot be read, or
// holds nothing yet (a WAL-mode file whose first page is still in its log), is left to SQLite.
bool startsLikeADatabase(const fs::path& path) {
    static constexpr char magic[] = "SQLite format 3";  // with its NUL, 16 bytes
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return true;
    char header[sizeof magic] = {};
    const ssize_t read = ::read(fd, header, sizeof header);
    ::close(fd);
    return read <= 0 || (read == sizeof header && std::memcmp(header, magic, sizeof magic) == 0);
}

// Today's tables on a connection of its own, and the settings every connection of a store takes.
void prepareForWriting(SqliteDatabase& db) {
    // Until the file has passed its check, closing must not copy the log into it.
    db.setCheckpointOnClose(false);
    db.runScript(schemaScript());
    // FULL is the default for WAL in Debian's build; stated here so a commit that returned
    // survives a power cut whatever the library's default.
    db.run("PRAGMA synchronous = FULL");
    db.run(kCacheSize);
}

// The connection a store opens with. A file that holds nothing yet is made and given its tables
// at once; any other is read through a read-only connection until it has passed its check, so
// that nothing (a journal mode, a missing table, an automatic checkpoint, a hot journal's
// rollback) reaches a file that may be refused.
struct Opened {
    SqliteDatabase db;      // closed while checking
    bool checking = false;  // read as found until checked
};

Opened openDatabase(const fs::path& path) {
    try {
        makeFolders(path.parent_path());
    } catch (const fs::filesystem_error& error) {
        throw StoreError(error.what(), StoreError::causeOfErrno(error.code().value()));
    }
    std::error_code error;
    const bool empty = !isThere(path) ||
                       (fs::file_size(path, error) == 0 && !error &&
                        !isThere(path.string() + "-wal") && !isThere(path.string() + "-journal"));
    Opened opened;
    if (empty) {
        createPrivately(path);
        opened.db = SqliteDatabase(path);
        prepareForWriting(opened.db);
        return opened;
    }
    if (!fs::is_regular_file(path, error)) {
        throw StoreError("open failed", StoreError::Cause::access, SQLITE_CANTOPEN);
    }
    if (!startsLikeADatabase(path)) {
        throw StoreError("file is not a database", StoreError::Cause::damaged, SQLITE_NOTADB);
    }
    // Opened on first use (openAsFound): the side files it may make are the ones missing then.
    opened.checking = true;
    return opened;
}

// Makes a private (0700) folder in the temporary folder; its path.
fs::path privateTemporaryFolder(std::string_view prefix) {
    std::error_code missing;
    const fs::path parent = fs::temp_directory_path(missing);
    if (missing) {
        throw StoreError("no temporary folder: " + missing.message(),
                         StoreError::causeOfErrno(missing.value()));
    }
    std::string pattern = (parent / (std::string(prefix) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        const int code = errno;
        throw StoreError(
            "cannot make a temporary folder in " + parent.string() + ": " + std::strerror(code),
            StoreError::causeOfErrno(code));
    }
    return pattern;
}

// SQLite's quick check: "ok" for a sound file, else the first fault found.
std::string quickCheck(SqliteDatabase& db) {
    std::string verdict;
    db.run("PRAGMA quick_check(1)", {}, [&](const SqliteStatement& row) {
        if (verdict.empty()) verdict = row.text(0);
    });
    return verdict.empty() ? "?" : verdict;
}

// The tables of the file itself.
std::vector<std::string> tablesOf(SqliteDatabase& db) {
    std::vector<std::string> names;
    db.run("SELECT name FROM main.sqlite_master WHERE type = 'table'", {},
           [&](const SqliteStatement& row) { names.push_back(row.text(0)); });
    return names;
}

// A transaction another program left unfinished in a rollback journal, rolled back and checked
// in a private copy first: the file itself is rolled back only when the copy is a sound store of
// ours. Throws StoreError when it is not, or when the copy cannot be made.
void rollBackHotJournal(const fs::path& path) {
    const fs::path folder = privateTemporaryFolder("marrowby-check");
    std::string verdict;
    bool ours = false;
    try {
        const fs::path copy = folder / "copy.sqlite";
        fs::copy_file(path, copy);
        fs::copy_file(path.string() + "-journal", copy.string() + "-journal");
        SqliteDatabase db(copy);
        verdict = quickCheck(db);
        const std::vector<std::string> tables = tablesOf(db);
        ours = std::find(tables.begin(), tables.end(), "record") != tables.end();
    } catch (const fs::filesystem_error& error) {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        throw StoreError(std::string("cannot check the unfinished transaction: ") + error.what(),
                         StoreError::causeOfErrno(error.code().value()));
    } catch (...) {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        throw;
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    if (verdict != "ok") throw StoreError(verdict, StoreError::Cause::damaged);
    if (!ours) throw StoreError("not a collection", StoreError::Cause::damaged);
    // A read on a connection that may write rolls the journal back.
    SqliteDatabase db(path);
    db.setCheckpointOnClose(false);
    (void)tablesOf(db);
}

fs::path homeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    int result = 0;
    while ((result = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found)) ==
               ERANGE &&
           buffer.size() < (1u << 20)) {
        buffer.resize(buffer.size() * 2);
    }
    if (result == 0 && found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] == '/') {
        return found->pw_dir;
    }
    throw StoreError("no home folder");
}

// Uniform over 0...199: bytes of 200 and above are drawn again, so no value is favoured.
int securePruneDraw() {
    for (;;) {
        const std::uint8_t byte = secureRandomBytes(1)[0];
        if (byte < 200) return byte;
    }
}

// Rolls back a transaction still open when a scope ends, so no later statement of another
// caller joins it.
class RollbackGuard final {
public:
    explicit RollbackGuard(SqliteDatabase& db) : m_db(db) {}
    ~RollbackGuard() {
        if (!m_db.inTransaction()) return;
        try {
            m_db.run("ROLLBACK");
        } catch (...) {
        }
    }
    RollbackGuard(const RollbackGuard&) = delete;
    RollbackGuard& operator=(const RollbackGuard&) = delete;

private:
    SqliteDatabase& m_db;
};

// Runs `work` between BEGIN IMMEDIATE and COMMIT. When it throws, what ran before the failure is
// committed (if SQLite kept the transaction open) and the failure passed on.
template <class Work>
void transact(SqliteDatabase& db, Work&& work) {
    RollbackGuard guard(db);
    db.run("BEGIN IMMEDIATE");
    try {
        work();
    } catch (...) {
        if (db.inTransaction()) {
            try {
                db.run("COMMIT");
            } catch (...) {
                // The guard rolls back; the caller hears of the first failure.
            }
        }
        throw;
    }
    db.run("COMMIT");
}

void bindUpsert(SqliteStatement& statement, std::string_view kind, std::string_view id,
                std::string_view body, Date stamp, bool dirty, bool deleted) {
    statement.bindText(1, kind);
    statement.bindText(2, id);
    statement.bindText(3, body);
    statement.bindReal(4, seconds(stamp));
    statement.bindBoolean(5, dirty);
    statement.bindBoolean(6, deleted);
}

void runOnce(SqliteStatement& statement) {
    while (statement.step()) {
    }
    statement.reset();
}

// Positions of a batch sorted by record id, duplicates in their input order. Random ids written in
// input order would touch most pages of the key index in every commit.
template <class IdOf>
std::vector<std::size_t> keyOrder(std::size_t count, IdOf&& idOf) {
    // Sorted as (id, position) pairs side by side rather than through the records.
    std::vector<std::pair<std::string_view, std::size_t>> keys(count);
    for (std::size_t i = 0; i < count; ++i) keys[i] = {idOf(i), i};
    std::sort(keys.begin(), keys.end());
    std::vector<std::size_t> order(count);
    for (std::size_t i = 0; i < count; ++i) order[i] = keys[i].second;
    return order;
}

std::vector<std::string> bodies(SqliteDatabase& db, std::string_view sql,
                                std::initializer_list<SqliteValue> bindings) {
    std::vector<std::string> texts;
    db.run(sql, std::span(bindings.begin(), bindings.size()),
           [&](const SqliteStatement& row) { texts.push_back(row.text(0)); });
    return texts;
}

// How many slices inSlices cuts `count` items into.
std::size_t sliceCount(std::size_t count) {
    // The cores this process may run on: a pinned or confined process has fewer than the
    // machine, and more threads than cores only take turns.
    static const unsigned cores = [] {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
            return static_cast<unsigned>(std::max(1, CPU_COUNT(&allowed)));
        }
        return std::max(1u, std::thread::hardware_concurrency());
    }();
    const unsigned threads = std::min(kMaxThreads, cores);
    return count < kParallelFrom ? 1 : threads;
}

// Runs work(slice, begin, end) over [0, count) in a few slices, each but the first on its own
// thread when the list is long; the first failure is passed on once every slice has ended.
template <class Work>
void inSlices(std::size_t count, Work&& work) {
    const std::size_t slices = sliceCount(count);
    const std::size_t size = slices == 1 ? count : (count + slices - 1) / slices;
    std::vector<std::future<void>> others;
    for (std::size_t slice = 1; slice < slices; ++slice) {
        const std::size_t begin = std::min(count, slice * size);
        const std::size_t end = std::min(count, begin + size);
        others.push_back(std::async(std::launch::async,
                                    [&work, slice, begin, end] { work(slice, begin, end); }));
    }
    std::exception_ptr failure;
    try {
        work(std::size_t{0}, std::size_t{0}, std::min(count, size));
    } catch (...) {
        failure = std::current_exception();
    }
    for (auto& other : others) {
        try {
            other.get();
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    if (failure) std::rethrow_exception(failure);
}

// Bodies that no longer decode are skipped, as if the row were not there; order is kept. The
// texts stay until the caller drops them: freeing each between decodes slowed the allocator more
// than twofold.
template <class T>
std::vector<T> decodeAll(const std::vector<std::string>& texts) {
    std::vector<T> decoded(texts.size());
    std::vector<char> ok(texts.size(), 0);
    inSlices(texts.size(), [&](std::size_t, std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            try {
                decoded[i] = JSON::decode<T>(texts[i]);
                ok[i] = 1;
            } catch (const DecodeError&) {
            }
        }
    });
    std::size_t kept = 0;
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        if (!ok[i]) continue;
        if (kept != i) decoded[kept] = std::move(decoded[i]);
        ++kept;
    }
    decoded.resize(kept);
    return decoded;
}

// Moves each element to its place: order[k] is the index of the element that belongs at k.
template <class T>
void permute(std::vector<T>& items, std::vector<std::size_t>& order) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (order[i] == i) continue;
        T held = std::move(items[i]);
        std::size_t j = i;
        while (order[j] != i) {
            const std::size_t k = order[j];
            items[j] = std::move(items[k]);
            order[j] = j;
            j = k;
        }
        items[j] = std::move(held);
        order[j] = j;
    }
}

// The bodies of a kind, newest first (equal stamps in no defined order).
std::vector<std::string> listBodies(SqliteDatabase& db, std::string_view kind,
                                    bool includeDeleted) {
    std::vector<std::pair<double, std::string>> rows;
    const SqliteValue bindings[] = {SqliteValue::text(std::string(kind)),
                                    SqliteValue::boolean(includeDeleted)};
    db.run(kList, bindings,
           [&](const SqliteStatement& row) { rows.emplace_back(row.real(0), row.text(1)); });
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::string> texts;
    texts.reserve(rows.size());
    for (auto& row : rows) texts.push_back(std::move(row.second));
    return texts;
}

// A service copy encoded before the lock is taken; a failure surfaces only if the copy is
// written, as when encoding came after the read.
struct Encoded {
    std::string body;
    std::exception_ptr failure;
};

template <class T>
Encoded encodeLater(const T& record) {
    try {
        return {JSON::encode(record), nullptr};
    } catch (...) {
        return {{}, std::current_exception()};
    }
}

bool applyOne(SqliteStatement& read, SqliteStatement& write, std::string_view kind,
              std::string_view id, const Encoded& encoded, Date updatedAt, bool deleted) {
    read.bindText(1, kind);
    read.bindText(2, id);
    bool keepLocal = false;
    if (read.step()) {
        const bool dirty = read.integer(1) == 1;
        keepLocal = dirty && read.real(0) > seconds(updatedAt);
    }
    read.reset();
    if (keepLocal) return false;
    if (encoded.failure) std::rethrow_exception(encoded.failure);
    write.bindText(1, kind);
    write.bindText(2, id);
    write.bindText(3, encoded.body);
    write.bindReal(4, seconds(updatedAt));
    write.bindBoolean(5, deleted);
    runOnce(write);
    return true;
}

}  // namespace

// ---- Opening -----------------------------------------------------------------------------

fs::path LocalStore::defaultPath() {
    fs::path base;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/') {
        base = data;
    } else {
        base = homeFolder() / ".local" / "share";
    }
    return base / "Marrowby" / "marrowby.sqlite";
}

LocalStore::LocalStore(fs::path path, Seams seams)
    : m_path(std::move(path)), m_seams(std::move(seams)) {
    Opened opened = openDatabase(m_path);
    m_db = std::move(opened.db);
    m_checking = opened.checking;
    if (!m_seams.clock) m_seams.clock = Clock::system();
    if (!m_seams.newId) m_seams.newId = [] { return Uuid::random(); };
    if (!m_seams.pruneDraw) m_seams.pruneDraw = securePruneDraw;
}

LocalStore::~LocalStore() {
    // A file never checked is left as it was found.
    if (m_checking) closeUnchecked();
    if (!m_temporary) return;
    // Closed first: the connection's own files go with it, then the private folder with whatever
    // it left behind.
    m_upsert = SqliteStatement();
    m_db.close();
    std::error_code ignored;
    fs::remove_all(m_path.parent_path(), ignored);
}

std::unique_ptr<LocalStore> LocalStore::temporary(Seams seams) {
    // A folder of its own (0700, a name nobody can guess first): SQLite makes -wal and -shm
    // beside the file without O_EXCL, which in the shared temporary folder anyone could plant.
    const fs::path folder = privateTemporaryFolder("marrowby");
    std::string name = Uuid::random();
    for (char& c : name) {
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    }
    const fs::path path = folder / ("marrowby-" + name + ".sqlite");
    try {
        auto store = std::make_unique<LocalStore>(path, std::move(seams));
        store->m_temporary = true;
        return store;
    } catch (...) {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        throw;
    }
}

fs::path LocalStore::setAside(const fs::path& path, Date now, const Move& move) {
    const Move rename =
        move ? move : Move([](const char* from, const char* to) { return std::rename(from, to); });
    const std::string base = path.string() + ".damaged-" + dayString(now);
    std::string target = base;
    std::error_code error;
    for (int n = 2; fs::exists(target, error) || fs::exists(target + "-wal", error) ||
                    fs::exists(target + "-shm", error);
         ++n) {
        target = base + "-" + std::to_string(n);
    }
    // The file first: once it has gone, nothing opens its -wal at the old name as the log of
    // a new file. All three or none: a file without its WAL would lose what the WAL holds.
    std::vector<const char*> moved;
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const std::string from = path.string() + suffix;
        if (!fs::exists(from, error)) continue;
        if (rename(from.c_str(), (target + suffix).c_str()) != 0) {
            const int code = errno;
            std::string left;
            for (auto back = moved.rbegin(); back != moved.rend(); ++back) {
                if (rename((target + *back).c_str(), (path.string() + *back).c_str()) != 0)
                    left += (left.empty() ? "" : ", ") + target + *back;
            }
            FileSync::syncFolder(path.parent_path());
            if (!left.empty()) {
                throw SplitStore(StoreError("cannot move " + from + " aside (" +
                                                std::strerror(code) + "), nor move back " + left,
                                            StoreError::causeOfErrno(code)),
                                 fs::path(target));
            }
            throw StoreError("cannot move " + from + " aside: " + std::strerror(code),
                             StoreError::causeOfErrno(code));
        }
        moved.push_back(suffix);
    }
    // The new names last through a power cut before a new file takes the old one.
    FileSync::syncFolder(path.parent_path());
    return target;
}

void LocalStore::holdUntilVerified() {
    std::lock_guard lock(m_mutex);
    m_awaitingVerify = true;
    m_checkAbandoned = false;
}

void LocalStore::abandonCheck() {
    std::lock_guard lock(m_mutex);
    // A check under way ends by itself and lets everyone go.
    if (!m_awaitingVerify || m_checker != std::thread::id()) return;
    m_awaitingVerify = false;
    m_checkAbandoned = true;
    m_verified.notify_all();
}

void LocalStore::verify(const std::function<void()>& firstRead) {
    // Not hold(): this is what the others wait for.
    std::unique_lock lock(m_mutex);
    const auto release = [this] {
        m_awaitingVerify = false;
        m_checker = std::thread::id();
        m_verified.notify_all();
    };
    try {
        if (m_refused) throw *m_refused;
        // The first read's own calls go through; everyone else's wait for its end.
        m_checker = std::this_thread::get_id();
        std::string verdict;
        try {
            if (m_checking) {
                openAsFound();
                readableAsFound();
            }
            verdict = quickCheck(m_db);
        } catch (const StoreError& error) {
            refuse(error);
        }
        if (verdict != "ok") refuse(StoreError(verdict, StoreError::Cause::damaged));
        if (firstRead) {
            // The quick check does not compare indexes with their tables: a read that fails now
            // is damage all the same.
            lock.unlock();
            std::optional<StoreError> failed;
            try {
                firstRead();
            } catch (const StoreError& error) {
                failed = error;
            } catch (const std::exception& error) {
                failed = StoreError(error.what());
            }
            lock.lock();
            if (failed) refuse(*failed);
        }
        if (m_checking) {
            // Checked: only now may the file become today's store.
            try {
                m_db.close();
                SqliteDatabase db(m_path);
                prepareForWriting(db);
                m_db = std::move(db);
                m_checking = false;
                m_madeSideFiles.clear();
            } catch (const StoreError& error) {
                refuse(error);
            }
        }
    } catch (...) {
        if (!lock.owns_lock()) lock.lock();
        release();
        throw;
    }
    m_checkAbandoned = false;
    m_db.setCheckpointOnClose(true);
    release();
}

void LocalStore::openAsFound() {
    if (m_db.isOpen()) return;
    for (const char* suffix : kSideFiles) {
        if (!isThere(m_path.string() + suffix)) m_madeSideFiles.emplace_back(suffix);
    }
    m_db = SqliteDatabase(m_path, SqliteDatabase::Mode::readOnly);
}

void LocalStore::readableAsFound() {
    std::vector<std::string> tables;
    try {
        tables = tablesOf(m_db);
    } catch (const StoreError& error) {
        if (error.sqliteCode() != SQLITE_READONLY_ROLLBACK) throw;
        rollBackHotJournal(m_path);
        tables = tablesOf(m_db);
    }
    m_db.run(kCacheSize);
    // The tables an older build did not make read as empty until the schema makes them: in the
    // connection's own temporary schema, never in the file.
    std::string script;
    for (const Table& table : kTables) {
        if (std::find(tables.begin(), tables.end(), table.name) != tables.end()) continue;
        script += "CREATE TEMP TABLE ";
        script += table.definition;
        script += ";\n";
    }
    if (!script.empty()) m_db.runScript("BEGIN;\n" + script + "COMMIT;");
}

void LocalStore::closeUnchecked() {
    m_upsert = SqliteStatement();
    m_db.close();
    for (const std::string& suffix : m_madeSideFiles) {
        const fs::path side = m_path.string() + suffix;
        std::error_code error;
        // A log that holds frames was written by someone else: it stays.
        if (suffix == "-wal" && (fs::file_size(side, error) != 0 || error)) continue;
        fs::remove(side, error);
    }
    m_madeSideFiles.clear();
}

void LocalStore::releaseMemory() {
    const auto lock = hold();
    m_db.run("PRAGMA shrink_memory");
}

void LocalStore::refuse(const StoreError& error) {
    // From now on nothing reaches the file, not even the checkpoint of a closing connection; a
    // file read as found keeps only the files it had.
    m_db.setCheckpointOnClose(false);
    if (m_checking) closeUnchecked();
    m_refused = error;
    throw error;
}

std::unique_lock<std::mutex> LocalStore::hold(Use use) {
    std::unique_lock lock(m_mutex);
    const std::thread::id self = std::this_thread::get_id();
    m_verified.wait(lock, [&] { return !m_awaitingVerify || m_checker == self; });
    if (m_refused) throw *m_refused;
    // A check begun after an abandoned one reads for itself.
    if (m_checkAbandoned && m_checker != self)
        throw StoreError("the collection was closed before it was checked");
    if (use == Use::write && m_checking && m_checker != self) {
        // A write that nobody checked the file for: the check comes first.
        lock.unlock();
        verify();
        return hold(use);
    }
    if (m_checking) openAsFound();
    return lock;
}

void LocalStore::run(std::string_view sql, std::span<const SqliteValue> bindings,
                     const SqliteDatabase::RowCallback& row) {
    // Any statement may write.
    const auto lock = hold(Use::write);
    m_db.run(sql, bindings, row);
}

// ---- Time ---------------------------------------------------------------------------------

Date LocalStore::roundedNow() const {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        m_seams.clock->wallNow().time_since_epoch())
                        .count();
    // Halves away from zero.
    const std::int64_t ms = ns >= 0 ? (ns + 500'000) / 1'000'000 : -((-ns + 500'000) / 1'000'000);
    return Date(std::chrono::milliseconds(ms));
}

Date LocalStore::nextStamp(Date after) const {
    const Date now = roundedNow();
    return now > after ? now : afterMillisecond(after);
}

double LocalStore::secondsNow() const {
    return std::chrono::duration<double>(m_seams.clock->wallNow().time_since_epoch()).count();
}

// ---- Records ------------------------------------------------------------------------------

template <StoreRecord T>
std::vector<T> LocalStore::records(std::string_view kind, bool includeDeleted) {
    std::vector<T> listed;
    std::vector<double> stamps;
    {
        const auto lock = hold();
        // Reserved once for every row of the kind, tombstones too; the capacity past the live
        // rows is never touched, so it costs no memory.
        std::int64_t bound = 0;
        const SqliteValue kindValue[] = {SqliteValue::text(std::string(kind))};
        m_db.run(kCountKind, kindValue,
                 [&](const SqliteStatement& row) { bound = row.integer(0); });
        listed.reserve(static_cast<std::size_t>(bound));
        stamps.reserve(static_cast<std::size_t>(bound));

        // Bodies are read and decoded a batch at a time, so the collection's texts and records
        // never sit in memory together.
        SqliteStatement statement = m_db.prepare(kList);
        statement.bindText(1, kind);
        statement.bindBoolean(2, includeDeleted);
        std::vector<std::string> batch(kListBatch);
        std::vector<double> batchStamps(kListBatch);
        std::vector<char> ok(kListBatch);
        bool more = true;
        while (more) {
            std::size_t count = 0;
            while (count < kListBatch && (more = statement.step())) {
                batchStamps[count] = statement.real(0);
                batch[count].assign(statement.textView(1));
                ++count;
            }
            const std::size_t base = listed.size();
            listed.resize(base + count);
            inSlices(count, [&](std::size_t, std::size_t from, std::size_t to) {
                for (std::size_t j = from; j < to; ++j) {
                    ok[j] = 0;
                    try {
                        listed[base + j] = JSON::decode<T>(batch[j]);
                        ok[j] = 1;
                    } catch (const DecodeError&) {
                        // Skipped, as if the row were not there.
                    }
                }
            });
            std::size_t kept = base;
            for (std::size_t j = 0; j < count; ++j) {
                if (!ok[j]) continue;
                if (kept != base + j) listed[kept] = std::move(listed[base + j]);
                stamps.push_back(batchStamps[j]);
                ++kept;
            }
            listed.resize(kept);
        }
    }
    // Newest first; equal stamps keep the order they were read in.
    std::vector<std::size_t> order(listed.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return stamps[a] > stamps[b]; });
    permute(listed, order);
    return listed;
}

std::vector<CollectionItem> LocalStore::items() {
    return records<CollectionItem>(itemKind, false);
}

std::vector<CollectionItem> LocalStore::itemsWithIds(const std::vector<std::string>& ids) {
    std::vector<std::string> bodies;
    {
        const auto lock = hold();
        SqliteStatement statement = m_db.prepare(kLiveById);
        for (const std::string& id : ids) {
            statement.reset();
            statement.bindText(1, itemKind);
            statement.bindText(2, id);
            while (statement.step()) bodies.emplace_back(statement.textView(0));
        }
    }
    std::vector<CollectionItem> found;
    found.reserve(bodies.size());
    for (const std::string& body : bodies) {
        try {
            found.push_back(JSON::decode<CollectionItem>(body));
        } catch (const DecodeError&) {
            // Left out, as items() leaves it out.
        }
    }
    return found;
}

void LocalStore::saveItem(const CollectionItem& item) {
    CollectionItem stamped = item;
    stamped.updatedAt = nextStamp(item.updatedAt);
    const std::string body = JSON::encode(stamped);
    const auto lock = hold(Use::write);
    upsert(itemKind, stamped.id, body, stamped.updatedAt, true, stamped.deleted);
}

void LocalStore::upsert(std::string_view kind, std::string_view id, std::string_view body,
                        Date stamp, bool dirty, bool deleted) {
    if (!m_upsert.valid()) m_upsert = m_db.prepare(kUpsert);
    try {
        bindUpsert(m_upsert, kind, id, body, stamp, dirty, deleted);
        runOnce(m_upsert);
    } catch (...) {
        m_upsert.reset();
        throw;
    }
}

std::vector<LocalStore::SaveResult> LocalStore::saveItems(
    const std::vector<CollectionItem>& items) {
    std::vector<SaveResult> results(items.size());
    const std::vector<std::size_t> order =
        keyOrder(items.size(), [&](std::size_t i) -> const std::string& { return items[i].id; });

    // Stamps and encodes a group of holdings outside the lock; the next group is encoded while
    // this one is written, so the encoding hides behind the commits' disk waits.
    using Bodies = std::vector<std::optional<std::string>>;
    const auto encodeGroup = [&](std::size_t group) {
        Bodies bodies(std::min(items.size() - group, kEncodeGroup));
        inSlices(bodies.size(), [&](std::size_t, std::size_t from, std::size_t to) {
            // One copy per slice, assigned over: its texts keep their buffers.
            CollectionItem stamped;
            for (std::size_t p = group + from; p < group + to; ++p) {
                const std::size_t i = order[p];
                stamped = items[i];
                stamped.updatedAt = nextStamp(items[i].updatedAt);
                results[i].stamp = stamped.updatedAt;
                try {
                    bodies[p - group] = JSON::encode(stamped);
                } catch (const EncodeError& error) {
                    results[i].error = error.what();
                }
            }
        });
        return bodies;
    };
    std::future<Bodies> next;
    Bodies encoded;
    for (std::size_t group = 0; group < items.size(); group += kEncodeGroup) {
        encoded = group == 0 ? encodeGroup(0) : next.get();
        if (group + kEncodeGroup < items.size()) {
            next = std::async(std::launch::async, encodeGroup, group + kEncodeGroup);
        }
        const std::size_t groupEnd = group + encoded.size();
        for (std::size_t begin = group; begin < groupEnd; begin += kChunk) {
            writeHoldings(items, order, encoded, group, begin, std::min(groupEnd, begin + kChunk),
                          results);
        }
    }
    return results;
}

void LocalStore::writeHoldings(const std::vector<CollectionItem>& items,
                               const std::vector<std::size_t>& order,
                               const std::vector<std::optional<std::string>>& bodies,
                               std::size_t first, std::size_t begin, std::size_t end,
                               std::vector<SaveResult>& results) {
    const auto lock = hold(Use::write);
    RollbackGuard guard(m_db);
    // Positions written in the open transaction; their holdings are saved only once it commits.
    std::vector<std::size_t> pending;
    const auto settle = [&](bool committed, const std::string& error) {
        for (const std::size_t p : pending) {
            results[order[p]].saved = committed;
            if (!committed) results[order[p]].error = error;
        }
        pending.clear();
    };
    // Positions to write again before going on, after a rollback took them.
    std::vector<std::size_t> again;
    std::size_t next = begin;
    for (;;) {
        std::size_t p = 0;
        if (!again.empty()) {
            p = again.front();
            again.erase(again.begin());
        } else if (next < end) {
            p = next++;
        } else {
            break;
        }
        const auto& body = bodies[p - first];
        if (!body) continue;
        const std::size_t i = order[p];
        try {
            if (!m_db.inTransaction()) m_db.run("BEGIN IMMEDIATE");
            upsert(itemKind, items[i].id, *body, results[i].stamp, true, items[i].deleted);
            pending.push_back(p);
        } catch (const StoreError& error) {
            results[i].error = error.message();
            if (m_db.inTransaction()) continue;
            // SQLite rolled the transaction back. As when holdings were written in input order,
            // the holding takes with it those of its input group of kChunk that precede it; the
            // others it took are written again, in their order.
            std::vector<std::size_t> rewrite;
            for (const std::size_t q : pending) {
                const std::size_t j = order[q];
                if (j / kChunk == i / kChunk && j < i) {
                    results[j].saved = false;
                    results[j].error = "rolled back with a later holding: " + error.message();
                } else {
                    rewrite.push_back(q);
                }
            }
            pending.clear();
            again.insert(again.begin(), rewrite.begin(), rewrite.end());
        }
    }
    if (m_db.inTransaction()) {
        try {
            m_db.run("COMMIT");
            settle(true, {});
        } catch (const StoreError& error) {
            settle(false, error.message());
        }
    }
}

std::optional<std::vector<LocalStore::SaveResult>> LocalStore::importCollection(
    const std::vector<Portfolio>& binders, const std::vector<CardSummary>& cards,
    const std::vector<CollectionItem>& items, std::stop_token stop,
    const std::function<void(std::size_t, std::size_t)>& progress) {
    std::vector<SaveResult> results(items.size());
    const std::vector<std::size_t> order =
        keyOrder(items.size(), [&](std::size_t i) -> const std::string& { return items[i].id; });
    // Everything encoded before the lock is taken; only the writes hold it.
    std::vector<std::optional<std::string>> itemBodies(items.size());
    inSlices(items.size(), [&](std::size_t, std::size_t from, std::size_t to) {
        CollectionItem stamped;
        for (std::size_t p = from; p < to; ++p) {
            const std::size_t i = order[p];
            stamped = items[i];
            stamped.updatedAt = nextStamp(items[i].updatedAt);
            results[i].stamp = stamped.updatedAt;
            try {
                itemBodies[p] = JSON::encode(stamped);
            } catch (const EncodeError& error) {
                results[i].error = error.what();
            }
        }
    });
    const Date binderStamp = roundedNow();
    std::vector<std::optional<std::string>> binderBodies(binders.size());
    for (std::size_t i = 0; i < binders.size(); ++i) {
        Portfolio stamped = binders[i];
        stamped.updatedAt = binderStamp;
        try {
            binderBodies[i] = JSON::encode(stamped);
        } catch (const EncodeError&) {
        }
    }
    std::vector<std::optional<std::string>> cardBodies(cards.size());
    for (std::size_t i = 0; i < cards.size(); ++i) {
        try {
            cardBodies[i] = JSON::encode(cards[i]);
        } catch (const EncodeError&) {
        }
    }
    const double cachedAt = secondsNow();

    const auto lock = hold(Use::write);
    RollbackGuard guard(m_db);
    if (stop.stop_requested()) return std::nullopt;
    m_db.run("BEGIN IMMEDIATE");
    // A refused statement leaves the transaction open and only its record out; one that made
    // SQLite roll back has taken the earlier records with it, so the whole import fails.
    const auto attempt = [&](auto&& write) -> std::optional<std::string> {
        try {
            write();
            return std::nullopt;
        } catch (const StoreError& error) {
            if (!m_db.inTransaction()) throw;
            return error.message();
        }
    };
    for (std::size_t i = 0; i < binders.size(); ++i) {
        if (!binderBodies[i]) continue;
        (void)attempt([&] {
            upsert(portfolioKind, binders[i].id, *binderBodies[i], binderStamp, true,
                   binders[i].deleted);
        });
    }
    SqliteStatement cacheCard;
    for (std::size_t i = 0; i < cards.size(); ++i) {
        if (!cardBodies[i]) continue;
        (void)attempt([&] {
            if (!cacheCard.valid()) cacheCard = m_db.prepare(kCacheCard);
            try {
                cacheCard.bindInteger(1, cards[i].id);
                cacheCard.bindText(2, *cardBodies[i]);
                cacheCard.bindReal(3, cachedAt);
                runOnce(cacheCard);
            } catch (...) {
                cacheCard.reset();
                throw;
            }
        });
    }
    for (std::size_t p = 0; p < order.size(); ++p) {
        if (p % kChunk == 0) {
            if (stop.stop_requested()) return std::nullopt;  // the guard rolls back
            if (progress) progress(p, order.size());
        }
        const std::size_t i = order[p];
        if (!itemBodies[p]) continue;
        if (auto refused = attempt([&] {
                upsert(itemKind, items[i].id, *itemBodies[p], results[i].stamp, true,
                       items[i].deleted);
            })) {
            results[i].error = std::move(*refused);
            continue;
        }
        results[i].saved = true;
    }
    if (stop.stop_requested()) return std::nullopt;
    m_db.run("COMMIT");
    if (progress) progress(order.size(), order.size());
    return results;
}

void LocalStore::deleteItem(const CollectionItem& item) {
    CollectionItem tombstone = item;
    tombstone.deleted = true;
    tombstone.updatedAt = nextStamp(item.updatedAt);
    const std::string body = JSON::encode(tombstone);
    const auto lock = hold(Use::write);
    upsert(itemKind, tombstone.id, body, tombstone.updatedAt, true, true);
}

std::vector<Portfolio> LocalStore::portfolios() {
    std::vector<Portfolio> listed = records<Portfolio>(portfolioKind, false);
    // Root-locale lower case, compared by code points (UTF-8 bytes order the same way).
    std::vector<std::pair<std::string, std::size_t>> keys;
    keys.reserve(listed.size());
    for (std::size_t i = 0; i < listed.size(); ++i)
        keys.emplace_back(Unicode::lower(listed[i].name), i);
    std::stable_sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
        const auto& left = listed[a.second];
        const auto& right = listed[b.second];
        if (left.sort != right.sort) return left.sort < right.sort;
        return a.first < b.first;
    });
    std::vector<Portfolio> sorted;
    sorted.reserve(listed.size());
    for (const auto& key : keys) sorted.push_back(std::move(listed[key.second]));
    return sorted;
}

void LocalStore::savePortfolio(const Portfolio& portfolio) {
    Portfolio stamped = portfolio;
    stamped.updatedAt = roundedNow();
    const std::string body = JSON::encode(stamped);
    const auto lock = hold(Use::write);
    upsert(portfolioKind, stamped.id, body, stamped.updatedAt, true, stamped.deleted);
}

void LocalStore::deletePortfolio(const Portfolio& portfolio) {
    Portfolio tombstone = portfolio;
    tombstone.deleted = true;
    // One hold for the tombstone and the detaching, so no holding can be saved into the binder
    // in between; one transaction, so a crash cannot split them.
    const auto lock = hold(Use::write);
    tombstone.updatedAt = roundedNow();
    const std::string body = JSON::encode(tombstone);
    transact(m_db, [&] {
        upsert(portfolioKind, tombstone.id, body, tombstone.updatedAt, true, true);
        std::vector<CollectionItem> holdings =
            decodeAll<CollectionItem>(listBodies(m_db, itemKind, false));
        SqliteStatement statement;
        for (auto& holding : holdings) {
            if (holding.portfolioId != portfolio.id) continue;
            holding.portfolioId.reset();
            holding.updatedAt = nextStamp(holding.updatedAt);
            const std::string detached = JSON::encode(holding);
            if (!statement.valid()) statement = m_db.prepare(kUpsert);
            bindUpsert(statement, itemKind, holding.id, detached, holding.updatedAt, true,
                       holding.deleted);
            runOnce(statement);
        }
    });
}

std::vector<WatchItem> LocalStore::watchItems() {
    return records<WatchItem>(watchKind, false);
}

std::optional<WatchItem> LocalStore::watchItem(std::int64_t printingId) {
    for (auto& entry : watchItems()) {
        if (entry.printingId == printingId) return std::move(entry);
    }
    return std::nullopt;
}

bool LocalStore::toggleWatch(std::int64_t printingId, std::int64_t cardId) {
    // The lookup and the write under one hold: two callers cannot both create an entry.
    const auto lock = hold(Use::write);
    std::optional<WatchItem> found;
    for (auto& entry : decodeAll<WatchItem>(listBodies(m_db, watchKind, false))) {
        if (entry.printingId == printingId) {
            found = std::move(entry);
            break;
        }
    }
    WatchItem entry;
    if (found) {
        entry = std::move(*found);
        entry.deleted = true;
    } else {
        entry.id = m_seams.newId();
        entry.printingId = printingId;
        entry.cardId = cardId;
    }
    entry.updatedAt = roundedNow();
    const std::string body = JSON::encode(entry);
    upsert(watchKind, entry.id, body, entry.updatedAt, true, entry.deleted);
    return !entry.deleted;
}

std::int64_t LocalStore::pendingCount() {
    std::int64_t count = 0;
    const auto lock = hold();
    m_db.run(kPending, {}, [&](const SqliteStatement& row) { count = row.integer(0); });
    return count;
}

template <StoreRecord T>
std::vector<T> LocalStore::dirtyRecords(std::string_view kind) {
    std::vector<std::string> texts;
    {
        const auto lock = hold();
        texts = bodies(m_db, kDirty, {SqliteValue::text(std::string(kind))});
    }
    return decodeAll<T>(texts);
}

void LocalStore::markClean(std::string_view kind, const std::vector<Stamp>& stamps) {
    const std::vector<std::size_t> order =
        keyOrder(stamps.size(), [&](std::size_t i) -> const std::string& { return stamps[i].id; });
    for (std::size_t begin = 0; begin < stamps.size(); begin += kChunk) {
        const std::size_t end = std::min(stamps.size(), begin + kChunk);
        const auto lock = hold(Use::write);
        transact(m_db, [&] {
            SqliteStatement statement = m_db.prepare(kMarkClean);
            for (std::size_t p = begin; p < end; ++p) {
                const Stamp& stamp = stamps[order[p]];
                statement.bindText(1, kind);
                statement.bindText(2, stamp.id);
                statement.bindReal(3, seconds(stamp.updatedAt));
                runOnce(statement);
            }
        });
    }
}

void LocalStore::markAllDirty() {
    const auto lock = hold(Use::write);
    m_db.run(kMarkAllDirty);
}

template <StoreRecord T>
bool LocalStore::applyRemote(std::string_view kind, const std::string& id, const T& record,
                             Date updatedAt, bool deleted) {
    const Encoded encoded = encodeLater(record);
    // The read and the write under one hold: a save landing between them would be overwritten
    // and marked clean.
    const auto lock = hold(Use::write);
    SqliteStatement read = m_db.prepare(kReadStamp);
    SqliteStatement write = m_db.prepare(kApplyRemote);
    return applyOne(read, write, kind, id, encoded, updatedAt, deleted);
}

template <StoreRecord T>
std::vector<bool> LocalStore::applyRemote(std::string_view kind,
                                          const std::vector<Remote<T>>& records) {
    std::vector<bool> written(records.size());
    // Writes records [from, to) in id order, in groups of kChunk.
    const auto applyRange = [&](std::size_t from, std::size_t to) {
        const std::vector<std::size_t> order = keyOrder(
            to - from, [&](std::size_t p) -> const std::string& { return records[from + p].id; });
        std::vector<Encoded> encoded;
        std::size_t group = 0;  // position of encoded[0]
        for (std::size_t begin = 0; begin < order.size(); begin += kChunk) {
            const std::size_t end = std::min(order.size(), begin + kChunk);
            if (begin == group + encoded.size()) {
                group = begin;
                encoded.assign(std::min(order.size() - begin, kEncodeGroup), Encoded{});
                inSlices(encoded.size(), [&](std::size_t, std::size_t first, std::size_t last) {
                    for (std::size_t p = first; p < last; ++p) {
                        encoded[p] = encodeLater(records[from + order[group + p]].record);
                    }
                });
            }
            const auto lock = hold(Use::write);
            transact(m_db, [&] {
                SqliteStatement read = m_db.prepare(kReadStamp);
                SqliteStatement write = m_db.prepare(kApplyRemote);
                for (std::size_t p = begin; p < end; ++p) {
                    const std::size_t i = from + order[p];
                    const auto& remote = records[i];
                    written[i] = applyOne(read, write, kind, remote.id, encoded[p - group],
                                          remote.updatedAt, remote.deleted);
                }
            });
        }
    };
    // A copy that cannot be encoded stops the batch once it is to be written, with only the
    // copies before it in the input written: the batch is cut there, and each part is written in
    // id order.
    std::vector<char> unencodable(records.size(), 0);
    inSlices(records.size(), [&](std::size_t, std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            unencodable[i] = encodeLater(records[i].record).failure != nullptr;
        }
    });
    for (std::size_t start = 0; start < records.size();) {
        std::size_t stop = start;
        while (stop < records.size() && !unencodable[stop]) ++stop;
        applyRange(start, stop);
        if (stop < records.size()) applyRange(stop, stop + 1);
        start = stop + 1;
    }
    return written;
}

// ---- Card cache, settings, valuations ----------------------------------------------------

void LocalStore::cacheCard(const CardSummary& card) {
    const std::string body = JSON::encode(card);
    const SqliteValue bindings[] = {SqliteValue::integer(card.id), SqliteValue::text(body),
                                    SqliteValue::real(secondsNow())};
    const auto lock = hold(Use::write);
    m_db.run(kCacheCard, bindings);
}

std::vector<bool> LocalStore::cacheCards(const std::vector<CardSummary>& cards) {
    std::vector<bool> cached(cards.size(), false);
    std::vector<std::optional<std::string>> bodies(cards.size());
    for (std::size_t i = 0; i < cards.size(); ++i) {
        try {
            bodies[i] = JSON::encode(cards[i]);
        } catch (const EncodeError&) {
        }
    }
    // In id order, so each commit touches few pages; equal ids keep their order and the later
    // copy wins, as one cacheCard after another would.
    std::vector<std::size_t> order(cards.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return cards[a].id < cards[b].id; });
    const double now = secondsNow();
    for (std::size_t begin = 0; begin < order.size(); begin += kChunk) {
        const std::size_t end = std::min(order.size(), begin + kChunk);
        const auto lock = hold(Use::write);
        RollbackGuard guard(m_db);
        std::vector<std::size_t> pending;
        SqliteStatement statement;
        for (std::size_t k = begin; k < end; ++k) {
            const std::size_t i = order[k];
            if (!bodies[i]) continue;
            try {
                if (!m_db.inTransaction()) m_db.run("BEGIN IMMEDIATE");
                if (!statement.valid()) statement = m_db.prepare(kCacheCard);
                statement.bindInteger(1, cards[i].id);
                statement.bindText(2, *bodies[i]);
                statement.bindReal(3, now);
                runOnce(statement);
                pending.push_back(i);
            } catch (const StoreError&) {
                statement = SqliteStatement();
                // SQLite rolled the transaction back: nothing before this card stays.
                if (!m_db.inTransaction()) pending.clear();
            }
        }
        if (!m_db.inTransaction()) continue;
        try {
            m_db.run("COMMIT");
            for (const std::size_t i : pending) cached[i] = true;
        } catch (const StoreError&) {
        }
    }
    return cached;
}

std::unordered_map<std::int64_t, CardSummary> LocalStore::cachedCards(
    const std::vector<std::int64_t>& ids) {
    std::unordered_map<std::int64_t, CardSummary> cards;
    if (ids.empty()) return cards;
    std::vector<std::int64_t> unique = ids;
    std::sort(unique.begin(), unique.end());
    unique.erase(std::unique(unique.begin(), unique.end()), unique.end());

    const auto sqlFor = [](std::size_t count) {
        std::string sql = "SELECT body FROM card_cache WHERE id IN (";
        for (std::size_t i = 0; i < count; ++i) sql += i == 0 ? "?" : ",?";
        sql += ")";
        return sql;
    };

    std::vector<std::string> texts;
    {
        const auto lock = hold();
        // Long lists go in pieces: one statement may not exceed the library's parameter limit.
        const std::size_t perStatement = std::max<std::size_t>(
            1, std::min<std::size_t>(kIdsPerStatement,
                                     static_cast<std::size_t>(std::max(1, m_db.variableLimit()))));
        SqliteStatement full;
        for (std::size_t begin = 0; begin < unique.size(); begin += perStatement) {
            const std::size_t count = std::min(perStatement, unique.size() - begin);
            SqliteStatement partial;
            if (count == perStatement && !full.valid()) full = m_db.prepare(sqlFor(count));
            if (count != perStatement) partial = m_db.prepare(sqlFor(count));
            SqliteStatement& statement = count == perStatement ? full : partial;
            for (std::size_t i = 0; i < count; ++i) {
                statement.bindInteger(static_cast<int>(i + 1), unique[begin + i]);
            }
            while (statement.step()) texts.push_back(statement.text(0));
            statement.reset();
        }
    }
    // Each slice decodes straight into its own map, and the maps' nodes are moved into one: no
    // list of every card in between. Unreadable bodies are skipped; of two bodies naming one
    // card, the later row wins, within a slice as across them (merge keeps what is there).
    using Cards = std::unordered_map<std::int64_t, CardSummary>;
    std::vector<Cards> parts(sliceCount(texts.size()));
    inSlices(texts.size(), [&](std::size_t slice, std::size_t begin, std::size_t end) {
        Cards& part = parts[slice];
        part.reserve(end - begin);
        for (std::size_t i = begin; i < end; ++i) {
            try {
                CardSummary card = JSON::decode<CardSummary>(texts[i]);
                const std::int64_t id = card.id;
                part.insert_or_assign(id, std::move(card));
            } catch (const DecodeError&) {
            }
        }
    });
    cards = std::move(parts.back());
    cards.reserve(texts.size());
    for (std::size_t k = parts.size() - 1; k-- > 0;) cards.merge(parts[k]);
    return cards;
}

std::optional<std::string> LocalStore::metaValue(const std::string& key) {
    std::optional<std::string> value;
    const SqliteValue bindings[] = {SqliteValue::text(key)};
    const auto lock = hold();
    m_db.run(kReadMeta, bindings, [&](const SqliteStatement& row) { value = row.text(0); });
    return value;
}

void LocalStore::setMeta(const std::optional<std::string>& value, const std::string& key) {
    const auto lock = hold(Use::write);
    if (value) {
        const SqliteValue bindings[] = {SqliteValue::text(key), SqliteValue::text(*value)};
        m_db.run(kWriteMeta, bindings);
    } else {
        const SqliteValue bindings[] = {SqliteValue::text(key)};
        m_db.run(kDeleteMeta, bindings);
    }
}

void LocalStore::saveValuation(const Valuation& valuation, const std::string& key) {
    // Encoded before the lock: the items on a few threads when there are many.
    Valuation header;
    header.currency = valuation.currency;
    header.range = valuation.range;
    header.mode = valuation.mode;
    header.points = valuation.points;
    header.current = valuation.current;
    header.costBasis = valuation.costBasis;
    header.change1d = valuation.change1d;
    header.change30d = valuation.change30d;
    header.pricedItems = valuation.pricedItems;
    header.unpricedItems = valuation.unpricedItems;
    header.backfilledItems = valuation.backfilledItems;
    header.requestedCurrency = valuation.requestedCurrency;
    header.currencyFallback = valuation.currencyFallback;
    const std::string headerBody = JSON::encode(header);
    const std::vector<ItemValue>& items = valuation.items;
    std::vector<std::string> bodies(items.size());
    inSlices(items.size(), [&](std::size_t, std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) bodies[i] = JSON::encode(items[i]);
    });
    const auto count = static_cast<std::int64_t>(items.size());
    const auto lock = hold(Use::write);
    // One transaction: a reader sees the old valuation or the new one, never a mix.
    transact(m_db, [&] {
        const SqliteValue headerBindings[] = {SqliteValue::text(key), SqliteValue::text(headerBody),
                                              SqliteValue::integer(count)};
        m_db.run(kWriteValuation, headerBindings);
        SqliteStatement write = m_db.prepare(kWriteValuationItem);
        for (std::size_t i = 0; i < bodies.size(); ++i) {
            write.bindText(1, key);
            write.bindInteger(2, static_cast<std::int64_t>(i));
            write.bindText(3, bodies[i]);
            runOnce(write);
        }
        const SqliteValue trimBindings[] = {SqliteValue::text(key), SqliteValue::integer(count)};
        m_db.run(kTrimValuationItems, trimBindings);
        // From the first save in this form on, those of the older form are fetched again.
        m_db.run(kDropOldValuations);
    });
}

std::optional<Valuation> LocalStore::cachedValuation(const std::string& key) {
    std::optional<std::string> headerBody;
    std::int64_t count = 0;
    std::vector<std::string> bodies;
    {
        const SqliteValue bindings[] = {SqliteValue::text(key)};
        const auto lock = hold();
        m_db.run(kReadValuation, bindings, [&](const SqliteStatement& row) {
            headerBody = row.text(0);
            count = row.integer(1);
        });
        if (headerBody) {
            bodies.reserve(static_cast<std::size_t>(std::max<std::int64_t>(count, 0)));
            m_db.run(kReadValuationItems, bindings,
                     [&](const SqliteStatement& row) { bodies.push_back(row.text(0)); });
        }
    }
    if (!headerBody) {
        // Only the older form: read as it is until a save replaces it.
        const std::optional<std::string> text = metaValue(std::string(kOldValuationPrefix) + key);
        if (!text) return std::nullopt;
        try {
            return JSON::decode<Valuation>(*text);
        } catch (const DecodeError&) {
            return std::nullopt;
        }
    }
    try {
        Valuation valuation = JSON::decode<Valuation>(*headerBody);
        if (static_cast<std::int64_t>(bodies.size()) != count) return std::nullopt;
        valuation.items = decodeAll<ItemValue>(bodies);
        // An item that no longer decodes spoils the whole: its figures are in the totals.
        if (valuation.items.size() != bodies.size()) return std::nullopt;
        return valuation;
    } catch (const DecodeError&) {
        return std::nullopt;
    }
}

// ---- HTTP response cache -----------------------------------------------------------------

std::optional<CachedResponse> LocalStore::cachedResponse(const std::string& url) noexcept {
    std::optional<CachedResponse> found;
    try {
        const SqliteValue bindings[] = {SqliteValue::text(url)};
        const auto lock = hold();
        m_db.run(kLookup, bindings, [&](const SqliteStatement& row) {
            found = CachedResponse{row.text(0), row.blob(1)};
        });
    } catch (...) {
        // A failed lookup is a miss, or the row read before the failure.
    }
    return found;
}

void LocalStore::storeResponse(const std::string& url, const std::string& etag,
                               const std::string& body) noexcept {
    try {
        const double storedAt = secondsNow();
        const auto lock = hold(Use::write);
        // Bound straight from the caller's buffers: bodies can be large.
        SqliteStatement statement = m_db.prepare(kStore);
        statement.bindText(1, url);
        statement.bindText(2, etag);
        statement.bindBlob(3, body);
        statement.bindReal(4, storedAt);
        runOnce(statement);
    } catch (...) {
        // Dropped: the request itself already succeeded.
    }
    // Drawn whether or not the insert worked; the prune sorts the whole table, so it runs
    // after one store in 200 on average.
    bool prune = false;
    try {
        prune = m_seams.pruneDraw() == 0;
    } catch (...) {
    }
    if (!prune) return;
    try {
        const auto lock = hold(Use::write);
        m_db.run(kPrune);
    } catch (...) {
    }
}

// ---- Instantiations ------------------------------------------------------------------------

#define MARROWBY_STORE_RECORD(T)                                                                   \
    template std::vector<T> LocalStore::dirtyRecords<T>(std::string_view);                         \
    template bool LocalStore::applyRemote<T>(std::string_view, const std::string&, const T&, Date, \
                                             bool);                                                \
    template std::vector<bool> LocalStore::applyRemote<T>(                                         \
        std::string_view, const std::vector<LocalStore::Remote<T>>&);

MARROWBY_STORE_RECORD(CollectionItem)
MARROWBY_STORE_RECORD(Portfolio)
MARROWBY_STORE_RECORD(WatchItem)

#undef MARROWBY_STORE_RECORD

}  // namespace marrowby
