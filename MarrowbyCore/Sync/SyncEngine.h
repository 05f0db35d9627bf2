// Keeps the collection records in step with the service: one POST per pass carries every dirty
// record and the cursor, and the answer carries the service's changes since it.
//
// Operations block; run them off the GUI thread. The engine does not stop two passes from
// overlapping: its caller runs one pass at a time.
#pragma once

#include "MarrowbyCore/HTTP/HttpClient.h"
#include "MarrowbyCore/Models/TokenPair.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace marrowby {

class Credentials;
class LocalStore;

class SyncEngine final {
public:
    struct Result {
        std::int64_t sent = 0;
        std::int64_t received = 0;
        bool operator==(const Result&) const = default;
    };

    SyncEngine(std::string baseURL, std::shared_ptr<LocalStore> store,
               std::shared_ptr<Credentials> credentials, std::shared_ptr<HttpClient> http);

    // One pass. Signed out, it sends nothing and reports {0, 0}. Throws the failing step's
    // error: StoreError, the credentials' error, TransportError, APIError or DecodeError. A stop
    // ends the network wait; once an answer has been read the pass runs to its end.
    Result sync(std::stop_token stop = {});

    // Takes over a new session: its tokens, no cursor, every record dirty.
    void adopt(const TokenPair& pair);
    // Revokes and drops the tokens and the cursor; never throws.
    void signOut(std::stop_token stop = {}) noexcept;

    // Sessions straight from the card-data service; both end in adopt().
    void devSignIn(const std::string& name, std::stop_token stop = {});
    void appleSignIn(const std::string& identityToken, const std::string& nonce,
                     const std::optional<std::string>& authorizationCode,
                     const std::optional<std::string>& email,
                     const std::optional<std::string>& fullName, std::stop_token stop = {});

    [[nodiscard]] const std::string& baseURL() const { return m_baseURL; }
    [[nodiscard]] bool isSignedIn() const;
    // The credentials the engine signs its requests with (the card-data client's too).
    [[nodiscard]] const std::shared_ptr<Credentials>& credentials() const { return m_credentials; }
    // Ids the service rejected in the last successful pass.
    [[nodiscard]] std::vector<std::string> lastRejected() const;

    static constexpr const char* cursorKey = "sync_cursor";

private:
    std::string send(const HttpRequest& prepared, bool isRetry, std::stop_token stop);
    void signInDirectly(const HttpRequest& request, std::stop_token stop);
    [[nodiscard]] std::int64_t storedCursor() const;

    std::string m_baseURL;
    std::shared_ptr<LocalStore> m_store;
    std::shared_ptr<Credentials> m_credentials;
    std::shared_ptr<HttpClient> m_http;
    mutable std::mutex m_rejectedMutex;  // written by a pass on a worker, read on the GUI thread
    std::vector<std::string> m_lastRejected;
};

}  // namespace marrowby
