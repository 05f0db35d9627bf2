// Price alerts, login walls, sign-in and sign-out, and the server state.
#include "ServiceModelFixture.h"

#include "FakeAccountService.h"
#include "MarrowbyCore/Accounts/TesmiraAccount.h"
#include "MarrowbyCore/Keyring/InMemoryKeyStore.h"
#include "MarrowbyFeatures/AppModel/AppEnvironment.h"
#include "MarrowbyFeatures/AppModel/TesmiraAccountObject.h"

#include <QSignalSpy>

namespace marrowby::test {
namespace {

using testsupport::FakeRequest;
using testsupport::FakeResponse;

// Drives the model's alert, login wall, sign-in and sign-out calls against scripted answers, then
// checks the model's state, its toasts, the telemetry sent and the requests received. Tests
// register answers first, build a model, start a call and wait on its future before asserting.
// waitFor spins the event loop while it waits, so work queued on this thread can go on; it gives
// false after ten seconds, which the callers turn into a failure. Some tests use the service model
// with ready-made credentials, others the composed model with a separate fake account service,
// whose requests are logged apart from those of the main one.
template <class T>
bool waitFor(const QFuture<T>& future) {
    return QTest::qWaitFor([&] { return future.isFinished(); }, 10'000);
}

// Without a name the "card_name" key is left out altogether, not sent as null or empty. The
// threshold is left out in both cases.
std::string alertBody(const std::string& id, std::int64_t printing, bool active,
                      std::optional<std::string> name = std::nullopt) {
    return R"({"id": ")" + id + R"(", "printing_id": )" + std::to_string(printing) +
           R"(, "kind": "below", "market": "US", "window_days": 7, "active": )" +
           (active ? "true" : "false") + (name ? R"(, "card_name": ")" + *name + "\"" : "") + "}";
}

class AppModelAlerts : public ServiceModelFixture {};

// Being signed out counts as a finished load: the list is empty and alertsLoaded is true, so a
// page need not keep waiting.
TEST_F(AppModelAlerts, SignedOutLoadEmptiesTheListWithoutARequest) {
    AppModel& subject = makeServiceModel(false);
    ASSERT_TRUE(waitFor(subject.loadAlerts()));
    EXPECT_TRUE(subject.alerts().empty());
    EXPECT_TRUE(subject.alertsLoaded());
    EXPECT_TRUE(requests("GET", "/v1/me/alerts").empty());
}

// Loads three times with a success, a failure and an empty success. The failure sets alertsFailure
// but leaves the three alerts standing; the next success clears the flag and replaces the list,
// even with nothing.
TEST_F(AppModelAlerts, AFailedLoadKeepsTheListUntilTheNextSuccess) {
    service.on("GET", "/v1/me/alerts",
               FakeResponse{200,
                            {},
                            "{\"items\": [" + alertBody("a1", 5, true) + "," +
                                alertBody("a2", 6, true) + "," + alertBody("a3", 5, false) + "]}"});
    AppModel& subject = makeServiceModel();
    ASSERT_TRUE(waitFor(subject.loadAlerts()));
    ASSERT_EQ(subject.alerts().size(), 3u);
    // alerts(5) filters by printing: a1 and a3 are for printing 5 and a2 is for 6, so two remain.
    ASSERT_EQ(subject.alerts(5).size(), 2u);
    EXPECT_EQ(subject.alerts(5)[1].id, "a3");  // list order

    service.on("GET", "/v1/me/alerts", FakeResponse{500, {}, "down"});
    ASSERT_TRUE(waitFor(subject.loadAlerts()));
    EXPECT_EQ(subject.alerts().size(), 3u);
    EXPECT_TRUE(subject.alertsFailure());
    // The sink collects telemetry; a failed load sends none.
    EXPECT_TRUE(sink->sent().empty());

    service.on("GET", "/v1/me/alerts", FakeResponse{200, {}, R"({"items": []})"});
    ASSERT_TRUE(waitFor(subject.loadAlerts()));
    EXPECT_FALSE(subject.alertsFailure());
    EXPECT_TRUE(subject.alerts().empty());
}

TEST_F(AppModelAlerts, CreateSwitchAndDelete) {
    service.on("GET", "/v1/me/alerts",
               FakeResponse{200, {}, "{\"items\": [" + alertBody("a1", 5, true) + "]}"});
    service.on("POST", "/v1/me/alerts", FakeResponse{201, {}, alertBody("a2", 6, true, "Mew")});
    service.on("PATCH", "/v1/me/alerts/a1", FakeResponse{200, {}, alertBody("a1", 5, false)});
    // The service knows "gone" but the loaded list does not, which sets up the unknown id case
    // below.
    service.on("PATCH", "/v1/me/alerts/gone", FakeResponse{200, {}, alertBody("gone", 9, false)});
    service.on("DELETE", "/v1/me/alerts/a1", FakeResponse{204, {}, ""});
    service.on("DELETE", "/v1/me/alerts/a2", FakeResponse{429, {{"Retry-After", "40"}}, "{}"});
    AppModel& subject = makeServiceModel();
    ASSERT_TRUE(waitFor(subject.loadAlerts()));

    PriceAlertInput input;
    input.printingId = 6;
    auto created = subject.createAlert(input, "Mew");
    ASSERT_TRUE(waitFor(created));
    EXPECT_TRUE(created.result().ok());
    // A created alert goes to the front, so the list is now a2, a1, and index 1 below means a1.
    EXPECT_EQ(subject.alerts().front().id, "a2");
    EXPECT_EQ(toastTexts().back(), "Alert set for Mew");

    ASSERT_TRUE(waitFor(subject.setAlert(subject.alerts()[1], false)));
    EXPECT_FALSE(subject.alerts()[1].active);
    // The request carries the changed field alone, not the whole alert.
    EXPECT_EQ(requests("PATCH", "/v1/me/alerts/a1").back().body, R"({"active":false})");
    PriceAlert gone = subject.alerts()[1];
    gone.id = "gone";
    // A copy to compare against: an answer for an id that is not in the list must neither add an
    // entry nor alter one.
    const auto before = subject.alerts();
    ASSERT_TRUE(waitFor(subject.setAlert(gone, false)));
    EXPECT_EQ(subject.alerts(), before);

    PriceAlert unnamed = subject.alerts()[1];
    // Without a card name the toast falls back to "the card".
    unnamed.cardName.reset();
    ASSERT_TRUE(waitFor(subject.deleteAlert(unnamed)));
    EXPECT_EQ(subject.alerts().size(), 1u);
    EXPECT_EQ(toastTexts().back(), "Deleted the alert for the card");

    // The delete of a2 is refused with 429, so the alert stays in the list and a warning toast
    // appears. Its 40 seconds come from the Retry-After header.
    ASSERT_TRUE(waitFor(subject.deleteAlert(subject.alerts().front())));
    EXPECT_EQ(subject.alerts().size(), 1u);
    EXPECT_TRUE(subject.toasts()->items().back().warn);
    EXPECT_EQ(toastTexts().back(), "Too many requests right now. Try again in 40 seconds.");
}

// The error travels back in the result and no toast is raised, which leaves it to the caller to
// show it. A failed delete, by contrast, raises a toast itself.
TEST_F(AppModelAlerts, AFailedCreationGoesBackToTheCaller) {
    service.on("POST", "/v1/me/alerts", FakeResponse{422, {}, "bad threshold"});
    AppModel& subject = makeServiceModel();
    auto created = subject.createAlert(PriceAlertInput{}, "Mew");
    ASSERT_TRUE(waitFor(created));
    ASSERT_FALSE(created.result().ok());
    EXPECT_TRUE(created.result().failure().as<APIError>().has_value());
    EXPECT_TRUE(subject.toasts()->items().empty());
}

TEST_F(AppModelAlerts, AnswersArrivingAfterASignOutDoNotBringAlertsBack) {
    service.on("GET", "/v1/me/alerts",
               FakeResponse{200,
                            {},
                            "{\"items\": [" + alertBody("a1", 5, true) + "]}",
                            std::chrono::milliseconds(300)});
    AppModel& subject = makeServiceModel();
    auto loading = subject.loadAlerts();
    AppModelTestPeer::signOutHook(subject);
    ASSERT_TRUE(waitFor(loading));
    EXPECT_TRUE(subject.alerts().empty());
    // The late answer is dropped, yet the load still counts as done.
    EXPECT_TRUE(subject.alertsLoaded());
}

// Adds a composed model whose account talks to its own fake service and signs in through a
// scripted browser. The account service shares the fixture's clock, which is ready in time because
// base class members are built first.
class AppModelAccount : public ServiceModelFixture {
protected:
    // The composition root over both fakes, with the fake browser.
    AppModel& makeAccountModel(std::optional<TokenPair> session = std::nullopt) {
        service.on("GET", "/v1/auth/providers",
                   FakeResponse{200, {}, R"({"apple": false, "web": true, "dev": false})"});
        AppEnvironment::Dependencies deps;
        deps.storePath = dir / "account.sqlite";
        deps.tokens = std::make_shared<MemoryTokenStore>(std::move(session));
        deps.accountKeys = std::make_shared<InMemoryKeyStore>();
        deps.secrets = std::make_shared<MemorySecretStore>();
        deps.clock = clock;
        deps.baseURL = service.baseURL();
        deps.accounts = accounts.config();
        deps.arguments = {"tesmira"};
        deps.seams.locale = AppLocale::named("en_US");
        deps.seams.toastScheduler = &scheduler;
        model = AppEnvironment::makeModel(std::move(deps));
        // Set after makeModel, which creates the account. The lambda reads cancelBrowser when a
        // sign-in runs, so a test can set it after the model is built.
        model->account()->core()->setWebAuthenticator(
            [this](const std::string& url, const std::string&, std::stop_token) {
                if (cancelBrowser) throw AccountError::cancelled();
                return testsupport::FakeAccountService::browse(url);
            });
        // Lets the launch finish first, so a test's own calls do not mix with it.
        EXPECT_TRUE(waitIdle(*model));
        // Points the fixture at the model's store, so both use the same one.
        store = model->store();
        return *model;
    }

