// The one way the update code asks the site for a document: always from the network, no cookies,
// a fixed User-Agent, a transfer timeout, and only a 2xx answer counts.
#pragma once

#include <QByteArray>

#include <optional>
#include <string>

class QNetworkReply;
class QNetworkRequest;
class QUrl;

namespace marrowby {

// GET of `url` accepting JSON, sent as "Tesmira/<version>" (just "Tesmira" without one).
[[nodiscard]] QNetworkRequest siteRequest(const QUrl& url, int transferTimeoutMs,
                                          const std::optional<std::string>& version);

// The body of a finished reply with a status from 200 to 299; absent for any transport error,
// the timeout included, and any other status.
[[nodiscard]] std::optional<QByteArray> successfulBody(QNetworkReply& reply);

}  // namespace marrowby
