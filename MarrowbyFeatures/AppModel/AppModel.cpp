#include "MarrowbyFeatures/AppModel/AppModel.h"

#include "MarrowbyCore/API/MarrowbyAPI.h"
#include "MarrowbyCore/Accounts/TesmiraAccount.h"
#include "MarrowbyCore/JSON/RawEnum.h"
#include "MarrowbyCore/Models/Money.h"
#include "MarrowbyCore/Store/LocalStore.h"
#include "MarrowbyCore/Support/Unicode.h"
#include "MarrowbyCore/Support/Uuid.h"
#include "MarrowbyCore/Sync/SyncEngine.h"
#include "MarrowbyCore/Telemetry/Telemetry.h"
#include "MarrowbyFeatures/AppModel/ModelSupport.h"
#include "MarrowbyFeatures/AppModel/TaskRunner.h"
#include "MarrowbyFeatures/AppModel/TesmiraAccountObject.h"
#include "MarrowbyFeatures/AppModel/ToastCenter.h"
#include "MarrowbyFeatures/AppModel/UndoManager.h"

#include <QMetaObject>
#include <QPointer>
#include <QPromise>

#include <malloc.h>

#include <algorithm>
#include <condition_variable>
#include <limits>
#include <mutex>

namespace marrowby {

namespace {

// Up to this many holdings written, the list is edited in place; more are merged into a new one.
constexpr std::size_t kInPlaceWrites = 16;
// Up to this many holdings before the last one a write moved, it indexes them alone.
constexpr std::size_t kFrontIndexed = 256;

// A read on the runner that failed, as the store's failure the user is told of.
StoreError storeErrorOf(const Failure& failure) {
    std::optional<StoreError> error = failure.as<StoreError>();
    return error ? *error : StoreError("?");
}

// Adds a holding's quantity to its card's count, saturating rather than wrapping: a corrupt
// quantity must not show a negative count.
void addQuantity(std::int64_t& count, std::int64_t qty) {
    if (__builtin_add_overflow(count, qty, &count)) {
        count = qty > 0 ? std::numeric_limits<std::int64_t>::max()
                        : std::numeric_limits<std::int64_t>::min();
    }
}

// The first holding of `items` with the id, if any.
const CollectionItem* findHolding(const std::vector<CollectionItem>& items, const std::string& id) {
    const auto it = std::find_if(items.begin(), items.end(),
                                 [&](const CollectionItem& item) { return item.id == id; });
    return it == items.end() ? nullptr : &*it;
}

}  // namespace

AppModel::AppModel(std::shared_ptr<MarrowbyAPI> api, std::shared_ptr<LocalStore> store,
                   std::optional<LaunchRoute> route, std::shared_ptr<SyncEngine> sync,
                   std::shared_ptr<TesmiraAccount> account, Seams seams, QObject* parent)
    : QObject(parent),
      m_api(std::move(api)),
      m_store(std::move(store)),
      m_sync(std::move(sync)),
      m_clock(seams.clock ? std::move(seams.clock) : Clock::system()),
      m_locale(seams.locale ? std::move(*seams.locale) : AppLocale::current()),
      m_runner(seams.runner ? seams.runner : new TaskRunner(this)),
      m_supportedCurrencies(Currencies::all()) {
    m_runner->setParent(this);
    m_toasts = new ToastCenter(m_clock, seams.toastScheduler, this);
    if (account) {
        m_account = new TesmiraAccountObject(std::move(account), m_runner, this);
        connect(m_account, &TesmiraAccountObject::phaseChanged, this, &AppModel::isSignedInChanged);
    }

    // Market: the stored wire code, matched exactly; else the locale's.
    std::optional<Market> stored;
    (void)model::attempt([&] {
        if (auto value = m_store->metaValue("market")) stored = fromRawValue<Market>(*value);
    });
    if (stored) {
        m_market = *stored;
    } else if (m_locale.currency == "EUR") {
        m_market = Market::eu;
    } else if (m_locale.region == "JP") {
        m_market = Market::jp;
    } else {
        m_market = Market::us;
    }

    std::optional<std::string> code;
    (void)model::attempt([&] { code = m_store->metaValue("currency"); });
    if (!code) code = m_locale.currency;
    m_currency = Currencies::resolve(code ? std::optional<std::string_view>(*code) : std::nullopt,
                                     m_market, Currencies::all());

    for (auto changed : {&AppModel::itemsChanged, &AppModel::watchChanged,
                         &AppModel::portfoliosChanged, &AppModel::cardsChanged}) {
        connect(this, changed, this, [this] { ++m_listChanges; });
    }
    m_route = std::move(route);
    loadLocal(seams);
}

AppModel::~AppModel() {
    // A first read that never began leaves nothing waiting for its check.
    m_store->abandonCheck();
    // Writes held for an import are never dropped: the import stops (its transaction rolls
    // back), then they are made, before the store can close.
    for (RunningImport& import : m_imports) import.stop.request_stop();
    for (RunningImport& import : m_imports) import.work.waitForFinished();
    m_imports.clear();
    runHeldWrites();
    // The pool's calls hold the services; stop and wait for them while the model still stands,
    // so no continuation meets a half-destroyed model.
    delete m_runner;
    m_runner = nullptr;
}

// MARK: Observed fields

void AppModel::setMarket(Market market) {
    const bool changed = market != m_market;
    m_market = market;
    // Saved before the reads below take the store on the runner: a big collection's would keep
    // this write waiting.
    savePricing();
    if (!changed) return;
    // Another market's figures must never stand under this one's name while it is valued.
    switchToCachedValuation();
    emit marketChanged();
    // The cached cards carry the old market's prices, labels and currency.
    m_runner->track(refreshMarketSummaries());
}

void AppModel::setCurrency(std::string currency) {
    assign(m_currency, std::move(currency), &AppModel::currencyChanged);
    savePricing();
}

void AppModel::setRange(ChartRange range) {
    assign(m_range, range, &AppModel::rangeChanged);
}

void AppModel::setMode(std::string mode) {
    assign(m_mode, std::move(mode), &AppModel::modeChanged);
}

void AppModel::setLoginWall(std::optional<LoginWall> wall) {
    assign(m_loginWall, std::move(wall), &AppModel::loginWallChanged);
}

void AppModel::setSettingsTab(SettingsTab tab) {
    assign(m_settingsTab, tab, &AppModel::settingsTabChanged);
}

void AppModel::setDebugAccountPopover(bool shown) {
    assign(m_debugAccountPopover, shown, &AppModel::debugAccountPopoverChanged);
}

void AppModel::setBinderFilter(std::optional<std::string> binderId) {
    const std::optional<std::string> previous = m_binderFilter;
    assign(m_binderFilter, std::move(binderId), &AppModel::binderFilterChanged);
    onBinderFilterChanged(previous);
}

void AppModel::setSyncStatus(std::optional<std::string> status) {
    assign(m_syncStatus, std::move(status), &AppModel::syncStatusChanged);
}

void AppModel::setAccountTier(std::optional<std::string> tier) {
    if (m_accountTier == tier) return;
    m_accountTier = std::move(tier);
    emit accountTierChanged();
    emit isSignedInChanged();
}

// MARK: Derived values

std::optional<std::string> AppModel::valuationError() const {
    if (!m_valuationFailure) return std::nullopt;
    return m_valuationFailure->message();
}

std::vector<CollectionItem> AppModel::valuedItems() const {
    return valuedItems(*m_items, m_binderFilter);
}

std::vector<CollectionItem> AppModel::valuedItems(const std::vector<CollectionItem>& items,
                                                  const std::optional<std::string>& binder) {
    if (!binder) return items;
    std::vector<CollectionItem> out;
    for (const CollectionItem& item : items) {
        if (item.portfolioId == binder) out.push_back(item);
    }
    return out;
}

std::string AppModel::valuationCacheKey() const {
    std::string key(rawValue(m_market));
    key += '-';
    key += m_currency;
    key += '-';
    key += rawValue(m_range);
    key += '-';
    key += m_mode;
    if (m_binderFilter) {
        key += "-b:";
        key += *m_binderFilter;
    }
    return key;
}

// MARK: Store reads and settings

AppModel::LocalLists AppModel::readLocal(LocalStore& store) {
    LocalLists lists;
    lists.items = store.items();
    lists.watch = store.watchItems();
    lists.portfolios = store.portfolios();
    std::vector<std::int64_t> ids;
    ids.reserve(lists.items.size() + lists.watch.size());
    std::unordered_set<std::int64_t> seen;
    seen.reserve(lists.items.size() + lists.watch.size());
    for (const CollectionItem& item : lists.items) {
        if (seen.insert(item.cardId).second) ids.push_back(item.cardId);
    }
    for (const WatchItem& entry : lists.watch) {
        if (seen.insert(entry.cardId).second) ids.push_back(entry.cardId);
    }
    lists.cards = store.cachedCards(ids);
    return lists;
}

AppModel::LocalLists AppModel::readIndexed(LocalStore& store) {
    LocalLists lists = readLocal(store);
    lists.indexes = indexesOf(lists.items, lists.watch, lists.portfolios);
    return lists;
}

void AppModel::loadLocal(const Seams& seams) {
    // Nothing else reaches the file before its check: a damaged store is never written to.
    m_store->holdUntilVerified();
    struct FirstRead {
        LocalLists lists;
        IndexedValuation valuation;
    };
    struct Gate {
        std::mutex mutex;
        std::condition_variable_any opened;
        bool open = false;
    };
    std::shared_ptr<Gate> gate;
    if (seams.holdFirstRead) {
        gate = std::make_shared<Gate>();
        seams.holdFirstRead([gate] {
            std::lock_guard lock(gate->mutex);
            gate->open = true;
            gate->opened.notify_all();
        });
    }
    // Handed over behind a pointer: the answer is copied on its way to the GUI thread, and a
    // copy of a big collection would stall the window.
    auto read = m_runner->run(
        [store = m_store, key = valuationCacheKey(), gate,
         latest = seams.firstReadLatest](std::stop_token stop) -> std::shared_ptr<FirstRead> {
            if (gate) {
                // Held here, not started later: a GUI thread that reached the store meanwhile would
                // then wait for a check that waits for it.
                std::unique_lock lock(gate->mutex);
                gate->opened.wait_for(lock, stop, latest, [&] { return gate->open; });
            }
            if (stop.stop_requested()) {
                // Whatever waits for the check is let go rather than kept waiting forever.
                store->abandonCheck();
                return nullptr;
            }
            auto first = std::make_shared<FirstRead>();
            // Read as part of the check: a read that fails refuses the store like damage found
            // by the check, and nothing else reaches the file before it has been read.
            store->verify([&] {
                first->lists = readIndexed(*store);
                first->valuation = cachedIndexed(*store, key);
            });
            // The check and the reads went through the whole file, and the texts the lists were
            // decoded from are gone: give their pages back rather than keep them for the life of
            // the program.
            (void)model::attempt([&] { store->releaseMemory(); });
            ::malloc_trim(0);
            return first;
        });
    QPointer<AppModel> self(this);
    m_runner->track(m_runner->later(
        read, [self, key = valuationCacheKey()](Result<std::shared_ptr<FirstRead>> result) {
            if (!self) return;
            if (!result.ok()) {
                // Nothing waiting for the lists will see them.
                self->m_afterFirstRead.clear();
                self->setStoreFailure(storeErrorOf(result.failure()));
                return;
            }
            if (!result.value()) return;  // stopped before it began
            FirstRead& first = *result.value();
            // The cached value goes first: the refreshes held for the lists run as they are
            // applied, and one that brings the same figures then keeps it instead of replacing
            // it with a copy.
            if (!self->m_valuation && key == self->valuationCacheKey()) {
                self->setValuation(std::move(first.valuation.valuation),
                                   std::move(first.valuation.index));
            }
            // A write since then has read the store again, newer than this.
            if (!self->m_localLoaded) self->applyLocal(std::move(first.lists));
        }));
}

template <class F>
bool AppModel::readStore(F read) {
    try {
        read();
    } catch (const StoreError& error) {
        setStoreFailure(error);
        return false;
    } catch (const std::exception& error) {
        setStoreFailure(StoreError(error.what()));
        return false;
    }
    return true;
}

bool AppModel::reloadLocal() {
    LocalLists lists;
    if (!readStore([&] { lists = readLocal(*m_store); })) return false;
    applyLocal(std::move(lists));
    return true;
}

QFuture<void> AppModel::reloadLocalLater() {
    const std::uint64_t changes = m_listChanges;
    // Behind a pointer, as at launch: the answer is copied on its way to the GUI thread.
    auto read = m_runner->run([store = m_store](std::stop_token) {
        return std::make_shared<LocalLists>(readIndexed(*store));
    });
    QPointer<AppModel> self(this);
    return m_runner
        ->later(read,
                [self, changes](Result<std::shared_ptr<LocalLists>> result) -> QFuture<void> {
                    if (!self) return model::finished();
                    if (!result.ok()) {
                        self->setStoreFailure(storeErrorOf(result.failure()));
                        return model::finished();
                    }
                    if (changes != self->m_listChanges) return self->reloadLocalLater();
                    self->applyLocal(std::move(*result.value()));
                    return model::finished();
                })
        .unwrap();
}

bool AppModel::reloadBinders() {
    if (!m_localLoaded) return reloadLocal();
    std::vector<Portfolio> portfolios;
    if (!readStore([&] { portfolios = m_store->portfolios(); })) return false;
    const bool changed = portfolios != m_portfolios;
    if (changed) {
        m_portfolios = std::move(portfolios);
        m_binderById = indexesOf({}, {}, m_portfolios).binderById;
        emit portfoliosChanged();
    }
    setStoreFailure(std::nullopt);
    return true;
}

bool AppModel::reloadWatch(std::int64_t cardId) {
    if (!m_localLoaded) return reloadLocal();
    std::vector<WatchItem> watch;
    std::unordered_map<std::int64_t, CardSummary> read;
    const bool ok = readStore([&] {
        watch = m_store->watchItems();
        // The cards a full read would add, and the one written, which may be newer than ours.
        std::vector<std::int64_t> ids{cardId};
        for (const WatchItem& entry : watch) {
            if (!m_cards->contains(entry.cardId)) ids.push_back(entry.cardId);
        }
        read = m_store->cachedCards(ids);
    });
    if (!ok) return false;
    // And those it would drop: named by the watch list alone, and no longer.
    std::unordered_set<std::int64_t> named;
    for (const WatchItem& entry : watch) named.insert(entry.cardId);
    std::vector<std::int64_t> dropped;
    for (const WatchItem& entry : m_watch) {
        if (!named.contains(entry.cardId) && !m_ownedByCard.contains(entry.cardId) &&
            m_cards->contains(entry.cardId))
            dropped.push_back(entry.cardId);
    }
    // The card written is listed only while something names it.
    if (!named.contains(cardId) && !m_ownedByCard.contains(cardId)) read.erase(cardId);
    std::erase_if(read, [&](const auto& entry) {
        const auto known = m_cards->find(entry.first);
        return known != m_cards->end() && known->second == entry.second;
    });
    const bool watchChanged = watch != m_watch;
    const bool cardsChanged = !read.empty() || !dropped.empty();
    if (watchChanged) {
        m_watch = std::move(watch);
        m_watchedPrintings = indexesOf({}, m_watch, {}).watchedPrintings;
    }
    if (cardsChanged) {
        auto& cards = cardsToEdit();
        for (auto& [id, card] : read) cards.insert_or_assign(id, std::move(card));
        for (std::int64_t id : dropped) cards.erase(id);
    }
    if (watchChanged) emit this->watchChanged();
    if (cardsChanged) emit this->cardsChanged();
    setStoreFailure(std::nullopt);
    return true;
}

bool AppModel::reloadHoldings(const std::vector<std::string>& ids) {
    if (!m_localLoaded) return reloadLocal();
    const std::unordered_set<std::string> written(ids.begin(), ids.end());
    std::vector<CollectionItem>& items = *m_items;
    std::vector<std::size_t> at;  // where the written holdings are listed now
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (written.contains(items[i].id)) at.push_back(i);
    }
    std::vector<CollectionItem> fresh;
    std::unordered_map<std::int64_t, CardSummary> read;
    std::unordered_set<std::int64_t> touched;  // cards named by a written holding, before or now
    const bool ok = readStore([&] {
        fresh = m_store->itemsWithIds(std::vector<std::string>(written.begin(), written.end()));
        for (const std::size_t i : at) touched.insert(items[i].cardId);
        for (const CollectionItem& item : fresh) touched.insert(item.cardId);
        read = m_store->cachedCards(std::vector<std::int64_t>(touched.begin(), touched.end()));
    });
    if (!ok) return false;

