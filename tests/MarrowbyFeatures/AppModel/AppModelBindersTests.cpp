// Creating, renaming and deleting binders.
#include "ModelFixture.h"

namespace marrowby::test {
namespace {

using AppModelBinders = ModelFixture;

TEST_F(AppModelBinders, NamesAreTrimmedAndCutToEightyCharacters) {
    AppModel& subject = makeModel();
    struct Case {
        std::string typed;
        std::string stored;
    };
    const std::string e = "e\u0301";  // one character of two code points
    std::string eighty, hundred;
    // Each e is one character, two code points and three UTF-8 bytes, so eighty is 160 code points
    // long and hundred is 200. Only a cut that counts whole characters turns hundred into eighty;
    // one at 80 code points would keep 40 characters.
    for (int i = 0; i < 80; ++i) eighty += e;
    hundred = eighty;
    for (int i = 0; i < 20; ++i) hundred += e;
    const Case cases[] = {
        {"  Trade binder \n", "Trade binder"},
        {"\u3000\tFull width\u2028", "Full width"},
        {hundred, eighty},
        {"   ", ""},  // an empty name is not refused here
    };
    for (const Case& c : cases) {
        const Portfolio binder = subject.addBinder(c.typed);
        EXPECT_EQ(binder.name, c.stored);
        EXPECT_EQ(subject.binderName(binder.id), c.stored);
    }
    EXPECT_TRUE(waitIdle(subject));
}

TEST_F(AppModelBinders, SortsFollowTheHighestAndEachChangeSyncs) {
    // The binders are saved before the model is made, so its first read finds them. With sorts 5
    // and 1 the next is 6; counting the binders would have given 3.
    store = openStore();
    store->savePortfolio(Portfolio{"b5", "Five", 5, Date{}, false});
    store->savePortfolio(Portfolio{"b1", "One", 1, Date{}, false});
    AppModel& subject = makeModel();
    std::vector<std::string> calls;
    AppModelTestPeer::recordCalls(subject, calls);
    EXPECT_EQ(subject.addBinder("Next").sort, 6);
    EXPECT_TRUE(waitIdle(subject));
    EXPECT_EQ(calls, std::vector<std::string>{"syncNow"});

    // With no binders stored the sorts start at 1. The folder is declared first and so destroyed
    // last, after the store and the model that use it.
    testsupport::TempDir empty;
    auto fresh = std::make_shared<LocalStore>(empty / "m.sqlite");
    AppModel::Seams seams;
    seams.locale = AppLocale::named("en_US");
    AppModel first(std::make_shared<DemoAPI>("https://demo.invalid/"), fresh, std::nullopt, nullptr,
                   nullptr, seams);
    EXPECT_EQ(first.addBinder("First").sort, 1);
    EXPECT_TRUE(waitIdle(first));
}

TEST_F(AppModelBinders, RenameToBlanksDoesNothingAndAnEqualNameStillSaves) {
    AppModel& subject = makeModel();
    const Portfolio binder = subject.addBinder("Trade");
    // The add's own sync has to finish before recording starts, or it would be counted with the
    // renames' calls.
    EXPECT_TRUE(waitIdle(subject));
    std::vector<std::string> calls;
    AppModelTestPeer::recordCalls(subject, calls);

    // Trimming leaves nothing of this name, so the old one stays and no sync is asked for, whereas
    // addBinder accepts an empty name.
    subject.renameBinder(subject.portfolios().front(), " \n ");
    EXPECT_EQ(subject.binderName(binder.id), "Trade");
    EXPECT_TRUE(waitIdle(subject));
    EXPECT_TRUE(calls.empty());

    const Date before = subject.portfolios().front().updatedAt;
    // Saving an unchanged name shows only in the stamp, so the clock moves first to make the new
    // stamp later than the copy in before.
    clock->advance(std::chrono::seconds(2));
    subject.renameBinder(subject.portfolios().front(), "Trade");
    EXPECT_GT(subject.portfolios().front().updatedAt, before);
    subject.renameBinder(subject.portfolios().front(), " Keep ");
    EXPECT_EQ(subject.binderName(binder.id), "Keep");
    EXPECT_TRUE(waitIdle(subject));
    EXPECT_EQ(calls, (std::vector<std::string>{"syncNow", "syncNow"}));
}

TEST_F(AppModelBinders, DeletingKeepsTheCardsAndTheFilter) {
    AppModel& subject = makeModel();
    const Portfolio binder = subject.addBinder("Trade");
    subject.add(holding("h1", 5, 1, binder.id), card(5, "Pikachu"), nullptr, false);
    subject.setBinderFilter(binder.id);
    EXPECT_TRUE(waitIdle(subject));
    std::vector<std::string> calls;
    AppModelTestPeer::recordCalls(subject, calls);

    subject.removeBinder(subject.portfolios().front());
    EXPECT_TRUE(subject.portfolios().empty());
    EXPECT_EQ(subject.binderName(binder.id), std::nullopt);
    ASSERT_EQ(subject.items().size(), 1u);
    EXPECT_FALSE(subject.items().front().portfolioId.has_value());
    // The filter stays on the deleted binder's id, which the card no longer carries, so it matches
    // nothing: one item is held and none is valued.
    EXPECT_EQ(subject.binderFilter(), binder.id);
    EXPECT_TRUE(subject.valuedItems().empty());
    EXPECT_EQ(toastTexts(), std::vector<QString>{"Removed the binder Trade. Its cards are still "
                                                 "in your collection."});
    EXPECT_FALSE(subject.toasts()->items().front().hasUndo);
    EXPECT_TRUE(waitIdle(subject));
    // A deletion changes what the cards belong to, so it asks for a valuation as well as the sync;
    // adding or renaming asks for the sync alone.
    EXPECT_EQ(calls, (std::vector<std::string>{"refreshValuation", "syncNow"}));
}

// The page hands over the binder as listed; the deletion's read-back replaces that list, so
// the toast names the binder from a copy taken before.
TEST_F(AppModelBinders, ADeletedBinderIsNamedAsItWasListed) {
    AppModel& subject = makeModel();
    // At 58 characters the name escapes the cut at eighty, yet it is too long for the inline
    // buffer of common std::string implementations, so its text is freed with the list that held
    // it.
    const std::string name = "Binder of every holographic card from the first three sets";
    subject.addBinder(name);
    subject.removeBinder(subject.portfolios().front());
    EXPECT_EQ(toastTexts(),
              std::vector<QString>{QString::fromStdString(
                  "Removed the binder " + name + ". Its cards are still in your collection.")});
    EXPECT_TRUE(waitIdle(subject));
}

TEST_F(AppModelBinders, ARefusedDeletionIsReported) {
    AppModel& subject = makeModel();
    const Portfolio binder = subject.addBinder("Trade");
    // The refusal is set after the add, which must succeed for there to be a binder to delete.
    refuseWritesOf(binder.id);
    subject.removeBinder(subject.portfolios().front());
    EXPECT_EQ(subject.binderName(binder.id), "Trade");
    ASSERT_EQ(subject.toasts()->items().size(), 1u);
    EXPECT_TRUE(subject.toasts()->items().front().warn);
    EXPECT_TRUE(waitIdle(subject));
}

}  // namespace
}  // namespace marrowby::test
