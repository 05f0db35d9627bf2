/*
 * Runs the settings window against the fixture's model and checks both directions: a change in the
 * model must show in the widgets, and a choice made in a widget must reach the model. Tests that
 * need the window make the model first and then the view, because the view is handed a bare model
 * pointer. Links go to a recording opener, so a click ends as an entry in a list that the tests
 * compare. Values that arrive through the event loop are awaited with a bound of ten seconds,
 * while the others are checked straight after the call that changes them.
 */
#include "MarrowbyFeatures/Settings/DesktopSettingsView.h"

#include "../AppModel/ServiceModelFixture.h"

#include "MarrowbyFeatures/Components/NeonLink.h"
#include "MarrowbyFeatures/Settings/AboutSettings.h"
#include "MarrowbyFeatures/Settings/GeneralSettings.h"
#include "MarrowbyFeatures/Settings/SettingsLabels.h"
#include "MarrowbyFeatures/Toasts/ToastOverlay.h"
#include "MarrowbyFeatures/Toasts/ToastStrip.h"
#include "TesmiraConfig.h"
#include "qt/RecordingUrlOpener.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QUrl>

#include <memory>

namespace marrowby {
namespace {

using test::RecordingUrlOpener;

class DesktopSettingsViewTest : public test::ServiceModelFixture {
protected:
    // Empty factories are a case of their own, meaning that no page is supplied. The view is kept
    // in the fixture so that general() can search it and TearDown() can drop it before the model.
    DesktopSettingsView& makeView(std::function<QWidget*()> updates = {},
                                  std::function<QWidget*()> account = {}) {
        view = std::make_unique<DesktopSettingsView>(model.get(), &urls, std::move(updates),
                                                     std::move(account));
        return *view;
    }
    // Dereferences the view, so makeView() has to run first. The result is null if the window
    // holds no such pane.
    GeneralSettings* general() { return view->findChild<GeneralSettings*>(); }
    QStringList rows(QComboBox* combo) {
        QStringList out;
        for (int i = 0; i < combo->count(); ++i) out.append(combo->itemText(i));
        return out;
    }

    void TearDown() override {
        // The view goes first because it works on a bare pointer to the model. It must be gone
        // before the model finishes its work and is destroyed.
        view.reset();
        // A test that builds only the About pane makes no model, and then there is nothing to wait
        // for.
        if (model) {
            EXPECT_TRUE(test::waitIdle(*model));
        }
    }

