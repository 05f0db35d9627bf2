#include "MarrowbyUI/Effects/NeonGlow.h"

#include "MarrowbyUI/Theme/Appearance.h"

#include <QCache>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace marrowby {

namespace {

struct Key {
    QString content;
    QSizeF size;
    qreal dpr;
    QRgb colour;
    NeonGlow::Layers layers;
    bool glow;
    bool operator==(const Key&) const = default;
};

size_t qHash(const Key& key, size_t seed = 0) {
    return qHashMulti(seed, key.content, key.size.width(), key.size.height(), key.dpr, key.colour,
                      key.layers[0].opacity, key.layers[0].radius, key.layers[1].opacity,
                      key.layers[1].radius, key.glow);
}

// Cost in KiB; a few screens' worth of glows.
QCache<Key, QPixmap>& cache() {
    static QCache<Key, QPixmap> c = [] {
        // Pixmaps must go before the application does.
        qAddPostRoutine([] { cache().clear(); });
        return QCache<Key, QPixmap>(64 * 1024);
    }();
    return c;
}

quint64 g_misses = 0;

// Widths of three box filters whose sequence approximates a Gaussian of `sigma`.
std::array<int, 3> boxWidths(qreal sigma) {
    constexpr int n = 3;
    const qreal ideal = std::sqrt(12 * sigma * sigma / n + 1);
    int lower = static_cast<int>(std::floor(ideal));
    if (lower % 2 == 0) --lower;
    lower = std::max(lower, 1);
    const int upper = lower + 2;
    const qreal mIdeal =
        (12 * sigma * sigma - n * lower * lower - 4 * n * lower - 3 * n) / (-4.0 * lower - 4);
    const int m = static_cast<int>(std::lround(mIdeal));
    std::array<int, 3> widths{};
    for (int i = 0; i < n; ++i) widths[i] = i < m ? lower : upper;
    return widths;
}

// Box means divide by the box width; a fixed-point reciprocal keeps division out of the loops.
struct Divider {
    // Rounded down, so that a full box (255 × width) never exceeds 255.
    explicit Divider(int width) : multiplier(65536u / static_cast<quint32>(width)) {}
    [[nodiscard]] quint8 operator()(quint32 sum) const {
        return static_cast<quint8>((sum * multiplier + 32768u) >> 16);
    }
    quint32 multiplier;
};

// A running-sum box of half-width `radius` along each row; zero outside. Each row is copied
// into a zero-padded line first, so the loop has no edge tests.
void horizontalPass(const quint8* in, quint8* out, int width, int height, int radius,
                    std::vector<quint8>& padded) {
    const Divider divide(2 * radius + 1);
    padded.assign(static_cast<size_t>(width) + 2 * radius + 1, 0);
    for (int y = 0; y < height; ++y) {
        const quint8* src = in + static_cast<size_t>(y) * width;
        quint8* dst = out + static_cast<size_t>(y) * width;
        std::copy(src, src + width, padded.begin() + radius);
        const quint8* p = padded.data();
        quint32 sum = 0;
        for (int i = 0; i < 2 * radius; ++i) sum += p[i];
        for (int x = 0; x < width; ++x) {
            sum += p[x + 2 * radius];
            dst[x] = divide(sum);
            sum -= p[x];
        }
    }
}

// The same down each column, kept row by row so that memory is read in order.
void verticalPass(const quint8* in, quint8* out, int width, int height, int radius,
                  std::vector<quint32>& sums) {
    const Divider divide(2 * radius + 1);
    sums.assign(static_cast<size_t>(width), 0);
    const auto row = [&](int y) { return in + static_cast<size_t>(y) * width; };
    for (int y = 0; y < std::min(radius, height); ++y) {
        const quint8* src = row(y);
        for (int x = 0; x < width; ++x) sums[x] += src[x];
    }
    for (int y = 0; y < height; ++y) {
        if (y + radius < height) {
            const quint8* enter = row(y + radius);
            for (int x = 0; x < width; ++x) sums[x] += enter[x];
        }
        quint8* dst = out + static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x) dst[x] = divide(sums[x]);
        if (y - radius >= 0) {
            const quint8* leave = row(y - radius);
            for (int x = 0; x < width; ++x) sums[x] -= leave[x];
        }
    }
}

int extent(qreal sigma) {
    if (sigma <= 0) return 0;
    int total = 0;
    for (const int w : boxWidths(sigma)) total += (w - 1) / 2;
    return total;
}

}  // namespace

NeonGlow::Layers NeonGlow::layers(qreal radius) {
    return {Layer{0.85, 0.35 * radius}, Layer{0.45, radius}};
}

bool NeonGlow::shows(const QColor& colour) {
    return colour.alpha() > 0 && !Appearance::shared().increasedContrast();
}

int NeonGlow::margin(qreal radius) {
    return static_cast<int>(std::ceil(std::max<qreal>(radius, 0)));
}

