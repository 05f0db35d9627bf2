// The application's central state: pricing settings, the holdings, binders and watch entries
// as last read from the store, cached cards, valuation, games, alerts, the sign-in wall and
// the sync state, and the operations every window, page and menu command calls.
//
// Lives on the GUI thread. The store's lists are first read on the runner once the model is
// made (isLocalLoaded() tells when they are in); after that, store calls run synchronously there
// (a write and its reload are visible when an operation returns); every service, sync, account
// and keyring call runs on the model's TaskRunner and is applied back on the GUI thread. Each
// observed field has a getter and a change signal emitted only when the value really changed.
#pragma once

#include "MarrowbyCore/API/ServerError.h"
#include "MarrowbyCore/Accounts/SignInOptions.h"
#include "MarrowbyCore/JSON/Date.h"
#include "MarrowbyCore/Models/CardSet.h"
#include "MarrowbyCore/Models/CardSummary.h"
#include "MarrowbyCore/Models/Market.h"
#include "MarrowbyCore/Models/PriceAlert.h"
#include "MarrowbyCore/Models/PriceHistory.h"
#include "MarrowbyCore/Models/Valuation.h"
#include "MarrowbyCore/Store/CollectionCSV.h"
#include "MarrowbyCore/Store/CollectionItem.h"
#include "MarrowbyCore/Store/Portfolio.h"
#include "MarrowbyCore/Store/StoreError.h"
#include "MarrowbyCore/Store/WatchItem.h"
#include "MarrowbyCore/Support/Clock.h"
#include "MarrowbyFeatures/AppModel/AppLocale.h"
#include "MarrowbyFeatures/AppModel/ItemValueIndex.h"
#include "MarrowbyFeatures/AppModel/LoadFailure.h"
#include "MarrowbyFeatures/AppModel/Navigation.h"
#include "MarrowbyFeatures/AppModel/TaskRunner.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace marrowby {

class LocalStore;
class MarrowbyAPI;
class Scheduler;
class SyncEngine;
class TesmiraAccount;
class TesmiraAccountObject;
class ToastCenter;
class UndoManager;

// What the model reads from outside besides its services; empty members get the defaults.
struct AppModelSeams {
    std::shared_ptr<const Clock> clock;   // the system clock
    std::optional<AppLocale> locale;      // AppLocale::current()
    Scheduler* toastScheduler = nullptr;  // a timer scheduler of the toast center
    TaskRunner* runner = nullptr;         // a new runner; a given one becomes the model's child
    // Holds the first read of the store back until the call it is handed is made (the launch:
    // once the first window is painted, as the read's check of the whole file competes with
    // it on a small machine), or until firstReadLatest has passed; empty: the read starts at
    // once.
    std::function<void(std::function<void()> start)> holdFirstRead;
    std::chrono::milliseconds firstReadLatest{2000};
};

class AppModel final : public QObject {
    Q_OBJECT
public:
    using SteadyTime = std::chrono::steady_clock::time_point;

    using Seams = AppModelSeams;

    // Reads the pricing settings, then starts the first read of the store (its check, the lists
    // and the cached valuation) on the runner; writes nothing.
    AppModel(std::shared_ptr<MarrowbyAPI> api, std::shared_ptr<LocalStore> store,
             std::optional<LaunchRoute> route, std::shared_ptr<SyncEngine> sync,
             std::shared_ptr<TesmiraAccount> account, Seams seams = {}, QObject* parent = nullptr);
    // Stops and waits for the running core calls before the services go.
    ~AppModel() override;

    // Services.
    [[nodiscard]] const std::shared_ptr<MarrowbyAPI>& api() const { return m_api; }
    [[nodiscard]] const std::shared_ptr<LocalStore>& store() const { return m_store; }
    [[nodiscard]] const std::shared_ptr<SyncEngine>& sync() const { return m_sync; }
    [[nodiscard]] ToastCenter* toasts() const { return m_toasts; }
    [[nodiscard]] TaskRunner* runner() const { return m_runner; }
    [[nodiscard]] TesmiraAccountObject* account() const { return m_account; }
    [[nodiscard]] const std::shared_ptr<const Clock>& clock() const { return m_clock; }
    [[nodiscard]] const AppLocale& locale() const { return m_locale; }

