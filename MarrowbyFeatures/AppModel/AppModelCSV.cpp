// CSV export of the collection and the application of a parsed import.
#include "MarrowbyFeatures/AppModel/AppModel.h"

#include "MarrowbyCore/API/MarrowbyAPI.h"
#include "MarrowbyCore/Store/CollectionCSV.h"
#include "MarrowbyCore/Store/LocalStore.h"
#include "MarrowbyCore/Support/Unicode.h"
#include "MarrowbyCore/Support/Uuid.h"
#include "MarrowbyFeatures/AppModel/ModelSupport.h"
#include "MarrowbyFeatures/AppModel/TaskRunner.h"
#include "MarrowbyFeatures/AppModel/ToastCenter.h"

#include <QMetaObject>
#include <QPromise>

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <unordered_set>

namespace marrowby {

namespace {

// The holding's own printing when the card lists it, else the default, else the first.
const CardWithPrintings::PrintingRef* importedPrinting(const CardWithPrintings& card,
                                                       std::int64_t printingId) {
    const auto& printings = card.printings;
    auto it = std::find_if(printings.begin(), printings.end(),
                           [&](const auto& p) { return p.id == printingId; });
    if (it == printings.end()) {
        it = std::find_if(printings.begin(), printings.end(),
                          [](const auto& p) { return p.isDefault; });
    }
    if (it == printings.end() && !printings.empty()) it = printings.begin();
    return it == printings.end() ? nullptr : &*it;
}

}  // namespace

std::string AppModel::exportCSV() const {
    // Values from the index: the first entry of the current valuation for each holding.
    return CollectionCSV::exportCsvWith(*m_items, *m_cards, m_portfolios,
                                        [this](const CollectionItem& item) -> const Money* {
                                            const ItemValue* found = m_valueIndex->find(item.id);
                                            return found && found->value ? &*found->value : nullptr;
                                        });
}

QFuture<Result<AppModel::ImportCounts>> AppModel::importCSV(CollectionCSV::ImportResult result) {
    return importCSV(std::make_shared<const CollectionCSV::ImportResult>(std::move(result)));
}

QFuture<Result<AppModel::ImportCounts>> AppModel::importCSV(
    std::shared_ptr<const CollectionCSV::ImportResult> result,
    std::optional<std::stop_source> stop) {
    struct Outcome {
        ImportCounts counts;
        bool stopped = false;
        bool storedAny = false;           // a holding or a binder
        std::optional<LocalLists> lists;  // none when they could not be read
    };
    const auto clamp = [](std::size_t n) {
        return static_cast<int>(std::min<std::size_t>(n, std::numeric_limits<int>::max()));
    };
    // The model waits for its runner's calls before it goes, so the pool may post to it.
    AppModel* self = this;
    auto work = [store = m_store, api = m_api, market = m_market, stamp = now(), result, clamp,
                 self](std::stop_token stop) {
        Outcome outcome;
        const int refused = clamp(result->skipped.size());
        // 1 and 2. Binders by lower-cased name, as the store holds them now (the model's list
        // may not be read yet); the file's new ones get one shared sort. A store that cannot
        // be read fails the import.
        const std::vector<Portfolio> portfolios = store->portfolios();
        std::unordered_map<std::string, std::string> binders;
        for (const Portfolio& binder : portfolios) {
            binders.emplace(Unicode::lower(binder.name), binder.id);
        }
        std::int64_t sort = 1;
        if (!portfolios.empty()) {
            sort = std::max_element(
                       portfolios.begin(), portfolios.end(),
                       [](const Portfolio& a, const Portfolio& b) { return a.sort < b.sort; })
                       ->sort +
                   1;
        }
        std::vector<Portfolio> created;
        for (const std::string& name : result->binderNames) {
            std::string lowered = Unicode::lower(name);
            if (binders.contains(lowered)) continue;
            created.push_back(Portfolio{Uuid::random(), name, sort, stamp, false});
            binders.emplace(std::move(lowered), created.back().id);
        }

        // 3 and 4. The cards. A lookup that fails fails the import before anything is written:
        // skipping every holding would read as a successful import of nothing.
        std::vector<std::int64_t> ids;
        ids.reserve(result->holdings.size());
        for (const CollectionItem& item : result->holdings) ids.push_back(item.cardId);
        std::vector<CardWithPrintings> fetched;
        if (stop.stop_requested()) {
            outcome.stopped = true;
            return outcome;
        }
        if (const std::exception_ptr failed =
                model::attempt([&] { fetched = api->fetchCardsChunked(ids, market, stop); })) {
            if (stop.stop_requested()) {
                outcome.stopped = true;
                return outcome;
            }
            std::rethrow_exception(failed);
        }
        std::unordered_map<std::int64_t, const CardWithPrintings*> byId;
        for (const CardWithPrintings& card : fetched) byId.emplace(card.id, &card);

        // 5. Each holding settled: printing, label, binder.
        std::vector<CardSummary> cards;
        std::unordered_set<std::int64_t> cached;
        std::vector<CollectionItem> settled;
        settled.reserve(result->holdings.size());
        int skipped = refused;
        for (const CollectionItem& parsed : result->holdings) {
            const auto found = byId.find(parsed.cardId);
            if (found == byId.end()) {
                ++skipped;
                continue;
            }
            const CardWithPrintings& card = *found->second;
            const auto* printing = importedPrinting(card, parsed.printingId);
            if (!printing || printing->id < 1) {
                ++skipped;
                continue;
            }
            CollectionItem item = parsed;
            item.printingId = printing->id;
            item.printingLabel = printing->label;
            if (item.portfolioId && item.portfolioId->starts_with("name:")) {
                const auto binder = binders.find(Unicode::lower(item.portfolioId->substr(5)));
                item.portfolioId = binder == binders.end()
                                       ? std::nullopt
                                       : std::optional<std::string>(binder->second);
            }
            // Each card cached once, however many holdings it has.
            if (cached.insert(card.id).second)
                cards.push_back(static_cast<const CardSummary&>(card));
            settled.push_back(std::move(item));
        }

        // 6. Binders, cards and holdings in one transaction: all of the import or none of it.
        // A transaction that fails (a full disk, a store that cannot be written) fails the
        // import with its reason: nothing of it was kept, and no count could say so.
        const auto progress = [self](std::size_t done, std::size_t total) {
            QMetaObject::invokeMethod(
                self,
                [self, done = qint64(done), total = qint64(total)] {
                    emit self->importProgress(done, total);
                },
                Qt::QueuedConnection);
        };
        const std::optional<std::vector<LocalStore::SaveResult>> saved =
            store->importCollection(created, cards, settled, stop, progress);
        if (!saved) {
            outcome.stopped = true;
            return outcome;
        }
        // A holding counts as stored only when the store took it.
        int stored = 0;
        for (const LocalStore::SaveResult& one : *saved) stored += one.saved ? 1 : 0;
        outcome.counts = {stored, skipped + (clamp(settled.size()) - stored)};
        outcome.storedAny = stored > 0 || !created.empty();
        // The lists read here, so the GUI thread only swaps them in.
        (void)model::attempt([&] { outcome.lists = readIndexed(*store); });
        return outcome;
    };

    auto promise = std::make_shared<QPromise<Result<ImportCounts>>>();
    promise->start();
    const std::stop_source own = stop ? *stop : std::stop_source{};
    auto running = m_runner->run(std::move(work), own);
    const std::uint64_t id = ++m_importsStarted;
    m_imports.push_back({id, own, QFuture<void>(running)});
    // Takes the future itself, so the lists are moved out of it rather than copied here.
    auto finish = [this, promise, id](QFuture<Result<Outcome>> done) {
        std::erase_if(m_imports, [id](const RunningImport& import) { return import.id == id; });
        Result<Outcome> outcome = takeResult(done);
        if (outcome.ok() && outcome.value().stopped) {
            promise->future().cancel();
        } else if (!outcome.ok()) {
            // Rolled back: the lists are as they were.
            promise->addResult(Result<ImportCounts>(outcome.failure()));
        } else {
            if (outcome.value().lists) {
                applyLocal(std::move(*outcome.value().lists));
            } else {
                reloadLocal();
            }
            if (outcome.value().storedAny) {
                // Undo, from a menu or a toast, may not re-apply a change recorded before it.
                ++m_importsStored;
                m_toasts->dismissUndoable();
                emit importCommitted();
                startFollowUp(FollowUp::revalueThenSync);
            }
            promise->addResult(Result<ImportCounts>(outcome.value().counts));
        }
        promise->finish();
        if (m_imports.empty()) runHeldWrites();
    };
    // A promise dropped unfinished (the model went first) ends cancelled.
    m_runner->later(running, this, std::move(finish));
    return promise->future();
}

}  // namespace marrowby
