// The account model against the loopback fake account service: restore, refresh, every outcome
// of a browser sign-in, the sign-out paths and the authorized calls.
#include "AccountErrorPrinting.h"
#include "AccountFixture.h"
#include "MarrowbyCore/API/APIError.h"
#include "MarrowbyCore/JSON/JSON.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <latch>
#include <stdexcept>
#include <thread>

using namespace marrowby;
using namespace marrowby::testsupport;

namespace {

using Field = TesmiraAccount::Field;
using Phase = TesmiraAccount::Phase;

std::string cacheText(const std::string& issuer, const std::string& account,
                      const std::string& name) {
    TesmiraAccount::Cache cache{issuer, account, AccountProfile{account, {}, name, {}, {}}};
    return JSON::encode(cache);
}

class AccountModel : public AccountFixture {};

// --- Restore -------------------------------------------------------------------------------

TEST_F(AccountModel, RestoreShowsTheCachedProfileWithoutTheNetwork) {
    storeSession();
    store->save(cacheText(service.issuer(), "user-1", "Cached Ada"), "account_cache");
    account.restore(false);
    EXPECT_EQ(account.phase(), Phase::signedIn);
    EXPECT_EQ(account.profile()->name, "Cached Ada");
    ASSERT_TRUE(account.cache());
    EXPECT_EQ(account.cache()->accountID, "user-1");
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(AccountModel, RestoreIgnoresAForeignOrUnreadableCache) {
    storeSession();
    const std::vector<std::string> stored{
        cacheText(service.issuer(), "someone-else", "Bob"),
        cacheText("https://other.example", "user-1", "Ada elsewhere"),
        "not a cache",
        R"({"issuer": 5, "account_id": "user-1"})",
    };
    for (const std::string& text : stored) {
        SCOPED_TRACE(text);
        store->save(text, "account_cache");
        account.restore(false);
        EXPECT_EQ(account.profile(), (AccountProfile{"user-1", {}, {}, {}, {}}));
        EXPECT_FALSE(account.cache());
        EXPECT_EQ(storedCache(), text);  // left as it is
    }
}

TEST_F(AccountModel, RestoreWithoutAUserDropsTheStoredCache) {
    store->save(cacheText(service.issuer(), "user-1", "Ada"), "account_cache");
    account.restore(true);
    EXPECT_EQ(account.phase(), Phase::signedOut);
    EXPECT_FALSE(account.profile());
    EXPECT_FALSE(storedCache());

    // A stored pair with an empty user id is no user either.
    TokenPair pair = service.issueSession();
    pair.userId.clear();
    tokens->save(pair);
    store->save(cacheText(service.issuer(), "user-1", "Ada"), "account_cache");
    account.restore(true);
    EXPECT_EQ(account.phase(), Phase::signedOut);
    EXPECT_FALSE(storedCache());
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(AccountModel, RestoreAndRefresh) {
    storeSession();
    account.restore(true);
    EXPECT_EQ(account.profile()->name, "Ada");
    EXPECT_EQ(storedCache(), JSON::encode(*account.cache()));
    EXPECT_EQ(account.cache()->profile, account.profile());

    // A failed fetch leaves what was restored and shows nothing.
    service.script("GET", "/v1/me", FakeResponse{500, {}, "down"});
    account.restore(true);
    EXPECT_EQ(account.phase(), Phase::signedIn);
    EXPECT_EQ(account.profile()->name, "Ada");
    EXPECT_FALSE(account.lastError());
}

TEST_F(AccountModel, ListenersHearOnlyRealChanges) {
    storeSession();
    ChangeLog log(account);
    account.restore(false);
    EXPECT_EQ(log.fields(), (std::vector<Field>{Field::phase, Field::profile}));

    log.clear();
    account.restore(false);
    account.setConfig(account.config());
    account.finishSignOut(std::nullopt);
    log.clear();
    account.finishSignOut(std::nullopt);  // already signed out, nothing differs
    EXPECT_TRUE(log.fields().empty());

    AccountsConfig other = account.config();
    other.callbackScheme = "other.scheme";
    account.setConfig(other);
    EXPECT_EQ(log.fields(), std::vector<Field>{Field::config});
}

TEST_F(AccountModel, ARemovedListenerIsNotCalled) {
    int calls = 0;
    const auto id = account.addChangeListener([&](Field) { ++calls; });
    account.finishSignOut("first");
    account.removeChangeListener(id);
    account.finishSignOut("second");
    EXPECT_EQ(calls, 1);
}

// --- Refresh -------------------------------------------------------------------------------

TEST_F(AccountModel, RefreshRunsOnlyWhileSignedInAndOneAtATime) {
    account.refresh();
    EXPECT_TRUE(service.requests().empty());

    storeSession();
    account.restore(false);
    account.signIn(false);  // no browser installed: leaves an error to clear
    ASSERT_TRUE(account.lastError());
    // The refresh clears the error before it fetches; a refresh asked for meanwhile does nothing.
    account.addChangeListener([this](Field field) {
        if (field == Field::lastError) account.refresh();
    });
    account.refresh();
    EXPECT_EQ(count("GET", "/v1/me"), 1u);
    EXPECT_FALSE(account.lastError());
}

TEST_F(AccountModel, AProfileThatArrivesAfterASignOutIsDropped) {
    storeSession();
    account.restore(false);
    http->setAfter([this](const HttpRequest& request) {
        if (request.url.ends_with("/v1/me")) {
            http->setAfter(nullptr);
            account.signOut();
        }
    });
    account.refresh();
    EXPECT_EQ(account.phase(), Phase::signedOut);
    EXPECT_FALSE(account.profile());
    EXPECT_FALSE(account.cache());
    EXPECT_FALSE(storedCache());
}

TEST_F(AccountModel, AProfileThatArrivesAfterASwitchOfAccountIsDropped) {
    storeSession();
    account.restore(false);
    account.setWebAuthenticator(browser());
    service.setUser("user-2", R"({"id": "user-2", "name": "Bea"})");
    http->setAfter([this](const HttpRequest& request) {
        if (request.url.ends_with("/v1/me")) {
            http->setAfter(nullptr);
            account.signIn(false);  // as user-2, while user-1's profile is on its way
        }
    });
    account.refresh();
    EXPECT_EQ(account.profile()->name, "Bea");
    EXPECT_EQ(account.cache()->accountID, "user-2");
    EXPECT_NE(storedCache()->find("Bea"), std::string::npos);
}

// --- Sign-in -------------------------------------------------------------------------------

TEST_F(AccountModel, SignInSucceeds) {
    ChangeLog log(account);
    signIn();
    EXPECT_EQ(account.profile()->name, "Ada");
    EXPECT_FALSE(account.lastError());
    EXPECT_FALSE(account.lastSignInFailure());
    EXPECT_EQ(credentials->userID(), "user-1");
    ASSERT_TRUE(account.cache());
    EXPECT_EQ(account.cache()->issuer, service.issuer());
    EXPECT_EQ(storedCache(), JSON::encode(*account.cache()));
    const auto phases = log.phases();
    ASSERT_FALSE(phases.empty());
    EXPECT_EQ(phases.front(), Phase::signingIn);
    EXPECT_EQ(phases.back(), Phase::signedIn);
}

TEST_F(AccountModel, WithoutABrowserSignInIsNotConfigured) {
    for (const bool signedIn : {false, true}) {
        if (signedIn) {
            storeSession();
            account.restore(false);
        }
        account.signIn(true);
        EXPECT_EQ(account.phase(), signedIn ? Phase::signedIn : Phase::signedOut);
        EXPECT_EQ(account.lastSignInFailure(), AccountError::notConfigured());
        EXPECT_EQ(account.lastError(), AccountError::notConfigured().errorDescription());
    }
    EXPECT_TRUE(service.requests("GET", "/oauth/authorize").empty());
}

TEST_F(AccountModel, ASecondSignInWhileTheBrowserIsOpenDoesNothing) {
    std::latch opened(1);
    std::latch release(1);
    account.setWebAuthenticator([&](const std::string& url, const std::string&, std::stop_token) {
        opened.count_down();
        release.wait();
        return FakeAccountService::browse(url);
    });
    std::thread first([&] { account.signIn(false); });
    opened.wait();
    account.signIn(true);
    EXPECT_EQ(account.phase(), Phase::signingIn);
    EXPECT_FALSE(account.lastSignInFailure());
    release.count_down();
    first.join();
    EXPECT_EQ(account.phase(), Phase::signedIn);
    EXPECT_EQ(count("GET", "/oauth/authorize"), 1u);
}

TEST_F(AccountModel, ACancelledSignInReturnsToThePreviousPhase) {
    account.setWebAuthenticator(
        [](const std::string&, const std::string&, std::stop_token) -> std::string {
            throw AccountError::cancelled();
        });
    for (const Phase previous : {Phase::signedOut, Phase::signedIn}) {
        if (previous == Phase::signedIn) {
            storeSession();
            account.restore(false);
        }
        const auto profile = account.profile();
        account.signIn(false);
        EXPECT_EQ(account.phase(), previous);
        EXPECT_EQ(account.lastSignInFailure(), AccountError::cancelled());
        EXPECT_FALSE(account.lastError());
        EXPECT_EQ(account.profile(), profile);
    }
}

TEST_F(AccountModel, FailedSignIns) {
    const auto callbackWith = [this](std::string query) {
        return [this, query](const std::string&, const std::string&, std::stop_token) {
            return service.config().redirectURI + "?" + query;
        };
    };
    struct Case {
        std::string name;
        TesmiraAccount::WebAuthenticator browser;
        std::function<void()> arrange;
        AccountError expected;
    };
    const std::string iss = "&iss=" + service.issuer();
    const std::vector<Case> cases{
        {"denied", callbackWith("error=access_denied"), nullptr, AccountError::accessDenied()},
        {"foreign state", callbackWith("code=c&state=forged" + iss), nullptr,
         AccountError::stateMismatch()},
        {"foreign issuer",
         [](const std::string& url, const std::string&, std::stop_token) {
             const std::string callback = FakeAccountService::browse(url);
             return callback.substr(0, callback.find("&iss=")) + "&iss=https%3A%2F%2Fevil.example";
         },
         nullptr, AccountError::issuerMismatch()},
        {"browser failure",
         [](const std::string&, const std::string&, std::stop_token) -> std::string {
             throw AccountError::authorization("no callback");
         },
         nullptr, AccountError::authorization("no callback")},
        {"foreign exception",
         [](const std::string&, const std::string&, std::stop_token) -> std::string {
             throw std::runtime_error("something internal");
         },
         nullptr, AccountError::authorization("other")},
        {"card-data error",
         [](const std::string&, const std::string&, std::stop_token) -> std::string {
             throw APIError::offline();
         },
         nullptr, AccountError::authorization(APIError::offline().errorDescription())},
        {"exchange refused", browser(),
         [this] {
             service.script("POST", "/oauth/token", FakeResponse{500, {}, "down"});
         },
         AccountError::server(500, "http_500", std::nullopt)},
        {"profile refused", browser(),
         [this] {
             service.script("GET", "/v1/me", FakeResponse{503, {}, ""});
         },
         AccountError::server(503, "http_503", std::nullopt)},
        {"account mismatch", browser(),
         [this] { service.setUser("user-2", R"({"id": "user-3"})"); },
         AccountError::invalidResponse("account mismatch")},
    };
    for (const bool signedInBefore : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name + (signedInBefore ? ", signed in before" : ""));
            tokens->save(std::nullopt);
            service.setUser("user-1", R"({"id": "user-1", "name": "Ada"})");
            if (signedInBefore) storeSession();
            account.restore(false);
            const auto profile = account.profile();
            const auto cache = storedCache();
            if (c.arrange) c.arrange();
            account.setWebAuthenticator(c.browser);
            account.signIn(false);
            EXPECT_EQ(account.phase(), signedInBefore ? Phase::signedIn : Phase::signedOut);
            EXPECT_EQ(account.lastSignInFailure(), c.expected);
            EXPECT_EQ(account.lastError(), c.expected.errorDescription());
            EXPECT_EQ(account.profile(), profile);
            EXPECT_EQ(storedCache(), cache);
            EXPECT_EQ(credentials->isSignedIn(), signedInBefore);
        }
    }
}

TEST_F(AccountModel, AFailingAdoptHookFailsTheSignIn) {
    account.setAdoptSession([](const TokenPair&) { throw std::runtime_error("sync is busy"); });
    account.setWebAuthenticator(browser());
    account.signIn(false);
    EXPECT_EQ(account.phase(), Phase::signedOut);
    EXPECT_EQ(account.lastSignInFailure(), AccountError::authorization("other"));
    EXPECT_FALSE(account.profile());
    EXPECT_FALSE(storedCache());

    account.setAdoptSession([](const TokenPair&) { throw AccountError::network("offline"); });
    account.signIn(false);
    EXPECT_EQ(account.lastSignInFailure(), AccountError::network("offline"));
}

TEST_F(AccountModel, TheAdoptedPairCarriesTheProfilesID) {
    // An opaque token without "sub" and an answer without "user_id".
    service.script("POST", "/oauth/token",
                   FakeResponse{200, {}, R"({"access_token": "opaque", "refresh_token": "r"})"});
    service.script("GET", "/v1/me", FakeResponse{200, {}, R"({"id": "user-9"})"});
    std::optional<TokenPair> adopted;
    account.setAdoptSession([&](const TokenPair& pair) {
        adopted = pair;
        credentials->adopt(pair);
    });
    account.setWebAuthenticator(browser());
    account.signIn(false);
    ASSERT_TRUE(adopted);
    EXPECT_EQ(adopted->userId, "user-9");
    EXPECT_EQ(account.profile()->id, "user-9");
}

TEST_F(AccountModel, AStopDuringTheBrowserStepIsACancellation) {
    storeSession();
    account.restore(false);
    std::latch opened(1);
    account.setWebAuthenticator(
        [&](const std::string& url, const std::string&, std::stop_token stop) {
            opened.count_down();
            std::mutex mutex;
            std::condition_variable_any stopped;
            std::unique_lock lock(mutex);
            stopped.wait(lock, stop, [] { return false; });
            return FakeAccountService::browse(url);  // a good callback, arriving too late
        });
    std::jthread signIn([&](std::stop_token stop) { account.signIn(false, stop); });
    opened.wait();
    signIn.request_stop();
    signIn.join();
    EXPECT_EQ(account.phase(), Phase::signedIn);
    EXPECT_EQ(account.lastSignInFailure(), AccountError::cancelled());
    EXPECT_FALSE(account.lastError());
    EXPECT_TRUE(service.requests("POST", "/oauth/token").empty());
}

TEST_F(AccountModel, TheCacheFollowsTheSignedInAccount) {
    signIn();
    service.setUser("user-2", R"({"id": "user-2", "name": "Bea"})");
    signIn();
    EXPECT_EQ(account.cache()->accountID, "user-2");
    EXPECT_EQ(storedCache(), JSON::encode(*account.cache()));

    // Again as the same account: the cache stays and takes the new profile.
    service.setUser("user-2", R"({"id": "user-2", "name": "Bea B."})");
    signIn();
    EXPECT_EQ(account.cache()->profile->name, "Bea B.");
    EXPECT_EQ(storedCache(), JSON::encode(*account.cache()));
}

// --- Sign-out paths ------------------------------------------------------------------------

struct EndCase {
    const char* name;
    void (TesmiraAccount::*operation)(std::stop_token);
    const char* method;
    const char* path;
};

class EndingTheAccount : public AccountFixture, public ::testing::WithParamInterface<EndCase> {
protected:
    void run() { (account.*GetParam().operation)({}); }
    std::size_t calls() const { return count(GetParam().method, GetParam().path); }
};

TEST_P(EndingTheAccount, Succeeds) {
    signIn();
    int signedOut = 0;
    account.setOnSignedOut([&] { ++signedOut; });
    run();
    EXPECT_EQ(calls(), 1u);
    EXPECT_EQ(account.phase(), Phase::signedOut);
    EXPECT_FALSE(account.profile());
    EXPECT_FALSE(credentials->isSignedIn());
    EXPECT_FALSE(storedCache());
    EXPECT_EQ(signedOut, 1);
    EXPECT_TRUE(service.requests("POST", "/oauth/revoke").empty());
}

TEST_P(EndingTheAccount, AFailureChangesNothing) {
    signIn();
    const auto cache = storedCache();
    service.script(GetParam().method, GetParam().path, FakeResponse{500, {}, "down"});
    EXPECT_THROW(run(), AccountError);
    EXPECT_EQ(account.phase(), Phase::signedIn);
    EXPECT_TRUE(account.profile());
    EXPECT_TRUE(credentials->isSignedIn());
    EXPECT_EQ(storedCache(), cache);
}

TEST_P(EndingTheAccount, WithoutAStoredPairNothingIsSent) {
    try {
        run();
        ADD_FAILURE() << "no failure";
    } catch (const AccountError& error) {
        EXPECT_EQ(error, AccountError::signedOut("signed out"));
    }
    EXPECT_TRUE(service.requests().empty());
}

TEST_P(EndingTheAccount, OneRefreshAfterA401) {
    signIn();
    service.script(GetParam().method, GetParam().path,
                   FakeResponse{401, {}, R"({"error": "invalid_token"})"});
    run();
    EXPECT_EQ(calls(), 2u);
    EXPECT_EQ(service.requests("POST", "/oauth/token").size(), 2u);  // the exchange, one refresh
    EXPECT_EQ(account.phase(), Phase::signedOut);
}

TEST_P(EndingTheAccount, ASecond401IsASignOutThatChangesNothing) {
    signIn();
    service.script(GetParam().method, GetParam().path, FakeResponse{401, {}, ""});
    service.script(GetParam().method, GetParam().path,
                   FakeResponse{401, {}, R"({"detail": "session gone"})"});
    try {
        run();
        ADD_FAILURE() << "no failure";
    } catch (const AccountError& error) {
        EXPECT_EQ(error, AccountError::signedOut("session gone"));
    }
    EXPECT_EQ(account.phase(), Phase::signedIn);
    EXPECT_TRUE(credentials->isSignedIn());
}

INSTANTIATE_TEST_SUITE_P(Accounts, EndingTheAccount,
                         ::testing::Values(EndCase{"everywhere", &TesmiraAccount::signOutEverywhere,
                                                   "POST", "/v1/me/sessions/revoke"},
                                           EndCase{"deletion", &TesmiraAccount::deleteAccount,
                                                   "DELETE", "/v1/me"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AccountModel, SignOutResetsWhateverThePhase) {
    int signedOut = 0;
    account.setOnSignedOut([&] { ++signedOut; });
    account.signOut();
    EXPECT_EQ(signedOut, 1);
    EXPECT_TRUE(service.requests().empty());  // no pair, nothing to revoke
}

TEST_F(AccountModel, TheServiceEndingTheSessionSignsOutOnce) {
    signIn();
    int signedOut = 0;
    account.setOnSignedOut([&] { ++signedOut; });
    account.signedOutByServer();
    account.signedOutByServer();
    EXPECT_EQ(signedOut, 1);
    EXPECT_EQ(account.phase(), Phase::signedOut);
    EXPECT_EQ(account.lastError(), AccountError::signedOut("").errorDescription());
    EXPECT_FALSE(storedCache());
}

TEST_F(AccountModel, FinishSignOutWithoutACacheWritesNothing) {
    account.finishSignOut("bye");
    EXPECT_EQ(store->saves, 0);
    EXPECT_EQ(store->containsCalls, 1);
    EXPECT_EQ(account.lastError(), "bye");
    EXPECT_FALSE(account.lastSignInFailure());
}

TEST_F(AccountModel, WebPagesFollowTheConfiguredIssuer) {
    EXPECT_EQ(account.accountPageURL(), service.issuer() + "/account");
    EXPECT_EQ(account.termsURL(), service.issuer() + "/terms");
    EXPECT_EQ(account.privacyURL(), service.issuer() + "/privacy");
    AccountsConfig other = account.config();
    other.issuer = "https://id.example";
    account.setConfig(other);
    EXPECT_EQ(account.webURL("/account"), "https://id.example/account");
}

// --- Authorized calls ----------------------------------------------------------------------

TEST(AccountErrorMapping, CredentialFailuresInTheAccountsTerms) {
    const auto mapped = [](auto error) {
        return TesmiraAccount::accountError(std::make_exception_ptr(error));
    };
    EXPECT_EQ(mapped(APIError::offline()), AccountError::network("offline"));
    EXPECT_EQ(mapped(APIError::http(401, "signed out")), AccountError::signedOut("signed out"));
    EXPECT_EQ(mapped(APIError::http(500, "boom")),
              AccountError::network(APIError::http(500, "boom").errorDescription()));
    EXPECT_EQ(mapped(APIError::rateLimited(3)),
              AccountError::network("Too many requests. Try again in 3 s."));
    EXPECT_EQ(mapped(AccountError::cancelled()), AccountError::cancelled());
    EXPECT_EQ(mapped(std::runtime_error("boom")), AccountError::network("boom"));
}

TEST_F(AccountModel, AuthorizedPassesOtherFailuresWithoutARefresh) {
    storeSession();
    int runs = 0;
    EXPECT_THROW(account.authorized([&](const std::string&) {
        ++runs;
        throw AccountError::server(500, "boom", std::nullopt);
    }),
                 AccountError);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(service.requests("POST", "/oauth/token").empty());

    EXPECT_EQ(account.authorized([](const std::string& token) { return token.size(); }),
              tokens->load()->accessToken.size());
}

}  // namespace