    // A full read lists the holdings newest stamp first and equal stamps in the store's own
    // order, which only a full read knows: a written stamp equal to any other, or a list out of
    // stamp order, reads everything.
    const auto newer = [](const CollectionItem& a, const CollectionItem& b) {
        return a.updatedAt > b.updatedAt;
    };
    std::sort(fresh.begin(), fresh.end(), newer);
    std::unordered_set<Date::rep> stamps;
    for (const CollectionItem& item : fresh) {
        if (!stamps.insert(item.updatedAt.time_since_epoch().count()).second) return reloadLocal();
    }
    // Visits the positions of the holdings not written, in list order, while `visit` says so.
    const auto others = [&items, &at](auto&& visit) {
        for (std::size_t i = 0, skip = 0; i < items.size(); ++i) {
            if (skip < at.size() && at[skip] == i) {
                ++skip;
            } else if (!visit(i)) {
                return false;
            }
        }
        return true;
    };
    const CollectionItem* previous = nullptr;
    const bool ordered = others([&](std::size_t i) {
        if (stamps.contains(items[i].updatedAt.time_since_epoch().count())) return false;
        if (previous && previous->updatedAt < items[i].updatedAt) return false;
        previous = &items[i];
        return true;
    });
    if (!ordered) return reloadLocal();
    std::vector<CollectionItem> before;
    for (const std::size_t i : at) before.push_back(items[i]);
    std::sort(before.begin(), before.end(), newer);
    const bool itemsChanged = before != fresh;

