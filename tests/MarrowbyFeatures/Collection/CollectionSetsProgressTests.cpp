/*
 * Checks how a view of the card sets a collection has begun ranks and draws them, and how it loads
 * their details and completion. The static ranking function is tested on plain values; the other
 * tests run a real view over a local store and a model, with a mocked API giving the answers.
 * Holdings and cached cards go into the store, reloadLocal makes the model pick them up, and the
 * view draws panels from them while set details, then the completion, are requested. Mock
 * behaviour is set up before open(), because opening starts the load. A shared gate can hold an
 * answer back until a test releases it.
 */
#include "../AppModel/ModelFixture.h"
#include "MockMarrowbyAPI.h"

#include "MarrowbyCore/Store/LocalStore.h"
#include "MarrowbyFeatures/Collection/CollectionSetsProgress.h"
#include "MarrowbyFeatures/Components/ProgressMeter.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <atomic>
#include <future>

namespace marrowby::test {
namespace {

using ::testing::_;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::UnorderedElementsAre;

CardSummary inSet(std::int64_t id, std::int64_t setId) {
    CardSummary summary = card(id, "Card " + std::to_string(id));
    summary.setId = setId;
    return summary;
}

SetDetail detailOf(std::int64_t id, std::string name, std::int64_t cards) {
    SetDetail detail;
    detail.id = id;
    detail.name = std::move(name);
    detail.game = "pokemon";
    detail.cards = cards;
    return detail;
}

// Leaves missingCost and rarities at their defaults; a test that needs them fills them in
// afterwards.
Completion::SetProgress progressOf(std::int64_t setId, std::int64_t owned, std::int64_t total) {
    Completion::SetProgress progress;
    progress.set.id = setId;
    progress.owned = owned;
    progress.total = total;
    return progress;
}

// Expected values are vectors, so the order of the sets is checked as well as their counts. For 1
// of 2 cards in set 7 and 2 of 10 in set 8, the shares are 0.5 and 0.2, so set 7 leads although
// set 8 has more cards.
TEST(StartedSetsTest, CountsDistinctCachedCardsAndRanksByShareOfKnownSizes) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::int64_t, std::int64_t>>
            holdings;                                // card id, set id (0: uncached)
        std::map<std::int64_t, std::int64_t> sizes;  // loaded details
        std::vector<StartedSet> expected;
    };
    const std::vector<Case> cases = {
        {"no holdings", {}, {}, {}},
        {"one card held twice counts once", {{1, 7}, {1, 7}, {2, 7}}, {}, {{7, 2}}},
        {"uncached cards join no set", {{1, 7}, {2, 0}}, {}, {{7, 1}}},
        {"raw counts before details", {{1, 7}, {2, 8}, {3, 8}}, {}, {{8, 2}, {7, 1}}},
        {"shares once sizes are known",
         {{1, 7}, {2, 8}, {3, 8}},
         {{7, 2}, {8, 10}},
         {{7, 1}, {8, 2}}},
        {"a set of 0 cards ranks against 1", {{1, 7}, {2, 8}, {3, 8}}, {{8, 0}}, {{8, 2}, {7, 1}}},
        {"unloaded raw count beats a loaded share", {{1, 7}, {2, 8}}, {{8, 4}}, {{7, 1}, {8, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CollectionItem> items;
        std::unordered_map<std::int64_t, CardSummary> cards;
        int n = 0;
        for (const auto& [cardId, setId] : c.holdings) {
            // The running number gives every holding its own id, so a card listed twice becomes
            // two holdings of one card.
            items.push_back(holding("h" + std::to_string(++n), cardId));
            // Set id 0 keeps the card out of the cache map while its holding stays in items. For a
            // repeated card, emplace keeps the first entry.
            if (setId) cards.emplace(cardId, inSet(cardId, setId));
        }
        std::map<std::int64_t, SetDetail> sets;
        for (const auto& [setId, size] : c.sizes) sets.emplace(setId, detailOf(setId, "S", size));
        EXPECT_EQ(CollectionSetsProgress::startedSets(items, cards, sets), c.expected);
    }
}

// Owns the view, the mock and the gate for one test. The view gets a raw pointer to the model, so
// it has to be deleted before the model is.
class CollectionSetsProgressTest : public ModelFixture {
protected:
    void SetUp() override {
        ModelFixture::SetUp();
        api = std::make_shared<NiceMock<testsupport::MockMarrowbyAPI>>();
        makeModel(api);
    }

    // The order matters. The gate opens first, so that a worker still blocked on it after a failed
    // assertion can finish; the view goes next, while its model is alive; the model is reset last,
    // once idle. Deleting a null view is harmless if open() was never reached.
    void TearDown() override {
        release();
        delete view;
        waitIdle(*model);
        model.reset();
    }

    // Writes to the store alone: after open(), a test must call model->reloadLocal() for the
    // change to reach the view. A setId of 0 saves the holding without caching its card.
    void hold(const std::string& id, std::int64_t cardId, std::int64_t setId) {
        if (setId) store->cacheCard(inSet(cardId, setId));
        store->saveItem(holding(id, cardId));
    }

    // Reloads the model first so the view starts with the holdings already saved. The view has no
    // parent, which is why TearDown deletes it.
    CollectionSetsProgress& open() {
        model->reloadLocal();
        view = new CollectionSetsProgress(model.get());
        view->resize(800, 600);
        view->show();
        return *view;
    }

    // qWaitFor keeps the event loop running, so results queued for this thread can arrive while it
    // waits. Gives false if loading lasts beyond ten seconds, hence the ASSERT_TRUE around most
    // calls.
    bool settle() {
        return QTest::qWaitFor([&] { return !view->isLoading(); }, 10'000) && waitIdle(*model);
    }

    // A promise throws if its value is set twice. The flag allows both a test and TearDown to call
    // this.
    void release() {
        if (!released) gate.set_value();
        released = true;
    }

    QString title(std::size_t i) const {
        return static_cast<QAbstractButton*>(view->panels().at(i).title)->text();
    }

    std::shared_ptr<NiceMock<testsupport::MockMarrowbyAPI>> api;
    CollectionSetsProgress* view = nullptr;
    std::promise<void> gate;
    // Built from gate, so it must stay declared after it. Once the value is set, later waits
    // return at once.
    std::shared_future<void> opened = gate.get_future().share();
    bool released = false;
};

TEST_F(CollectionSetsProgressTest, EmptyCollectionShowsZeroAndStillAsksForCompletion) {
    EXPECT_CALL(*api, fetchSetDetail(_, _)).Times(0);
    // With nothing held, the request still goes out once, with an empty list of card ids and no
    // value for the optional third argument.
    EXPECT_CALL(*api, fetchCompletion(std::vector<std::int64_t>{}, Market::us,
                                      std::optional<std::vector<std::int64_t>>{}, _))
        .WillOnce(Return(Completion{}));
    open();
    ASSERT_TRUE(settle());
    EXPECT_TRUE(view->panels().empty());
    EXPECT_EQ(view->startedText(), QStringLiteral("0 started"));
    EXPECT_TRUE(view->completion().has_value());
}

TEST_F(CollectionSetsProgressTest, HiddenItDrawsNothingAndShownItDrawsTheListsThenCurrent) {
    ON_CALL(*api, fetchCompletion(_, _, _, _)).WillByDefault(Return(Completion{}));
    ON_CALL(*api, fetchSetDetail(_, _)).WillByDefault(Return(SetDetail{}));
    hold("a", 1, 5);
    open();
    ASSERT_TRUE(settle());
    view->hide();
    // Created after hide(), so draws made while opening are not counted.
    QSignalSpy drawn(view, &CollectionSetsProgress::changed);
    hold("b", 2, 6);
    model->reloadLocal();
    ASSERT_TRUE(waitIdle(*model));
    EXPECT_EQ(drawn.count(), 0);
    // Still the one panel drawn before hiding, although the model now holds cards from two sets.
    EXPECT_EQ(view->panels().size(), 1u);
    view->show();
    EXPECT_GE(drawn.count(), 1);
    EXPECT_EQ(view->panels().size(), 2u);
    EXPECT_EQ(view->startedText(), QStringLiteral("2 started"));
    EXPECT_TRUE(settle());
}

// Set 5's detail fails and set 6's succeeds, and the completion is still requested after both.
// Card 2 is held twice but asked about once, so the ids are 1, 2 and 3.
TEST_F(CollectionSetsProgressTest, DetailsThenCompletionWithSilentFallbacks) {
    hold("a", 1, 5);
    hold("b", 2, 6);
    hold("c", 2, 6);  // the same card again
    hold("d", 3, 0);  // not cached: asked about, never drawn
    {
        ::testing::InSequence order;
        EXPECT_CALL(*api, fetchSetDetail(5, _))
            .WillOnce([](std::int64_t, std::stop_token) -> SetDetail {
                throw std::runtime_error("offline");
            });
        EXPECT_CALL(*api, fetchSetDetail(6, _)).WillOnce(Return(detailOf(6, "Jungle", 64)));
        Completion completion;
        Completion::SetProgress jungle = progressOf(6, 12, 64);
        jungle.missingCost = Money{1250, "USD"};
        // The rarities add up to the set's own figures: 10 + 2 = 12 owned and 10 + 54 = 64 in
        // total.
        jungle.rarities = {{"c", "Common", "", 10, 10}, {"r", "Rare", "", 2, 54}};
        completion.items = {jungle};
        EXPECT_CALL(*api, fetchCompletion(UnorderedElementsAre(1, 2, 3), Market::us,
                                          std::optional<std::vector<std::int64_t>>{}, _))
            .WillOnce(Return(completion));
    }
    open();
    // Before any answer: raw counts against themselves.
    ASSERT_EQ(view->panels().size(), 2u);
    // Both sets have one distinct card here, and set 5 comes first. With no detail loaded, its
    // title falls back to the id.
    EXPECT_EQ(title(0), QStringLiteral("Set 5"));
    EXPECT_EQ(view->panels()[0].meter->total(), 1);
    ASSERT_TRUE(settle());

    EXPECT_EQ(view->startedText(), QStringLiteral("2 started"));
    ASSERT_EQ(view->panels().size(), 2u);
    // Set 5 ranks by its raw count (1) above Jungle's 1/64; its failure leaves the local meter.
    EXPECT_EQ(title(0), QStringLiteral("Set 5"));
    EXPECT_EQ(view->panels()[0].tag, nullptr);
    EXPECT_EQ(view->panels()[0].meter->owned(), 1);
    EXPECT_EQ(view->panels()[0].meter->total(), 1);
    EXPECT_EQ(view->panels()[0].rarities, nullptr);

    const auto& jungle = view->panels()[1];
    EXPECT_EQ(title(1), QStringLiteral("Jungle"));
    EXPECT_NE(jungle.tag, nullptr);
    // The completion's 12 replaces the local count, which is 1 because both holdings are of card
    // 2.
    EXPECT_EQ(jungle.meter->owned(), 12);
    EXPECT_EQ(jungle.meter->total(), 64);
    // The amount is in hundredths: 1250 is shown as $12.50.
    EXPECT_EQ(jungle.meter->toFinish(), std::optional(QStringLiteral("$12.50")));
    ASSERT_NE(jungle.rarities, nullptr);
    // Each rarity label is found by its object name, which is the rarity's first field.
    auto* common = jungle.rarities->findChild<QLabel*>(QStringLiteral("c"));
    auto* rare = jungle.rarities->findChild<QLabel*>(QStringLiteral("r"));
    ASSERT_TRUE(common && rare);
    EXPECT_EQ(common->text(), QStringLiteral("Common 10/10"));
    EXPECT_EQ(rare->text(), QStringLiteral("Rare 2/54"));
    // A full rarity (10 of 10) takes the accent colour, an unfinished one (2 of 54) the secondary
    // colour.
    EXPECT_EQ(common->palette().color(QPalette::WindowText), Theme::accent());
    EXPECT_EQ(rare->palette().color(QPalette::WindowText), Theme::secondary());
}

TEST_F(CollectionSetsProgressTest, AFailedCompletionClearsTheLastOne) {
    hold("a", 1, 5);
    ON_CALL(*api, fetchSetDetail(5, _)).WillByDefault(Return(detailOf(5, "Base", 10)));
    Completion completion;
    completion.items = {progressOf(5, 4, 10)};
    EXPECT_CALL(*api, fetchCompletion(_, Market::us, _, _)).WillOnce(Return(completion));
    EXPECT_CALL(*api, fetchCompletion(_, Market::eu, _, _)).WillOnce([](auto&&...) -> Completion {
        throw std::runtime_error("rate limited");
    });
    open();
    ASSERT_TRUE(settle());
    // 4 can come only from the completion, since a single card is held locally.
    EXPECT_EQ(view->panels().at(0).meter->owned(), 4);
    model->setMarket(Market::eu);
    ASSERT_TRUE(settle());
    EXPECT_FALSE(view->completion().has_value());
    // Back on the detail's size and the local count.
    EXPECT_EQ(view->panels().at(0).meter->owned(), 1);
    EXPECT_EQ(view->panels().at(0).meter->total(), 10);
}

TEST_F(CollectionSetsProgressTest, AnOldMarketsLateAnswerIsNeverShown) {
    hold("a", 1, 5);
    ON_CALL(*api, fetchSetDetail(5, _)).WillByDefault(Return(detailOf(5, "Base", 10)));
    Completion us, eu;
    us.items = {progressOf(5, 3, 10)};
    eu.items = {progressOf(5, 7, 10)};
    // Captures the answer by value because the call may outlast the test body: if an assertion
    // fails first, TearDown is what opens the gate.
    EXPECT_CALL(*api, fetchCompletion(_, Market::us, _, _)).WillOnce([this, us](auto&&...) {
        opened.wait();
        return us;
    });
    EXPECT_CALL(*api, fetchCompletion(_, Market::eu, _, _)).WillOnce(Return(eu));
    open();
    // A stored detail shows that the first load has got past that step before the market changes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->sets().empty(); }, 10'000));
    model->setMarket(Market::eu);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->completion().has_value(); }, 10'000));
    // The old answer of 3 is let go once the new market's 7 is in place. A view that took answers
    // in order of arrival would end on 3.
    release();
    ASSERT_TRUE(waitIdle(*model));
    QCoreApplication::processEvents();
    ASSERT_TRUE(view->completion().has_value());
    EXPECT_EQ(view->panels().at(0).meter->owned(), 7);
}

TEST_F(CollectionSetsProgressTest, AMarketSwitchClearsTheOldCompletionWhileTheNewOneLoads) {
    hold("a", 1, 5);
    ON_CALL(*api, fetchSetDetail(5, _)).WillByDefault(Return(detailOf(5, "Base", 10)));
    Completion us, eu;
    us.items = {progressOf(5, 3, 10)};
    eu.items = {progressOf(5, 7, 10)};
    EXPECT_CALL(*api, fetchCompletion(_, Market::us, _, _)).WillOnce(Return(us));
    EXPECT_CALL(*api, fetchCompletion(_, Market::eu, _, _)).WillOnce([this, eu](auto&&...) {
        opened.wait();
        return eu;
    });
    open();
    ASSERT_TRUE(settle());
    EXPECT_EQ(view->panels().at(0).meter->owned(), 3);
    model->setMarket(Market::eu);
    // Checked straight after the switch, with the new answer still behind the gate, so the
    // clearing cannot depend on a reply.
    EXPECT_FALSE(view->completion().has_value());
    EXPECT_EQ(view->panels().at(0).meter->owned(), 1);  // the local count
    release();
    ASSERT_TRUE(settle());
    EXPECT_EQ(view->panels().at(0).meter->owned(), 7);
}

TEST_F(CollectionSetsProgressTest, AReplacedLoadMakesNoFurtherRequest) {
    hold("a", 1, 5);
    int detailCalls = 0;
    ON_CALL(*api, fetchSetDetail(5, _))
        .WillByDefault([this, &detailCalls](std::int64_t, std::stop_token) {
            // The first load hangs on the detail until the market has changed.
            if (++detailCalls == 1) opened.wait();
            return detailOf(5, "Base", 10);
        });
    // The first load is replaced while it waits for the detail, so it must stop there and never go
    // on to ask for the old market's completion.
    EXPECT_CALL(*api, fetchCompletion(_, Market::us, _, _)).Times(0);
    EXPECT_CALL(*api, fetchCompletion(_, Market::eu, _, _)).WillOnce(Return(Completion{}));
    open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->isLoading() && detailCalls == 1; }, 10'000));
    model->setMarket(Market::eu);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->completion().has_value(); }, 10'000));
    release();
    ASSERT_TRUE(waitIdle(*model));
    QCoreApplication::processEvents();
    EXPECT_EQ(view->sets().size(), 1u);
}

TEST_F(CollectionSetsProgressTest, EditsKeepingTheCountStartNoLoad) {
    hold("a", 1, 5);
    ON_CALL(*api, fetchSetDetail(5, _)).WillByDefault(Return(detailOf(5, "Base", 10)));
    EXPECT_CALL(*api, fetchSetDetail(5, _)).Times(1);
    // One request comes from opening and one from the new holding below. The edit in between keeps
    // the same holding and card and must add none.
    EXPECT_CALL(*api, fetchCompletion(_, _, _, _)).Times(2).WillRepeatedly(Return(Completion{}));
    open();
    ASSERT_TRUE(settle());
    CollectionItem edited = holding("a", 1, 3);
    store->saveItem(edited);
    model->reloadLocal();
    ASSERT_TRUE(settle());
    // A new holding changes the key: the loaded detail is not asked for again.
    hold("b", 2, 5);
    model->reloadLocal();
    ASSERT_TRUE(settle());
}

// Summaries cached after the load began start sets of their own: their details load too, after
// the request in flight (never two at once), and without asking for the completion again.
TEST_F(CollectionSetsProgressTest, SetsFoundLateLoadTheirDetailsOneRequestAtATime) {
    hold("a", 1, 0);  // cached while the completion is in flight
    hold("b", 2, 6);
    hold("c", 3, 0);  // cached once the load has ended
    std::atomic<int> active = 0, most = 0;
    std::atomic<bool> completionAsked = false;
    // Wraps each mocked answer to count requests in progress. One that enters while another is
    // still inside raises active to 2, which is what most is there to record.
    auto request = [&](auto answer) {
        most = std::max(most.load(), ++active);
        auto result = answer();
        --active;
        return result;
    };
    const std::map<std::int64_t, std::string> names = {{5, "Base"}, {6, "Jungle"}, {7, "Fossil"}};
    for (const auto& [setId, name] : names)
        EXPECT_CALL(*api, fetchSetDetail(setId, _))
            .WillOnce([&request, setId, name](std::int64_t, std::stop_token) {
                return request([&] { return detailOf(setId, name, 10); });
            });
    EXPECT_CALL(*api, fetchCompletion(_, _, _, _)).WillOnce([&](auto&&...) {
        return request([&] {
            // Set before blocking, so the test thread can tell that the request is in flight.
            completionAsked = true;
            opened.wait();
            return Completion{};
        });
    });
    open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return completionAsked.load(); }, 10'000));
    store->cacheCard(inSet(1, 5));
    model->reloadLocal();
    // Set 5 gets its panel from local data at once, while the gate still holds the completion
    // back.
    ASSERT_EQ(view->panels().size(), 2u);
    release();
    ASSERT_TRUE(settle());
    // Both sets stand at 1 of 10, and the tie leaves set 5 ahead of set 6.
    EXPECT_EQ(title(0), QStringLiteral("Base"));
    EXPECT_EQ(title(1), QStringLiteral("Jungle"));

