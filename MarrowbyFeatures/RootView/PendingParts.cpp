/*
 * Hands links to the desktop after a scheme check, and supplies small widgets that set only their
 * own visibility or size.
 */
#include "MarrowbyFeatures/RootView/PendingParts.h"

#include <QDesktopServices>

namespace marrowby {

UrlOpener::~UrlOpener() = default;

bool UrlOpener::open(const QUrl& url) {
    // QUrl gives the scheme in lower case, so "HTTPS" matches too. A file URL returns false and
    // never reaches the desktop.
    const QString scheme = url.scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https") &&
        scheme != QLatin1String("mailto")) {
        return false;
    }
    return QDesktopServices::openUrl(url);
}

ToastOverlay::ToastOverlay(ToastCenter*, QWidget* host) : QWidget(host) {
    // An explicitly hidden child stays hidden when its host is shown.
    hide();
}

void ToastAnnouncer::install(ToastCenter*) {}

DesktopSettingsView::DesktopSettingsView(AppModel*, UrlOpener*, std::function<QWidget*()>,
                                         std::function<QWidget*()>, QWidget* parent)
    : QWidget(parent) {
    setFixedSize(600, 620);
}

}  // namespace marrowby
