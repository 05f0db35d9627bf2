/*
 * Replays a launch of the Collection page and checks what the probe writes at each stage: one line
 * for the first paint and a second once the valuation is on screen. Two gates hold the stages
 * apart, `start` for the model's first read and `answer` for the service's valuation, so the test
 * can look at the page between them. The probe writes to a memory stream, which said() reads back.
 */
#include "../AppModel/ModelFixture.h"
#include "../RootView/PageFixture.h"
#include "MockMarrowbyAPI.h"
#include "ScopedEnv.h"

#include "MarrowbyFeatures/AppModel/UndoManager.h"
#include "MarrowbyFeatures/Collection/CollectionHero.h"
#include "MarrowbyFeatures/Collection/CollectionPage.h"
#include "MarrowbyFeatures/Support/LaunchProbe.h"
#include "MarrowbyUI/Images/ImageLoader.h"
#include "MarrowbyUI/Prices/PriceTag.h"

#include <gtest/gtest.h>

#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <future>

namespace marrowby::test {
namespace {

using ::testing::_;

// The Collection page opened as at launch: before the store's first read, its valuation asked
// of a service that answers when the test says; the probe's lines written to memory.
class LaunchProbeTest : public ModelFixture {
protected:
    void SetUp() override {
        ModelFixture::SetUp();
        // The page formats money and text by locale, so the default is fixed and not taken from
        // the machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        out = open_memstream(&written, &writtenSize);
        valuation.currency = "USD";
        valuation.current = Money{52500, "USD"};
        valuation.costBasis = Money{0, "USD"};
        ON_CALL(*api, fetchValuation(_, _)).WillByDefault([this](auto&, std::stop_token) {
            // Blocks the calling thread until answerNow() is called, which keeps the valuation
            // outstanding for as long as the test needs.
            answer.wait();
            return valuation;
        });
    }

    void TearDown() override {
        delete probe;
        delete page;
        // Must come before the wait below: a fetch still blocked on the answer would keep the
        // model from becoming idle.
        answerNow();
        if (model) waitIdle(*model);
        context.reset();
        model.reset();
        // The stream is closed before its buffer is freed. open_memstream leaves the buffer to the
        // caller, but the stream uses it until it is closed.
        std::fclose(out);
        std::free(written);
    }

    [[nodiscard]] std::string said() const {
        // The buffer pointer and the size are brought up to date only by a flush or a close, so
        // reading them without this could miss output.
        std::fflush(out);
        return std::string(written, writtenSize);
    }

    void answerNow() {
        // A promise accepts a value once and throws on the second try. Both the test and
        // TearDown() come through here, so the flag lets the later call pass.
        if (!answered) answering.set_value();
        answered = true;
    }

    // The model with its first read held until `start` is called.
    void makeHeldModel() {
        AppModel::Seams seams;
        seams.clock = clock;
        seams.locale = AppLocale::named("en_US");
        seams.toastScheduler = &scheduler;
        seams.holdFirstRead = [this](std::function<void()> go) { start = std::move(go); };
        // Far longer than any test run, so the first read is let go by `start` and not by the time
        // limit.
        seams.firstReadLatest = std::chrono::hours(1);
        model = std::make_unique<AppModel>(api, store, std::nullopt, nullptr, nullptr, seams);
        context = pageContext(*model, &images, nullptr, &scheduler);
        env.context = context.get();
        env.undo = &undo;
    }

    std::FILE* out = nullptr;
    char* written = nullptr;
    std::size_t writtenSize = 0;
    Valuation valuation;
    std::promise<void> answering;
    std::shared_future<void> answer = answering.get_future().share();
    bool answered = false;
    std::shared_ptr<::testing::NiceMock<testsupport::MockMarrowbyAPI>> api =
        std::make_shared<::testing::NiceMock<testsupport::MockMarrowbyAPI>>();
    std::function<void()> start;
    ImageLoader images{ImageLoader::Options{}};
    UndoManager undo;
    std::unique_ptr<AppContext> context;
    PageEnv env;
    QObject* probe = nullptr;
    CollectionPage* page = nullptr;
};

TEST_F(LaunchProbeTest, SaysTheValueOnceTheCollectionPageHasPaintedItNeverBefore) {
    store = openStore();
    store->cacheCard(card(1, "Pikachu"));
    store->saveItem(holding("a", 1));
    makeHeldModel();
    // Has to be set before the probe is installed, because the variable is how the probe is asked
    // for.
    testsupport::ScopedEnv asked("TESMIRA_LAUNCH_PROBE", "3600");
    probe = launchProbe::installIfAsked(*qApp, out);
    ASSERT_NE(probe, nullptr);

    page = new CollectionPage(env);
    page->resize(1200, 900);
    page->show();
    // The first frame is the page's reading state.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !said().empty(); }));
    EXPECT_EQ(said(), "painted\n");
    EXPECT_TRUE(page->showsReadingState());

    // The holdings read and shown, their value still asked for: the panel shows no value.
    ASSERT_TRUE(start);
    start();
    ASSERT_TRUE(waitLoaded(*model));
    (void)model->refreshValuation();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !page->isBuilding() && !page->showsReadingState(); }, 10'000));
    ASSERT_TRUE(page->hero()->isVisible());
    // Paints at once, giving the probe a full frame with the holdings but no value. It must stay
    // silent on that frame.
    page->repaint();
    EXPECT_EQ(said(), "painted\n");

    answerNow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return said() != "painted\n"; }, 10'000));
    EXPECT_EQ(said(), "painted\nvalue painted\n");
    // The amount is the one the mock was given, so the second line belongs to the service's answer
    // and not to a placeholder.
    EXPECT_EQ(page->hero()->tag()->money(), (Money{52500, "USD"}));
    // Said once.
    page->repaint();
    EXPECT_EQ(said(), "painted\nvalue painted\n");
}

}  // namespace
}  // namespace marrowby::test