    // Declared before the view, so it is destroyed after it: the view holds a pointer to this
    // opener.
    RecordingUrlOpener urls;
    std::unique_ptr<DesktopSettingsView> view;
};

TEST_F(DesktopSettingsViewTest, FourFixedTabsBoundBothWaysToTheModel) {
    makeModel();
    // Set before the view exists, so that the check on the current index proves the window reads
    // the model when it opens and does not simply start at tab 0.
    model->setSettingsTab(SettingsTab::account);
    // Created without a parent. Once it is a page of the tab widget it belongs to that widget, so
    // the test does not delete it.
    auto* updates = new QLabel(QStringLiteral("updates pane"));
    DesktopSettingsView& subject = makeView([updates] { return updates; });
    EXPECT_EQ(subject.size(), QSize(600, 620));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(subject.minimumSize(), subject.maximumSize());
    QTabWidget* tabs = subject.tabs();
    ASSERT_EQ(tabs->count(), 4);
    const QStringList titles{"General", "Account", "Updates", "About"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(tabs->tabText(i), titles[i]);
        EXPECT_FALSE(tabs->tabIcon(i).isNull()) << i;
    }
    EXPECT_EQ(tabs->widget(2), updates);
    EXPECT_EQ(tabs->currentIndex(), 1);  // opens where the model says

    struct Step {
        SettingsTab tab;
        int index;
    };
    // From index 1 the steps go to 3, 0 and 2. Every step is a real change, so a binding that does
    // nothing fails at once.
    for (const Step& s : {Step{SettingsTab::about, 3}, Step{SettingsTab::general, 0},
                          Step{SettingsTab::updates, 2}}) {
        model->setSettingsTab(s.tab);
        EXPECT_EQ(tabs->currentIndex(), s.index);
    }
    // The other direction, from index 2 to 1 and then 3. Setting the index from code emits the
    // same change signal as a click on a tab, so the model must follow.
    for (const Step& s : {Step{SettingsTab::account, 1}, Step{SettingsTab::about, 3}}) {
        tabs->setCurrentIndex(s.index);
        EXPECT_EQ(model->settingsTab(), s.tab);
    }
}

TEST_F(DesktopSettingsViewTest, NullFactoriesGiveEmptyPagesAndTheAccountTabSaysSo) {
    makeModel();
    DesktopSettingsView& subject = makeView();
    QWidget* account = subject.tabs()->widget(1);
    QWidget* updates = subject.tabs()->widget(2);
    ASSERT_NE(account, nullptr);
    ASSERT_NE(updates, nullptr);
    // An account page without a factory still has child widgets to explain itself, while the
    // updates page is a bare widget. Only the presence of children is checked, not their wording.
    EXPECT_FALSE(account->findChildren<QWidget*>().isEmpty());
    EXPECT_TRUE(updates->findChildren<QWidget*>().isEmpty());
}

TEST_F(DesktopSettingsViewTest, MarketPickerHasUsAndEuAndNoRowForJapan) {
    makeModel();
    model->setMarket(Market::us);
    makeView();
    QComboBox* market = general()->marketPicker();
    EXPECT_EQ(rows(market), (QStringList{"US market", "EU market"}));
    EXPECT_EQ(market->currentIndex(), 0);

    // Japan can be the model's market although the picker has no row for it. The picker then shows
    // no selection (-1) and not a wrong market.
    model->setMarket(Market::jp);
    EXPECT_EQ(market->currentIndex(), -1);
    // Going from no selection to row 1 counts as a change, so the model must leave Japan for the
    // EU market.
    market->setCurrentIndex(1);
    EXPECT_EQ(model->market(), Market::eu);
    model->setMarket(Market::us);
    EXPECT_EQ(market->currentIndex(), 0);
}

TEST_F(DesktopSettingsViewTest, CurrencyPickerOffersTheLocalesOptionsAndWritesTheChoice) {
    makeModel(nullptr, AppLocale::named("ja_JP"));
    model->setCurrency("JPY");
    makeView();
    QComboBox* currency = general()->currencyPicker();
    // The expected list comes from the same function that is tested on its own elsewhere, so this
    // test is about the picker showing that list whole and in order.
    const std::vector<std::string> expected =
        currencyOptions(model->supportedCurrencies(), "JPY", AppLocale::named("ja_JP"));
    ASSERT_EQ(currency->count(), static_cast<int>(expected.size()));
    // The next check reads three elements from the start of the list, so a shorter one has to stop
    // the test here.
    ASSERT_GE(expected.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(expected.begin(), expected.begin() + 3),
              (std::vector<std::string>{"JPY", "USD", "EUR"}));
    // The code is stored as the row's data and the label as its text. The choice is written from
    // the data, so the two must stay in step on every row.
    for (int i = 0; i < currency->count(); ++i) {
        EXPECT_EQ(currency->itemData(i).toString().toStdString(), expected[i]);
        EXPECT_EQ(currency->itemText(i),
                  currencyPickerLabel(expected[i], AppLocale::named("ja_JP")));
    }
    EXPECT_EQ(currency->currentIndex(), 0);

    // With the list starting JPY, USD, EUR, row 2 is the euro.
    currency->setCurrentIndex(2);
    EXPECT_EQ(model->currency(), "EUR");
    // Checked through the current row's data and not its index, so the result does not depend on
    // where the dollar stands in the list.
    model->setCurrency("USD");
    EXPECT_EQ(currency->currentData().toString(), QLatin1String("USD"));
}

TEST_F(DesktopSettingsViewTest, ServerIsTheHostAsWrittenInTheBaseUrl) {
    struct Case {
        const char* url;
        const char* host;
    };
    // Port and path are dropped, an international name comes out in its ASCII form, and an address
    // without a host gives an empty text. One literal is split after \xBC because the following c
    // is a hex digit and would be read as part of the escape.
    for (const Case& c : {Case{"https://demo.invalid/", "demo.invalid"},
                          Case{"https://api.tesmira.example:8443/v1/", "api.tesmira.example"},
                          Case{"https://b\xC3\xBC"
                               "cher.example/",
                               "xn--bcher-kva.example"},
                          Case{"file:///var/data", ""}, Case{"not a url", ""}, Case{"", ""}}) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(GeneralSettings::serverHost(c.url), QString::fromUtf8(c.host));
    }
    makeModel();
    makeView();
    EXPECT_EQ(general()->serverValue()->text(), QLatin1String("demo.invalid"));
}

TEST_F(DesktopSettingsViewTest, CountsFollowTheModelAndAFailingCountShowsZero) {
    makeModel();
    DesktopSettingsView& subject = makeView();
    subject.show();
    GeneralSettings* pane = general();
    // The pending count arrives in a later turn of the event loop, so it is awaited. The other two
    // counts are read directly.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->pendingValue()->text() == "0"; }, 10'000));
    EXPECT_EQ(pane->holdingsValue()->text(), QLatin1String("0"));
    EXPECT_EQ(pane->bindersValue()->text(), QLatin1String("0"));

    model->add(test::holding("h1", 1), test::card(1, "Pikachu"), nullptr, false);
    model->add(test::holding("h2", 2, 4), test::card(2, "Eevee"), nullptr, false);
    (void)model->addBinder("Trades");
    // No wait here: a change to the model has to reach these two labels within the call that makes
    // it.
    EXPECT_EQ(pane->holdingsValue()->text(), QLatin1String("2"));
    EXPECT_EQ(pane->bindersValue()->text(), QLatin1String("1"));
    // The expected number is taken from the store. It must differ from "0", or the wait below
    // would succeed on the text already there.
    const QString pending = QString::number(store->pendingCount());
    ASSERT_NE(pending, QLatin1String("0"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return pane->pendingValue()->text() == pending; }, 10'000));

    // The count cannot be read any more: showing the window again reads 0.
    store->run("ALTER TABLE record RENAME TO record_elsewhere");
    // Calling show() on a visible window does nothing, so it is hidden first. The label held a
    // number other than zero, so "0" can only come from a new read.
    subject.hide();
    subject.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return pane->pendingValue()->text() == "0"; }, 10'000));
}

TEST_F(DesktopSettingsViewTest, SignedOutThereIsNoSyncNowButTheStatusStillShows) {
    makeModel();
    DesktopSettingsView& subject = makeView();
    // isVisible() is false for every child of a hidden window, so the checks for hidden widgets
    // mean something only once the window is shown.
    subject.show();
    GeneralSettings* pane = general();
    EXPECT_FALSE(pane->syncButton()->isVisible());
    EXPECT_FALSE(pane->statusText()->isVisible());

    AppModelTestPeer::signedOutByServer(*model);
    EXPECT_TRUE(pane->statusText()->isVisible());
    EXPECT_EQ(pane->statusText()->text(),
              QLatin1String("You were signed out. Sign in again to sync."));
    EXPECT_FALSE(pane->syncButton()->isVisible());
}

TEST_F(DesktopSettingsViewTest, SignedInSyncNowStartsAPassWhoseStatusShows) {
    // The reply is registered before the signed-in model is made, so that it is in place for any
    // sync the model starts by itself.
    service.on("POST", "/v1/me/sync", testsupport::FakeResponse{200, {}, test::syncBody(1)});
    makeServiceModel(true);
    ASSERT_TRUE(test::waitIdle(*model));
    DesktopSettingsView& subject = makeView();
    subject.show();
    GeneralSettings* pane = general();
    ASSERT_TRUE(model->isSignedIn());
    EXPECT_TRUE(pane->syncButton()->isVisible());

    // Earlier passes may already have been recorded, so the test looks for more requests than
    // before the click and not for an exact number.
    const std::size_t passes = requests("POST", "/v1/me/sync").size();
    pane->syncButton()->click();
    ASSERT_TRUE(test::waitIdle(*model));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return requests("POST", "/v1/me/sync").size() > passes; }, 10'000));
    // The status is optional and is dereferenced below, so the test must stop here if none ever
    // arrives.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->syncStatus().has_value(); }, 10'000));
    EXPECT_TRUE(pane->statusText()->isVisible());
    EXPECT_EQ(pane->statusText()->text(), QString::fromStdString(*model->syncStatus()));
}

