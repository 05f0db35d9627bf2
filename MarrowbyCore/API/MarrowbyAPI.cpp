#include "MarrowbyCore/API/MarrowbyAPI.h"

#include "MarrowbyCore/HTTP/HttpClient.h"
#include "MarrowbyCore/HTTP/URL.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_set>

namespace marrowby {

std::optional<std::string> MarrowbyAPI::resolveURL(const std::optional<std::string>& text) const {
    if (!text || text->empty()) return std::nullopt;
    if (text->starts_with("http")) return URLs::resolve({}, *text);
    return URLs::resolve(baseURL(), *text);
}

CardList MarrowbyAPI::fetchSetCards(std::int64_t setID, const std::vector<std::string>& rarities,
                                    const std::string& sort, Market market, std::int64_t page,
                                    std::stop_token stop) {
    return fetchSetCards(setID, rarities, sort, market, page, 120, std::move(stop));
}

CardList MarrowbyAPI::fetchAllSetCards(std::int64_t setID, const std::vector<std::string>& rarities,
                                       const std::string& sort, Market market,
                                       std::int64_t maxPages, std::stop_token stop) {
    constexpr std::int64_t pageSize = 200;
    // Enough to overlap the service's latency; a huge reported total must not mean as many
    // threads.
    constexpr std::int64_t kMaxPagesInFlight = 8;
    CardList first = fetchSetCards(setID, rarities, sort, market, 1, pageSize, stop);
    // Counted with the size we asked for, whatever perPage the service reports.
    const double wanted =
        std::max(1.0, std::ceil(static_cast<double>(first.page.total) / pageSize));
    const std::int64_t n =
        wanted >= static_cast<double>(maxPages) ? maxPages : static_cast<std::int64_t>(wanted);
    if (n <= 1) return first;

    std::stop_source group;
    std::stop_callback relay(stop, [&group] { group.request_stop(); });
    std::mutex mutex;
    std::exception_ptr firstFailure;
    std::map<std::int64_t, std::vector<CardSummary>> later;
    std::atomic<std::int64_t> nextPage = 2;
    // Each worker takes the next page until none is left or the group stops.
    const auto work = [&] {
        const std::stop_token groupStop = group.get_token();
        for (std::int64_t page = nextPage++; page <= n && !groupStop.stop_requested();
             page = nextPage++) {
            try {
                auto list = fetchSetCards(setID, rarities, sort, market, page, pageSize, groupStop);
                std::lock_guard lock(mutex);
                later.emplace(page, std::move(list.items));
            } catch (...) {
                // The first failure by completion time wins; the others are stopped.
                std::lock_guard lock(mutex);
                if (!firstFailure) {
                    firstFailure = std::current_exception();
                    group.request_stop();
                }
            }
        }
    };
    {
        std::vector<std::jthread> workers;
        try {
            const auto count = static_cast<std::size_t>(std::min(n - 1, kMaxPagesInFlight));
            workers.reserve(count);
            for (std::size_t i = 0; i < count; ++i) workers.emplace_back(work);
        } catch (...) {
            std::lock_guard lock(mutex);
            if (!firstFailure) firstFailure = std::current_exception();
            group.request_stop();
        }
    }  // joins every worker
    if (firstFailure) std::rethrow_exception(firstFailure);
    // Stopped by the caller between pages: the pages not asked for leave the list incomplete.
    if (group.stop_requested() && static_cast<std::int64_t>(later.size()) < n - 1) {
        throw TransportError(TransportError::Kind::cancelled, 0, "cancelled");
    }

    std::size_t count = first.items.size();
    for (const auto& [page, items] : later) count += items.size();
    std::unordered_set<std::int64_t> taken;
    taken.reserve(count);
    for (const auto& card : first.items) taken.insert(card.id);
    CardList merged{first.page, std::move(first.items)};
    merged.items.reserve(count);
    for (auto& [page, items] : later) {
        for (auto& card : items) {
            if (taken.insert(card.id).second) merged.items.push_back(std::move(card));
        }
    }
    return merged;
}

std::vector<CardWithPrintings> MarrowbyAPI::fetchCardsChunked(const std::vector<std::int64_t>& ids,
                                                              Market market, std::stop_token stop) {
    constexpr std::size_t chunkSize = 200;
    std::vector<std::int64_t> unique;
    std::unordered_set<std::int64_t> seen;
    for (const auto id : ids) {
        if (seen.insert(id).second) unique.push_back(id);
    }
    std::vector<CardWithPrintings> cards;
    for (std::size_t start = 0; start < unique.size(); start += chunkSize) {
        const auto end = unique.begin() +
                         static_cast<std::ptrdiff_t>(std::min(unique.size(), start + chunkSize));
        const std::vector<std::int64_t> chunk(unique.begin() + static_cast<std::ptrdiff_t>(start),
                                              end);
        auto answer = fetchCards(chunk, market, stop);
        cards.insert(cards.end(), std::make_move_iterator(answer.begin()),
                     std::make_move_iterator(answer.end()));
    }
    return cards;
}

}  // namespace marrowby
