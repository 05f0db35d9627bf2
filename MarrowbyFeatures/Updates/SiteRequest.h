// The one way the update code asks the site for a document: always from the network, no cookies,
// a fixed User-Agent, a timeout on the whole exchange, a bounded body, and only a 2xx answer
// counts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

class QUrl;

namespace marrowby {

class HttpClient;
class TaskRunner;
struct HttpRequest;

// The site's documents are a few hundred bytes; a larger body is refused.
inline constexpr std::size_t maxSiteBody = 1024 * 1024;

// GET of `url` accepting JSON, sent as "Tesmira/<version>" (just "Tesmira" without one). It
// fails once it has taken `transferTimeoutMs` in all, however slowly the answer flows, and as
// soon as the body is known to pass maxSiteBody, so it never holds more.
[[nodiscard]] HttpRequest siteRequest(const QUrl& url, int transferTimeoutMs,
                                      const std::optional<std::string>& version);

// What a request to the site came to.
struct SiteAnswer {
    enum class Kind {
        document,     // a 2xx answer: `body` holds it
        otherStatus,  // any other status, in `status`
        tooLarge,     // a body past the request's cap
        failed,       // no answer: `error` says why
        cancelled,
    };

    Kind kind = Kind::failed;
    int status = 0;
    std::string body;
    std::string error;
};

// Sends `request` and sorts out what came back; throws nothing. Blocks: never on the GUI thread.
[[nodiscard]] SiteAnswer fetchFromSite(HttpClient& client, const HttpRequest& request,
                                       std::stop_token stop);

// One fetch at a time on a pool of its own. Its answer comes back on the GUI thread in a later
// turn of the event loop, never inside start(), and only for the latest start() that was not
// cancelled. Lives on the GUI thread.
class SiteFetch final {
public:
    explicit SiteFetch(std::shared_ptr<HttpClient> client);
    // Stops the running fetch and waits for its worker, which the stop ends within about a
    // second; nothing is delivered afterwards.
    ~SiteFetch();
    SiteFetch(const SiteFetch&) = delete;
    SiteFetch& operator=(const SiteFetch&) = delete;

    // Stops a running fetch (its answer is dropped) and sends `request`.
    void start(HttpRequest request, std::function<void(SiteAnswer)> apply);
    // Stops the running fetch; its answer is dropped.
    void cancel();

    // From start() until its answer is applied or it is cancelled.
    [[nodiscard]] bool isRunning() const { return m_running; }
    // No fetch is out, a cancelled one included: nothing of an earlier start can come any more.
    [[nodiscard]] bool isIdle() const { return m_outstanding == 0; }

private:
    std::shared_ptr<HttpClient> m_client;
    std::unique_ptr<TaskRunner> m_runner;
    std::stop_source m_stop;
    std::uint64_t m_generation = 0;
    int m_outstanding = 0;
    bool m_running = false;
};

}  // namespace marrowby