    if (itemsChanged) {
        const bool own = m_items.use_count() == 1;
        // The holdings after both the last one removed and the last one placed kept their
        // places counted from the end.
        const std::size_t oldSize = items.size();
        std::size_t unchanged = at.empty() ? oldSize : oldSize - 1 - at.back();
        std::optional<std::size_t> lastPlaced;
        if (own && at.size() + fresh.size() <= kInPlaceWrites) {
            // A few holdings: the list is edited where it lies, without a second copy of it.
            std::size_t kept = 0;
            others([&](std::size_t i) {
                if (kept != i) items[kept] = std::move(items[i]);
                ++kept;
                return true;
            });
            items.resize(kept);
            // Newest first, so each lands at or after the one before.
            for (CollectionItem& item : fresh) {
                const auto place = std::upper_bound(items.begin(), items.end(), item, newer);
                lastPlaced = static_cast<std::size_t>(place - items.begin());
                items.insert(place, std::move(item));
            }
        } else {
            // One merge: the others keep their order, the written ones go where their stamps
            // put them. The others are moved when no page's work holds the list, else copied.
            auto merged = std::make_shared<std::vector<CollectionItem>>();
            merged->reserve(items.size() - at.size() + fresh.size());
            auto next = fresh.begin();
            const auto place = [&] {
                lastPlaced = merged->size();
                merged->push_back(std::move(*next));
            };
            others([&](std::size_t i) {
                for (; next != fresh.end() && next->updatedAt > items[i].updatedAt; ++next) place();
                if (own) {
                    merged->push_back(std::move(items[i]));
                } else {
                    merged->push_back(items[i]);
                }
                return true;
            });
            for (; next != fresh.end(); ++next) place();
            m_runner->release(std::exchange(m_items, std::move(merged)));
        }
        if (lastPlaced) unchanged = std::min(unchanged, m_items->size() - 1 - *lastPlaced);
        reindexFront(before, unchanged);
    }

