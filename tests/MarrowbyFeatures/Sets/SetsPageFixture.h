// The Sets pages over the live client and the loopback fake: a context with the real model, an
// image loader that fetches nothing, and a navigation stack that records pushed set routes.
#pragma once

#include "../RootView/PageFixture.h"

#include "MarrowbyCore/JSON/JSON.h"
#include "MarrowbyCore/Store/LocalStore.h"
#include "MarrowbyUI/Images/ImageLoader.h"

#include <memory>
#include <string>
#include <vector>

namespace marrowby::test {

// A pushed page that only names its route.
class RoutePage final : public NavPage {
public:
    explicit RoutePage(QString name) { setWindowTitle(std::move(name)); }
};

inline std::string gameJSON(const std::string& slug, std::int64_t sets, std::int64_t cards) {
    return R"({"slug": ")" + slug + R"(", "name": ")" + slug + R"(", "shortName": ")" + slug +
           R"(", "sets": )" + std::to_string(sets) + R"(, "cards": )" + std::to_string(cards) +
           R"(, "imagesEnabled": false})";
}

inline std::string setJSON(std::int64_t id, const std::string& game, std::int64_t cards,
                           const std::string& extra = "") {
    return R"({"id": )" + std::to_string(id) + R"(, "game": ")" + game + R"(", "code": "s)" +
           std::to_string(id) + R"(", "name": "Set )" + std::to_string(id) + R"(", "cards": )" +
           std::to_string(cards) + extra + "}";
}

inline testsupport::FakeResponse json(
    std::string body, std::chrono::milliseconds delay = std::chrono::milliseconds(0),
    int status = 200) {
    return jsonResponse(std::move(body), status, delay);
}

class SetsPageFixture : public PageFixture {
protected:
    void SetUp() override {
        PageFixture::SetUp();
        startContext(false, &images, nullptr, &scheduler);
    }

    // Shows `root` as the root of a stack; pushed set routes are recorded.
    void host(NavPage* root) {
        PageFixture::host(root, {1100, 800}, [this](NavStack& nav) {
            nav.registerDestination(NavStack::SetDestination([this](const SetRoute& route) {
                pushed.push_back(route);
                return new RoutePage(QString::fromStdString(route.name));
            }));
        });
        QCoreApplication::processEvents();
    }

    // A holding of `cardId` whose cached summary lies in `setId`.
    void hold(std::int64_t cardId, std::int64_t setId, const std::string& id) {
        CardSummary summary = card(cardId, "Card " + std::to_string(cardId));
        summary.setId = setId;
        store->cacheCard(summary);
        store->saveItem(holding(id, cardId));
        model->reloadLocal();
    }

    ImageLoader images{ImageLoader::Options{}};
    std::vector<SetRoute> pushed;
};

}  // namespace marrowby::test
