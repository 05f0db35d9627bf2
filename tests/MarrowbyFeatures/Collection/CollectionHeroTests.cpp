/*
 * Checks the value block at the top of the collection page: the price tag, the rows for today and
 * paid, the chart, the notes, the pickers and the cooldown. Tests either place a valuation
 * straight into the model or store one holding and let the mocked service answer, then read what
 * the block shows. A table of cases covers what each valuation field changes, and separate tests
 * cover failures, a running request, layout widths and the page around the block. Widgets built on
 * the model are destroyed before it, after which the model is left to become idle.
 */
#include "../AppModel/ModelFixture.h"
#include "../RootView/PageFixture.h"
#include "MockMarrowbyAPI.h"

#include "MarrowbyCore/API/APIError.h"
#include "MarrowbyFeatures/AppModel/UndoManager.h"
#include "MarrowbyFeatures/Browse/CooldownView.h"
#include "MarrowbyFeatures/Collection/CollectionHero.h"
#include "MarrowbyFeatures/Collection/CollectionPage.h"
#include "MarrowbyUI/Components/ChromeButton.h"
#include "MarrowbyUI/Images/ImageLoader.h"
#include "MarrowbyUI/Prices/PriceChart.h"
#include "MarrowbyUI/Prices/PriceTag.h"
#include "MarrowbyUI/Support/Bleed.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDir>
#include <QLabel>
#include <QTest>

#include <functional>
#include <future>

namespace marrowby::test {
namespace {

using ::testing::_;

// Two points, nothing paid, no change today, no notes beyond the mode's.
Valuation plain() {
    // The day's change is left unset, which is not the same as zero: unset hides the today row,
    // while a zero shows it. A cost basis of zero hides the paid row, and two points are enough
    // for a chart.
    Valuation v;
    v.currency = "USD";
    v.current = Money{52500, "USD"};
    v.costBasis = Money{0, "USD"};
    v.points = {{"2026-03-01", 50000, 0}, {"2026-03-05", 52500, 0}};
    return v;
}

// The defaults describe what plain() shows in the US market and "actual" mode, so a case names
// just the fields that differ. Cases use designated initializers, which must follow the order of
// declaration, so moving a field here can break the table below.
struct HeroCase {
    const char* name;
    std::string mode = "actual";
    Market market = Market::us;
    // A function, so the valuation is built when its case runs. Returning no value means that none
    // is given to the model, which is a state of its own.
    std::function<std::optional<Valuation>()> valuation = [] { return plain(); };
    QString tag = QStringLiteral("value · US");
    Money money{52500, "USD"};
    QString notes = QStringLiteral("Each card counts from the day you got it.");
    bool today = false;
    bool paid = false;
    bool chart = true;
    bool startsToday = false;
    QString currencyNote{};
    QString marketNote{};
};

std::string caseName(const ::testing::TestParamInfo<HeroCase>& info) {
    // gtest appends this to the test's name, so it has to be unique within the table and made of
    // letters, digits or underscores.
    return info.param.name;
}

class CollectionHeroTest : public ModelFixture {
protected:
    void SetUp() override {
        ModelFixture::SetUp();
        // Fixes the process-wide default locale, so that text formatted with it does not depend on
        // the machine running the tests.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        api = std::make_shared<::testing::NiceMock<testsupport::MockMarrowbyAPI>>();
        makeModel(api);
    }

    void TearDown() override {
        // The block was built on a reference to the model and must be gone before the model is.
        hero.reset();
        waitIdle(*model);
        model.reset();
    }

    CollectionHero& open(int width = 1000) {
        // Mode, market and binders set before this call are what the block is first built from;
        // changes made afterwards test its updates. A width of 1000 gives the wide layout.
        hero = std::make_unique<CollectionHero>(*model);
        hero->resize(width, 700);
        hero->show();
        QCoreApplication::processEvents();
        return *hero;
    }