    // The cards a full read would list of those touched: the ones still named by a holding or
    // the watch list, as the cache holds them now.
    std::unordered_set<std::int64_t> watched;
    for (const WatchItem& entry : m_watch) watched.insert(entry.cardId);
    bool cardsChanged = false;
    for (const std::int64_t id : touched) {
        const bool named = m_ownedByCard.contains(id) || watched.contains(id);
        const auto cached = read.find(id);
        const auto known = m_cards->find(id);
        const bool listed = named && cached != read.end();
        if (listed ? known != m_cards->end() && known->second == cached->second
                   : known == m_cards->end())
            continue;
        cardsChanged = true;
        if (listed) {
            cardsToEdit().insert_or_assign(id, std::move(cached->second));
        } else {
            cardsToEdit().erase(id);
        }
    }
    if (itemsChanged) emit this->itemsChanged();
    if (cardsChanged) emit this->cardsChanged();
    setStoreFailure(std::nullopt);
    return true;
}

void AppModel::reindexFront(const std::vector<CollectionItem>& removed, std::size_t unchanged) {
    const std::vector<CollectionItem>& items = *m_items;
    const std::size_t front = items.size() - unchanged;
    // A write deep in a long list moves most positions: indexing all of it again costs less.
    if (front > kFrontIndexed && front > items.size() / 4) {
        m_ownedByCard = indexesOf(items, {}, {}).ownedByCard;
        return;
    }
    // Each card's positions at the front, in list order; they count above every kept one.
    std::unordered_map<std::int64_t, std::vector<std::size_t>> placed;
    for (std::size_t i = 0; i < front; ++i) {
        placed[items[i].cardId].push_back(items.size() - 1 - i);
    }
    // A removed holding's card loses its old entries even when nothing of it is at the front.
    for (const CollectionItem& item : removed) placed.try_emplace(item.cardId);
    for (auto& [cardId, positions] : placed) {
        // Every position from `unchanged` up was the front's before the write.
        if (const auto known = m_ownedByCard.find(cardId); known != m_ownedByCard.end()) {
            for (const std::size_t fromEnd : known->second.fromEnd) {
                if (fromEnd < unchanged) positions.push_back(fromEnd);
            }
        }
        if (positions.empty()) {
            m_ownedByCard.erase(cardId);
            continue;
        }
        Owned& owned = m_ownedByCard[cardId];
        owned.quantity = 0;
        for (const std::size_t fromEnd : positions) {
            addQuantity(owned.quantity, items[items.size() - 1 - fromEnd].qty);
        }
        owned.fromEnd = std::move(positions);
    }
}

