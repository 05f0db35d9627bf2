// The settings page: rows per sign-in state, the status row, the data rows and the pickers.
#include "../Alerts/ListPagesFixture.h"

#include "MarrowbyFeatures/AppModel/AppModel.h"
#include "MarrowbyFeatures/Settings/SettingsView.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace marrowby::test {
namespace {

class SettingsPageTest : public ListPagesFixture {
protected:
    // Call after start(), which prepares what the page is built on. Settling here lets the tests
    // read rows that have already been filled.
    SettingsView* open() {
        page = new SettingsView(env);
        host(page);
        settle();
        return page;
    }
    SettingsView* page = nullptr;
};

TEST_F(SettingsPageTest, AccountRowsFollowTheSignInState) {
    for (const bool signedIn : {false, true}) {
        start(signedIn);
        open();
        EXPECT_EQ(page->syncValue()->isVisible(), signedIn) << signedIn;
        EXPECT_EQ(page->syncButton()->isVisible(), signedIn) << signedIn;
        EXPECT_EQ(page->signOutButton()->isVisible(), signedIn) << signedIn;
        EXPECT_EQ(page->signedOutText()->isVisible(), !signedIn) << signedIn;
        EXPECT_EQ(page->signInButton()->isVisible(), !signedIn) << signedIn;
        // Hidden in both states, since nothing has happened yet that the status row could report.
        EXPECT_FALSE(page->statusText()->isVisible()) << signedIn;
        // The page is closed before its model is dropped, and the next round starts with a new
        // model for the other sign-in state.
        closePages();
        model.reset();
    }
}

TEST_F(SettingsPageTest, DataRowsCountHoldingsAndTheMarketPickerSkipsJapan) {
    start(false);
    // Written straight to the store, past the model, so reloadLocal() is needed before the
    // holdings count can show them.
    store->saveItem(holding("h1", 5, 4));
    store->saveItem(holding("h2", 7, 1));
    model->reloadLocal();
    // Set before the page opens, which covers a picker that is built with no row matching the
    // model's market.
    model->setMarket(Market::jp);
    open();
    EXPECT_EQ(page->holdingsValue()->text(), QStringLiteral("2"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return page->pendingValue()->text() == "2"; }, 10'000));
    EXPECT_EQ(page->serverValue()->text(), QStringLiteral("127.0.0.1"));
    ASSERT_EQ(page->marketPicker()->count(), 2);
    EXPECT_EQ(page->marketPicker()->currentIndex(), -1);
    page->marketPicker()->setCurrentIndex(1);
    EXPECT_EQ(model->market(), Market::eu);
    model->setMarket(Market::us);
    settle();
    EXPECT_EQ(page->marketPicker()->currentIndex(), 0);
    EXPECT_EQ(model->market(), Market::us);
}

TEST_F(SettingsPageTest, CurrencyPickerListsTheSharedChoices) {
    start(false);
    model->setCurrency("EUR");
    open();
    const QComboBox* picker = page->currencyPicker();
    ASSERT_GT(picker->count(), 0);
    // Without a selection the index would be -1 and the data empty, so this also proves that a row
    // is selected.
    EXPECT_EQ(picker->itemData(picker->currentIndex()).toString(), QStringLiteral("EUR"));
    EXPECT_EQ(picker->itemText(picker->currentIndex()), QStringLiteral("EUR \u00B7 Euro"));
}

}  // namespace
}  // namespace marrowby::test
