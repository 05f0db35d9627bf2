#include "MarrowbyFeatures/Support/UrlOpener.h"

#include <QDesktopServices>
#include <QUrl>

namespace marrowby {

bool UrlOpener::isAllowed(const QUrl& url) {
    if (!url.isValid()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("mailto")) return !url.path().isEmpty();
    return (scheme == QLatin1String("https") || scheme == QLatin1String("http")) &&
           !url.host().isEmpty();
}

bool UrlOpener::open(const QUrl& url) {
    return isAllowed(url) && launch(url);
}

bool UrlOpener::launch(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

}  // namespace marrowby