    void show(Valuation valuation) {
        // Puts the valuation into the model directly, without a request to the service, and so
        // works with an empty collection. The events are processed so that layout and visibility
        // have settled when the test reads them.
        AppModelTestPeer::setValuation(*model, std::move(valuation));
        QCoreApplication::processEvents();
    }

    // One holding, so that the model asks the service for a valuation.
    void holdOne() {
        // The card and the holding are written to the store behind the model's back, so the model
        // has to reload before it knows them.
        store->cacheCard(card(1, "Pikachu"));
        store->saveItem(holding("a", 1));
        model->reloadLocal();
    }

    void revalue() {
        // The model reports the end of a failed request here too, which is how the tests for
        // errors can use this helper. A failed assertion leaves the helper alone; the calling test
        // goes on.
        ASSERT_TRUE(waitFor(model->refreshValuation()));
        QCoreApplication::processEvents();
    }

    // The text label showing exactly `text`, and whether a symbol is drawn beside it.
    QLabel* label(const QString& text) const {
        // Visibility is judged relative to the block, so a label hidden inside it does not count,
        // whether or not the block itself is on screen. Null means no visible label has this exact
        // text.
        for (QLabel* found : hero->findChildren<QLabel*>())
            if (found->text() == text && found->isVisibleTo(hero.get())) return found;
        return nullptr;
    }
    static bool hasSymbol(const QLabel* text) {
        // A symbol is a label with a pixmap somewhere under the same parent. The search is
        // recursive, so it need not be a direct neighbour of the text.
        for (const QLabel* sibling : text->parentWidget()->findChildren<QLabel*>())
            if (sibling != text && !sibling->pixmap().isNull()) return true;
        return false;
    }

    // The value row: the tag's body's owner.
    QWidget* valueRow() const { return hero->tag()->parentWidget()->parentWidget(); }

