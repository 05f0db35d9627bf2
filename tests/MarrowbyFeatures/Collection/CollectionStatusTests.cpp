// The collection page's status line for a signed-in account, over the live client and the
// loopback service.
#include "../RootView/PageFixture.h"

#include "MarrowbyFeatures/Collection/CollectionPage.h"
#include "MarrowbyUI/Images/ImageLoader.h"

#include <QLabel>
#include <QTest>

namespace marrowby::test {
namespace {

// The status line of a signed-in account, over the live client and the loopback service.
class CollectionStatusTest : public PageFixture {
protected:
    void TearDown() override {
        delete page;
        waitIdle(*model);
        PageFixture::TearDown();
    }

    CollectionPage& open() {
        startContext(true, &images, nullptr, &scheduler);
        model->reloadLocal();
        page = new CollectionPage(env);
        page->resize(1200, 900);
        page->show();
        return *page;
    }

    ImageLoader images{ImageLoader::Options{}};
    CollectionPage* page = nullptr;
};

TEST_F(CollectionStatusTest, WaitingHoldingsThenTheLastSync) {
    store = openStore();
    store->saveItem(holding("a", 1));
    store->saveItem(holding("b", 2));
    makeServiceModel(true);
    CollectionPage& p = open();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return p.statusLabel()->text() ==
                   QStringLiteral("Synced to your account · 2 waiting to sync");
        },
        10'000))
        << p.statusLabel()->text().toStdString();

    service.on("POST", "/v1/me/sync", testsupport::FakeResponse{200, {}, syncBody(1)});
    ASSERT_TRUE(waitFor(model->syncNow()));
    ASSERT_TRUE(model->lastSyncedAt().has_value());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const QString text = p.statusLabel()->text();
            return !text.contains(QStringLiteral("waiting")) &&
                   text.startsWith(QStringLiteral("Synced to your account · "));
        },
        10'000))
        << p.statusLabel()->text().toStdString();
}

}  // namespace
}  // namespace marrowby::test