    // Observed fields.
    [[nodiscard]] const std::optional<std::string>& syncStatus() const { return m_syncStatus; }
    [[nodiscard]] Market market() const { return m_market; }
    void setMarket(Market market);
    [[nodiscard]] const std::string& currency() const { return m_currency; }
    void setCurrency(std::string currency);
    [[nodiscard]] const std::vector<CollectionItem>& items() const { return *m_items; }
    [[nodiscard]] const std::vector<WatchItem>& watch() const { return m_watch; }
    [[nodiscard]] const std::unordered_map<std::int64_t, CardSummary>& cards() const {
        return *m_cards;
    }
    // The same lists for work on other threads: a change never edits one that is held.
    [[nodiscard]] std::shared_ptr<const std::vector<CollectionItem>> sharedItems() const {
        return m_items;
    }
    [[nodiscard]] std::shared_ptr<const std::unordered_map<std::int64_t, CardSummary>> sharedCards()
        const {
        return m_cards;
    }
    [[nodiscard]] const std::vector<Portfolio>& portfolios() const { return m_portfolios; }
    // Shared with the answer it came from and every index over it; never changed in place.
    [[nodiscard]] const std::shared_ptr<const Valuation>& valuation() const { return m_valuation; }
    [[nodiscard]] const std::optional<LoadFailure>& valuationFailure() const {
        return m_valuationFailure;
    }
    [[nodiscard]] bool isValuing() const { return m_isValuing; }
    [[nodiscard]] ChartRange range() const { return m_range; }
    void setRange(ChartRange range);
    [[nodiscard]] const std::string& mode() const { return m_mode; }
    void setMode(std::string mode);
    [[nodiscard]] const std::vector<Game>& games() const { return m_games; }
    // Why the last loadGames() brought no games; none once a load worked. Pages that need the
    // games show it instead of waiting for games that are not coming.
    [[nodiscard]] const std::optional<Failure>& gamesFailure() const { return m_gamesFailure; }
    [[nodiscard]] const std::optional<LaunchRoute>& route() const { return m_route; }
    [[nodiscard]] const std::optional<LoginWall>& loginWall() const { return m_loginWall; }
    void setLoginWall(std::optional<LoginWall> wall);
    // When the last sign-in wall was accepted (steady time); none before the first.
    [[nodiscard]] const std::optional<SteadyTime>& lastWallAt() const { return m_lastWallAt; }
    [[nodiscard]] const std::optional<std::string>& accountTier() const { return m_accountTier; }
    [[nodiscard]] const std::optional<SignInOptions>& signInOptions() const {
        return m_signInOptions;
    }
    [[nodiscard]] const std::vector<std::string>& supportedCurrencies() const {
        return m_supportedCurrencies;
    }
    [[nodiscard]] const std::vector<std::int64_t>& autoBrowse() const { return m_autoBrowse; }
    [[nodiscard]] const std::vector<PriceAlert>& alerts() const { return m_alerts; }
    [[nodiscard]] bool alertsLoaded() const { return m_alertsLoaded; }
    [[nodiscard]] const std::optional<LoadFailure>& alertsFailure() const {
        return m_alertsFailure;
    }
    [[nodiscard]] SettingsTab settingsTab() const { return m_settingsTab; }
    void setSettingsTab(SettingsTab tab);
    [[nodiscard]] bool debugAccountPopover() const { return m_debugAccountPopover; }
    void setDebugAccountPopover(bool shown);
    [[nodiscard]] const std::optional<std::string>& binderFilter() const { return m_binderFilter; }
    void setBinderFilter(std::optional<std::string> binderId);
    [[nodiscard]] bool syncing() const { return m_syncing; }
    [[nodiscard]] bool syncAgain() const { return m_syncAgain; }
    [[nodiscard]] const std::optional<Date>& lastSyncedAt() const { return m_lastSyncedAt; }

    // Whether the store's lists have been read: until then they are empty because they are not
    // in yet, not because the collection is.
    [[nodiscard]] bool isLocalLoaded() const { return m_localLoaded; }
    // Why the last read of the store failed (the lists shown are from before it); none after a
    // read that worked. While isLocalLoaded() is false, the store could not be used at all.
    [[nodiscard]] const std::optional<StoreError>& storeFailure() const { return m_storeFailure; }

    // Derived values.
    [[nodiscard]] std::optional<std::string> valuationError() const;
    // The holdings of the selected binder (all without one), in the order of items().
    [[nodiscard]] std::vector<CollectionItem> valuedItems() const;
    // The same of any holdings: those in `binder`, or all.
    [[nodiscard]] static std::vector<CollectionItem> valuedItems(
        const std::vector<CollectionItem>& items, const std::optional<std::string>& binder);
    // "US-USD-3m-actual", with "-b:" and the binder id when one is selected.
    [[nodiscard]] std::string valuationCacheKey() const;