    testsupport::FakeAccountService accounts{clock};
    bool cancelBrowser = false;
};

// Only an accepted wall clears the pending auto-browse, sends telemetry and refreshes the server
// state. A wall is dropped while another is shown, or when it follows the last accepted one too
// closely.
TEST_F(AppModelAccount, WallsAreThrottledAndDroppedWhileOneIsShown) {
    AppModel& subject = makeServiceModel(false);
    std::vector<std::string> calls;
    AppModelTestPeer::setProbe(subject, [&](const char* m) { calls.emplace_back(m); });
    AppModelTestPeer::setAutoBrowse(subject, {1, 2});
    const LoginWall first(LoginWall::Reason::account, std::string("search"));
    subject.present(first);
    EXPECT_EQ(subject.loginWall(), first);
    EXPECT_TRUE(subject.autoBrowse().empty());
    ASSERT_EQ(sink->sent().size(), 1u);
    // The wall's second argument becomes the event's "kind".
    EXPECT_EQ(sink->sent()[0].parameters.at("kind"), TelemetryValue::string("search"));

    subject.present(LoginWall(LoginWall::Reason::account));  // a sheet is up: dropped
    EXPECT_EQ(subject.loginWall(), first);
    subject.setLoginWall(std::nullopt);  // dismissed
    struct Step {
        double seconds;
        bool accepted;
    };
    // Measured from the last accepted wall: 1.0 and 2.0 s are too soon, 2.5 s is not.
    for (const Step step : {Step{1.0, false}, Step{1.0, false}, Step{0.5, true}}) {
        clock->advance(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(step.seconds)));
        subject.present(LoginWall(LoginWall::Reason::account));
        EXPECT_EQ(subject.loginWall().has_value(), step.accepted);
    }
    ASSERT_TRUE(waitIdle(subject));
    // Two walls were accepted, the first and the one at 2.5 s, and each brought one event and one
    // server refresh.
    EXPECT_EQ(sink->sent().size(), 2u);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "refreshServerState"), 2);
}

