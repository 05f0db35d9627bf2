// The composition root: builds the service graph once, in a fixed order, and returns the model
// with its hooks wired and its launch tasks started.
#pragma once

#include "MarrowbyCore/Accounts/AccountsConfig.h"
#include "MarrowbyCore/Store/StoreError.h"
#include "MarrowbyCore/Support/Clock.h"
#include "MarrowbyFeatures/AppModel/AppModel.h"

#include <QPointer>

#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace marrowby {

class HttpClient;
class KeyStore;
class LocalStore;
class SecretStore;
class TokenStore;

// The store at its place could not be used, and nothing was opened in its stead.
class StoreUnavailable final : public std::exception {
public:
    StoreUnavailable(std::filesystem::path path, StoreError error, bool temporary = false)
        : m_path(std::move(path)), m_error(std::move(error)), m_temporary(temporary) {}
    // The file that could not be used; empty when even its place is unknown (no home folder).
    // For a temporary store, the folder it was to be made in.
    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }
    [[nodiscard]] const StoreError& error() const { return m_error; }
    // The temporary store the user chose could not be made either.
    [[nodiscard]] bool temporary() const { return m_temporary; }
    const char* what() const noexcept override { return m_error.what(); }

private:
    std::filesystem::path m_path;
    StoreError m_error;
    bool m_temporary = false;
};

// Delivers the card-data client's login walls to whichever model is alive. The client is built
// before the model, so its callback holds the relay and the relay is pointed at the model later.
struct WallRelay {
    QPointer<AppModel> model;
};

class AppEnvironment final {
public:
    AppEnvironment() = delete;

    // What makeModel builds on; empty members get the production pieces.
    struct Dependencies {
        std::optional<std::filesystem::path> storePath;  // LocalStore::defaultPath()
        // The user chose to go on without saving: the run uses a temporary store (made by
        // temporaryStore, else LocalStore::temporary) and leaves the one at storePath alone,
        // even when it was opened ahead.
        bool temporaryStoreChosen = false;
        std::function<std::unique_ptr<LocalStore>()> temporaryStore;
        // The store at storePath already being opened elsewhere (openStoreAhead). The first
        // makeModel takes it, opened or failed; a later one opens the store again.
        std::shared_ptr<std::future<std::shared_ptr<LocalStore>>> storeOpening;
        std::shared_ptr<TokenStore> tokens;      // the Secret Service token store
        std::shared_ptr<KeyStore> accountKeys;   // the Secret Service account key store
        std::shared_ptr<SecretStore> secrets;    // the Secret Service device secret store
        std::shared_ptr<HttpClient> http;        // a CurlHttpClient
        std::shared_ptr<const Clock> clock;      // the system clock
        std::optional<std::string> baseURL;      // productionAPI()
        std::optional<AccountsConfig> accounts;  // the build's account configuration
        std::vector<std::string> arguments;      // the launch arguments, program path first
        AppModel::Seams seams;                   // locale and toast scheduler for tests
    };

    // The service's root URL, fixed in the build.
    [[nodiscard]] static std::string productionAPI();

    // The application's model, built over the real services (or the demo catalogue with
    // "--demo", or when the build names no service). Throws StoreUnavailable when the store
    // cannot be opened, or the temporary one chosen cannot be made. Call on the GUI thread.
    [[nodiscard]] static std::unique_ptr<AppModel> makeModel(Dependencies dependencies);
    // Opens the store at `path` (LocalStore::defaultPath() when empty) on a thread of its own,
    // for Dependencies::storeOpening: the launch starts it before the application object,
    // which takes far longer to make.
    [[nodiscard]] static std::shared_ptr<std::future<std::shared_ptr<LocalStore>>> openStoreAhead(
        std::optional<std::filesystem::path> path, std::shared_ptr<const Clock> clock);
    // The production dependencies: QCoreApplication's arguments, all else the defaults.
    [[nodiscard]] static Dependencies launchDependencies();

    // The launch steps after the graph is built: restore the account (when the model has one),
    // then sync, then the account and server state. Each step runs after the previous ended,
    // whatever became of it; the future ends after the last.
    static QFuture<void> restoreAndSync(AppModel& model);
};

}  // namespace marrowby
