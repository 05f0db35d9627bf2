// CSV export of the collection and the application of a parsed import.
#include "MarrowbyFeatures/AppModel/AppModel.h"

#include "MarrowbyCore/API/MarrowbyAPI.h"
#include "MarrowbyCore/Store/CollectionCSV.h"
#include "MarrowbyCore/Store/LocalStore.h"
#include "MarrowbyCore/Support/Unicode.h"
#include "MarrowbyCore/Support/Uuid.h"
#include "MarrowbyFeatures/AppModel/ModelSupport.h"
#include "MarrowbyFeatures/AppModel/TaskRunner.h"

#include <QPointer>

#include <algorithm>
#include <unordered_map>

namespace marrowby {

namespace {

using ImportCounts = QFuture<Result<std::pair<int, int>>>;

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
    return CollectionCSV::exportCsvWith(
        m_items, m_cards, m_portfolios, [this](const CollectionItem& item) -> const Money* {
            const auto found = m_valueById.find(item.id);
            if (found == m_valueById.end()) return nullptr;
            const auto& value = m_valuation->items[found->second].value;
            return value ? &*value : nullptr;
        });
}

QFuture<std::pair<int, int>> AppModel::importCSV(CollectionCSV::ImportResult result) {
    // 1 and 2. Binders by lower-cased name; the file's new ones get one shared sort.
    auto binders = std::make_shared<std::unordered_map<std::string, std::string>>();
    for (const Portfolio& binder : m_portfolios) {
        binders->emplace(Unicode::lower(binder.name), binder.id);
    }
    std::int64_t sort = 1;
    if (!m_portfolios.empty()) {
        sort =
            std::max_element(m_portfolios.begin(), m_portfolios.end(),
                             [](const Portfolio& a, const Portfolio& b) { return a.sort < b.sort; })
                ->sort +
            1;
    }
    for (const std::string& name : result.binderNames) {
        std::string lowered = Unicode::lower(name);
        if (binders->contains(lowered)) continue;
        Portfolio binder{Uuid::random(), name, sort, now(), false};
        (void)model::attempt([&] { m_store->savePortfolio(binder); });
        binders->emplace(std::move(lowered), binder.id);
    }

    // 3. The cards, fetched on the pool.
    std::vector<std::int64_t> ids;
    ids.reserve(result.holdings.size());
    for (const CollectionItem& item : result.holdings) ids.push_back(item.cardId);
    const int refused = static_cast<int>(
        std::min<std::size_t>(result.skipped.size(), std::numeric_limits<int>::max()));
    auto holdings = std::make_shared<std::vector<CollectionItem>>(std::move(result.holdings));
    QPointer<AppModel> self(this);

    auto fetched =
        m_runner->run([api = m_api, ids = std::move(ids), market = m_market](std::stop_token stop) {
            return api->fetchCardsChunked(ids, market, stop);
        });
    QFuture<Result<std::pair<int, int>>> written =
        m_runner
            ->later(fetched,
                    [self, holdings, binders,
                     refused](Result<std::vector<CardWithPrintings>> fetched) -> ImportCounts {
                        if (!self)
                            return QtFuture::makeReadyFuture(
                                Result<std::pair<int, int>>(std::pair(0, 0)));
                        // 4 and 5. Each holding settled on the GUI thread: printing, label, binder.
                        auto cards = std::make_shared<std::vector<CardSummary>>();
                        auto settled = std::make_shared<std::vector<CollectionItem>>();
                        int skipped = refused;
                        std::unordered_map<std::int64_t, const CardWithPrintings*> byId;
                        if (fetched.ok()) {
                            for (const CardWithPrintings& card : fetched.value()) {
                                byId.emplace(card.id, &card);
                            }
                        }
                        for (CollectionItem& item : *holdings) {
                            const auto found = byId.find(item.cardId);
                            if (found == byId.end()) {
                                ++skipped;
                                continue;
                            }
                            const CardWithPrintings& card = *found->second;
                            const auto* printing = importedPrinting(card, item.printingId);
                            if (!printing || printing->id < 1) {
                                ++skipped;
                                continue;
                            }
                            item.printingId = printing->id;
                            item.printingLabel = printing->label;
                            if (item.portfolioId && item.portfolioId->starts_with("name:")) {
                                const auto binder =
                                    binders->find(Unicode::lower(item.portfolioId->substr(5)));
                                item.portfolioId = binder == binders->end()
                                                       ? std::nullopt
                                                       : std::optional<std::string>(binder->second);
                            }
                            cards->push_back(static_cast<const CardSummary&>(card));
                            settled->push_back(std::move(item));
                        }
                        // 6. The writes run on the pool as one batch, so the GUI stays free.
                        return self->m_runner->run(
                            [store = self->m_store, cards, settled, skipped](std::stop_token) {
                                (void)model::attempt([&] { (void)store->cacheCards(*cards); });
                                int stored = 0;
                                int notStored = skipped;
                                std::vector<LocalStore::SaveResult> saved;
                                (void)model::attempt([&] { saved = store->saveItems(*settled); });
                                // A holding counts as stored only when the store took it.
                                for (std::size_t i = 0; i < settled->size(); ++i) {
                                    if (i < saved.size() && saved[i].saved) {
                                        ++stored;
                                    } else {
                                        ++notStored;
                                    }
                                }
                                return std::pair(stored, notStored);
                            });
                    })
            .unwrap();
    return m_runner->later(written, [self](Result<std::pair<int, int>> counts) {
        if (self) {
            self->reloadLocal();
            self->startFollowUp(FollowUp::revalueThenSync);
        }
        return counts.ok() ? counts.value() : std::pair(0, 0);
    });
}

}  // namespace marrowby