    // Store reads and settings. A failed read keeps the lists and sets storeFailure(); false then.
    bool reloadLocal();
    void savePricing();

    // Holdings.
    [[nodiscard]] std::optional<std::int64_t> owned(std::int64_t cardId) const;
    [[nodiscard]] std::vector<CollectionItem> holdings(std::int64_t cardId) const;
    void add(const CollectionItem& item, const CardSummary& card, UndoManager* undoManager,
             bool toast);
    // Without `toast`, no "Saved" toast: an Undo restoring the holding posts none.
    void update(const CollectionItem& item, UndoManager* undoManager, bool toast = true);
    void remove(const CollectionItem& item, UndoManager* undoManager, bool toast);
    // Several holdings as one change: one reload, one Undo and one toast naming the count.
    void removeAll(const std::vector<CollectionItem>& items, UndoManager* undoManager, bool toast);
    void restore(const CollectionItem& item);
    void restoreAll(const std::vector<CollectionItem>& items);
    // Ends after the holding is written and the toast posted (or the failure shown), after an
    // import that runs meanwhile.
    QFuture<void> checkOff(const CardSummary& card);
    [[nodiscard]] std::optional<std::string> imageURL(const std::optional<std::string>& text) const;

    // Binders.
    Portfolio addBinder(const std::string& name);
    void renameBinder(const Portfolio& binder, const std::string& name);
    void removeBinder(const Portfolio& binder);
    [[nodiscard]] std::optional<std::string> binderName(
        const std::optional<std::string>& binderId) const;

    // Watch list.
    [[nodiscard]] bool isWatched(std::int64_t printingId) const;
    void toggleWatch(std::int64_t printingId, const CardSummary& card);

    // Catalogue.
    QFuture<void> loadGames();

    // Valuation. Each future here ends after its last GUI step.
    QFuture<void> refreshValuation();
    // The value of a holding in the current valuation.
    [[nodiscard]] std::optional<ItemValue> value(const std::string& holdingId) const;
    // The current valuation's entries by holding id, made once per valuation.
    [[nodiscard]] const ItemValueIndex& valueIndex() const { return *m_valueIndex; }
    [[nodiscard]] std::shared_ptr<const ItemValueIndex> sharedValueIndex() const {
        return m_valueIndex;
    }

    // Sync: one pass at a time; calls during a pass fold into one more.
    QFuture<void> syncNow();
    // Caches summaries of owned and watched cards that are missing, have an old image link or
    // are priced in another market than the current one.
    QFuture<void> refreshSummaries();

    // Price alerts.
    QFuture<void> loadAlerts();
    [[nodiscard]] std::vector<PriceAlert> alerts(std::int64_t printingId) const;
    // The result holds the service's failure, unchanged.
    QFuture<Result<std::monostate>> createAlert(const PriceAlertInput& input,
                                                const std::string& title);
    QFuture<void> setAlert(const PriceAlert& alert, bool active);
    QFuture<void> deleteAlert(const PriceAlert& alert);

    // CSV: the whole collection with the values of the current valuation; an import applied
    // (binders, cards, holdings), giving how many holdings were stored and how many skipped, or
    // the store's failure when its transaction failed (nothing of it is kept then). The import
    // runs on the runner and writes in one transaction, against the binders the store holds
    // then; importProgress follows its holdings, and the lists are applied once at the end.
    // Writes asked for meanwhile wait on the GUI thread's queue, not on the store, and are made
    // after it (or, when the model goes first, after the import has been stopped). A card lookup
    // that fails fails the import, which then writes nothing. An import that stored something
    // makes every earlier Undo stale (importCommitted): one pressed later, or during it, is
    // dropped with a word. A stop through `stop` rolls it back, leaves the lists as they were and
    // cancels the future.
    [[nodiscard]] std::string exportCSV() const;
    using ImportCounts = std::pair<int, int>;
    QFuture<Result<ImportCounts>> importCSV(CollectionCSV::ImportResult result);
    QFuture<Result<ImportCounts>> importCSV(
        std::shared_ptr<const CollectionCSV::ImportResult> result,
        std::optional<std::stop_source> stop = std::nullopt);
    [[nodiscard]] bool isImporting() const { return !m_imports.empty(); }
    // A store write that threw, an import's too: say so, in the words of the store's failure,
    // instead of confirming it.
    void warnWriteFailed(const std::exception_ptr& error);