    std::shared_ptr<::testing::NiceMock<testsupport::MockMarrowbyAPI>> api;
    std::unique_ptr<CollectionHero> hero;
};

class CollectionHeroStates : public CollectionHeroTest,
                             public ::testing::WithParamInterface<HeroCase> {};

TEST_P(CollectionHeroStates, ShowsWhatTheValuationHolds) {
    const HeroCase& c = GetParam();
    // Mode and market are set before the block exists, so this covers its first build; the test of
    // the mode texts covers a later change.
    model->setMode(c.mode);
    model->setMarket(c.market);
    open();
    if (auto v = c.valuation()) show(*v);

    // The tag's accessible name is a list separated by commas, and its first part is the caption,
    // such as "value · EU · estimate". Splitting there keeps the price wording out of the
    // comparison.
    EXPECT_EQ(hero->tag()->art().accessibleName().section(QStringLiteral(", "), 0, 0), c.tag);
    ASSERT_TRUE(hero->tag()->money().has_value());
    EXPECT_EQ(*hero->tag()->money(), c.money);
    EXPECT_EQ(hero->notesText(), c.notes);
    EXPECT_EQ(hero->showsToday(), c.today);
    EXPECT_EQ(hero->showsPaid(), c.paid);
    EXPECT_EQ(hero->showsChart(), c.chart);
    // The chart's cost line must go along with the paid row: both are there when something was
    // paid, and neither otherwise.
    if (c.chart) {
        EXPECT_EQ(hero->chart()->showCost(), c.paid);
    }
    EXPECT_EQ(hero->showsStartsToday(), c.startsToday);
    EXPECT_EQ(hero->currencyNote(), c.currencyNote);
    EXPECT_EQ(hero->marketNote(), c.marketNote);
    // The getters above could return a note that is not on screen, so each expected note must also
    // be found as a visible label with a symbol beside it.
    for (const QString& note : {c.currencyNote, c.marketNote})
        if (!note.isEmpty()) {
            const QLabel* shown = label(note);
            ASSERT_NE(shown, nullptr) << note.toStdString();
            EXPECT_TRUE(hasSymbol(shown)) << note.toStdString();
        }
    if (c.startsToday) {
        const QLabel* starts = label(QStringLiteral(
            "Your value graph starts today. Tesmira records every price change from now on."));
        ASSERT_NE(starts, nullptr);
        EXPECT_TRUE(hasSymbol(starts));
    }
    EXPECT_TRUE(hero->failureNote().isEmpty());
    EXPECT_EQ(hero->cooldown(), nullptr);
}

const QString kEstimate =
    QStringLiteral("Estimate: what today's holdings would have been worth at past prices.");

// Each case starts from plain() and changes the few fields it is about, so a failing name points
// at one rule of the block.
INSTANTIATE_TEST_SUITE_P(
    Hero, CollectionHeroStates,
    ::testing::Values(
        HeroCase{.name = "NoValuationShowsZeroInTheDisplayCurrency",
                 .valuation = [] { return std::optional<Valuation>(); },
                 .money = Money{0, "USD"},
                 .chart = false},
        HeroCase{.name = "CurrentModeIsAnEstimate",
                 .mode = "current",
                 .market = Market::eu,
                 .tag = QStringLiteral("value · EU · estimate"),
                 .notes = kEstimate},
        HeroCase{.name = "AnyOtherModeReadsAsAnEstimateWithoutTheSuffix",
                 .mode = "Actual",
                 .notes = kEstimate},
        HeroCase{.name = "PaidAndTodayRows",
                 .valuation =
                     [] {
                         Valuation v = plain();
                         // A cost basis above zero has three effects at once: the paid row, the
                         // cost line in the chart, and the sentence about the dashed line in the
                         // notes.
                         v.costBasis = Money{21000, "USD"};
                         v.change1d = 340;
                         return std::optional(v);
                     },
                 .notes = QStringLiteral(
                     "Each card counts from the day you got it. Dashed line: what you paid."),
                 .today = true,
                 .paid = true},
        HeroCase{.name = "ChangeOfZeroTodayIsStillARow",
                 .valuation =
                     [] {
                         Valuation v = plain();
                         // Zero is a known change, so the row appears; its presence depends on
                         // whether a value is set, not on its size.
                         v.change1d = 0;
                         return std::optional(v);
                     },
                 .today = true},
        HeroCase{.name = "CountsInPlainDigits",
                 .valuation =
                     [] {
                         Valuation v = plain();
                         // Even under the US locale set by the fixture these stay ungrouped: 1234
                         // and 12345, not 1,234 and 12,345.
                         v.unpricedItems = 1234;
                         v.backfilledItems = 12345;
                         return std::optional(v);
                     },
                 .notes = QStringLiteral(
                     "Each card counts from the day you got it. 1234 without a price. 12345 "
                     "without history shown at the first known price.")},
        HeroCase{.name = "ZeroCountsAreLeftOut",
                 .valuation =
                     [] {
                         Valuation v = plain();
                         // A count of zero adds no sentence, so the notes are the same as with no
                         // count at all.
                         v.backfilledItems = 0;
                         return std::optional(v);
                     }},
        HeroCase{.name = "MissingBackfilledCountIsLeftOut",
                 .valuation =
                     [] {
                         Valuation v = plain();
                         v.unpricedItems = 3;
                         return std::optional(v);
                     },
                 .notes = QStringLiteral(
                     "Each card counts from the day you got it. 3 without a price.")},
        HeroCase{.name = "OnePointStartsTheGraphToday",
                 .valuation =
                     [] {
                         Valuation v = plain();
                         // Keeps the point of 2026-03-01 alone. A single point cannot draw a line,
                         // so the message about the graph starting today takes the chart's place.
                         v.points.resize(1);
                         return std::optional(v);
                     },
                 .chart = false,
                 .startsToday = true},
        HeroCase{.name = "CurrencyFallbackNamesTheRequestedCurrency",
                 .valuation =
                     [] {
                         Valuation v = plain();
                         v.currency = "EUR";
                         v.current = Money{52500, "EUR"};
                         // The note is built from two fields: the currency actually used, EUR, and
                         // the one asked for, JPY.
                         v.requestedCurrency = "JPY";
                         v.currencyFallback = true;
                         return std::optional(v);
                     },
                 .money = Money{52500, "EUR"},
                 .currencyNote = QStringLiteral("Shown in EUR: JPY isn't available")},
        HeroCase{.name = "CurrencyFallbackWithoutRequestNamesTheDisplayCurrency",
                 .valuation =
                     [] {
                         Valuation v = plain();
                         v.currency = "EUR";
                         v.current = Money{52500, "EUR"};
                         // With no requested currency in the answer, the note falls back to the
                         // display currency, here USD.
                         v.currencyFallback = true;
                         return std::optional(v);
                     },
                 .money = Money{52500, "EUR"},
                 .currencyNote = QStringLiteral("Shown in EUR: USD isn't available")},
        HeroCase{.name = "NoCurrencyNoteWithoutFallback",
                 .valuation =
                     [] {
                         Valuation v = plain();
                         v.requestedCurrency = "JPY";
                         // The flag decides, not the mismatch: USD was delivered and JPY
                         // requested, yet there is no note.
                         v.currencyFallback = false;
                         return std::optional(v);
                     }},
        HeroCase{.name = "MarketFallbackNamesTheMarket",
                 .market = Market::jp,
                 .valuation =
                     [] {
                         Valuation v = plain();
                         // The items differ in their second flag, set for "b" alone. One such item
                         // is enough for the note, which names the chosen market, JP.
                         v.items = {{"a", Money{100, "USD"}, {}, {}, false, false, {}},
                                    {"b", Money{200, "USD"}, {}, {}, false, true, {}}};
                         return std::optional(v);
                     },
                 .tag = QStringLiteral("value · JP"),
                 .marketNote = QStringLiteral(
                     "Some cards have no JP price yet, so they are valued from another market "
                     "at that day's exchange rate.")}),
    caseName);

TEST_F(CollectionHeroTest, ModeTextsFollowThePickerBeforeTheNewValuation) {
    open();
    show(plain());
    // Nothing is awaited between this call and the checks, so the texts have to change at once.
    // The amount is still that of the old valuation, 52500, because no new one has arrived.
    model->setMode("current");
    EXPECT_EQ(hero->notesText(), kEstimate);
    EXPECT_TRUE(
        hero->tag()->art().accessibleName().startsWith(QStringLiteral("value · US · estimate, ")));
    EXPECT_EQ(*hero->tag()->money(), (Money{52500, "USD"}));
    EXPECT_EQ(hero->modePicker()->checkedId(), 1);
    // The ids link buttons to choices: 0 is "actual" and 1 is "current" in the mode picker, and 4
    // is the whole range in the range picker. Reordering the buttons without their ids would break
    // these checks.
    hero->modePicker()->button(0)->click();
    EXPECT_EQ(model->mode(), "actual");
    hero->rangePicker()->button(4)->click();
    EXPECT_EQ(model->range(), ChartRange::all);
    EXPECT_EQ(hero->rangePicker()->checkedId(), 4);
}

TEST_F(CollectionHeroTest, TitleIsTheBinderElseCollectionValue) {
    const Portfolio trade = model->addBinder("Trade");
    open();
    EXPECT_EQ(hero->titleText(), QStringLiteral("Collection value"));
    model->setBinderFilter(trade.id);
    EXPECT_EQ(hero->titleText(), QStringLiteral("Trade"));
    // A filter naming a binder that does not exist must not leave the title blank, so it falls
    // back to the general one.
    model->setBinderFilter("gone");
    EXPECT_EQ(hero->titleText(), QStringLiteral("Collection value"));
}

TEST_F(CollectionHeroTest, ShortDrawsTheChartLower) {
    open();
    show(plain());
    EXPECT_EQ(hero->chart()->height(), CollectionHero::chartHeight);
    hero->setShort(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(hero->chart()->height(), CollectionHero::shortChartHeight);
    hero->setShort(false);
    QCoreApplication::processEvents();
    // Written as a number, not as the constant used above, so that changing the constant makes the
    // test fail.
    EXPECT_EQ(hero->chart()->height(), 200);
}

TEST_F(CollectionHeroTest, CooldownReadsPricesLoadBeforeAnyValuation) {
    holdOne();
    // ON_CALL sets the answer without limiting how often it is asked. The lambda spells out its
    // return type because its body only throws, which would otherwise make it void.
    ON_CALL(*api, fetchValuation(_, _))
        .WillByDefault([](const ValuationRequest&, std::stop_token) -> Valuation {
            throw APIError::rateLimited(30);
        });
    open();
    revalue();
    ASSERT_NE(hero->cooldown(), nullptr);
    EXPECT_TRUE(hero->cooldown()->line().startsWith(QStringLiteral("Prices load ")));
    // A rate limit is shown as a cooldown and not as an error message, so the two never appear
    // together here.
    EXPECT_TRUE(hero->failureNote().isEmpty());
}

TEST_F(CollectionHeroTest, CooldownReadsPricesRefreshOverAValuationAndRetries) {
    holdOne();
    int asked = 0;
    ON_CALL(*api, fetchValuation(_, _))
        .WillByDefault([&asked](const ValuationRequest&, std::stop_token) {
            // The first request gets a valuation and each later one a rate limit, so the failure
            // meets a block that already has something to show.
            if (asked++ == 0) return plain();
            throw APIError::rateLimited(30);
        });
    open();
    revalue();
    revalue();
    // The failed second request must not discard the first answer. That is why the line says
    // "refresh" instead of "load" and why the chart stays.
    ASSERT_TRUE(model->valuation() != nullptr);
    ASSERT_NE(hero->cooldown(), nullptr);
    EXPECT_TRUE(hero->cooldown()->line().startsWith(QStringLiteral("Prices refresh ")));
    EXPECT_TRUE(hero->showsChart());

    // The clock is the fixture's, so 31 seconds pass at once, just beyond the limit of 30.
    // refresh() makes the cooldown read the new time before its button is clicked.
    clock->advance(std::chrono::seconds(31));
    hero->cooldown()->refresh();
    hero->cooldown()->button()->click();
    // Two rounds above and this click make three requests. Waiting for the model to stop valuing
    // as well means the mock has returned before its captured counter goes out of scope.
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked == 3 && !model->isValuing(); }, 10'000));
    EXPECT_EQ(asked, 3);
}

TEST_F(CollectionHeroTest, MessageFailureShowsBelowTheValuationWithItsSymbol) {
    holdOne();
    int asked = 0;
    ON_CALL(*api, fetchValuation(_, _))
        .WillByDefault([&asked](const ValuationRequest&, std::stop_token) {
            if (asked++ == 0) return plain();
            throw APIError::http(500, "broken");
        });
    open();
    revalue();
    revalue();
    // The expected text is taken from an equal error, so the test checks that the message is
    // passed on and does not fix its wording.
    const QString message =
        QString::fromStdString(APIError::http(500, "broken").errorDescription());
    EXPECT_EQ(hero->failureNote(), message);
    EXPECT_TRUE(hasSymbol(label(message)));
    EXPECT_EQ(hero->cooldown(), nullptr);
    EXPECT_TRUE(hero->showsChart());
}

TEST_F(CollectionHeroTest, BusyIndicatorWhileValuing) {
    holdOne();
    std::promise<void> gate;
    // A shared future can be copied into the action and waited on more than once, which a plain
    // future does not allow.
    std::shared_future<void> opened = gate.get_future().share();
    ON_CALL(*api, fetchValuation(_, _))
        .WillByDefault([opened](const ValuationRequest&, std::stop_token) {
            opened.wait();
            return plain();
        });
    open();
    // The request stays blocked on the gate, so the busy indicator is read while it is certainly
    // running. The gate has to open before the wait that follows, or that wait could not succeed.
    const QFuture<void> done = model->refreshValuation();
    EXPECT_TRUE(hero->showsBusy());
    gate.set_value();
    ASSERT_TRUE(waitFor(done));
    QCoreApplication::processEvents();
    EXPECT_FALSE(hero->showsBusy());
}

// The page owns the day; a running valuation and its answer keep it, the chart, and the focus.
TEST_F(CollectionHeroTest, SelectionAndFocusSurviveAValuationRound) {
    holdOne();
    Valuation three = plain();
    three.points.push_back({"2026-03-09", 53000, 0});
    // The answer keeps the three points but changes the current value and adds a change for today,
    // so the block gains a row while the selected day stays valid.
    Valuation next = three;
    next.current = Money{53000, "USD"};
    next.change1d = 500;
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    ON_CALL(*api, fetchValuation(_, _))
        .WillByDefault([opened, next](const ValuationRequest&, std::stop_token) {
            opened.wait();
            return next;
        });
    open();
    show(three);
    // Records the last day the block announced, which shows that setting a selection from outside
    // is reported through the signal too.
    std::optional<Date> reported;
    QObject::connect(hero.get(), &CollectionHero::selectionChanged,
                     [&reported](std::optional<Date> day) { reported = day; });
    const Date day = *dateFromDay("2026-03-05");
    hero->setSelection(day);
    EXPECT_EQ(reported, day);
    // Kept to compare the pointer later: the chart must be the same widget after the update, not a
    // new one with equal content.
    PriceChart* chart = hero->chart();
    QAbstractButton* picker = hero->rangePicker()->button(2);
    hero->activateWindow();
    // A widget gets keyboard focus when its window is active, so this has to hold before the
    // picker is focused.
    ASSERT_TRUE(QTest::qWaitForWindowActive(hero.get()));
    picker->setFocus();
    ASSERT_TRUE(picker->hasFocus());

    const QFuture<void> done = model->refreshValuation();
    ASSERT_TRUE(model->isValuing());
    EXPECT_TRUE(hero->showsBusy());
    gate.set_value();
    ASSERT_TRUE(waitFor(done));
    QCoreApplication::processEvents();
    ASSERT_TRUE(model->valuation());
    ASSERT_EQ(*model->valuation(), next);
    EXPECT_TRUE(hero->showsToday());
    EXPECT_EQ(hero->chart(), chart);
    EXPECT_EQ(hero->selection(), day);
    // The days are 03-01, 03-05 and 03-09, so the selected 03-05 is at index 1.
    EXPECT_EQ(chart->selectedIndex(), std::optional<size_t>(1));
    EXPECT_TRUE(picker->hasFocus());
}

TEST_F(CollectionHeroTest, ValueRowNarrowsWhenTheWideRowDoesNotFit) {
    open(1000);
    show(plain());
    EXPECT_FALSE(hero->isNarrow());
    QWidget* row = valueRow();
    // The width the row asks for while it is wide, and the space the block keeps around it. Their
    // sum is the exact block width at which the wide row still just fits. Both must be measured
    // now, as the hint may differ once the row is narrow.
    const int wide = row->sizeHint().width();
    const int around = hero->width() - row->width();
    QWidget* rangeBox = hero->rangePicker()->buttons().front()->parentWidget();
    QWidget* modeBox = hero->modePicker()->buttons().front()->parentWidget();
    // The pickers are placed by their chips, their glow aside.
    const auto range = [&] { return rangeBox->geometry().marginsRemoved(bleedOf(rangeBox)); };
    const auto mode = [&] { return modeBox->geometry().marginsRemoved(bleedOf(modeBox)); };
    // Wide: the pickers stacked at the trailing end.
    EXPECT_LT(range().bottom(), mode().top());
    EXPECT_EQ(range().right(), mode().right());

    hero->resize(wide + around, 700);
    QCoreApplication::processEvents();
    EXPECT_EQ(row->width(), wide);
    EXPECT_FALSE(hero->isNarrow());

    // One pixel less than the width that just fitted is enough to switch, which pins the boundary
    // from both sides.
    hero->resize(wide + around - 1, 700);
    QCoreApplication::processEvents();
    EXPECT_TRUE(hero->isNarrow());
    // Narrow: the pickers side by side under the tag.
    EXPECT_GT(range().top(), hero->tag()->geometry().marginsRemoved(bleedOf(hero->tag())).bottom());
    EXPECT_EQ(range().top(), mode().top());
    // QRect::right() is the last column inside the rectangle, so the gap between two boxes is left
    // minus right minus 1: here 10 pixels.
    EXPECT_EQ(mode().left() - range().right() - 1, 10);
    EXPECT_GE(row->height(), row->heightForWidth(row->width()));

    // Narrower than the two pickers in a row: one above the other, at the leading edge, and
    // nothing past the row's end.
    const int inRow = mode().right() - range().left() + 1;
    // The span of both pickers was measured while they stood side by side, so 40 pixels less
    // cannot hold them in one row.
    hero->resize(around + inRow - 40, 700);
    QCoreApplication::processEvents();
    EXPECT_TRUE(hero->isNarrow());
    EXPECT_EQ(mode().top() - range().bottom() - 1, 8);
    EXPECT_EQ(range().left(), mode().left());
    EXPECT_LE(mode().right(), row->width() - 1);
    EXPECT_LE(range().right(), row->width() - 1);
    EXPECT_GE(row->height(), row->heightForWidth(row->width()));
    // The row must not ask for more than it has been given, or its minimum width would keep the
    // block from shrinking this far.
    EXPECT_LE(row->minimumSizeHint().width(), row->width());

    // Going back to the first width must restore the wide row, so the switch does not depend on
    // which layout came before.
    hero->resize(1000, 700);
    QCoreApplication::processEvents();
    EXPECT_FALSE(hero->isNarrow());
}

// The rows of today and paid stand 6 apart beside the tag, 20 from it, not spread over its height.
TEST_F(CollectionHeroTest, ValueBlockKeepsItsSpacings) {
    open();
    Valuation v = plain();
    v.costBasis = Money{21000, "USD"};
    v.change1d = 340;
    show(v);
    const QLabel* today = label(QStringLiteral("today"));
    const QLabel* paid = label(QStringLiteral("vs paid"));
    ASSERT_TRUE(today && paid);
    const QWidget* moves = today->parentWidget();
    // A size equal to its hint means that the block of rows is not stretched to the height of the
    // tag beside it.
    EXPECT_EQ(moves->size(), moves->sizeHint());
    EXPECT_LE(paid->geometry().top() - today->geometry().bottom() - 1, 12);
    // The glow around a widget belongs to its geometry, so it is taken off both rectangles before
    // the distance of 20 is measured.
    const QRect tag = hero->tag()->geometry().marginsRemoved(bleedOf(hero->tag()));
    const QRect stack = moves->geometry().marginsRemoved(bleedOf(moves));
    EXPECT_EQ(stack.left() - tag.right() - 1, 20);
}

// A page with the hero: the page keeps the chart's day and the short chart below 720.
class CollectionHeroPageTest : public CollectionHeroTest {
protected:
    void SetUp() override {
        CollectionHeroTest::SetUp();
        // Runs after the base set-up because the context needs the model. The environment takes
        // plain pointers to the context and the undo manager, so both have to outlive the page.
        context = pageContext(*model, &images, nullptr, &scheduler);
        env.context = context.get();
        env.undo = &undo;
    }
    void TearDown() override {
        // Takes things down against the order in which they depend on each other: the page, then
        // the context it used once the model is idle, and last the model in the base class.
        page.reset();
        waitIdle(*model);
        context.reset();
        CollectionHeroTest::TearDown();
    }

