// The settings window's About tab: what the application is, the publishers' disclaimer, links
// to the service's pages and the contact address.
#pragma once

#include <QUrl>
#include <QWidget>

#include <functional>

namespace marrowby {

class NeonLink;
class UrlOpener;

class AboutSettings final : public QWidget {
    Q_OBJECT

public:
    // `siteHost` and `supportEmail` default to the build's settings.
    explicit AboutSettings(UrlOpener* urls, QWidget* parent = nullptr);
    AboutSettings(UrlOpener* urls, const QString& siteHost, const QString& supportEmail,
                  QWidget* parent = nullptr);
    // The pages on another site (scheme, host and port of `site`), as a test run asks.
    AboutSettings(UrlOpener* urls, const QUrl& site, QWidget* parent = nullptr);

    // The site's page at `path` over HTTPS; invalid when the host makes no address.
    [[nodiscard]] static QUrl sitePage(const QString& siteHost, const QString& path);
    // The page at `path` on `site`.
    [[nodiscard]] static QUrl sitePage(const QUrl& site, const QString& path);
    // A new message to `address`; invalid when the address makes none.
    [[nodiscard]] static QUrl mailTo(const QString& address);

    // "About & data sources", "Terms", "Privacy", then the contact address.
    [[nodiscard]] const QList<NeonLink*>& links() const { return m_links; }

private:
    AboutSettings(UrlOpener* urls, const std::function<QUrl(const QString& path)>& page,
                  const QString& supportEmail, QWidget* parent);

    QList<NeonLink*> m_links;
};

}  // namespace marrowby