    // Account, sign-in, login walls and what the server tells every client.
    [[nodiscard]] bool isSignedIn() const;
    QFuture<void> signIn(bool createAccount);
    void didSignIn();
    QFuture<void> signOut();
    void present(const LoginWall& wall);
    QFuture<void> refreshServerState();
    QFuture<void> refreshAccountInfo();

signals:
    void syncStatusChanged();
    void marketChanged();
    void currencyChanged();
    void itemsChanged();
    void watchChanged();
    void cardsChanged();
    void valuationChanged();
    void valuationFailureChanged();
    void isValuingChanged();
    void rangeChanged();
    void modeChanged();
    void gamesChanged();
    void routeChanged();
    void loginWallChanged();
    void lastWallAtChanged();
    void accountTierChanged();
    void signInOptionsChanged();
    void supportedCurrenciesChanged();
    void autoBrowseChanged();
    void portfoliosChanged();
    void alertsChanged();
    void alertsLoadedChanged();
    void alertsFailureChanged();
    void settingsTabChanged();
    void debugAccountPopoverChanged();
    void binderFilterChanged();
    void syncingChanged();
    void syncAgainChanged();
    void lastSyncedAtChanged();
    void isSignedInChanged();
    void localLoadedChanged();
    void storeFailureChanged();
    // Holdings of the running CSV import written so far, of all it will write.
    void importProgress(qint64 done, qint64 total);
    // A CSV import committed: what an Undo recorded before it would do no longer fits the
    // collection (a removal undone would stand beside the holdings imported in its place).
    void importCommitted();

private:
    friend class AppEnvironment;
    friend class AppModelTestPeer;
    friend class AppModelBenchPeer;

    // The background work an operation starts and never waits for.
    enum class FollowUp { revalueThenSync, sync, syncThenRevalue, revalue, serverState };
    void startFollowUp(FollowUp kind);

    // Assigns and tells observers when the value changed.
    template <class T>
    void assign(T& field, T value, void (AppModel::*changed)()) {
        if (field == value) return;
        field = std::move(value);
        emit(this->*changed)();
    }

