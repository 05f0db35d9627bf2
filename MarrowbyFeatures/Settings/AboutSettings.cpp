/*
 * Builds the About tab once, in its constructor. The public constructors differ in where the page
 * links and the contact address come from: each ends in a function from a path to a QUrl, passed
 * to the private constructor that lays out the rows. An address that cannot be formed becomes an
 * empty QUrl, and opening() turns that into a click that does nothing, so the link is still shown.
 */
#include "MarrowbyFeatures/Settings/AboutSettings.h"

#include "MarrowbyFeatures/Settings/SettingsPage.h"

#include "MarrowbyFeatures/Components/NeonLink.h"
#include "MarrowbyFeatures/Settings/SettingsText.h"
#include "MarrowbyFeatures/Support/UrlOpener.h"
#include "MarrowbyUI/Components/BrandMark.h"
#include "MarrowbyUI/Theme/Theme.h"
#include "TesmiraConfig.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace marrowby {

namespace {

// Opens the address unless it is none.
std::function<void()> opening(UrlOpener* urls, const QUrl& url) {
    // The address is copied and checked at the click, but the opener is held as a plain pointer
    // and must outlive the link.
    return [urls, url] {
        if (urls && url.isValid()) urls->open(url);
    };
}

}  // namespace

// The path must start with a slash, or it would run into the host: "cards" and "terms" would make
// the host "cardsterms". Strict mode rejects a malformed address instead of repairing it. An empty
// host is caught by the second check.
QUrl AboutSettings::sitePage(const QString& siteHost, const QString& path) {
    QUrl url(QStringLiteral("https://") + siteHost + path, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return {};
    return url;
}

QUrl AboutSettings::sitePage(const QUrl& site, const QString& path) {
    if (!site.isValid() || site.host().isEmpty()) return {};
    QUrl url = site;
    // Replaces any path `site` had instead of adding to it.
    url.setPath(path);
    return url;
}

QUrl AboutSettings::mailTo(const QString& address) {
    const QString trimmed = address.trimmed();
    const qsizetype at = trimmed.lastIndexOf(QLatin1Char('@'));
    // There must be text on both sides of the last "@". No "@" gives -1 and a leading one gives 0,
    // both refused; "help@" has its "@" at 4 with size 5, so it is refused too.
    if (at <= 0 || at == trimmed.size() - 1) return {};
    QUrl url(QStringLiteral("mailto:") + trimmed, QUrl::StrictMode);
    return url.isValid() ? url : QUrl();
}

AboutSettings::AboutSettings(UrlOpener* urls, QWidget* parent)
    : AboutSettings(urls, QString::fromUtf8(config::siteHost),
                    QString::fromUtf8(config::supportEmail), parent) {}

AboutSettings::AboutSettings(UrlOpener* urls, const QString& siteHost, const QString& supportEmail,
                             QWidget* parent)
    : AboutSettings(
          urls, [siteHost](const QString& path) { return sitePage(siteHost, path); }, supportEmail,
          parent) {}

AboutSettings::AboutSettings(UrlOpener* urls, const QUrl& site, QWidget* parent)
    : AboutSettings(
          urls, [site](const QString& path) { return sitePage(site, path); },
          QString::fromUtf8(config::supportEmail), parent) {}

// `page` is called only while this body runs, so it may refer to the temporary function made by
// the delegating constructors.
AboutSettings::AboutSettings(UrlOpener* urls, const std::function<QUrl(const QString&)>& page,
                             const QString& supportEmail, QWidget* parent)
    : QWidget(parent) {
    QVBoxLayout* column = scrollingColumn(this, 16);
    // The widget that carries the column is the parent for the rows' widgets.
    QWidget* content = column->parentWidget();

    auto* brandRow = new QHBoxLayout;
    brandRow->setSpacing(12);
    brandRow->addWidget(new BrandMark(26, true, content));
    brandRow->addStretch(1);
    column->addLayout(brandRow);

    const QFont note = Theme::mono(12, FontWeight::regular);
    column->addWidget(settingsText(
        QStringLiteral("The reference price guide and collection tracker for trading cards. "
                       "Prices come from public marketplace data (Cardmarket price guide, "
                       "Scryfall, Lorcast, TCG market data). Every price shows its source and "
                       "when it was last updated."),
        Theme::display(13, FontWeight::regular), Theme::secondary(), true, content));
    column->addWidget(settingsText(
        QStringLiteral("Tesmira is not produced, endorsed, supported or affiliated with "
                       "Nintendo, The Pok\u00E9mon Company, Bandai, Wizards of the Coast, Konami, "
                       "Disney or Ravensburger. Card images \u00A9 their respective owners."),
        note, Theme::tertiary(), true, content));

    auto* linkRow = new QHBoxLayout;
    linkRow->setSpacing(14);
    const std::pair<const char*, const char*> pages[] = {
        {"About & data sources", "/about"}, {"Terms", "/terms"}, {"Privacy", "/privacy"}};
    // The table's order is the order of links(); the contact link is appended after it.
    for (const auto& [title, path] : pages) {
        auto* link = new NeonLink(QString::fromUtf8(title),
                                  opening(urls, page(QString::fromUtf8(path))), content);
        m_links.append(link);
        linkRow->addWidget(link);
    }
    linkRow->addStretch(1);
    column->addLayout(linkRow);

    auto* contactRow = new QHBoxLayout;
    contactRow->setSpacing(6);
    contactRow->addWidget(settingsText(QStringLiteral("Contact"), note, Theme::tertiary()));
    // The address is shown as given, while mailTo() trims it for the link.
    auto* contact = new NeonLink(supportEmail, opening(urls, mailTo(supportEmail)), content);
    m_links.append(contact);
    contactRow->addWidget(contact);
    contactRow->addStretch(1);
    // Adding the row to the column also gives its labels created without a parent their parent
    // widget.
    column->addLayout(contactRow);

    // The maker credit alone: the signing claim of other platforms does not hold here.
    column->addWidget(
        settingsText(QString::fromUtf8(config::makerCredit), note, Theme::tertiary(), true));
    column->addStretch(1);
}

}  // namespace marrowby