TEST_F(DesktopSettingsViewTest, AboutLinksOpenTheSitesPagesAndANewMessage) {
    makeModel();
    makeView();
    auto* about = view->findChild<AboutSettings*>();
    ASSERT_NE(about, nullptr);
    ASSERT_EQ(about->links().size(), 4);
    EXPECT_EQ(about->links().at(0)->title(), QLatin1String("About & data sources"));
    EXPECT_EQ(about->links().at(3)->title(), QString::fromUtf8(config::supportEmail));
    // The links are clicked in list order, so comparing the opened addresses also checks the order
    // of the links.
    for (NeonLink* link : about->links()) link->click();
    const QString site = QStringLiteral("https://") + QString::fromUtf8(config::siteHost);
    EXPECT_EQ(
        urls.opened,
        (std::vector<QUrl>{QUrl(site + "/about"), QUrl(site + "/terms"), QUrl(site + "/privacy"),
                           QUrl(QStringLiteral("mailto:") + config::supportEmail)}));
}

TEST_F(DesktopSettingsViewTest, ATestRunsSiteReplacesTheAboutLinks) {
    makeModel();
    // Built directly because makeView() has no parameter for the site. The scheme and port of the
    // given address must survive in the page links, while the mail link stays as configured.
    DesktopSettingsView subject(model.get(), &urls, {}, {}, nullptr,
                                QUrl(QStringLiteral("http://127.0.0.1:8123")));
    auto* about = subject.findChild<AboutSettings*>();
    ASSERT_NE(about, nullptr);
    for (NeonLink* link : about->links()) link->click();
    const QString site = QStringLiteral("http://127.0.0.1:8123");
    EXPECT_EQ(
        urls.opened,
        (std::vector<QUrl>{QUrl(site + "/about"), QUrl(site + "/terms"), QUrl(site + "/privacy"),
                           QUrl(QStringLiteral("mailto:") + config::supportEmail)}));
}

