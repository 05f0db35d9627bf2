/*
 * Paints one set as a framed box with its logo or code, above the name and a details line. The
 * constructor resolves the logo address and prepares the texts, and the first show with an image
 * loader at hand requests the logo. When the request settles, either m_image or m_failed is set,
 * and the next paint follows from that. The size methods and paintEvent share the same fonts,
 * spacings and bleed, so a change to one has to be matched in the other.
 */
#include "MarrowbyFeatures/Sets/SetTile.h"

#include "MarrowbyFeatures/AppModel/AppModel.h"
#include "MarrowbyFeatures/Browse/NeonCode.h"
#include "MarrowbyUI/Images/ImageLoader.h"
#include "MarrowbyUI/Shapes/CutCornerShape.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace marrowby {

namespace {

QFont nameFont() {
    return Theme::display(13, FontWeight::semibold);
}
QFont detailFont() {
    return Theme::mono(12, FontWeight::regular);
}

}  // namespace

QString SetTile::details(const CardSet& set) {
    QStringList parts;
    // Takes the first four characters as the year, so a date such as 2023-03-31 gives 2023; a
    // shorter string is used as it is.
    if (set.releaseDate) parts.append(QString::fromStdString(set.releaseDate->substr(0, 4)));
    parts.append(QStringLiteral("%1 cards").arg(set.cards));
    return parts.join(QStringLiteral(" · "));
}

SetTile::SetTile(const AppModel& model, ImageLoader* images, CardSet set, QWidget* parent)
    : QWidget(parent), m_set(std::move(set)), m_images(images) {
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // Reads m_set because the parameter has been moved from by now. The model is used only during
    // construction and is not kept.
    if (const auto url = model.imageURL(m_set.logo)) m_logo = QUrl(QString::fromStdString(*url));
    m_code.setFormat(NeonCode::format(codeText()));
    m_details = details(m_set);
    setAccessibleName(QString::fromStdString(m_set.name) + QStringLiteral(", ") + m_details);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Defined here because destroying the ticket needs the full ImageTicket type, which the header
// only declares.
SetTile::~SetTile() = default;

QString SetTile::codeText() const {
    return QString::fromStdString(m_set.abbreviation.value_or(m_set.code));
}

// False while the logo is still loading, so the box stays empty then instead of flashing the code
// first.
bool SetTile::showsCode() const {
    return !m_logo || m_failed;
}

QMargins SetTile::bleed() const {
    // The 8 has to match the glow layers in paintEvent, or the glow would be cut off or the margin
    // too wide.
    const int m = NeonGlow::margin(8);
    return QMargins(m, m, m, m);
}

int SetTile::contentHeight() const {
    const QFontMetrics name(nameFont());
    const QFontMetrics detail(detailFont());
    return boxHeight + stackSpacing + name.height() + stackSpacing + detail.height();
}

// The width does not matter, because long texts are elided and never wrap.
int SetTile::heightForWidth(int) const {
    const QMargins b = bleed();
    return contentHeight() + b.top() + b.bottom();
}

QSize SetTile::sizeHint() const {
    return QSize(180, contentHeight()).grownBy(bleed());
}

void SetTile::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    requestLogo();
}

void SetTile::requestLogo() {
    // Every show comes through here; an existing ticket, settled or not, prevents a second
    // request. m_images turns null if the loader is destroyed first.
    if (!m_logo || m_ticket || !m_images) return;
    const qreal dpr = devicePixelRatioF();
    // The size is in device pixels: the height is 78 - 2 * 12 = 54, so a ratio of 2 asks for 440
    // by 108.
    const QSize device(static_cast<int>(std::ceil(220 * dpr)),
                       static_cast<int>(std::ceil((boxHeight - 2 * logoPadding) * dpr)));
    // The ticket is stored before whenSettled is called because the callback reads m_ticket.
    m_ticket = m_images->request(*m_logo, device);
    m_ticket->whenSettled(this, [this] {
        if (m_ticket->state() == ImageTicket::State::ready) {
            m_image = m_ticket->image();
        } else {
            m_failed = true;
        }
        update();
    });
}

