// The watchlist, alerts and settings pages over the real model, the live client and the
// loopback fake, hosted as the root of a navigation stack that records pushed card routes.
#pragma once

#include "../RootView/PageFixture.h"

#include "MarrowbyCore/Store/LocalStore.h"
#include "MarrowbyUI/Images/ImageLoader.h"

#include <memory>
#include <string>
#include <vector>

namespace marrowby::test {

class CardRoutePage final : public NavPage {
public:
    explicit CardRoutePage(std::int64_t id) { setWindowTitle(QStringLiteral("Card %1").arg(id)); }
};

inline std::string alertJSON(const std::string& id, bool active,
                             const std::string& extra = R"(, "card_id": 5, "card_name": "Mew")") {
    return R"({"id": ")" + id + R"(", "printing_id": 50, "kind": "below", "market": "US",
               "threshold": {"minor": 1234, "currency": "USD"}, "window_days": 7, "active": )" +
           (active ? "true" : "false") + extra + "}";
}

inline testsupport::FakeResponse answer(std::string body, int status = 200,
                                        std::chrono::milliseconds delay = {}) {
    return jsonResponse(std::move(body), status, delay);
}

class ListPagesFixture : public PageFixture {
protected:
    void SetUp() override {
        PageFixture::SetUp();
        installStyle();
    }

    void start(bool signedIn) { startContext(signedIn, &images, nullptr, &scheduler); }

    void host(NavPage* root) {
        PageFixture::host(root, {1000, 760}, [this](NavStack& nav) {
            nav.registerDestination(NavStack::CardDestination([this](const CardRoute& route) {
                pushed.push_back(route.id);
                return new CardRoutePage(route.id);
            }));
        });
        QCoreApplication::processEvents();
    }

    // Runs the queued redraws and the answers that have arrived.
    static void settle() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }

    ImageLoader images{ImageLoader::Options{}};
    std::vector<std::int64_t> pushed;
};

}  // namespace marrowby::test
