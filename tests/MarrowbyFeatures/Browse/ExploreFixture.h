// The Explore page on its stack over the live client and the loopback fake of the service, with
// the manual clock and scheduler and a window state.
#pragma once

#include "../RootView/PageFixture.h"

#include "MarrowbyFeatures/Browse/ExploreView.h"
#include "MarrowbyFeatures/Browse/Routes.h"
#include "MarrowbyFeatures/RootView/WindowState.h"
#include "MarrowbyFeatures/Support/UrlOpener.h"

#include <QLineEdit>
#include <QTest>

#include <map>
#include <string>

namespace marrowby::test {

// The id also serves as the collector number, so cardJSON(7) carries "id": 7 and "number": "7".
// The name goes in unescaped, so it must hold no quotes or backslashes.
inline std::string cardJSON(std::int64_t id, const std::string& name = "Emberwing") {
    return R"({"id": )" + std::to_string(id) +
           R"(, "game": "pokemon", "set_id": 1, "set_code": "emt", "set_name": "Ember Tide",
              "number": ")" +
           std::to_string(id) + R"(", "name": ")" + name + R"("})";
}

// The total is independent of how many ids are given, so a test can claim 500 matches while it
// sends only 40 cards. The page size in the reply is fixed at 40.
inline std::string cardListJSON(const std::vector<std::int64_t>& ids, std::int64_t total,
                                std::int64_t page = 1) {
    std::string items;
    // The comma is written before an item and left out while the text is still empty, so no
    // trailing comma can break the JSON.
    for (std::int64_t id : ids) items += (items.empty() ? "" : ",") + cardJSON(id);
    return R"({"page": {"total": )" + std::to_string(total) + R"(, "page": )" +
           std::to_string(page) + R"(, "per_page": 40}, "items": [)" + items + "]}";
}

// Both ends are included: idRange(1, 40) gives 40 ids. If first is greater than last, the list is
// empty.
inline std::vector<std::int64_t> idRange(std::int64_t first, std::int64_t last) {
    std::vector<std::int64_t> ids;
    for (std::int64_t id = first; id <= last; ++id) ids.push_back(id);
    return ids;
}

class ExploreFixture : public PageFixture {
protected:
    void SetUp() override {
        PageFixture::SetUp();
        startContext(false, nullptr, &urls, &delays);
        window = std::make_unique<WindowState>(AppTab::explore);
        env.window = window.get();
        // The handler looks the answer up when the request arrives, so a test may add or replace
        // answers after the page is open.
        service.on("GET", "/v1/search", [this](const testsupport::FakeRequest& request) {
            std::string q, page;
            for (const auto& [key, value] : request.query) {
                if (key == "q") q = value;
                if (key == "page") page = value;
            }
            const auto it = answers.find({q, page});
            if (it != answers.end()) return it->second;
            // A text and page without a scripted answer gets a successful empty list, not an
            // error.
            return jsonResponse(cardListJSON({}, 0));
        });
    }

    void TearDown() override {
        // The pages close while the model, the window and the scheduler they were given still
        // exist. The model then goes idle before the base fixture takes down the rest.
        closePages();
        waitIdle(*model);
        PageFixture::TearDown();
    }

    static std::vector<HttpHeader> json() { return jsonHeaders(); }

    // Scripts the answer to one query text and page.
    void answer(const std::string& q, int page, testsupport::FakeResponse response) {
        // A second call for the same text and page replaces the first answer.
        answers[{q, std::to_string(page)}] = std::move(response);
    }
    void answer(const std::string& q, int page, const std::vector<std::int64_t>& ids,
                std::int64_t total, std::chrono::milliseconds delay = {}) {
        answer(q, page, jsonResponse(cardListJSON(ids, total, page), 200, delay));
    }

    // Must come before type() and settle(), which use the stored pointer unchecked.
    ExploreView& open(const QString& query = {}) {
        explore = new ExploreView(env, query);
        host(explore, {1100, 800}, [this](NavStack& nav) { registerRouteDestinations(nav, env); });
        return *explore;
    }

    // Types into the field, as a user would.
    void type(const QString& text) { explore->searchField()->setText(text); }

    // Lets the 0.25 s wait run out and waits for the answer.
    bool settle() {
        // Only the page's own wait runs on the manual scheduler. The answer takes real time, hence
        // the event loop below; false means it did not come within 10 s.
        delays.advance(std::chrono::milliseconds(250));
        return QTest::qWaitFor(
            [this] { return !explore->isSearching() && !explore->isLoadingMore(); }, 10'000);
    }

    std::vector<testsupport::FakeRequest> searches() const { return requests("GET", "/v1/search"); }
    // A missing parameter and an empty one both give an empty string.
    static std::string param(const testsupport::FakeRequest& request, const std::string& key) {
        for (const auto& [k, v] : request.query) {
            if (k == key) return v;
        }
        return {};
    }

    ManualScheduler delays;
    UrlOpener urls;
    std::unique_ptr<WindowState> window;
    ExploreView* explore = nullptr;
    std::map<std::pair<std::string, std::string>, testsupport::FakeResponse> answers;
};

}  // namespace marrowby::test
