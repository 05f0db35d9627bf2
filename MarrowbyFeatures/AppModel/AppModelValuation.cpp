// The collection's valuation, the sync pass and the card-cache refresh.
#include "MarrowbyFeatures/AppModel/AppModel.h"

#include "MarrowbyCore/API/Credentials.h"
#include "MarrowbyCore/API/MarrowbyAPI.h"
#include "MarrowbyCore/JSON/RawEnum.h"
#include "MarrowbyCore/Store/LocalStore.h"
#include "MarrowbyCore/Sync/SyncEngine.h"
#include "MarrowbyCore/Telemetry/Telemetry.h"
#include "MarrowbyFeatures/AppModel/ModelSupport.h"
#include "MarrowbyFeatures/AppModel/TaskRunner.h"

#include <QPointer>

#include <algorithm>
#include <charconv>
#include <mutex>
#include <set>

namespace marrowby {

namespace {

std::string decimal(std::int64_t value) {
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

}  // namespace

// MARK: Valuation

struct AppModel::ValuationWrites {
    std::mutex mutex;
    std::uint64_t issued = 0;   // on the GUI thread only
    std::uint64_t written = 0;  // guarded by mutex
};

AppModel::IndexedValuation AppModel::indexed(std::shared_ptr<const Valuation> valuation) {
    auto index = std::make_shared<const ItemValueIndex>(valuation);
    return {std::move(valuation), std::move(index)};
}

void AppModel::setValuation(std::shared_ptr<const Valuation> valuation,
                            std::shared_ptr<const ItemValueIndex> index) {
    ++m_valuationShown;
    if (m_valuation == valuation) return;
    auto old = std::make_pair(std::move(m_valuation), std::move(m_valueIndex));
    m_valuation = std::move(valuation);
    m_valueIndex = index ? std::move(index) : std::make_shared<const ItemValueIndex>(m_valuation);
    emit valuationChanged();
    // A big collection's values are freed on the runner, unless a page still holds them.
    m_runner->release(std::move(old));
}

std::optional<ItemValue> AppModel::value(const std::string& holdingId) const {
    const ItemValue* found = m_valueIndex->find(holdingId);
    if (!found) return std::nullopt;
    return *found;
}

AppModel::IndexedValuation AppModel::cachedIndexed(LocalStore& store, const std::string& key) {
    IndexedValuation cached;
    (void)model::attempt([&] {
        if (auto value = store.cachedValuation(key))
            cached = indexed(std::make_shared<const Valuation>(std::move(*value)));
    });
    return cached;
}

void AppModel::switchToCachedValuation() {
    // Reading and indexing a cached valuation takes about a microsecond a holding: up to this
    // many, well under a frame.
    constexpr std::size_t readAtOnce = 2'000;
    // During an import the store is the import's until it commits: read on the runner then.
    if (m_localLoaded && m_items->size() <= readAtOnce && !isImporting()) {
        IndexedValuation cached = cachedIndexed(*m_store, valuationCacheKey());
        setValuation(std::move(cached.valuation), std::move(cached.index));
        return;
    }
    setValuation(nullptr);
    m_runner->track(showCachedValuation());
}

QFuture<void> AppModel::showCachedValuation() {
    const std::string key = valuationCacheKey();
    const std::uint64_t shown = m_valuationShown;
    auto read = m_runner->run(
        [store = m_store, key](std::stop_token) { return cachedIndexed(*store, key); });
    QPointer<AppModel> self(this);
    return m_runner->later(read, [self, key, shown](Result<IndexedValuation> result) {
        if (!self || !result.ok()) return;
        if (shown == self->m_valuationShown && key == self->valuationCacheKey()) {
            IndexedValuation cached = std::move(result).value();
            self->setValuation(std::move(cached.valuation), std::move(cached.index));
        }
    });
}

QFuture<void> AppModel::applyValuation(std::shared_ptr<const Valuation> valuation,
                                       const std::string& key,
                                       std::shared_ptr<const ItemValueIndex> index) {
    QFuture<void> saved = model::finished();
    // The coalescer may answer an older selection with a newer one's value: cache only under
    // the key the answer was asked for, while it is still the current one. The instance shown
    // came from that cache or was written to it: the same figures are not written again.
    if (key == valuationCacheKey() && valuation != m_valuation) {
        if (!m_valuationWrites) m_valuationWrites = std::make_shared<ValuationWrites>();
        const std::uint64_t order = ++m_valuationWrites->issued;
        // Encoding and writing a big collection's values takes long: never on the GUI thread.
        auto write = m_runner->run(
            [store = m_store, writes = m_valuationWrites, valuation, key, order](std::stop_token) {
                std::lock_guard lock(writes->mutex);
                if (order < writes->written) return;
                writes->written = order;
                (void)model::attempt([&] { store->saveValuation(*valuation, key); });
            });
        m_runner->track(write);
        saved = m_runner->later(write, [](const Result<std::monostate>&) {});
    }
    setValuation(std::move(valuation), std::move(index));
    assign(m_valuationFailure, std::optional<LoadFailure>(), &AppModel::valuationFailureChanged);
    return saved;
}

QFuture<void> AppModel::refreshValuation() {
    noteCall("refreshValuation");
    // Before the first read the holdings are not empty, only not in yet.
    if (!m_localLoaded) return afterFirstRead([this] { return refreshValuation(); });
    const bool none = m_binderFilter ? std::none_of(m_items->begin(), m_items->end(),
                                                    [&](const CollectionItem& item) {
                                                        return item.portfolioId == m_binderFilter;
                                                    })
                                     : m_items->empty();
    if (none) {
        // Answers to requests made before now would describe holdings that are gone.
        ++m_valuationEmptied;
        ++m_valuationGeneration;
        setValuation(nullptr);
        assign(m_isValuing, false, &AppModel::isValuingChanged);
        return model::finished();
    }
    assign(m_isValuing, true, &AppModel::isValuingChanged);
    ValuationRequest request;
    request.currency = m_currency;
    request.market = m_market;
    request.range = std::string(rawValue(m_range));
    request.mode = m_mode;
    const std::string key = valuationCacheKey();
    const std::uint64_t emptied = m_valuationEmptied;
    const std::uint64_t generation = ++m_valuationGeneration;
    QPointer<AppModel> self(this);
    auto fetched =
        m_runner->run([api = m_api, request = std::move(request), items = sharedItems(),
                       binder = m_binderFilter, shown = m_valuation](std::stop_token stop) mutable {
            // Made from the shared holdings here: a big collection's request is no GUI work.
            // Sized once: grown step by step, it would leave its smaller copies behind in the
            // allocator.
            request.items.reserve(binder ? std::size_t(std::ranges::count(
                                               *items, binder, &CollectionItem::portfolioId))
                                         : items->size());
            for (const CollectionItem& item : *items) {
                if (!binder || item.portfolioId == binder)
                    request.items.push_back(item.valuationItem());
            }
            // Let go before the wait for the answer: a write meanwhile then edits the holdings in
            // place instead of copying them.
            items.reset();
            auto answer = std::make_shared<const Valuation>(api->fetchValuation(request, stop));
            // The same figures again keep the instance shown, so nothing rebuilds for them.
            if (shown && *shown == *answer) return IndexedValuation{shown, nullptr};
            return indexed(std::move(answer));
        });
    return m_runner
        ->later(fetched,
                [self, key, emptied, generation](Result<IndexedValuation> result) -> QFuture<void> {
                    if (!self) return model::finished();
                    AppModel& model = *self;
                    QFuture<void> next = model::finished();
                    // An answer asked for another market, currency, range, mode or binder would
                    // stand under the new selection's label: only the current selection's answer
                    // is shown.
                    if (emptied == model.m_valuationEmptied && key == model.valuationCacheKey()) {
                        if (result.ok()) {
                            IndexedValuation answer = std::move(result).value();
                            next = model.applyValuation(std::move(answer.valuation), key,
                                                        std::move(answer.index));
                        } else {
                            LoadFailure failure =
                                LoadFailure::from(result.failure().error(), model.steadyNow())
                                    .reported("collection");
                            model.assign(model.m_valuationFailure,
                                         std::optional<LoadFailure>(std::move(failure)),
                                         &AppModel::valuationFailureChanged);
                            next = model.showCachedValuation();
                        }
                    }
                    // An older request ending says nothing of the newer one still running.
                    if (generation == model.m_valuationGeneration) {
                        model.assign(model.m_isValuing, false, &AppModel::isValuingChanged);
                    }
                    return next;
                })
        .unwrap();
}

void AppModel::onBinderFilterChanged(const std::optional<std::string>& previous) {
    if (previous == m_binderFilter) return;
    switchToCachedValuation();
    startFollowUp(FollowUp::revalue);
}

// MARK: Sync

QFuture<void> AppModel::syncNow() {
    noteCall("syncNow");
    if (!m_sync) return model::finished();
    if (!m_sync->credentials()->isSignedIn()) return model::finished();
    if (m_syncing) {
        assign(m_syncAgain, true, &AppModel::syncAgainChanged);
        return model::finished();
    }
    assign(m_syncing, true, &AppModel::syncingChanged);
    assign(m_syncAgain, false, &AppModel::syncAgainChanged);
    return syncLoop();
}

QFuture<void> AppModel::syncLoop() {
    QPointer<AppModel> self(this);
    return m_runner
        ->later(runSyncPass(),
                [self]() -> QFuture<void> {
                    if (!self) return model::finished();
                    if (self->m_syncAgain) {
                        self->assign(self->m_syncAgain, false, &AppModel::syncAgainChanged);
                        return self->syncLoop();
                    }
                    self->assign(self->m_syncing, false, &AppModel::syncingChanged);
                    return model::finished();
                })
        .unwrap();
}

QFuture<void> AppModel::runSyncPass() {
    QPointer<AppModel> self(this);
    auto pass = m_runner->run([sync = m_sync](std::stop_token stop) { return sync->sync(stop); });
    return m_runner
        ->later(pass,
                [self](Result<SyncEngine::Result> result) -> QFuture<void> {
                    if (!self) return model::finished();
                    if (!result.ok()) {
                        self->syncFailed(result.failure());
                        return model::finished();
                    }
                    const SyncEngine::Result counts = result.value();
                    TaskRunner* runner = self->m_runner;
                    QFuture<void> summarised =
                        runner
                            ->later(self->reloadLocalLater(),
                                    [self] {
                                        return self ? self->refreshSummaries() : model::finished();
                                    })
                            .unwrap();
                    QFuture<void> reported =
                        runner
                            ->later(summarised,
                                    [self, counts]() -> QFuture<void> {
                                        if (!self) return model::finished();
                                        self->setSyncStatus("Synced: " + decimal(counts.sent) +
                                                            " sent, " + decimal(counts.received) +
                                                            " received");
                                        if (counts.received > 0) return self->refreshValuation();
                                        return model::finished();
                                    })
                            .unwrap();
                    return runner->later(reported, [self] {
                        if (self) {
                            self->assign(self->m_lastSyncedAt, std::optional<Date>(self->now()),
                                         &AppModel::lastSyncedAtChanged);
                        }
                    });
                })
        .unwrap();
}

void AppModel::syncFailed(const Failure& failure) {
    const LoadFailure load = LoadFailure::from(failure.error(), steadyNow()).reported("sync");
    if (load.isCooldown()) {
        setSyncStatus(load.message());
    } else {
        setSyncStatus(failure.userFacingText().value_or("Sync failed"));
    }
}

QFuture<void> AppModel::refreshSummaries() {
    if (!m_localLoaded) return afterFirstRead([this] { return refreshSummaries(); });
    return fetchSummaries(
        [items = sharedItems(), cards = sharedCards(), watch = m_watch, market = m_market] {
            std::set<std::int64_t> ids;
            for (const auto& [id, summary] : *cards) {
                if (summary.image && summary.image->find("?s=") == std::string::npos)
                    ids.insert(id);
                // Priced in another market: cached before the market changed.
                if (summary.priceMarket && *summary.priceMarket != market) ids.insert(id);
            }
            for (const CollectionItem& item : *items) {
                if (!cards->contains(item.cardId)) ids.insert(item.cardId);
            }
            for (const WatchItem& entry : watch) {
                if (!cards->contains(entry.cardId)) ids.insert(entry.cardId);
            }
            return std::vector<std::int64_t>(ids.begin(), ids.end());
        });
}

QFuture<void> AppModel::refreshMarketSummaries() {
    if (!m_localLoaded) return afterFirstRead([this] { return refreshMarketSummaries(); });
    // Every held and watched card, priced or not: a card without a price in one market may
    // have one in the next.
    return fetchSummaries([items = sharedItems(), watch = m_watch] {
        std::set<std::int64_t> ids;
        for (const CollectionItem& item : *items) ids.insert(item.cardId);
        for (const WatchItem& entry : watch) ids.insert(entry.cardId);
        return std::vector<std::int64_t>(ids.begin(), ids.end());
    });
}

QFuture<void> AppModel::fetchSummaries(std::function<std::vector<std::int64_t>()> gather) {
    QPointer<AppModel> self(this);
    const Market market = m_market;
    auto cached = m_runner->run(
        [api = m_api, store = m_store, gather = std::move(gather), market](std::stop_token stop) {
            const std::vector<std::int64_t> ids = gather();
            if (ids.empty()) return false;
            std::vector<CardWithPrintings> cards = api->fetchCardsChunked(ids, market, stop);
            std::vector<CardSummary> summaries(cards.begin(), cards.end());
            (void)store->cacheCards(summaries);
            return true;
        });
    return m_runner
        ->later(cached,
                [self, market](Result<bool> result) -> QFuture<void> {
                    if (!self) return model::finished();
                    const bool fetched = result.ok() && result.value();
                    QFuture<void> read = fetched ? self->reloadLocalLater() : model::finished();
                    return self->m_runner
                        ->later(read,
                                [self, market] {
                                    // The market changed while this one was fetched: what it
                                    // cached is the old market's.
                                    if (self && self->m_market != market)
                                        return self->refreshMarketSummaries();
                                    return model::finished();
                                })
                        .unwrap();
                })
        .unwrap();
}

}  // namespace marrowby