int NeonGlow::padding(const Layers& layers, qreal dpr) {
    int device = 0;
    for (const Layer& layer : layers) {
        if (layer.opacity > 0) device = std::max(device, extent(layer.radius / 2 * dpr));
    }
    return static_cast<int>(std::ceil(device / dpr)) + 1;
}

void NeonGlow::blur(quint8* plane, int width, int height, qreal sigma) {
    if (sigma <= 0 || width <= 0 || height <= 0) return;
    std::vector<quint8> scratch(static_cast<size_t>(width) * height);
    std::vector<quint32> sums;
    std::vector<quint8> padded;
    for (const int w : boxWidths(sigma)) {
        const int radius = (w - 1) / 2;
        if (radius == 0) continue;
        horizontalPass(plane, scratch.data(), width, height, radius, padded);
        verticalPass(scratch.data(), plane, width, height, radius, sums);
    }
}

QPixmap NeonGlow::composite(const Request& request, Content content) {
    const bool glow = shows(request.colour);
    const Key key{request.key,           request.size,   request.dpr,
                  request.colour.rgba(), request.layers, glow};
    if (const QPixmap* hit = cache().object(key)) return *hit;
    ++g_misses;

    const qreal dpr = request.dpr;
    const int pad = padding(request.layers, dpr);
    const int width = static_cast<int>(std::ceil((request.size.width() + 2 * pad) * dpr));
    const int height = static_cast<int>(std::ceil((request.size.height() + 2 * pad) * dpr));
    QImage drawn(std::max(width, 1), std::max(height, 1), QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    drawn.setDevicePixelRatio(dpr);
    {
        QPainter painter(&drawn);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                               QPainter::SmoothPixmapTransform);
        painter.translate(pad, pad);
        content(painter);
    }

    QImage result(drawn.size(), QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    if (glow) {
        const int w = result.width();
        const int h = result.height();
        const size_t count = static_cast<size_t>(w) * h;
        std::vector<quint8> alpha(count);
        for (int y = 0; y < h; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(drawn.constScanLine(y));
            quint8* out = alpha.data() + static_cast<size_t>(y) * w;
            for (int x = 0; x < w; ++x) out[x] = static_cast<quint8>(qAlpha(line[x]));
        }
        // Both layers share the colour, so they combine into one coverage: 1 - (1 - a)(1 - b).
        std::vector<quint8> coverage(count, 0);
        std::vector<quint8> layer(count);
        for (const Layer& l : request.layers) {
            const qreal strength = l.opacity * request.colour.alphaF();
            if (strength <= 0) continue;
            std::array<quint8, 256> scaled{};
            for (int v = 0; v < 256; ++v)
                scaled[v] = static_cast<quint8>(std::lround(v * strength));
            layer = alpha;
            blur(layer.data(), w, h, l.radius / 2 * dpr);
            for (size_t i = 0; i < count; ++i) {
                const int a = coverage[i];
                const int b = scaled[layer[i]];
                const int t = a * b + 128;  // a * b / 255, rounded, without a division
                coverage[i] = static_cast<quint8>(a + b - ((t + (t >> 8)) >> 8));
            }
        }
        // Premultiplied glow colour per coverage.
        std::array<QRgb, 256> tint{};
        const QRgb rgb = request.colour.rgb();
        for (int a = 0; a < 256; ++a) {
            tint[a] = qRgba((qRed(rgb) * a + 127) / 255, (qGreen(rgb) * a + 127) / 255,
                            (qBlue(rgb) * a + 127) / 255, a);
        }
        for (int y = 0; y < h; ++y) {
            auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
            const quint8* c = coverage.data() + static_cast<size_t>(y) * w;
            for (int x = 0; x < w; ++x) line[x] = tint[c[x]];
        }
    }
    result.setDevicePixelRatio(dpr);
    {
        QPainter painter(&result);
        painter.drawImage(QPointF(0, 0), drawn);
    }

    const int cost = std::max(1, result.width() * result.height() * 4 / 1024);
    auto* pixmap = new QPixmap(QPixmap::fromImage(std::move(result)));
    const QPixmap copy = *pixmap;
    cache().insert(key, pixmap, cost);
    return copy;
}

void NeonGlow::draw(QPainter& painter, const QPointF& topLeft, const Request& request,
                    Content content) {
    const QPointF origin(std::round(topLeft.x()), std::round(topLeft.y()));
    if (!shows(request.colour)) {
        painter.save();
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        painter.translate(origin);
        content(painter);
        painter.restore();
        return;
    }
    const int pad = padding(request.layers, request.dpr);
    painter.drawPixmap(origin - QPointF(pad, pad), composite(request, content));
}

quint64 NeonGlow::misses() {
    return g_misses;
}

void NeonGlow::clearCache() {
    cache().clear();
}

}  // namespace marrowby
