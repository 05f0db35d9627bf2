#include "MarrowbyFeatures/Updates/SiteRequest.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace marrowby {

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

std::optional<QByteArray> successfulBody(QNetworkReply& reply) {
    // The status first: QNAM reports 4xx and 5xx as errors as well.
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) return std::nullopt;
    const int code = status.toInt();
    if (code < 200 || code >= 300 || reply.error() != QNetworkReply::NoError) return std::nullopt;
    return reply.readAll();
}

}  // namespace marrowby
