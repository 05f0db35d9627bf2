#include "MarrowbyFeatures/Updates/SiteRequest.h"

#include "MarrowbyCore/HTTP/HttpClient.h"
#include "MarrowbyFeatures/AppModel/TaskRunner.h"

#include <QUrl>

#include <chrono>
#include <exception>
#include <utility>

namespace marrowby {

HttpRequest siteRequest(const QUrl& url, int transferTimeoutMs,
                        const std::optional<std::string>& version) {
    HttpRequest request;
    request.url = url.toString(QUrl::FullyEncoded).toStdString();
    // No connection, or an answer that stops flowing, for that long fails the request; so does
    // the whole exchange taking that long, so a site that trickles cannot hold a check.
    request.timeout = std::chrono::milliseconds(transferTimeoutMs);
    request.deadline = request.timeout;
    // The client refuses an announced length past the cap before reading, and counts the rest
    // as it arrives, after decoding.
    request.maxBodyBytes = maxSiteBody;
    request.setHeader("Accept", "application/json");
    // The client keeps no cache and no cookies; this asks the caches on the way to pass too.
    request.setHeader("Cache-Control", "no-cache");
    request.setHeader("Pragma", "no-cache");
    // Nothing that tells one computer from another.
    std::string agent = "Tesmira";
    if (version) agent += "/" + *version;
    request.setHeader("User-Agent", std::move(agent));
    return request;
}

SiteAnswer fetchFromSite(HttpClient& client, const HttpRequest& request, std::stop_token stop) {
    SiteAnswer answer;
    try {
        HttpResponse response = client.send(request, std::move(stop));
        answer.status = response.status;
        // A body past the request's cap never comes back: the client fails it as tooLarge.
        if (response.status >= 200 && response.status < 300) {
            answer.kind = SiteAnswer::Kind::document;
            answer.body = std::move(response.body);
        } else if (response.status == 0) {
            answer.error = "The site's answer was not an HTTP answer.";
        } else {
            answer.kind = SiteAnswer::Kind::otherStatus;
        }
    } catch (const TransportError& error) {
        switch (error.kind()) {
            case TransportError::Kind::tooLarge:
                answer.kind = SiteAnswer::Kind::tooLarge;
                break;
            case TransportError::Kind::cancelled:
                answer.kind = SiteAnswer::Kind::cancelled;
                break;
            default:
                answer.kind = SiteAnswer::Kind::failed;
                answer.error = error.what();
                break;
        }
    } catch (const std::exception& error) {
        answer.kind = SiteAnswer::Kind::failed;
        answer.error = error.what();
    }
    return answer;
}

SiteFetch::SiteFetch(std::shared_ptr<HttpClient> client)
    : m_client(std::move(client)), m_runner(std::make_unique<TaskRunner>()) {}

SiteFetch::~SiteFetch() {
    cancel();
    // The continuations below hold `this`: they go with the runner, after its worker.
    m_runner.reset();
}

void SiteFetch::start(HttpRequest request, std::function<void(SiteAnswer)> apply) {
    cancel();
    m_stop = std::stop_source();
    m_running = true;
    ++m_outstanding;
    const std::uint64_t generation = ++m_generation;
    // The worker holds the client and the request, never this object.
    QFuture<Result<SiteAnswer>> fetched = m_runner->run(
        [client = m_client, request = std::move(request)](std::stop_token stop) {
            return fetchFromSite(*client, request, std::move(stop));
        },
        m_stop);
    m_runner->later(fetched, [this, generation,
                              apply = std::move(apply)](const QFuture<Result<SiteAnswer>>& done) {
        --m_outstanding;
        if (generation != m_generation) return;
        m_running = false;
        if (done.resultCount() > 0) {
            Result<SiteAnswer> result = done.result();
            if (result.ok()) return apply(std::move(result).value());
        }
        SiteAnswer answer;
        answer.error = "The request ended without an answer.";
        apply(std::move(answer));
    });
}

void SiteFetch::cancel() {
    if (!m_running) return;
    m_stop.request_stop();
    m_running = false;
    ++m_generation;
}

}  // namespace marrowby