std::unordered_map<std::int64_t, CardSummary>& AppModel::cardsToEdit() {
    // Changed in place when no page's work holds the map (only this thread hands it out), else
    // in a copy: either way no read of a big collection's cards.
    if (m_cards.use_count() > 1) {
        m_runner->release(std::exchange(
            m_cards, std::make_shared<std::unordered_map<std::int64_t, CardSummary>>(*m_cards)));
    }
    return *m_cards;
}

void AppModel::applyLocal(LocalLists lists) {
    // Assign all four before telling anyone: a slot reacting to one must see the others new.
    const bool itemsChanged = lists.items != *m_items;
    const bool watchChanged = lists.watch != m_watch;
    const bool portfoliosChanged = lists.portfolios != m_portfolios;
    const bool cardsChanged = lists.cards != *m_cards;
    // Lists replaced are freed on the runner: a big collection's freeing is no GUI work.
    if (itemsChanged) {
        m_runner->release(std::exchange(
            m_items, std::make_shared<std::vector<CollectionItem>>(std::move(lists.items))));
    }
    if (watchChanged) m_watch = std::move(lists.watch);
    if (portfoliosChanged) m_portfolios = std::move(lists.portfolios);
    if (cardsChanged) {
        m_runner->release(
            std::exchange(m_cards, std::make_shared<std::unordered_map<std::int64_t, CardSummary>>(
                                       std::move(lists.cards))));
    }
    if (itemsChanged || watchChanged || portfoliosChanged) {
        // Lists that did not change equal the ones read, so indexes made with them still hold.
        auto indexes = std::make_shared<ListIndexes>(
            lists.indexes ? std::move(*lists.indexes) : indexesOf(*m_items, m_watch, m_portfolios));
        std::swap(m_ownedByCard, indexes->ownedByCard);
        std::swap(m_watchedPrintings, indexes->watchedPrintings);
        std::swap(m_binderById, indexes->binderById);
        m_runner->release(std::move(indexes));  // the old ones now
    }
    // And what was read but not taken: unchanged lists, unused indexes.
    m_runner->release(std::make_shared<LocalLists>(std::move(lists)));
    const bool firstRead = !m_localLoaded;
    m_localLoaded = true;
    if (itemsChanged) emit this->itemsChanged();
    if (watchChanged) emit this->watchChanged();
    if (portfoliosChanged) emit this->portfoliosChanged();
    if (cardsChanged) emit this->cardsChanged();
    setStoreFailure(std::nullopt);
    if (!firstRead) return;
    emit localLoadedChanged();
    QList<QFuture<void>> held;
    for (const auto& call : std::exchange(m_afterFirstRead, {})) held.append(call());
    if (held.isEmpty()) return;
    // What the launch asked for meanwhile (a big collection's value asked for and compared) frees
    // far more than it keeps: once it has landed, the pool threads' emptied pages go back.
    m_runner->track(m_runner->later(QtFuture::whenAll(held.begin(), held.end()),
                                    [runner = m_runner](const QFuture<QList<QFuture<void>>>&) {
                                        runner->track(
                                            runner->run([](std::stop_token) { ::malloc_trim(0); }));
                                    }));
}

void AppModel::setStoreFailure(std::optional<StoreError> failure) {
    const bool same = failure.has_value() == m_storeFailure.has_value() &&
                      (!failure || failure->message() == m_storeFailure->message());
    m_storeFailure = std::move(failure);
    if (!same) emit storeFailureChanged();
}

AppModel::ListIndexes AppModel::indexesOf(const std::vector<CollectionItem>& items,
                                          const std::vector<WatchItem>& watch,
                                          const std::vector<Portfolio>& portfolios) {
    ListIndexes indexes;
    for (std::size_t i = 0; i < items.size(); ++i) {
        Owned& owned = indexes.ownedByCard[items[i].cardId];
        addQuantity(owned.quantity, items[i].qty);
        owned.fromEnd.push_back(items.size() - 1 - i);
    }
    for (const WatchItem& entry : watch) indexes.watchedPrintings.insert(entry.printingId);
    indexes.binderById.reserve(portfolios.size());
    for (std::size_t i = 0; i < portfolios.size(); ++i) {
        indexes.binderById.emplace(portfolios[i].id, i);
    }
    return indexes;
}

void AppModel::savePricing() {
    // Saved after the import as they stand then, the latest choice.
    if (heldForImport([this] { savePricing(); })) return;
    (void)model::attempt([&] { m_store->setMeta(std::string(rawValue(m_market)), "market"); });
    (void)model::attempt([&] { m_store->setMeta(m_currency, "currency"); });
}

// MARK: Holdings

std::optional<std::int64_t> AppModel::owned(std::int64_t cardId) const {
    const auto it = m_ownedByCard.find(cardId);
    if (it == m_ownedByCard.end()) return std::nullopt;
    return it->second.quantity;
}

std::vector<CollectionItem> AppModel::holdings(std::int64_t cardId) const {
    std::vector<CollectionItem> out;
    const auto it = m_ownedByCard.find(cardId);
    if (it == m_ownedByCard.end()) return out;
    const std::vector<CollectionItem>& items = *m_items;
    out.reserve(it->second.fromEnd.size());
    for (std::size_t fromEnd : it->second.fromEnd) out.push_back(items[items.size() - 1 - fromEnd]);
    return out;
}

