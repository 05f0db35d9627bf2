// The home page's views over a model on the loopback fake, serving the scripted catalogue.
#pragma once

#include "../AppModel/ModelFixture.h"
#include "FakeService.h"
#include "HomeCatalogue.h"
#include "MarrowbyCore/API/LiveAPI.h"
#include "MarrowbyCore/HTTP/CurlHttpClient.h"
#include "MarrowbyFeatures/Home/HomeCache.h"
#include "TestDoubles.h"

namespace marrowby::test {

// Runs the home widgets on a real LiveAPI and curl client that talk to a fake local service, with
// a token source, HTTP cache and clock under the test's control. SetUp scripts the catalogue and
// then builds the model; a test may replace routes on the service afterwards, and hands its
// widgets to keep. The request helpers read back what reached the service.
class HomeViewFixture : public ModelFixture {
protected:
    void SetUp() override {
        ModelFixture::SetUp();
        catalogue.serve(service);
        makeModel(api);
    }
    void TearDown() override {
        // Widgets hold plain pointers to the model and the cache, so they go first; the model's
        // work then settles before the model itself is released.
        widgets.clear();
        if (model) (void)waitIdle(*model);
        model.reset();
    }

    // The requests of a path, in arrival order.
    std::vector<testsupport::FakeRequest> requestsTo(const std::string& path) const {
        std::vector<testsupport::FakeRequest> out;
        for (auto& r : service.requests()) {
            if (r.path == path) out.push_back(r);
        }
        return out;
    }
    std::size_t cardRequests() const {
        std::size_t n = 0;
        for (auto& r : service.requests()) n += r.path.ends_with("/cards") ? 1 : 0;
        return n;
    }

    // Takes ownership, so the widget must have no parent that would delete it too. The returned
    // pointer is valid until TearDown.
    template <class W>
    W* keep(W* widget) {
        widgets.emplace_back(widget);
        return widget;
    }

    testsupport::FakeService service;
    testsupport::HomeCatalogue catalogue;
    // Reads service.baseURL() while the members are being initialized, so service must stay
    // declared above it.
    std::shared_ptr<MarrowbyAPI> api = std::make_shared<LiveAPI>(
        service.baseURL(), std::make_shared<CurlHttpClient>(),
        std::make_shared<testsupport::ScriptedTokenSource>("tok"),
        std::make_shared<testsupport::MemoryHTTPCache>(), LiveAPI::LoginWallHandler{},
        LiveAPISeams{clock, [] { return 0.0; }, std::chrono::milliseconds(5)});
    HomeCache cache{clock};
    std::vector<std::unique_ptr<QWidget>> widgets;
};

}  // namespace marrowby::test
