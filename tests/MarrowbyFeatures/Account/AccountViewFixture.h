// The account views over the composition root wired to both loopback fakes (the card-data
// service and the account service), with a recording URL opener and, unless a test installs the
// real driver, the tests' browser (the fake account service's redirect, or a cancellation).
#pragma once

#include "../AppModel/ServiceModelFixture.h"
#include "qt/RecordingUrlOpener.h"

#include "MarrowbyCore/Accounts/TesmiraAccount.h"
#include "MarrowbyFeatures/AppModel/AppEnvironment.h"
#include "MarrowbyFeatures/AppModel/TesmiraAccountObject.h"
#include "MarrowbyUI/Theme/MarrowbyFonts.h"
#include "MarrowbyUI/Theme/MarrowbyStyle.h"

#include <QApplication>
#include <QUrl>

#include <atomic>

namespace marrowby::test {

class AccountViewFixture : public ServiceModelFixture {
protected:
    AccountViewFixture() {
        MarrowbyFonts::registerFonts();
        MarrowbyStyle::install(*qApp);
        service.on("GET", "/v1/auth/providers",
                   testsupport::FakeResponse{200, {}, R"({"apple": false, "web": true})"});
    }

    // The model with its account model; the tests' browser answers each sign-in.
    AppModel& makeAccountModel(std::optional<TokenPair> session = std::nullopt) {
        model = AppEnvironment::makeModel(dependencies(std::move(session)));
        model->account()->core()->setWebAuthenticator(
            [this](const std::string& url, const std::string&, std::stop_token stop) {
                lastSignup = url.find("screen=signup") != std::string::npos;
                ++browserCalls;
                // A held browser keeps the sign-in open until the test lets go.
                inBrowser = true;
                while (holdBrowser.load() && !stop.stop_requested()) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
                inBrowser = false;
                if (browserFailure) throw *browserFailure;
                return testsupport::FakeAccountService::browse(url);
            });
        EXPECT_TRUE(waitIdle(*model));
        store = model->store();
        return *model;
    }

    TesmiraAccountObject& account() { return *model->account(); }

    // Waits until the account's copy shows the phase; a sign-in with the browser held also
    // waits until the browser has the page, so what it was asked can be read.
    bool waitForPhase(TesmiraAccount::Phase phase) {
        return QTest::qWaitFor(
            [&] {
                return account().phase() == phase && (phase != TesmiraAccount::Phase::signingIn ||
                                                      !holdBrowser.load() || inBrowser.load());
            },
            10'000);
    }

    RecordingUrlOpener urls;
    std::atomic<bool> holdBrowser{false};
    std::atomic<int> browserCalls{0};
    std::atomic<bool> lastSignup{false};
    std::atomic<bool> inBrowser{false};
    std::optional<AccountError> browserFailure;
};

}  // namespace marrowby::test