TEST_F(DesktopSettingsViewTest, LinksWithoutAValidAddressDoNothing) {
    // Both halves of each pair are unusable, so none of the links may open anything. The last host
    // fails on its port, since 99999 is above the limit of 65535.
    for (const auto& [host, mail] :
         {std::pair{"", ""}, std::pair{"bad host/x", "no address"}, std::pair{"exa mple", "@"},
          std::pair{"tesmira.example:99999", "support@"}}) {
        SCOPED_TRACE(host);
        RecordingUrlOpener local;
        AboutSettings about(&local, QString::fromUtf8(host), QString::fromUtf8(mail));
        for (NeonLink* link : about.links()) link->click();
        EXPECT_TRUE(local.opened.empty());
    }
}

TEST_F(DesktopSettingsViewTest, ToastsRaisedWhileOpenAppearOverItCentred) {
    makeModel();
    DesktopSettingsView& subject = makeView();
    subject.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&subject));
    model->toasts()->show(QStringLiteral("Saved"));
    ToastOverlay* overlay = subject.toasts();
    ASSERT_EQ(overlay->parentWidget(), &subject);
    // The position is meaningful only when the overlay has come to rest, so the animation has to
    // end before the geometry is read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !overlay->isAnimating(); }, 10'000));
    EXPECT_TRUE(overlay->isVisible());
    ASSERT_EQ(overlay->strips().size(), 1u);
    const QRect strip = overlay->geometry();
    // The window is 600 wide, so its centre is 300. QRect works in whole pixels and rounds its
    // centre, hence the tolerance of 1.
    EXPECT_LE(std::abs(strip.center().x() - 300), 1);
    // QRect::bottom() is the last row inside the rectangle, so 1 is added to get the edge. That
    // edge lies bottomPadding above the window's 620, then lower again by the strip's bleed.
    EXPECT_EQ(strip.bottom() + 1, 620 - ToastOverlay::bottomPadding + ToastStrip::bleed());
}

}  // namespace
}  // namespace marrowby
