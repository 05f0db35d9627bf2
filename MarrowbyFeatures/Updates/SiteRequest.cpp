#include "MarrowbyFeatures/Updates/SiteRequest.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace marrowby {

namespace {

const char* const kTooLarge = "marrowbyTooLarge";

void abortTooLarge(QNetworkReply* reply) {
    if (reply->isFinished()) return;
    reply->setProperty(kTooLarge, true);
    reply->abort();
}

QNetworkRequest siteRequest(const QUrl& url, int transferTimeoutMs,
                            const std::optional<std::string>& version) {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setTransferTimeout(transferTimeoutMs);
    request.setRawHeader("Accept", "application/json");
    // Nothing that tells one computer from another.
    QByteArray agent = "Tesmira";
    if (version) agent += "/" + QByteArray::fromStdString(*version);
    request.setHeader(QNetworkRequest::UserAgentHeader, agent);
    return request;
}

}  // namespace

QNetworkReply* getFromSite(QNetworkAccessManager& network, const QUrl& url, int transferTimeoutMs,
                           const std::optional<std::string>& version) {
    QNetworkReply* reply = network.get(siteRequest(url, transferTimeoutMs, version));
    // The network thread stops reading when about this much waits unread, so a fast site cannot
    // push more into memory before the abort below. Room past the cap: it stops a chunk short.
    reply->setReadBufferSize(2 * maxSiteBody);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply] {
        bool known = false;
        const qint64 length =
            reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && length > maxSiteBody) abortTooLarge(reply);
    });
    // A chunked or compressed body shows its size only as it arrives.
    QObject::connect(reply, &QIODevice::readyRead, reply, [reply] {
        if (reply->bytesAvailable() > maxSiteBody) abortTooLarge(reply);
    });
    return reply;
}

bool wasTooLarge(const QNetworkReply& reply) {
    return reply.property(kTooLarge).toBool();
}

std::optional<QByteArray> successfulBody(QNetworkReply& reply) {
    // The status first: QNAM reports 4xx and 5xx as errors as well.
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) return std::nullopt;
    const int code = status.toInt();
    if (code < 200 || code >= 300 || reply.error() != QNetworkReply::NoError) return std::nullopt;
    if (wasTooLarge(reply) || reply.bytesAvailable() > maxSiteBody) return std::nullopt;
    return reply.readAll();
}

}  // namespace marrowby