void AppModel::add(const CollectionItem& givenItem, const CardSummary& givenCard,
                   UndoManager* undoManager, bool toast) {
    if (heldForImport([this, givenItem, givenCard, undo = QPointer<UndoManager>(undoManager),
                       toast] { add(givenItem, givenCard, undo, toast); }))
        return;
    // Copies: the caller's may be elements of the lists the read-back replaces.
    const CollectionItem item = givenItem;
    const CardSummary card = givenCard;
    (void)model::attempt([&] { m_store->cacheCard(card); });
    const std::exception_ptr failed = model::attempt([&] { m_store->saveItem(item); });
    if (!failed) {
        Telemetry::log(TelemetryEvent::addToCollection(card.id, card.game, item.grader.has_value(),
                                                       std::string(rawValue(m_market))));
    }
    const bool readBack = reloadHoldings({item.id});
    startFollowUp(FollowUp::revalueThenSync);
    if (failed || !readBack) return warnWriteFailed(failed);
    if (!toast) return;

    // The copy as stored, with the store's stamp, so the Undo's tombstone is newer than it; the
    // given one when a newer copy kept this write out.
    const CollectionItem* found = findHolding(*m_items, item.id);
    const CollectionItem stored = found ? *found : item;
    QPointer<AppModel> self(this);
    auto undo = undoable([self, stored] {
        if (self) self->remove(stored, nullptr, false);
    });
    std::string text = "Added ";
    if (item.qty >= 2) text += std::to_string(item.qty) + " \u00D7 ";
    text += card.displayName() + " to your collection";
    const QUuid posted = m_toasts->show(model::qs(text), false, std::nullopt, undo);
    if (undoManager) {
        // Undone from the menu, the add takes back its toast and the toast's Undo with it.
        undoManager->registerUndo(undoable([self, stored, posted] {
            if (!self) return;
            self->m_toasts->dismiss(posted);
            self->remove(stored, nullptr, false);
        }));
        undoManager->setActionName(QStringLiteral("Add to Collection"));
    }
}

void AppModel::update(const CollectionItem& given, UndoManager* undoManager, bool toast) {
    if (heldForImport([this, given, undo = QPointer<UndoManager>(undoManager), toast] {
            update(given, undo, toast);
        }))
        return;
    // A copy: the caller's may be an element of the list the read-back replaces.
    const CollectionItem item = given;
    const CollectionItem* found = findHolding(*m_items, item.id);
    const std::optional<CollectionItem> previous =
        found ? std::optional<CollectionItem>(*found) : std::nullopt;
    const std::exception_ptr failed = model::attempt([&] { m_store->saveItem(item); });
    const bool readBack = reloadHoldings({item.id});
    startFollowUp(FollowUp::revalueThenSync);
    if (failed || !readBack) return warnWriteFailed(failed);

    std::optional<QUuid> posted;
    if (toast) {
        const auto card = m_cards->find(item.cardId);
        const std::string name =
            card != m_cards->end() ? card->second.displayName() : "your holding";
        posted = m_toasts->show(model::qs("Saved " + name), false, model::qs("save:" + item.id));
    }
    if (previous && undoManager) {
        // Undone, the edit takes back its toast and says nothing of the restored copy.
        QPointer<AppModel> self(this);
        undoManager->registerUndo(undoable([self, previous = *previous, posted] {
            if (!self) return;
            if (posted) self->m_toasts->dismiss(*posted);
            self->update(previous, nullptr, false);
        }));
        undoManager->setActionName(QStringLiteral("Edit Holding"));
    }
}

void AppModel::remove(const CollectionItem& item, UndoManager* undoManager, bool toast) {
    removeAll({item}, undoManager, toast);
}

void AppModel::removeAll(const std::vector<CollectionItem>& items, UndoManager* undoManager,
                         bool toast) {
    if (items.empty()) return;
    if (heldForImport([this, items, undo = QPointer<UndoManager>(undoManager), toast] {
            removeAll(items, undo, toast);
        }))
        return;
    std::vector<CollectionItem> current;
    current.reserve(items.size());
    for (const CollectionItem& item : items) {
        const CollectionItem* found = findHolding(*m_items, item.id);
        current.push_back(found ? *found : item);
    }
    // Named before the reload: the last holding of a card takes its summary out of cards().
    const auto card = m_cards->find(current.front().cardId);
    const std::string name = card != m_cards->end() ? card->second.displayName() : "the card";
    std::exception_ptr failed;
    std::vector<std::string> ids;
    for (const CollectionItem& item : current) {
        const std::exception_ptr error = model::attempt([&] { m_store->deleteItem(item); });
        if (!failed) failed = error;
        ids.push_back(item.id);
    }
    const bool readBack = reloadHoldings(ids);
    startFollowUp(FollowUp::revalueThenSync);
    if (failed || !readBack) return warnWriteFailed(failed);

    QPointer<AppModel> self(this);
    auto undo = undoable([self, current] {
        if (self) self->restoreAll(current);
    });
    std::optional<QUuid> posted;
    if (toast) {
        const std::string text = current.size() == 1
                                     ? "Removed " + name
                                     : "Removed " + std::to_string(current.size()) + " holdings";
        posted = m_toasts->show(model::qs(text), false, std::nullopt, undo);
    }
    if (undoManager) {
        // Undone from the menu, the removal takes back its toast and the toast's Undo with it.
        undoManager->registerUndo(undoable([self, current, posted] {
            if (!self) return;
            if (posted) self->m_toasts->dismiss(*posted);
            self->restoreAll(current);
        }));
        undoManager->setActionName(QStringLiteral("Remove from Collection"));
    }
}

