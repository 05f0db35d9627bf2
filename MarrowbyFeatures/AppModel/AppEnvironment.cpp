#include "MarrowbyFeatures/AppModel/AppEnvironment.h"

#include "MarrowbyCore/API/Credentials.h"
#include "MarrowbyCore/API/DemoCatalogue.h"
#include "MarrowbyCore/API/LiveAPI.h"
#include "MarrowbyCore/Accounts/AccountsClient.h"
#include "MarrowbyCore/Accounts/OAuthSessionRefresher.h"
#include "MarrowbyCore/Accounts/TesmiraAccount.h"
#include "MarrowbyCore/HTTP/CurlHttpClient.h"
#include "MarrowbyCore/Keyring/KeychainKeyStore.h"
#include "MarrowbyCore/Keyring/KeychainSecretStore.h"
#include "MarrowbyCore/Keyring/KeychainTokenStore.h"
#include "MarrowbyCore/Store/LocalStore.h"
#include "MarrowbyCore/Sync/SyncEngine.h"
#include "MarrowbyFeatures/AppModel/TaskRunner.h"
#include "MarrowbyFeatures/AppModel/TesmiraAccountObject.h"
#include "TesmiraConfig.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QStringList>

#include <exception>
#include <string_view>

namespace marrowby {

namespace {

// Runs `step` on the GUI thread, after what is already queued there. Safe from any thread: the
// application object outlives every caller.
template <class F>
void onGuiThread(F step) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(step), Qt::QueuedConnection);
}

std::shared_ptr<LocalStore> openStore(AppEnvironment::Dependencies& deps,
                                      const LocalStore::Seams& seams) {
    if (deps.temporaryStoreChosen) {
        // Chosen by the user, who is told that nothing of this run is kept. A store opened ahead
        // is closed unread: it has not been checked, so its file stays as it is.
        if (deps.storeOpening && deps.storeOpening->valid()) {
            try {
                (void)deps.storeOpening->get();
            } catch (...) {
            }
        }
        std::error_code unknown;
        const std::filesystem::path folder = std::filesystem::temp_directory_path(unknown);
        try {
            return deps.temporaryStore ? std::shared_ptr<LocalStore>(deps.temporaryStore())
                                       : std::shared_ptr<LocalStore>(LocalStore::temporary(seams));
        } catch (const StoreError& error) {
            throw StoreUnavailable(folder, error, true);
        } catch (const std::exception& error) {
            throw StoreUnavailable(folder, StoreError(error.what()), true);
        }
    }
    std::filesystem::path path;
    try {
        path = deps.storePath ? *deps.storePath : LocalStore::defaultPath();
        // Shared by every try's copy of the dependencies: only the first one takes it.
        if (deps.storeOpening && deps.storeOpening->valid()) return deps.storeOpening->get();
        return std::make_shared<LocalStore>(path, seams);
    } catch (const StoreError& error) {
        throw StoreUnavailable(path, error);
    } catch (const std::exception& error) {
        throw StoreUnavailable(path, StoreError(error.what()));
    }
}

}  // namespace

std::string AppEnvironment::productionAPI() {
    return config::serviceBaseURL;
}

std::shared_ptr<std::future<std::shared_ptr<LocalStore>>> AppEnvironment::openStoreAhead(
    std::optional<std::filesystem::path> path, std::shared_ptr<const Clock> clock) {
    return std::make_shared<std::future<std::shared_ptr<LocalStore>>>(
        std::async(std::launch::async, [path = std::move(path), clock = std::move(clock)] {
            return std::make_shared<LocalStore>(path ? *path : LocalStore::defaultPath(),
                                                LocalStore::Seams{clock, {}, {}});
        }));
}

AppEnvironment::Dependencies AppEnvironment::launchDependencies() {
    Dependencies deps;
    for (const QString& argument : QCoreApplication::arguments()) {
        deps.arguments.push_back(argument.toStdString());
    }
    return deps;
}

