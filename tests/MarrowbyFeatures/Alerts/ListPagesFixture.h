// The watchlist, alerts and settings pages over the real model, the live client and the
// loopback fake, hosted as the root of a navigation stack that records pushed card routes.
#pragma once

#include "../AppModel/ServiceModelFixture.h"

#include "MarrowbyCore/Store/LocalStore.h"
#include "MarrowbyFeatures/RootView/AppContext.h"
#include "MarrowbyFeatures/RootView/NavStack.h"
#include "MarrowbyUI/Images/ImageLoader.h"
#include "MarrowbyUI/Theme/MarrowbyFonts.h"
#include "MarrowbyUI/Theme/MarrowbyStyle.h"

#include <QApplication>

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
    testsupport::FakeResponse response{
        status, {{"Content-Type", "application/json"}}, std::move(body)};
    response.delay = delay;
    return response;
}

class ListPagesFixture : public ServiceModelFixture {
protected:
    void SetUp() override {
        ServiceModelFixture::SetUp();
        static const bool styled = [] {
            MarrowbyFonts::registerFonts();
            MarrowbyStyle::install(*qApp);
            return true;
        }();
        (void)styled;
    }

    void TearDown() override {
        delete stack;
        context.reset();
        model.reset();
        service.stop();
        ServiceModelFixture::TearDown();
    }

    void start(bool signedIn) {
        makeServiceModel(signedIn);
        AppContext::Parts parts;
        parts.model = model.get();
        parts.images = &images;
        parts.scheduler = &scheduler;
        context = std::make_unique<AppContext>(std::move(parts));
        env.context = context.get();
    }

    void host(NavPage* root) {
        stack = new NavStack(root);
        stack->registerDestination(NavStack::CardDestination([this](const CardRoute& route) {
            pushed.push_back(route.id);
            return new CardRoutePage(route.id);
        }));
        stack->resize(1000, 760);
        stack->show();
        QCoreApplication::processEvents();
    }

    // Runs the queued redraws and the answers that have arrived.
    static void settle() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }

    ImageLoader images{ImageLoader::Options{}};
    std::unique_ptr<AppContext> context;
    PageEnv env;
    NavStack* stack = nullptr;
    std::vector<std::int64_t> pushed;
};

}  // namespace marrowby::test