void AppModel::restore(const CollectionItem& item) {
    restoreAll({item});
}

void AppModel::restoreAll(const std::vector<CollectionItem>& items) {
    if (heldForImport([this, items] { restoreAll(items); })) return;
    std::exception_ptr failed;
    std::vector<std::string> ids;
    for (const CollectionItem& item : items) {
        CollectionItem copy = item;
        copy.deleted = false;
        const std::exception_ptr error = model::attempt([&] { m_store->saveItem(copy); });
        if (!failed) failed = error;
        ids.push_back(item.id);
    }
    const bool readBack = reloadHoldings(ids);
    startFollowUp(FollowUp::revalueThenSync);
    if (failed || !readBack) warnWriteFailed(failed);
}

QFuture<void> AppModel::checkOff(const CardSummary& card) {
    if (card.printingId) return checkOffPrinting(card, *card.printingId, "");
    const Market market = m_market;
    auto fetched = m_runner->run([api = m_api, id = card.id, market](std::stop_token stop) {
        return api->fetchCards({id}, market, stop);
    });
    QPointer<AppModel> self(this);
    return m_runner
        ->later(fetched,
                [self, card](Result<std::vector<CardWithPrintings>> result) -> QFuture<void> {
                    if (!self) return model::finished();
                    if (!result.ok() || result.value().empty() ||
                        result.value().front().printings.empty()) {
                        self->m_toasts->show(model::qs("Couldn't add " + card.displayName() +
                                                       ": open the card to add it."),
                                             true);
                        return model::finished();
                    }
                    const auto& printings = result.value().front().printings;
                    const auto chosen = std::find_if(printings.begin(), printings.end(),
                                                     [](const auto& p) { return p.isDefault; });
                    const auto& printing = chosen != printings.end() ? *chosen : printings.front();
                    return self->checkOffPrinting(card, printing.id, printing.label);
                })
        .unwrap();
}

QFuture<void> AppModel::checkOffPrinting(const CardSummary& card, std::int64_t printingId,
                                         std::string label) {
    if (auto held = heldForImport(
            [this, card, printingId, label] { (void)checkOffPrinting(card, printingId, label); }))
        return *held;
    CollectionItem holding(Uuid::random(), printingId, card.id, 1, Condition::nm, std::nullopt,
                           std::nullopt, "", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                           dayString(now()), std::nullopt, false, std::move(label), now(), false);
    (void)model::attempt([&] { m_store->cacheCard(card); });
    const std::exception_ptr failed = model::attempt([&] { m_store->saveItem(holding); });
    const bool readBack = reloadHoldings({holding.id});
    startFollowUp(FollowUp::revalueThenSync);
    if (failed || !readBack) {
        warnWriteFailed(failed);
        return model::finished();
    }
    const std::int64_t count = owned(card.id).value_or(0);
    QPointer<AppModel> self(this);
    m_toasts->show(model::qs("Checked off " + card.displayName() + " \u00B7 \u2713 \u00D7 " +
                             std::to_string(count)),
                   false, QStringLiteral("checkoff"), undoable([self, holding] {
                       if (self) self->remove(holding, nullptr, false);
                   }));
    return model::finished();
}

std::optional<std::string> AppModel::imageURL(const std::optional<std::string>& text) const {
    return m_api->resolveURL(text);
}

std::optional<QFuture<void>> AppModel::heldForImport(std::function<void()> write) {
    if (m_imports.empty()) return std::nullopt;
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    m_heldWrites.push_back({std::move(write), done});
    return done->future();
}

void AppModel::runHeldWrites() {
    // In the order asked for; each runs as if called now.
    std::vector<HeldWrite> writes = std::exchange(m_heldWrites, {});
    for (const HeldWrite& held : writes) {
        held.write();
        held.done->finish();
    }
}

std::function<void()> AppModel::undoable(std::function<void()> undo) {
    QPointer<AppModel> self(this);
    return [self, stored = m_importsStored, undo = std::move(undo)] {
        if (self) self->applyUndo(stored, undo);
    };
}

void AppModel::applyUndo(std::uint64_t importsStored, const std::function<void()>& undo) {
    // Pressed while an import runs, it is judged once the import has ended.
    if (heldForImport([this, importsStored, undo] { applyUndo(importsStored, undo); })) return;
    if (importsStored != m_importsStored) {
        m_toasts->show(QStringLiteral("That change can't be undone after an import."), true);
        return;
    }
    undo();
}

QFuture<void> AppModel::afterFirstRead(std::function<QFuture<void>()> call) {
    if (m_localLoaded) return call();
    // A store that failed before any list was read has none to act on.
    if (m_storeFailure) return model::finished();
    // Dropped unfinished (the first read failed, or the model went), the promise ends cancelled.
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    m_afterFirstRead.push_back([this, call = std::move(call), done] {
        return m_runner->later(call(), [done](const QFuture<void>&) { done->finish(); });
    });
    m_runner->track(done->future());
    return done->future();
}

void AppModel::warnWriteFailed(const std::exception_ptr& error) {
    // No error of its own: the write went in but the store could not read it back.
    const std::exception_ptr shown =
        error || !m_storeFailure ? error : std::make_exception_ptr(*m_storeFailure);
    m_toasts->show(model::qs(LoadFailure::from(shown, steadyNow()).message()), true);
}

// MARK: Binders

namespace {

// Trimmed of white space and line breaks, then at most 80 user-perceived characters.
std::string binderNameRule(const std::string& typed) {
    return Unicode::firstCharacters(Unicode::trimWhitespace(typed), 80);
}

}  // namespace

