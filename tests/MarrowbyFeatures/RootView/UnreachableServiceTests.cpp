// Every page's first load against a service that refuses every connection: each must end in
// what it shows for a failure, never stay on its loading state.
#include "PageFixture.h"

#include "MarrowbyFeatures/Browse/Routes.h"
#include "MarrowbyFeatures/RootView/NavStack.h"
#include "MarrowbyFeatures/RootView/PlaceholderPages.h"
#include "MarrowbyFeatures/RootView/WindowState.h"
#include "MarrowbyFeatures/Support/UrlOpener.h"
#include "qt/ManualScheduler.h"

#include <QAbstractButton>
#include <QLabel>
#include <QRegularExpression>

namespace marrowby::test {
namespace {

// Opens one page per case and watches its widgets until no visible one says that it is waiting.
// The fixture stops the service before it starts the context, so a page never meets a working one.
// Each case gives the window's tab and a function that makes the page; it is a function because
// the environment it needs exists only once SetUp has run. The test then hosts the page, lets the
// model drain and polls waitingSigns.
struct PageCase {
    const char* name;
    AppTab tab;
    std::function<NavPage*(const PageEnv&)> make;
};

// The visible texts (and accessible names of indicators) that say a load is still under way.
QStringList waitingSigns(QWidget* root) {
    // Matches only at the start of a text and minds the case: "Loading cards" counts, "Still
    // loading" does not. A page that words its wait differently must be added here, or its wait
    // goes unseen.
    static const QRegularExpression waiting(
        QStringLiteral("^(Loading|Reading your collection|Valuing|Fetching)"));
    QStringList found;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        // A widget inside a hidden parent is not visible either, so a loading state that has been
        // hidden but not deleted does not count.
        if (!widget->isVisible()) continue;
        // A text found both as accessible name and as label is listed twice, which does no harm:
        // the test asks only whether the list is empty.
        QStringList texts{widget->accessibleName()};
        if (auto* label = qobject_cast<QLabel*>(widget)) texts << label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) texts << button->text();
        for (const QString& part : texts) {
            if (waiting.match(part.trimmed()).hasMatch()) {
                found << QStringLiteral("%1 \"%2\"")
                             .arg(QString::fromLatin1(widget->metaObject()->className()), part);
            }
        }
    }
    return found;
}

class UnreachableService : public PageFixture, public ::testing::WithParamInterface<PageCase> {
protected:
    void SetUp() override {
        PageFixture::SetUp();
        installStyle();
        // Nothing listens on its port any more: every request is refused.
        service.stop();
        startContext(true, nullptr, &urls, &delays, placeholderPages());
        window = std::make_unique<WindowState>(GetParam().tab);
        // The environment holds a plain pointer; the fixture keeps ownership, so the window state
        // outlives the pages closed in TearDown.
        env.window = window.get();
    }

    void TearDown() override {
        // Pages go first, while the model and the environment they use still exist; then the model
        // finishes its remaining work before the base fixture takes things down.
        closePages();
        waitIdle(*model);
        PageFixture::TearDown();
    }

    ManualScheduler delays;
    UrlOpener urls;
    std::unique_ptr<WindowState> window;
};

TEST_P(UnreachableService, TheFirstLoadEndsInAFailureNotAWait) {
    NavPage* page = GetParam().make(env);
    host(page, {1200, 860}, [this](NavStack& nav) { registerRouteDestinations(nav, env); });
    // Needed for the check to mean anything: before the window is shown no widget is visible, and
    // waitingSigns would be empty at once.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(stack));
    // Every refused request has come back and been applied.
    ASSERT_TRUE(waitDrained(*model));
    // Polls for up to ten seconds, since a page may replace its loading state a little after the
    // model has drained.
    const bool ended = QTest::qWaitFor([&] { return waitingSigns(stack).isEmpty(); }, 10'000);
    EXPECT_TRUE(ended);
    // Asks again so that a failure prints which widgets still wait and with what text, where the
    // line above would only say false.
    EXPECT_EQ(waitingSigns(stack).join(QStringLiteral(", ")).toStdString(), "");
}

NavPage* rootPage(const PageEnv& env, AppTab tab) {
    return placeholderPages().root(env, tab, QString());
}

INSTANTIATE_TEST_SUITE_P(
    EveryPage, UnreachableService,
    ::testing::Values(
        PageCase{"Home", AppTab::explore,
                 [](const PageEnv& env) { return rootPage(env, AppTab::explore); }},
        PageCase{"Sets", AppTab::sets,
                 [](const PageEnv& env) { return rootPage(env, AppTab::sets); }},
        PageCase{"Collection", AppTab::collection,
                 [](const PageEnv& env) { return rootPage(env, AppTab::collection); }},
        PageCase{"Watchlist", AppTab::watchlist,
                 [](const PageEnv& env) { return rootPage(env, AppTab::watchlist); }},
        PageCase{"Alerts", AppTab::alerts,
                 [](const PageEnv& env) { return rootPage(env, AppTab::alerts); }},
        PageCase{"Settings", AppTab::settings,
                 [](const PageEnv& env) { return rootPage(env, AppTab::settings); }},
        PageCase{"Card", AppTab::explore,
                 [](const PageEnv& env) { return cardRouteDestination(env, CardRoute{124}); }},
        PageCase{"Set", AppTab::sets,
                 [](const PageEnv& env) {
                     return setRouteDestination(env, SetRoute{1, {}});
                 }}),
    [](const ::testing::TestParamInfo<PageCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace marrowby::test
