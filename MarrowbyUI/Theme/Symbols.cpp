#include "MarrowbyUI/Theme/Symbols.h"

#include <QCoreApplication>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <array>
#include <cmath>

namespace marrowby {

namespace {

struct Row {
    const char* name;
    const char* file;
};

// Later pages add their rows here.
constexpr std::array kRows{
    Row{"checkmark", "check-lg.svg"},
    Row{"diamond.fill", "diamond-fill.svg"},
    Row{"xmark", "x-lg.svg"},
    Row{"person.crop.circle", "person-circle.svg"},
    Row{"arrow.down.circle", "arrow-down-circle.svg"},
    Row{"info.circle", "info-circle.svg"},
    Row{"arrowtriangle.up.fill", "caret-up-fill.svg"},
    Row{"arrowtriangle.down.fill", "caret-down-fill.svg"},
    Row{"square.fill", "square-fill.svg"},
    Row{"magnifyingglass", "search.svg"},
    Row{"square.grid.3x3", "grid-3x3-gap.svg"},
    Row{"rectangle.stack", "collection.svg"},
    Row{"heart", "heart.svg"},
    Row{"bell", "bell.svg"},
    Row{"gearshape", "gear.svg"},
    Row{"lock.rectangle.stack", "lock.svg"},
    Row{"wifi.exclamationmark", "wifi-off.svg"},
    Row{"checkmark.seal.fill", "patch-check-fill.svg"},
    Row{"exclamationmark.triangle", "exclamation-triangle.svg"},
    Row{"plus", "plus-lg.svg"},
    Row{"minus", "dash-lg.svg"},
    Row{"heart.fill", "heart-fill.svg"},
    Row{"bell.fill", "bell-fill.svg"},
    Row{"arrow.up.right", "arrow-up-right.svg"},
    Row{"chart.xyaxis.line", "graph-up.svg"},
    Row{"checklist", "list-check.svg"},
    Row{"arrow.up.arrow.down", "arrow-down-up.svg"},
    Row{"lock.fill", "lock-fill.svg"},
    Row{"chevron.right", "chevron-right.svg"},
    Row{"lock", "lock.svg"},
    Row{"bell.slash", "bell-slash.svg"},
    Row{"trash", "trash.svg"},
    Row{"checkmark.icloud", "cloud-check.svg"},
    Row{"internaldrive", "device-hdd.svg"},
    Row{"square.and.arrow.up.on.square", "box-arrow-up.svg"},
    Row{"chart.line.uptrend.xyaxis", "graph-up-arrow.svg"},
    Row{"arrow.left.arrow.right", "arrow-left-right.svg"},
};

const Row* row(QStringView name) {
    for (const Row& r : kRows) {
        if (name == QLatin1String(r.name)) return &r;
    }
    return nullptr;
}

struct Key {
    const Row* row;
    int size;
    qreal dpr;
    QRgb colour;
    bool operator==(const Key&) const = default;
};

size_t qHash(const Key& key, size_t seed = 0) {
    return qHashMulti(seed, key.row, key.size, key.dpr, key.colour);
}

QHash<Key, QPixmap>& cache() {
    static QHash<Key, QPixmap> c = [] {
        // Pixmaps must go before the application does.
        qAddPostRoutine([] { cache().clear(); });
        return QHash<Key, QPixmap>();
    }();
    return c;
}

}  // namespace

QString Symbols::file(QStringView name) {
    const Row* r = row(name);
    return r ? QStringLiteral(":/MarrowbyUI/Icons/") + QLatin1String(r->file) : QString();
}

QStringList Symbols::names() {
    QStringList names;
    for (const Row& r : kRows) names.append(QLatin1String(r.name));
    return names;
}

QPixmap Symbols::pixmap(QStringView name, int size, const QColor& colour, qreal dpr) {
    QHash<Key, QPixmap>& cached = cache();
    const Row* r = row(name);
    if (!r || size <= 0) return {};
    const Key key{r, size, dpr, colour.rgba()};
    if (const auto it = cached.constFind(key); it != cached.constEnd()) return *it;

    const int side = static_cast<int>(std::ceil(size * dpr));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QSvgRenderer renderer(file(name));
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, side, side));
        // The files draw in black: keep their coverage, take the colour.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), colour);
    }
    image.setDevicePixelRatio(dpr);
    QPixmap result = QPixmap::fromImage(std::move(image));
    cached.insert(key, result);
    return result;
}

void Symbols::paint(QPainter& painter, const QRectF& rect, QStringView name, const QColor& colour) {
    const qreal side = std::min(rect.width(), rect.height());
    const int size = static_cast<int>(std::lround(side));
    const QPixmap pm = pixmap(name, size, colour, painter.device()->devicePixelRatioF());
    if (pm.isNull()) return;
    const QPointF topLeft(rect.center().x() - size / 2.0, rect.center().y() - size / 2.0);
    painter.drawPixmap(topLeft, pm);
}

}  // namespace marrowby