// Each row stores a market and a currency, lets the service list its currencies and checks what
// the refresh settles on. A changed currency is saved and costs one new valuation; an unchanged
// one costs none.
TEST_F(AppModelAccount, ServerCurrenciesReResolveTheDisplayCurrency) {
    struct Case {
        const char* name;
        Market market;
        std::string currency;
        std::string list;
        std::string expected;
        bool revalued;
    };
    // GBP is not in the list, so the EU row falls back to EUR, although the list holds just USD.
    // "usd" becomes "USD" and counts as a change. An empty list says nothing about what is
    // supported, so GBP stays.
    const Case cases[] = {
        {"kept", Market::us, "USD", R"([{"code": "USD", "minor_units": 2}])", "USD", false},
        {"dropped GBP", Market::eu, "GBP", R"([{"code": "USD", "minor_units": 2}])", "EUR", true},
        {"lower case", Market::us, "usd", R"([{"code": "USD", "minor_units": 2}])", "USD", true},
        {"empty list", Market::us, "GBP", "[]", "GBP", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir folder;
        store = std::make_shared<LocalStore>(folder / "m.sqlite", LocalStore::Seams{clock, {}, {}});
        // The item and the settings go into the store before the model exists, so that it starts
        // with them. The item also gives the valuation something to value.
        store->saveItem(holding("h1", 5));
        store->setMeta(std::string(rawValue(c.market)), "market");
        store->setMeta(c.currency, "currency");
        service.on("GET", "/v1/currencies", FakeResponse{200, {}, c.list});
        service.on("POST", "/v1/valuation", FakeResponse{200, {}, valuationBody(1)});
        service.on("GET", "/v1/auth/providers", FakeResponse{404, {}, ""});
        AppModel& subject = makeServiceModel(false);
        subject.setCurrency(c.currency);  // as a picker may write it, case and all
        // Counted after setCurrency, so the difference below belongs to the refresh.
        const std::size_t valuations = requests("POST", "/v1/valuation").size();
        ASSERT_TRUE(waitFor(subject.refreshServerState()));
        EXPECT_EQ(subject.currency(), c.expected);
        EXPECT_EQ(store->metaValue("currency"), c.revalued ? c.expected : c.currency);
        EXPECT_EQ(requests("POST", "/v1/valuation").size() - valuations, c.revalued ? 1u : 0u);
        EXPECT_EQ(subject.signInOptions(), std::nullopt);  // a refused answer keeps none
        // Both owners of the store are released before the temporary folder goes out of scope; the
        // next row opens its own.
        model.reset();
        store.reset();
    }
}

TEST_F(AppModelAccount, SignInAdoptsTheSessionThenSyncsAndRevalues) {
    service.on("POST", "/v1/me/sync", FakeResponse{200, {}, syncBody(1)});
    service.on("POST", "/v1/valuation", FakeResponse{200, {}, valuationBody(1)});
    service.on("GET", "/v1/currencies", FakeResponse{200, {}, "[]"});
    AppModel& subject = makeAccountModel();
    // An item added while signed out gives the sync something to send and the valuation something
    // to value.
    subject.add(holding("h1", 5), card(5, "Pikachu"), nullptr, false);
    ASSERT_TRUE(waitIdle(subject));
    subject.setLoginWall(LoginWall(LoginWall::Reason::account));
    QSignalSpy signedIn(&subject, &AppModel::isSignedInChanged);
    // Replaces the earlier valuation answer, so the one after the sign-in differs from any made
    // before it.
    service.on("POST", "/v1/valuation", FakeResponse{200, {}, valuationBody(2)});
    ASSERT_TRUE(waitFor(subject.signIn(false)));
    EXPECT_TRUE(subject.isSignedIn());
    EXPECT_GE(signedIn.count(), 1);
    EXPECT_EQ(subject.loginWall(), std::nullopt);
    EXPECT_EQ(subject.accountTier(), "user");
    ASSERT_TRUE(waitIdle(subject));
    std::vector<std::string> posts;
    for (const auto& request : service.requests()) {
        if (request.method == "POST") posts.push_back(request.path);
    }
    // Adding the item may already have caused a valuation, so just the last two posts are
    // compared: the sync has to come before the valuation.
    ASSERT_GE(posts.size(), 2u);
    EXPECT_EQ(posts[posts.size() - 2], "/v1/me/sync");
    EXPECT_EQ(posts.back(), "/v1/valuation");
}

// A cancelled browser step still finishes the future, but the model stays signed out, the wall
// stays up so the user can try again, and no sync is sent.
TEST_F(AppModelAccount, ACancelledSignInLeavesTheWallOpen) {
    AppModel& subject = makeAccountModel();
    subject.setLoginWall(LoginWall(LoginWall::Reason::account));
    cancelBrowser = true;
    ASSERT_TRUE(waitFor(subject.signIn(false)));
    EXPECT_FALSE(subject.isSignedIn());
    EXPECT_TRUE(subject.loginWall().has_value());
    ASSERT_TRUE(waitIdle(subject));
    EXPECT_TRUE(requests("POST", "/v1/me/sync").empty());
}

// Signs out three differently built models in turn: one with an account, one with just a sync
// engine and one with neither. The model and store are reset between them so that each starts
// afresh.
TEST_F(AppModelAccount, SignOutClearsTierStatusAlertsAndCursorInEveryShape) {
    // With an account model.
    AppModel& withAccount = makeAccountModel(accounts.issueSession());
    // The cursor and status are put in place first, so that finding them empty afterwards means
    // the sign-out cleared them.
    withAccount.store()->setMeta("7", SyncEngine::cursorKey);
    AppModelTestPeer::setStatus(withAccount, "Synced: 1 sent, 0 received");
    ASSERT_TRUE(waitFor(withAccount.signOut()));
    EXPECT_EQ(withAccount.syncStatus(), std::nullopt);
    EXPECT_EQ(withAccount.accountTier(), std::nullopt);
    EXPECT_EQ(withAccount.store()->metaValue(SyncEngine::cursorKey), std::nullopt);
    EXPECT_FALSE(withAccount.isSignedIn());
    model.reset();
    store.reset();

    // With only a sync engine: its credentials sign out.
    testsupport::TempDir second;
    store = std::make_shared<LocalStore>(second / "m.sqlite", LocalStore::Seams{clock, {}, {}});
    AppModel& engineOnly = makeServiceModel(true);
    ASSERT_TRUE(engineOnly.isSignedIn());
    ASSERT_TRUE(waitFor(engineOnly.signOut()));
    EXPECT_FALSE(engineOnly.isSignedIn());
    model.reset();
    store.reset();

    // With neither.
    AppModel& bare = makeModel();
    // With no account or engine to sign out, the model still clears its own status line.
    AppModelTestPeer::setStatus(bare, "x");
    ASSERT_TRUE(waitFor(bare.signOut()));
    EXPECT_EQ(bare.syncStatus(), std::nullopt);
}

// The tier follows from stored tokens: without them it stays empty, with them it becomes "user"
// and the signed-in signal fires once.
TEST_F(AppModelAccount, AccountInfoMarksStoredTokensAsAUser) {
    AppModel& signedOut = makeServiceModel(false);
    ASSERT_TRUE(waitFor(signedOut.refreshAccountInfo()));
    EXPECT_EQ(signedOut.accountTier(), std::nullopt);
    model.reset();
    store.reset();
    AppModel& signedIn = makeServiceModel(true);
    // The spy is attached after the model is built, so the single signal comes from the refresh.
    QSignalSpy changed(&signedIn, &AppModel::isSignedInChanged);
    ASSERT_TRUE(waitFor(signedIn.refreshAccountInfo()));
    EXPECT_EQ(signedIn.accountTier(), "user");
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(AppModelAccount, LaunchAsksRestoreThenSyncThenProvidersThenCurrencies) {
    service.on("POST", "/v1/me/sync", FakeResponse{200, {}, syncBody(1)});
    service.on("GET", "/v1/currencies", FakeResponse{200, {}, "[]"});
    const TokenPair session = accounts.issueSession();
    AppModel& subject = makeAccountModel(session);
    ASSERT_TRUE(subject.isSignedIn());
    std::vector<std::string> order;
    for (const auto& request : service.requests()) order.push_back(request.path);
    // The exact match also rules out further launch requests to this service. The restore does not
    // show up here because it goes to the account service, whose own log is checked next.
    EXPECT_EQ(order,
              (std::vector<std::string>{"/v1/me/sync", "/v1/auth/providers", "/v1/currencies"}));
    EXPECT_FALSE(accounts.requests("GET", "/v1/me").empty());  // the restore's refresh
    EXPECT_EQ(subject.accountTier(), "user");
}

}  // namespace
}  // namespace marrowby::test
