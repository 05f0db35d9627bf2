// The account model wired as the application wires it, against the loopback fake account
// service: a real Credentials (memory token store) refreshing through OAuthSessionRefresher, and
// the model over an in-memory key store.
#pragma once

#include "FakeAccountService.h"
#include "ManualClock.h"
#include "MarrowbyCore/API/Credentials.h"
#include "MarrowbyCore/Accounts/OAuthSessionRefresher.h"
#include "MarrowbyCore/Accounts/TesmiraAccount.h"
#include "MarrowbyCore/HTTP/CurlHttpClient.h"
#include "MarrowbyCore/Keyring/InMemoryKeyStore.h"
#include "MarrowbyCore/Keyring/MemorySecretStore.h"
#include "MarrowbyCore/Keyring/MemoryTokenStore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace marrowby::testsupport {

// Passes every request on and hands it to `after` once its answer is in, before the caller sees
// the answer; lets a test act in the middle of a call.
class InterceptingHttpClient final : public HttpClient {
public:
    explicit InterceptingHttpClient(std::shared_ptr<HttpClient> next) : m_next(std::move(next)) {}

    void setAfter(std::function<void(const HttpRequest&)> after) {
        std::lock_guard lock(m_mutex);
        m_after = std::move(after);
    }

    HttpResponse send(const HttpRequest& request, std::stop_token stop) override {
        HttpResponse response = m_next->send(request, std::move(stop));
        std::function<void(const HttpRequest&)> after;
        {
            std::lock_guard lock(m_mutex);
            after = m_after;
        }
        if (after) after(request);
        return response;
    }

private:
    std::shared_ptr<HttpClient> m_next;
    std::mutex m_mutex;
    std::function<void(const HttpRequest&)> m_after;
};

// An in-memory key store that counts how it is used.
class CountingKeyStore final : public KeyStore {
public:
    std::optional<std::string> load(const std::string& key) override {
        ++loads;
        return m_store.load(key);
    }
    void save(const std::optional<std::string>& value, const std::string& key) override {
        ++saves;
        m_store.save(value, key);
    }
    bool contains(const std::string& key) override {
        ++containsCalls;
        return m_store.contains(key);
    }

    std::atomic<int> loads{0};
    std::atomic<int> saves{0};
    std::atomic<int> containsCalls{0};

private:
    InMemoryKeyStore m_store;
};

// Records every change a model reports.
class ChangeLog {
public:
    explicit ChangeLog(TesmiraAccount& account)
        : m_account(account), m_id(account.addChangeListener([this](TesmiraAccount::Field field) {
              std::lock_guard lock(m_mutex);
              m_fields.push_back(field);
              m_phases.push_back(m_account.phase());
          })) {}
    ~ChangeLog() { m_account.removeChangeListener(m_id); }
    ChangeLog(const ChangeLog&) = delete;
    ChangeLog& operator=(const ChangeLog&) = delete;

    std::vector<TesmiraAccount::Field> fields() const {
        std::lock_guard lock(m_mutex);
        return m_fields;
    }
    // The phase read at each notification.
    std::vector<TesmiraAccount::Phase> phases() const {
        std::lock_guard lock(m_mutex);
        return m_phases;
    }
    void clear() {
        std::lock_guard lock(m_mutex);
        m_fields.clear();
        m_phases.clear();
    }

private:
    TesmiraAccount& m_account;
    mutable std::mutex m_mutex;
    std::vector<TesmiraAccount::Field> m_fields;
    std::vector<TesmiraAccount::Phase> m_phases;
    TesmiraAccount::ListenerId m_id;
};

class AccountFixture : public ::testing::Test {
protected:
    using Phase = TesmiraAccount::Phase;

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    FakeAccountService service{clock};  // declared first: outlives the clients' connections
    std::shared_ptr<HttpClient> curl = std::make_shared<CurlHttpClient>();
    std::shared_ptr<InterceptingHttpClient> http = std::make_shared<InterceptingHttpClient>(curl);
    std::shared_ptr<MemoryTokenStore> tokens = std::make_shared<MemoryTokenStore>();
    std::shared_ptr<Credentials> credentials = std::make_shared<Credentials>(
        service.issuer(), tokens, std::make_shared<MemorySecretStore>(), curl,
        std::make_shared<OAuthSessionRefresher>(AccountsClient(service.config(), curl)),
        Credentials::Seams{clock, nullptr});
    std::shared_ptr<CountingKeyStore> store = std::make_shared<CountingKeyStore>();
    TesmiraAccount account{service.config(), credentials, store, http};

    // The browser of the tests: follows the service's page to its redirect.
    static TesmiraAccount::WebAuthenticator browser() {
        return [](const std::string& url, const std::string&, std::stop_token) {
            return FakeAccountService::browse(url);
        };
    }

    // Signs in through the browser as the service's current user; fails the test otherwise.
    void signIn() {
        account.setWebAuthenticator(browser());
        account.signIn(false);
        ASSERT_EQ(account.phase(), Phase::signedIn) << account.lastError().value_or("");
    }

    // A stored session of the service's current user, as a previous run left it.
    TokenPair storeSession() {
        TokenPair pair = service.issueSession();
        tokens->save(pair);
        return pair;
    }

    std::optional<std::string> storedCache() {
        return store->load(std::string(TesmiraAccount::cacheSlot));
    }

    std::size_t count(std::string_view method, std::string_view path) const {
        return service.requests(method, path).size();
    }
};

}  // namespace marrowby::testsupport