std::unique_ptr<AppModel> AppEnvironment::makeModel(Dependencies deps) {
    const std::shared_ptr<const Clock> clock = deps.clock ? deps.clock : Clock::system();
    const std::string baseURL = deps.baseURL ? *deps.baseURL : productionAPI();
    // The runner exists first: its shutdown token cancels the Secret Service calls, and it is
    // requested before the runner waits for its pool.
    auto* runner = deps.seams.runner ? deps.seams.runner : new TaskRunner();
    const std::stop_token shutdown = runner->shutdownToken();
    const std::shared_ptr<HttpClient> http =
        deps.http ? deps.http : std::make_shared<CurlHttpClient>();

    // 2 to 6. The device secret, the account configuration, the refresher, the token store and
    // the credentials.
    auto secrets = deps.secrets ? deps.secrets : SecretStores::device(shutdown);
    const AccountsConfig config = deps.accounts ? *deps.accounts : AccountsConfig();
    auto refresher = std::make_shared<OAuthSessionRefresher>(AccountsClient(config, http));
    auto tokens = deps.tokens ? deps.tokens : TokenStores::keychain(shutdown);
    auto credentials = std::make_shared<Credentials>(baseURL, tokens, secrets, http, refresher,
                                                     CredentialsSeams{clock, {}});
    // The token store's first read waits on D-Bus and, the first time, on the Secret Service's
    // session setup: it starts now and overlaps the store's opening and the first window. A read
    // on the GUI thread meanwhile waits for it instead of asking D-Bus again.
    auto firstRead =
        runner->run([credentials](std::stop_token) { return credentials->isSignedIn(); });

    // 1. The store; a temporary one only when the user chose it.
    std::shared_ptr<LocalStore> store;
    try {
        store = openStore(deps, LocalStore::Seams{clock, {}, {}});
    } catch (...) {
        // The user is asked about the store with nothing left running.
        firstRead.waitForFinished();
        throw;
    }

    // 7 and 8. The relay and the card-data client.
    auto relay = std::make_shared<WallRelay>();
    std::shared_ptr<MarrowbyAPI> api;
    std::vector<std::string_view> arguments(deps.arguments.begin(), deps.arguments.end());
    if (useDemoClient(arguments, baseURL)) {
        api = std::make_shared<DemoCatalogue>(
            baseURL.empty() ? std::string(DemoAPI::placeholderBaseURL) : baseURL, clock);
    } else {
        auto onLoginRequired = [relay](const LoginWall& wall) {
            std::weak_ptr<WallRelay> weak = relay;
            onGuiThread([weak, wall] {
                if (auto held = weak.lock(); held && held->model) held->model->present(wall);
            });
        };
        api = std::make_shared<LiveAPI>(baseURL, http, credentials, store, onLoginRequired,
                                        LiveAPISeams{clock, {}, std::chrono::milliseconds(600)});
    }
    // 9 to 11. Sync, the account key store and the account.
    auto sync = std::make_shared<SyncEngine>(baseURL, store, credentials, http);
    auto accountKeys = deps.accountKeys ? deps.accountKeys : KeyStores::account(shutdown);
    auto account = std::make_shared<TesmiraAccount>(config, credentials, accountKeys, http);

    // 12 and 13. The model, and the relay pointed at it.
    AppModel::Seams seams = deps.seams;
    seams.clock = clock;
    seams.runner = runner;
    auto model = std::make_unique<AppModel>(api, store, std::nullopt, sync, account, seams);
    relay->model = model.get();
    const QPointer<AppModel> target = model.get();

    // 14 and 15. A new session goes to the sync engine (on the sign-in's worker; its errors
    // fail the sign-in); a sign-out reaches the model on the GUI thread.
    account->setAdoptSession([sync](const TokenPair& pair) { sync->adopt(pair); });
    account->setOnSignedOut([target] {
        onGuiThread([target] {
            if (target) target->signOutHook();
        });
    });

    // Launch task A: the handler for a session the service ended.
    credentials->setOnSignedOut([target] {
        onGuiThread([target] {
            if (target) target->signedOutByServer();
        });
    });

    // Launch task B.
    restoreAndSync(*model);
    return model;
}

QFuture<void> AppEnvironment::restoreAndSync(AppModel& model) {
    TaskRunner* runner = model.runner();
    const QPointer<AppModel> target = &model;
    QFuture<void> restored = QtFuture::makeReadyFuture();
    if (TesmiraAccountObject* object = model.account()) {
        restored = runner->later(object->restore(true), [](Result<std::monostate>) {});
    }
    QFuture<void> synced =
        runner
            ->later(restored,
                    [target] { return target ? target->syncNow() : QtFuture::makeReadyFuture(); })
            .unwrap();
    QFuture<void> launch =
        runner
            ->later(synced,
                    [target] {
                        return target ? target->refreshAccountInfo() : QtFuture::makeReadyFuture();
                    })
            .unwrap();
    runner->track(launch);
    return launch;
}

}  // namespace marrowby
