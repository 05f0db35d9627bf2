// The one way the update code asks the site for a document: always from the network, no cookies,
// a fixed User-Agent, a transfer timeout, a bounded body, and only a 2xx answer counts.
#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>
#include <string>

class QNetworkAccessManager;
class QNetworkReply;
class QUrl;

namespace marrowby {

// The site's documents are a few hundred bytes; a larger body is refused.
inline constexpr qint64 maxSiteBody = 1024 * 1024;

// GET of `url` on `network` accepting JSON, sent as "Tesmira/<version>" (just "Tesmira"
// without one). The transfer is aborted as soon as the body is known to pass
// maxSiteBody (by its announced length or by what has arrived), so it never holds more.
[[nodiscard]] QNetworkReply* getFromSite(QNetworkAccessManager& network, const QUrl& url,
                                         int transferTimeoutMs,
                                         const std::optional<std::string>& version);

// Whether getFromSite() aborted the reply for its size.
[[nodiscard]] bool wasTooLarge(const QNetworkReply& reply);

// The body of a finished reply with a status from 200 to 299; absent for any transport error,
// the timeout included, any other status and a body past maxSiteBody.
[[nodiscard]] std::optional<QByteArray> successfulBody(QNetworkReply& reply);

}  // namespace marrowby