Portfolio AppModel::addBinder(const std::string& name) {
    std::int64_t sort = 1;
    if (!m_portfolios.empty()) {
        const auto highest = std::max_element(
            m_portfolios.begin(), m_portfolios.end(),
            [](const Portfolio& a, const Portfolio& b) { return a.sort < b.sort; });
        sort = highest->sort + 1;
    }
    Portfolio binder{Uuid::random(), binderNameRule(name), sort, now(), false};
    saveBinder(binder);
    return binder;
}

void AppModel::renameBinder(const Portfolio& binder, const std::string& name) {
    std::string trimmed = binderNameRule(name);
    if (trimmed.empty()) return;
    Portfolio renamed = binder;
    renamed.name = std::move(trimmed);
    saveBinder(renamed);
}

void AppModel::saveBinder(const Portfolio& binder) {
    if (heldForImport([this, binder] { saveBinder(binder); })) return;
    const std::exception_ptr failed = model::attempt([&] { m_store->savePortfolio(binder); });
    const bool readBack = reloadBinders();
    startFollowUp(FollowUp::sync);
    if (failed || !readBack) warnWriteFailed(failed);
}

void AppModel::removeBinder(const Portfolio& binder) {
    if (heldForImport([this, binder] { removeBinder(binder); })) return;
    // A copy: `binder` may be an element of the list the reload replaces.
    const Portfolio removed = binder;
    const std::exception_ptr failed = model::attempt([&] { m_store->deletePortfolio(removed); });
    const bool readBack = reloadLocal();
    startFollowUp(FollowUp::revalueThenSync);
    if (failed || !readBack) return warnWriteFailed(failed);
    m_toasts->show(model::qs("Removed the binder " + removed.name +
                             ". Its cards are still in your collection."));
}

std::optional<std::string> AppModel::binderName(const std::optional<std::string>& binderId) const {
    if (!binderId) return std::nullopt;
    const auto it = m_binderById.find(*binderId);
    if (it == m_binderById.end()) return std::nullopt;
    return m_portfolios[it->second].name;
}

// MARK: Watch list

bool AppModel::isWatched(std::int64_t printingId) const {
    return m_watchedPrintings.contains(printingId);
}

void AppModel::toggleWatch(std::int64_t printingId, const CardSummary& card) {
    if (heldForImport([this, printingId, card] { toggleWatch(printingId, card); })) return;
    (void)model::attempt([&] { m_store->cacheCard(card); });
    (void)model::attempt([&] { m_store->toggleWatch(printingId, card.id); });
    const bool readBack = reloadWatch(card.id);
    startFollowUp(FollowUp::sync);
    if (!readBack) warnWriteFailed(nullptr);
}

// MARK: Catalogue

QFuture<void> AppModel::loadGames() {
    if (!m_games.empty()) return model::finished();
    QPointer<AppModel> self(this);
    auto fetched =
        m_runner->run([api = m_api](std::stop_token stop) { return api->fetchGames(stop); });
    return m_runner->later(fetched, [self](Result<std::vector<Game>> result) {
        if (!self) return;
        if (result.ok()) {
            self->m_gamesFailure.reset();
        } else {
            self->m_gamesFailure = result.failure();
        }
        self->assign(self->m_games, result.ok() ? std::move(result).value() : std::vector<Game>{},
                     &AppModel::gamesChanged);
    });
}

// MARK: Follow-up tasks

void AppModel::startFollowUp(FollowUp kind) {
    // Counted from now, started once the operation has returned, as a task of its own would.
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    m_runner->track(done->future());
    QPointer<AppModel> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, kind, done] {
            if (!self) return;
            auto then = [self](QFuture<void> first, QFuture<void> (AppModel::*next)()) {
                return self->m_runner
                    ->later(
                        first,
                        [self, next] { return self ? (self.data()->*next)() : model::finished(); })
                    .unwrap();
            };
            QFuture<void> chain;
            switch (kind) {
                case FollowUp::revalueThenSync:
                    chain = then(self->refreshValuation(), &AppModel::syncNow);
                    break;
                case FollowUp::sync:
                    chain = self->syncNow();
                    break;
                case FollowUp::syncThenRevalue:
                    chain = then(self->syncNow(), &AppModel::refreshValuation);
                    break;
                case FollowUp::revalue:
                    chain = self->refreshValuation();
                    break;
                case FollowUp::serverState:
                    chain = self->refreshServerState();
                    break;
            }
            self->m_runner->later(chain, [done](const QFuture<void>&) { done->finish(); });
        },
        Qt::QueuedConnection);
}

// MARK: Composition-root steps

void AppModel::signOutHook() {
    setAccountTier(std::nullopt);
    clearAlertsForSignOut();
    forgetSyncCursor();
}

void AppModel::forgetSyncCursor() {
    if (heldForImport([this] { forgetSyncCursor(); })) return;
    (void)model::attempt([&] { m_store->setMeta(std::nullopt, SyncEngine::cursorKey); });
}

void AppModel::signedOutByServer() {
    setAccountTier(std::nullopt);
    clearAlertsForSignOut();
    setSyncStatus("You were signed out. Sign in again to sync.");
    if (!m_account) return;
    // A keyring call: off the GUI thread. The account's own sign-out hook follows from there.
    m_runner->track(m_runner->run(
        [account = m_account->core()](std::stop_token) { account->signedOutByServer(); }));
}

// MARK: Support

Date AppModel::now() const {
    return std::chrono::time_point_cast<std::chrono::milliseconds>(m_clock->wallNow());
}

AppModel::SteadyTime AppModel::steadyNow() const {
    return m_clock->steadyNow();
}

void AppModel::noteCall(const char* member) const {
    if (m_callProbe) m_callProbe(member);
}

}  // namespace marrowby