void SetTile::setHover(bool hover) {
    if (hover == m_hover) return;
    m_hover = hover;
    update();
}

void SetTile::enterEvent(QEnterEvent* event) {
    setHover(true);
    QWidget::enterEvent(event);
}

void SetTile::leaveEvent(QEvent* event) {
    setHover(false);
    QWidget::leaveEvent(event);
}

void SetTile::mouseReleaseEvent(QMouseEvent* event) {
    // The widget that took the press also gets the release, even outside its bounds; dragging off
    // the tile therefore cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit clicked();
    }
    // Still uses the tile after the signal, so a slot connected to clicked must not delete it
    // directly.
    QWidget::mouseReleaseEvent(event);
}

void SetTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect content = rect().marginsRemoved(bleed());
    const QRectF box(content.x(), content.y(), content.width(), boxHeight);
    // The half-pixel inset puts the one-pixel stroke on whole pixels and keeps it inside the box.
    const QPainterPath shape = CutCornerShape{boxCut}.path(box.adjusted(0.5, 0.5, -0.5, -0.5));
    if (m_hover && NeonGlow::shows(Theme::violet())) {
        // The glow of the framed box: its outline, blurred.
        NeonGlow::Request glow;
        // The outline depends on the box size, so the size is part of the key: a box 180 wide
        // gives settile|180x78.
        glow.key = QStringLiteral("settile|%1x%2").arg(box.width()).arg(box.height());
        glow.size = box.size();
        glow.colour = Theme::violet();
        glow.layers = NeonGlow::layers(8);
        glow.dpr = devicePixelRatioF();
        NeonGlow::draw(painter, box.topLeft(), glow, [&box](QPainter& p) {
            p.setRenderHint(QPainter::Antialiasing);
            p.strokePath(CutCornerShape{boxCut}.path(
                             QRectF(QPointF(0, 0), box.size()).adjusted(0.5, 0.5, -0.5, -0.5)),
                         QPen(Theme::violet(), 1));
        });
    }
    // Filled after the glow, so only the part of the glow outside the frame remains visible.
    painter.fillPath(shape, m_hover ? Theme::raised2() : Theme::surface());
    QColor stroke = Theme::violet();
    stroke.setAlphaF(m_hover ? 0.9f : 0.45f);
    painter.strokePath(shape, QPen(stroke, 1));

    if (showsCode()) {
        const QSizeF size = m_code.size();
        m_code.paint(painter, QPointF(box.center().x() - size.width() / 2,
                                      box.center().y() - size.height() / 2));
    } else if (!m_image.isNull()) {
        const QRectF space = box.adjusted(logoPadding, logoPadding, -logoPadding, -logoPadding);
        // Only the proportions matter after scaling. In a box 180 wide the space is 156 by 54, so
        // a 400 by 100 logo becomes 156 by 39, centred; a smaller logo is enlarged to fit.
        QSizeF size = QSizeF(m_image.size()) / m_image.devicePixelRatio();
        size.scale(space.size(), Qt::KeepAspectRatio);
        const QRectF target(space.center().x() - size.width() / 2,
                            space.center().y() - size.height() / 2, size.width(), size.height());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, m_image);
    }

    const QFont name = nameFont();
    const QFontMetrics nameMetrics(name);
    qreal y = box.bottom() + stackSpacing;
    painter.setFont(name);
    painter.setPen(m_hover ? Theme::accent() : Theme::text());
    const QString elided =
        nameMetrics.elidedText(QString::fromStdString(m_set.name), Qt::ElideRight, content.width());
    painter.drawText(QRectF(content.x(), y, content.width(), nameMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, elided);
    y += nameMetrics.height() + stackSpacing;
    const QFont detail = detailFont();
    const QFontMetrics detailMetrics(detail);
    painter.setFont(detail);
    painter.setPen(Theme::secondary());
    painter.drawText(QRectF(content.x(), y, content.width(), detailMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     detailMetrics.elidedText(m_details, Qt::ElideRight, content.width()));
}

}  // namespace marrowby
