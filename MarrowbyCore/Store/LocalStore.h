// The on-device store: collection records, the card cache, settings values, cached valuations
// and the HTTP response cache, in one SQLite file. Every statement runs under one mutex, so the
// store may be called from any thread.
#pragma once

#include "MarrowbyCore/API/HTTPCacheStore.h"
#include "MarrowbyCore/JSON/Date.h"
#include "MarrowbyCore/Models/CardSummary.h"
#include "MarrowbyCore/Models/Valuation.h"
#include "MarrowbyCore/Store/CollectionItem.h"
#include "MarrowbyCore/Store/Portfolio.h"
#include "MarrowbyCore/Store/SqliteDatabase.h"
#include "MarrowbyCore/Store/StoreError.h"
#include "MarrowbyCore/Store/WatchItem.h"
#include "MarrowbyCore/Support/Clock.h"

#include <concepts>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace marrowby {

template <class T>
concept StoreRecord =
    std::same_as<T, CollectionItem> || std::same_as<T, Portfolio> || std::same_as<T, WatchItem>;

class LocalStore final : public HTTPCacheStore {
public:
    // Record kinds as the `record` table names them.
    static constexpr std::string_view itemKind = "item";
    static constexpr std::string_view portfolioKind = "portfolio";
    static constexpr std::string_view watchKind = "watch";

    // What the store reads from outside; empty members get the production defaults.
    struct Seams {
        std::shared_ptr<const Clock> clock;  // wall time for stamps (system clock)
        std::function<std::string()> newId;  // ids of new watch entries (random v4 UUIDs)
        std::function<int()> pruneDraw;      // 0...199 uniformly; the cache prunes on 0
    };

    // A record's id and the stamp it had when it was read (marking clean).
    struct Stamp {
        std::string id;
        Date updatedAt{};
    };

    // A copy of a record as the service sent it.
    template <StoreRecord T>
    struct Remote {
        std::string id;
        T record;
        Date updatedAt{};
        bool deleted = false;
    };

    // The outcome of one holding of saveItems.
    struct SaveResult {
        bool saved = false;  // committed, as a saveItem that returned
        Date stamp{};        // the stamp the holding was given
        std::string error;   // why it was not saved
    };

    // $XDG_DATA_HOME (when absolute), else ~/.local/share, then Marrowby/marrowby.sqlite.
    // Throws StoreError when the user has no home folder.
    [[nodiscard]] static std::filesystem::path defaultPath();

    // setAside moved some of a store's files and could not move them back: they are split
    // between the old name and `target`, and neither may be opened as it stands.
    class SplitStore final : public std::exception {
    public:
        SplitStore(StoreError error, std::filesystem::path target)
            : m_error(std::move(error)), m_target(std::move(target)) {}
        [[nodiscard]] const StoreError& error() const { return m_error; }
        [[nodiscard]] const std::filesystem::path& target() const { return m_target; }
        const char* what() const noexcept override { return m_error.what(); }

    private:
        StoreError m_error;
        std::filesystem::path m_target;
    };

    // Creates missing folders (mode 0700) and a missing file (mode 0600), opens the file and
    // runs the schema on a new one. A file that holds something is only read, as it was found,
    // until verify() has passed: no journal mode, no table, no checkpoint reaches it before, and
    // closing it unchecked leaves its folder as it was. Throws StoreError, whose cause tells a
    // damaged file from one that may not be used or a full disk.
    explicit LocalStore(std::filesystem::path path, Seams seams = {});
    // A store on a new private (0600) file in a new private (0700) folder of the temporary
    // folder, both removed with the store. Throws StoreError when neither can be made.
    [[nodiscard]] static std::unique_ptr<LocalStore> temporary(Seams seams = {});