    void setSyncStatus(std::optional<std::string> status);
    void setAccountTier(std::optional<std::string> tier);
    void setAlerts(std::vector<PriceAlert> alerts);
    // Empties the alerts for a sign-out; answers of calls made before then are not applied.
    void clearAlertsForSignOut();
    void warnAlertFailed(const Failure& failure);
    // A valuation with its index, both made on the runner: a big collection is not indexed on
    // the GUI thread when its values arrive.
    struct IndexedValuation {
        std::shared_ptr<const Valuation> valuation;
        std::shared_ptr<const ItemValueIndex> index;
    };
    [[nodiscard]] static IndexedValuation indexed(std::shared_ptr<const Valuation> valuation);
    // The cached valuation under `key`, indexed; none when absent or unreadable (the cache is
    // only a head start: what cannot be read is fetched again).
    [[nodiscard]] static IndexedValuation cachedIndexed(LocalStore& store, const std::string& key);
    // `index` is the valuation's, made on the runner; without one it is made here.
    void setValuation(std::shared_ptr<const Valuation> valuation,
                      std::shared_ptr<const ItemValueIndex> index = nullptr);
    // A successful answer for the selection with this cache key; shown at once and cached on the
    // runner, the future ending when it is.
    QFuture<void> applyValuation(std::shared_ptr<const Valuation> valuation, const std::string& key,
                                 std::shared_ptr<const ItemValueIndex> index = nullptr);
    // A new selection's figures, the moment it is chosen: its cached valuation, read here while
    // the collection is small; past that none, and the cached one read on the runner.
    void switchToCachedValuation();
    // The cached valuation of the current key, read on the runner and shown if the key is
    // still current and nothing newer was shown meanwhile.
    QFuture<void> showCachedValuation();
    QFuture<void> syncLoop();
    QFuture<void> runSyncPass();
    void syncFailed(const Failure& failure);
    // Every owned and watched card again, in the market now chosen.
    QFuture<void> refreshMarketSummaries();
    // Fetches and caches the cards `gather` names, gathered on the runner from the lists as
    // they are now (a big collection's cards are many), then reads the lists again.
    QFuture<void> fetchSummaries(std::function<std::vector<std::int64_t>()> gather);
    void onBinderFilterChanged(const std::optional<std::string>& previous);
    // After a write: the index entries of the holdings `removed` and of m_items' front, all but
    // its last `unchanged` holdings, which kept their places.
    void reindexFront(const std::vector<CollectionItem>& removed, std::size_t unchanged);
    // Indexes over items, watch and portfolios, rebuilt by reloadLocal; a holding's write
    // redoes only the entries of the holdings it moved.
    struct Owned {
        std::int64_t quantity = 0;
        // Positions counted from m_items' end (the oldest holding is 0), in list order: a
        // holding written at the front leaves every other one where it was.
        std::vector<std::size_t> fromEnd;
    };
    struct ListIndexes {
        std::unordered_map<std::int64_t, Owned> ownedByCard;
        std::unordered_set<std::int64_t> watchedPrintings;
        std::unordered_map<std::string, std::size_t> binderById;  // first binder with the id
    };
    // The four lists as the store holds them.
    struct LocalLists {
        std::vector<CollectionItem> items;
        std::vector<WatchItem> watch;
        std::vector<Portfolio> portfolios;
        std::unordered_map<std::int64_t, CardSummary> cards;
        // Made with the lists on the runner, so a big collection is not indexed on the GUI
        // thread; none: applyLocal makes them.
        std::optional<ListIndexes> indexes;
    };
    [[nodiscard]] static LocalLists readLocal(LocalStore& store);
    // readLocal() with the lists' indexes, for a read on the runner: the GUI thread only swaps
    // them in.
    [[nodiscard]] static LocalLists readIndexed(LocalStore& store);
    [[nodiscard]] static ListIndexes indexesOf(const std::vector<CollectionItem>& items,
                                               const std::vector<WatchItem>& watch,
                                               const std::vector<Portfolio>& portfolios);
    void applyLocal(LocalLists lists);
    // reloadLocal() for a change made off the GUI thread (a sync pass, fetched cards): the lists
    // are read and indexed on the runner and applied in one step. A list changed meanwhile
    // reads them again, so neither change is lost. The future ends once they are applied.
    QFuture<void> reloadLocalLater();
    // After a write that can change only the binders, or only the watch list and the cards it
    // names (`cardId` the one written): the same lists as reloadLocal() without reading a big
    // collection's holdings and cards again. Before the first read they read everything.
    bool reloadBinders();
    bool reloadWatch(std::int64_t cardId);
    // After writes of the holdings `ids` alone: those holdings and the cards they name are read
    // again and put where a full read would put them. When the store's order cannot be told
    // from the stamps (two of them equal), or before the first read, everything is read.
    bool reloadHoldings(const std::vector<std::string>& ids);
    // The cards to change: the model's own map while nobody else holds it, else a copy that
    // replaces it.
    std::unordered_map<std::int64_t, CardSummary>& cardsToEdit();
    // Runs `read`; a failure keeps the lists and sets storeFailure(), and gives false.
    template <class F>
    bool readStore(F read);
    void setStoreFailure(std::optional<StoreError> failure);
    // The first read, on the runner: the store's check, the lists and the cached valuation.
    void loadLocal(const Seams& seams);
    // While an import holds the store, keeps `write` (a whole operation, called again later) in
    // order and gives a future that ends once it has been made; the GUI thread never waits for
    // the import's transaction.
    std::optional<QFuture<void>> heldForImport(std::function<void()> write);
    void runHeldWrites();
    // An Undo as recorded now: applied later only while no import has stored anything since,
    // else dropped with a word to the user.
    std::function<void()> undoable(std::function<void()> undo);
    void applyUndo(std::uint64_t importsStored, const std::function<void()>& undo);
    // Runs `call` now when the store's lists are in, else once the first read has applied them:
    // what it gathers from the lists must not see the empty ones of a store not read yet.
    QFuture<void> afterFirstRead(std::function<QFuture<void>()> call);
    [[nodiscard]] Date now() const;
    [[nodiscard]] SteadyTime steadyNow() const;
    // Test seam: told the name of each declared member as it is entered.
    void noteCall(const char* member) const;

    // Deletes the sync cursor, ignoring a failure.
    void forgetSyncCursor();
    // A holding of `card` in the printing, as Check Off writes it.
    QFuture<void> checkOffPrinting(const CardSummary& card, std::int64_t printingId,
                                   std::string label);
    // A new or renamed binder written and read back.
    void saveBinder(const Portfolio& binder);