    store->cacheCard(inSet(3, 7));
    model->reloadLocal();
    ASSERT_TRUE(settle());
    ASSERT_EQ(view->panels().size(), 3u);
    EXPECT_EQ(title(0), QStringLiteral("Base"));
    EXPECT_EQ(title(2), QStringLiteral("Fossil"));
    EXPECT_EQ(most.load(), 1);
}

// The new market's attempt fails on purpose: nothing else fills sets(), so a detail written by the
// old load would show up there, under the name "Stale".
TEST_F(CollectionSetsProgressTest, ALateSetsDetailFromAReplacedLoadIsNeverWritten) {
    hold("a", 1, 0);
    std::atomic<int> detailCalls = 0;
    ON_CALL(*api, fetchSetDetail(5, _))
        .WillByDefault([this, &detailCalls](std::int64_t, std::stop_token) -> SetDetail {
            // The old market's load hangs; the new one's attempt fails.
            if (++detailCalls == 1) {
                opened.wait();
                return detailOf(5, "Stale", 10);
            }
            throw std::runtime_error("offline");
        });
    ON_CALL(*api, fetchCompletion(_, _, _, _)).WillByDefault(Return(Completion{}));
    open();
    // Card 1 is not cached yet, so this first load has no set to ask about and ends without a
    // detail request.
    ASSERT_TRUE(settle());
    store->cacheCard(inSet(1, 5));
    model->reloadLocal();
    ASSERT_TRUE(QTest::qWaitFor([&] { return detailCalls == 1; }, 10'000));
    model->setMarket(Market::eu);
    ASSERT_TRUE(QTest::qWaitFor([&] { return detailCalls == 2; }, 10'000));
    ASSERT_TRUE(settle());
    release();
    // settle() has already passed with the old request still hanging, so the model being idle does
    // not prove that it has returned. The pool's thread count does.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return model->runner()->pool()->activeThreadCount() == 0; }, 10'000));
    // Runs anything the old request queued for this thread, so that a wrong write would be seen by
    // the checks below.
    QCoreApplication::processEvents();
    EXPECT_TRUE(view->sets().empty());
    EXPECT_EQ(title(0), QStringLiteral("Set 5"));
}

}  // namespace
}  // namespace marrowby::test