    // Checks every page of the file (SQLite's quick check), then runs `firstRead`, whose calls
    // to the store go through while every other thread's wait; then a file read as found becomes
    // today's store (WAL mode, every table). A file that fails any step is refused from then on:
    // every call throws the same StoreError (cause damaged, or what stopped the check or the
    // read), and nothing more is written to it, not even at close. Calls that write fail until
    // the check has passed.
    void verify(const std::function<void()>& firstRead = {});
    // From now until verify() has run, every other call waits for it.
    void holdUntilVerified();
    // The check held for will not come (its caller stopped first): every call waiting for it,
    // and every later one until verify() passes, throws instead, so nothing waits forever and
    // nothing reaches an unchecked file. No effect while a check runs.
    void abandonCheck();
    // Gives back the page cache's memory; later calls read their pages from the file again.
    // After a read of the whole file the cache holds only its last pages, of little use to what
    // comes next.
    void releaseMemory();
    // Moves a store file that cannot be used out of the way, as "<name>.damaged-<UTC day>" (with
    // "-2", "-3", ... when that is taken), then its -wal and -shm beside it under the same new
    // name, and gives the new path. Throws StoreError when the files cannot be moved (whatever
    // moved is moved back), SplitStore when they cannot be moved back either.
    // `move` renames one file as rename(2) does (0, or -1 with errno set); tests fail some.
    using Move = std::function<int(const char* from, const char* to)>;
    static std::filesystem::path setAside(const std::filesystem::path& path, Date now,
                                          const Move& move = {});
    [[nodiscard]] bool isTemporary() const { return m_temporary; }

    ~LocalStore() override;
    LocalStore(const LocalStore&) = delete;
    LocalStore& operator=(const LocalStore&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }

    // One statement under the store's lock, as every operation runs its own (the sync engine's
    // session adoption, diagnostics). Row callbacks must not call back into the store.
    void run(std::string_view sql, std::span<const SqliteValue> bindings = {},
             const SqliteDatabase::RowCallback& row = {});

    // Holdings. Each save moves the holding's stamp at least one millisecond past its own.
    [[nodiscard]] std::vector<CollectionItem> items();
    // The live holdings among `ids` as items() would list them (one that cannot be decoded is
    // left out), in no particular order.
    [[nodiscard]] std::vector<CollectionItem> itemsWithIds(const std::vector<std::string>& ids);
    void saveItem(const CollectionItem& item);
    // saveItem for each holding, written in id order and committed in groups; results by input
    // position. One failure does not stop the rest.
    [[nodiscard]] std::vector<SaveResult> saveItems(const std::vector<CollectionItem>& items);
    void deleteItem(const CollectionItem& item);

    // One import in one transaction: the binders, then the cards' summaries, then the holdings,
    // so that after a crash the store holds all of it or none. A record whose own statement is
    // refused is left out (its result says why) and the rest goes on; a failure that ends the
    // transaction rolls everything back and throws StoreError. A stop request rolls everything
    // back too and gives none. progress(done, total) follows the holdings a thousand at a time,
    // under the store's lock: it must not call the store.
    [[nodiscard]] std::optional<std::vector<SaveResult>> importCollection(
        const std::vector<Portfolio>& binders, const std::vector<CardSummary>& cards,
        const std::vector<CollectionItem>& items, std::stop_token stop,
        const std::function<void(std::size_t, std::size_t)>& progress = {});

    // Binders, by sort and then by lower-cased name.
    [[nodiscard]] std::vector<Portfolio> portfolios();
    void savePortfolio(const Portfolio& portfolio);
    // Tombstones the binder and takes its live holdings out of it.
    void deletePortfolio(const Portfolio& portfolio);

    // Watch entries, newest first.
    [[nodiscard]] std::vector<WatchItem> watchItems();
    [[nodiscard]] std::optional<WatchItem> watchItem(std::int64_t printingId);
    // True when the printing is watched afterwards.
    bool toggleWatch(std::int64_t printingId, std::int64_t cardId);

    // Rows of every kind, tombstones included, with a change not yet synced.
    [[nodiscard]] std::int64_t pendingCount();

    // For the sync engine.
    template <StoreRecord T>
    [[nodiscard]] std::vector<T> dirtyRecords(std::string_view kind);
    // Clears the flag of each row whose stamp is unchanged, in id order; stops at the first
    // failure.
    void markClean(std::string_view kind, const std::vector<Stamp>& stamps);
    void markAllDirty();
    // Writes the service's copy unless the local row is dirty and newer; true when written.
    template <StoreRecord T>
    bool applyRemote(std::string_view kind, const std::string& id, const T& record, Date updatedAt,
                     bool deleted);
    // applyRemote for each copy, written in id order and committed in groups; results by input
    // position. Stops at the first failure: a copy that cannot be encoded stops it where it
    // stands in the input, a store error where it stands in id order.
    template <StoreRecord T>
    std::vector<bool> applyRemote(std::string_view kind, const std::vector<Remote<T>>& records);

