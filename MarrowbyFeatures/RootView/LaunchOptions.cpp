/*
 * Turns the program's arguments into one LaunchOptions value. parse goes over the list once,
 * splits each matching argument at its first equals sign and picks a helper by name. The helpers
 * return nullopt for text they cannot use, so a bad ID or page name leaves an earlier route in
 * place.
 */
#include "MarrowbyFeatures/RootView/LaunchOptions.h"

namespace marrowby {

namespace {

// The whole text has to be a decimal number that fits 64 bits: "42" gives 42, while "42x", an
// empty text or too many digits give nullopt. Zero and negative numbers pass.
std::optional<std::int64_t> id(const QString& text) {
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    if (!ok) return std::nullopt;
    return value;
}

// Compares with the names in the enum's own table, so a tab listed there needs no change here. The
// match is exact, including case.
std::optional<AppTab> page(const QString& text) {
    for (const auto& [tab, name] : EnumTraits<AppTab>::cases) {
        if (text == QLatin1String(name.data(), static_cast<qsizetype>(name.size()))) return tab;
    }
    return std::nullopt;
}

std::optional<QUrl> siteOf(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty()) return std::nullopt;
    if (url.scheme() == QLatin1String("https")) return url;
    const QString host = url.host();
    const bool loopback = host == QLatin1String("127.0.0.1") || host == QLatin1String("::1") ||
                          host == QLatin1String("localhost");
    if (url.scheme() == QLatin1String("http") && loopback) return url;
    return std::nullopt;
}

}  // namespace

LaunchOptions LaunchOptions::parse(const QStringList& arguments) {
    LaunchOptions options;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (!argument.startsWith(QLatin1String("-mb"))) continue;
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        if (equals < 0) continue;
        // For "-mbSet=42" the equals sign is at 6, so the name is the 3 characters from 3, "Set",
        // and the value is "42".
        const QString name = argument.mid(3, equals - 3);
        const QString value = argument.mid(equals + 1);
        if (name == QLatin1String("Search")) {
            options.route = LaunchRoute::search(value.toStdString());
        } else if (name == QLatin1String("Set")) {
            if (auto setId = id(value)) options.route = LaunchRoute::set(*setId);
        } else if (name == QLatin1String("Card")) {
            if (auto cardId = id(value)) options.route = LaunchRoute::card(*cardId);
        } else if (name == QLatin1String("Tab")) {
            if (auto tab = page(value)) options.route = LaunchRoute::tab(*tab);
        } else if (name == QLatin1String("Site")) {
            options.site = siteOf(value);
        } else if (name == QLatin1String("Walk")) {
            // Collected aside so that one bad part drops the whole list and keeps any earlier
            // walk. "12, 15," gives 12 and 15, since empty parts are skipped and spaces trimmed.
            std::vector<std::int64_t> walk;
            bool valid = true;
            for (const QString& part : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                auto cardId = id(part.trimmed());
                if (!cardId) {
                    valid = false;
                    break;
                }
                walk.push_back(*cardId);
            }
            if (valid) options.walk = std::move(walk);
        }
    }
    return options;
}

}  // namespace marrowby