    // Composition-root steps (see AppEnvironment).
    void signOutHook();
    void signedOutByServer();

    std::shared_ptr<MarrowbyAPI> m_api;
    std::shared_ptr<LocalStore> m_store;
    std::shared_ptr<SyncEngine> m_sync;
    std::shared_ptr<const Clock> m_clock;
    AppLocale m_locale;
    TaskRunner* m_runner = nullptr;
    ToastCenter* m_toasts = nullptr;
    TesmiraAccountObject* m_account = nullptr;
    std::function<void(const char*)> m_callProbe;

    std::optional<std::string> m_syncStatus;
    Market m_market = Market::us;
    std::string m_currency;
    // The holdings and the cards are handed out as const; the model moves out of or changes
    // them only while nobody else holds them.
    std::shared_ptr<std::vector<CollectionItem>> m_items =
        std::make_shared<std::vector<CollectionItem>>();
    std::vector<WatchItem> m_watch;
    std::shared_ptr<std::unordered_map<std::int64_t, CardSummary>> m_cards =
        std::make_shared<std::unordered_map<std::int64_t, CardSummary>>();
    std::shared_ptr<const Valuation> m_valuation;
    std::optional<LoadFailure> m_valuationFailure;
    bool m_isValuing = false;
    ChartRange m_range = ChartRange::m3;
    std::string m_mode = "actual";
    std::vector<Game> m_games;
    std::optional<Failure> m_gamesFailure;
    std::optional<LaunchRoute> m_route;
    std::optional<LoginWall> m_loginWall;
    std::optional<SteadyTime> m_lastWallAt;
    std::optional<std::string> m_accountTier;
    std::optional<SignInOptions> m_signInOptions;
    std::vector<std::string> m_supportedCurrencies;
    std::vector<std::int64_t> m_autoBrowse;
    std::vector<Portfolio> m_portfolios;
    std::vector<PriceAlert> m_alerts;
    bool m_alertsLoaded = false;
    std::optional<LoadFailure> m_alertsFailure;
    SettingsTab m_settingsTab = SettingsTab::general;
    bool m_debugAccountPopover = false;
    std::optional<std::string> m_binderFilter;
    bool m_syncing = false;
    bool m_syncAgain = false;
    std::optional<Date> m_lastSyncedAt;
    bool m_localLoaded = false;
    std::vector<std::function<QFuture<void>()>> m_afterFirstRead;
    // Each running import's stop and work: stopped and waited for when the model goes, so that
    // the writes held for it are made before the store closes.
    struct RunningImport {
        std::uint64_t id = 0;
        std::stop_source stop;
        QFuture<void> work;
    };
    std::vector<RunningImport> m_imports;
    std::uint64_t m_importsStarted = 0;
    struct HeldWrite {
        std::function<void()> write;
        std::shared_ptr<QPromise<void>> done;
    };
    std::vector<HeldWrite> m_heldWrites;
    // Imports that stored something; an Undo recorded under an older count is stale.
    std::uint64_t m_importsStored = 0;
    // Counts the announced changes of the four lists: a read begun before one is stale.
    std::uint64_t m_listChanges = 0;
    std::optional<StoreError> m_storeFailure;

    // Indexes over items, watch and portfolios (ListIndexes), rebuilt by reloadLocal.
    std::unordered_map<std::int64_t, Owned> m_ownedByCard;
    std::unordered_set<std::int64_t> m_watchedPrintings;
    std::unordered_map<std::string, std::size_t> m_binderById;  // first binder with the id
    // First value of each holding, over m_valuation; never null.
    std::shared_ptr<const ItemValueIndex> m_valueIndex = std::make_shared<const ItemValueIndex>();
    std::unordered_map<std::int64_t, std::vector<std::size_t>> m_alertsByPrinting;
    // Bumped by every refresh that found no holdings: older answers describe holdings now gone.
    std::uint64_t m_valuationEmptied = 0;
    // The latest valuation request; only its end clears isValuing.
    std::uint64_t m_valuationGeneration = 0;
    // Bumped by every valuation shown: a cached one read before then is older.
    std::uint64_t m_valuationShown = 0;
    // Orders the runner's writes of answers: an older one never replaces a newer one.
    struct ValuationWrites;
    std::shared_ptr<ValuationWrites> m_valuationWrites;
    // Bumped by every sign-out: older alert answers belong to the previous account.
    std::uint64_t m_alertsEpoch = 0;
};

}  // namespace marrowby