    // Card summaries, settings values and valuations.
    void cacheCard(const CardSummary& card);
    // cacheCard for each summary, committed in groups; true for each summary that was cached.
    std::vector<bool> cacheCards(const std::vector<CardSummary>& cards);
    [[nodiscard]] std::unordered_map<std::int64_t, CardSummary> cachedCards(
        const std::vector<std::int64_t>& ids);
    [[nodiscard]] std::optional<std::string> metaValue(const std::string& key);
    // Stores `value` under `key` (the order of the setting API); no value deletes the key.
    void setMeta(const std::optional<std::string>& value, const std::string& key);
    // One valuation per key: a header row and a row per item, in one transaction; only items
    // whose text changed are rewritten. Drops every valuation still in the older form (one meta
    // row "valuation:<key>" each).
    void saveValuation(const Valuation& valuation, const std::string& key);
    // None when nothing is cached under the key or it no longer decodes; a key with only the
    // older form is read from it.
    [[nodiscard]] std::optional<Valuation> cachedValuation(const std::string& key);

    // HTTPCacheStore: never throws; a failed lookup is a miss, a failed store is dropped.
    std::optional<CachedResponse> cachedResponse(const std::string& url) noexcept override;
    void storeResponse(const std::string& url, const std::string& etag,
                       const std::string& body) noexcept override;

private:
    template <StoreRecord T>
    std::vector<T> records(std::string_view kind, bool includeDeleted);
    // One group of saveItems in one transaction: positions [begin, end) of `order`, the write
    // order; bodies[0] belongs to position `first`.
    void writeHoldings(const std::vector<CollectionItem>& items,
                       const std::vector<std::size_t>& order,
                       const std::vector<std::optional<std::string>>& bodies, std::size_t first,
                       std::size_t begin, std::size_t end, std::vector<SaveResult>& results);
    // Writes one record through the kept upsert statement; the lock must be held.
    void upsert(std::string_view kind, std::string_view id, std::string_view body, Date stamp,
                bool dirty, bool deleted);
    // The store's lock, or the refusal of a store that failed verify(). A write to a file read
    // as found, which nobody is checking, runs the check first.
    enum class Use { read, write };
    [[nodiscard]] std::unique_lock<std::mutex> hold(Use use = Use::read);
    [[noreturn]] void refuse(const StoreError& error);
    // The read-only connection of a file read as found, opened on first use; the side files
    // missing then are the ones closeUnchecked() removes.
    void openAsFound();
    // Before the check, on the read-only connection: a hot journal rolled back once a copy of the
    // file proved sound, and the tables the file lacks made in the connection's temporary schema.
    void readableAsFound();
    // Closes the read-only connection of a file never checked, and removes the side files it made
    // there (an empty -wal, the -shm), leaving the folder as it was found.
    void closeUnchecked();
    [[nodiscard]] Date roundedNow() const;
    [[nodiscard]] Date nextStamp(Date after) const;
    [[nodiscard]] double secondsNow() const;

    std::filesystem::path m_path;
    Seams m_seams;
    bool m_temporary = false;
    bool m_checking = false;  // read-only, as found, until verify() passes; guarded by m_mutex
    std::vector<std::string> m_madeSideFiles;  // guarded by m_mutex
    std::optional<StoreError> m_refused;       // guarded by m_mutex
    bool m_awaitingVerify = false;             // guarded by m_mutex
    bool m_checkAbandoned = false;             // guarded by m_mutex
    std::thread::id m_checker;                 // the thread running verify(); guarded by m_mutex
    std::condition_variable m_verified;
    std::mutex m_mutex;  // held for every statement; not recursive
    SqliteDatabase m_db;
    SqliteStatement m_upsert;  // prepared on first use; finalized before m_db closes
};

}  // namespace marrowby