    ImageLoader images{ImageLoader::Options{}};
    UndoManager undo;
    std::unique_ptr<AppContext> context;
    PageEnv env;
    std::unique_ptr<CollectionPage> page;
};

TEST_F(CollectionHeroPageTest, PageOwnsTheChartSelectionAndTheHeight) {
    holdOne();
    Valuation three = plain();
    three.points.push_back({"2026-03-09", 53000, 0});
    ON_CALL(*api, fetchValuation(_, _))
        .WillByDefault([three](const ValuationRequest&, std::stop_token) { return three; });
    page = std::make_unique<CollectionPage>(env);
    page->resize(1200, 900);
    page->show();
    CollectionHero* shown = page->hero();
    // No refresh is requested by the test, so the chart appearing shows that the page asks for the
    // valuation by itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown->showsChart(); }, 10'000));
    EXPECT_EQ(shown->chart()->height(), 200);

    const Date day = *dateFromDay("2026-03-09");
    // Tests the selection in both directions: set on the page it must reach the block, and cleared
    // in the chart it must reach the page.
    page->setChartSelection(day);
    EXPECT_EQ(shown->selection(), day);
    shown->chart()->setSelection(std::nullopt);
    EXPECT_EQ(page->chartSelection(), std::nullopt);
    page->setChartSelection(day);
    // A new valuation arrives with the same days, and the selection must survive it on the page
    // and in the block.
    ASSERT_TRUE(waitFor(model->refreshValuation()));
    EXPECT_EQ(page->chartSelection(), day);
    EXPECT_EQ(shown->selection(), day);

    // A height of 719 gives the short chart of 110, while 720 gives the tall one again, so the
    // limit itself still counts as tall.
    page->resize(1200, 719);
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown->isShort());
    EXPECT_EQ(shown->chart()->height(), 110);
    page->resize(1200, 720);
    QCoreApplication::processEvents();
    EXPECT_FALSE(shown->isShort());
}

// PNGs of the wide and narrow rows, the notes and a cooldown in the build's collection-gallery/.
TEST_F(CollectionHeroTest, GalleryShots) {
    const QString folder =
        QCoreApplication::applicationDirPath() + QStringLiteral("/collection-gallery");
    QDir().mkpath(folder);
    auto shoot = [&](const QString& name) {
        // A grabbed widget has no page behind it, so it is given the theme's canvas colour as its
        // own background.
        hero->setAutoFillBackground(true);
        QPalette palette = hero->palette();
        palette.setColor(QPalette::Window, Theme::canvas());
        hero->setPalette(palette);
        QCoreApplication::processEvents();
        // Fits the height to what the content needs at this width, so that the picture neither
        // cuts the notes nor ends in empty space.
        hero->resize(hero->width(), hero->heightForWidth(hero->width()));
        QCoreApplication::processEvents();
        const QImage image = hero->grab().toImage();
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
    };
    holdOne();
    Valuation v = plain();
    // Fills as many parts as one valuation can: both rows, a loss for today, the count of unpriced
    // cards, and the currency and market notes.
    v.costBasis = Money{21000, "USD"};
    v.change1d = -340;
    v.unpricedItems = 2;
    v.currencyFallback = true;
    v.requestedCurrency = "CHF";
    v.items = {{"a", Money{100, "USD"}, {}, {}, false, true, {}}};
    int asked = 0;
    ON_CALL(*api, fetchValuation(_, _))
        .WillByDefault([&](const ValuationRequest&, std::stop_token) -> Valuation {
            if (asked++ == 0) return v;
            throw APIError::rateLimited(90);
        });
    open(1100);
    revalue();
    shoot(QStringLiteral("hero-wide"));
    hero->resize(520, hero->height());
    // This second request is refused with a rate limit, so the narrow picture shows the cooldown
    // above a valuation kept from the first.
    revalue();
    ASSERT_TRUE(hero->isNarrow());
    shoot(QStringLiteral("hero-narrow-cooldown"));
}

}  // namespace
}  // namespace marrowby::test
