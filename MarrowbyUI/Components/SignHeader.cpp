#include "MarrowbyUI/Components/SignHeader.h"

#include "MarrowbyUI/Components/KanaPlate.h"
#include "MarrowbyUI/Components/NeonLabel.h"
#include "MarrowbyUI/Support/Accessibility.h"
#include "MarrowbyUI/Theme/Appearance.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace marrowby {

namespace {
constexpr int kMargin = 10;      // the title's glow
constexpr int kRowSpacing = 10;  // between title, plate and trailing content
constexpr int kMinGap = 8;       // before the trailing content
constexpr int kRuleSpacing = 8;
constexpr qreal kRuleGlow = 4;
}  // namespace

SignHeader::SignHeader(const QString& title, std::optional<QString> kana, const QColor& colour,
                       QWidget* trailing, QWidget* parent)
    : QWidget(parent), m_hasPlate(kana.has_value()) {
    installAccessibleFactory();
    QFont font = Theme::display(17, FontWeight::bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
    m_title = new NeonLabel(title, font, Theme::text(), colour, kMargin, this);
    m_title->setUppercase(true);
    m_title->setHeading(true);
    m_title->setElided(true);
    if (m_hasPlate) {
        m_plate = KanaPlate::art(*kana, colour == Theme::accent() ? Theme::magenta() : colour);
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(&Appearance::shared(), &Appearance::changed, this, qOverload<>(&QWidget::update));
    setTrailing(trailing);
}

void SignHeader::setTrailing(QWidget* trailing) {
    if (m_trailing == trailing) return;
    if (m_trailing) m_trailing->deleteLater();
    m_trailing = trailing;
    if (m_trailing) {
        m_trailing->setParent(this);
        m_trailing->show();
    }
    updateGeometry();
    place();
}

QMargins SignHeader::bleed() const {
    return QMargins(kMargin, kMargin, kMargin, kMargin);
}

QSize SignHeader::titleContentSize() const {
    return m_title->sizeHint().shrunkBy(bleedOf(m_title));
}

QSize SignHeader::trailingContentSize() const {
    if (!m_trailing) return {};
    return m_trailing->sizeHint()
        .expandedTo(m_trailing->minimumSizeHint())
        .shrunkBy(bleedOf(m_trailing));
}

int SignHeader::rowHeight() const {
    int h = titleContentSize().height();
    if (m_hasPlate) h = std::max(h, static_cast<int>(std::ceil(m_plate.size().height())));
    return std::max(h, trailingContentSize().height());
}

int SignHeader::plateRoom() const {
    return m_hasPlate ? kRowSpacing + static_cast<int>(std::ceil(m_plate.size().width())) : 0;
}

int SignHeader::leastTitleWidth() const {
    return m_title->minimumSizeHint().shrunkBy(bleedOf(m_title)).width();
}

int SignHeader::besideTitle() const {
    return plateRoom() + (m_trailing ? kMinGap + trailingContentSize().width() : 0);
}

int SignHeader::trailingRoom(int width) const {
    const QMargins margins = bleed();
    return width - margins.left() - margins.right() - titleContentSize().width() - plateRoom() -
           kMinGap;
}

QSize SignHeader::minimumSizeHint() const {
    return QSize(leastTitleWidth() + besideTitle(), rowHeight() + kRuleSpacing + 1)
        .grownBy(bleed());
}

QSize SignHeader::sizeHint() const {
    return QSize(titleContentSize().width() + besideTitle(), rowHeight() + kRuleSpacing + 1)
        .grownBy(bleed());
}

QPointF SignHeader::plateAt() const {
    const QRect content = contentRect();
    return QPointF(content.left() + m_title->textRect().width() + kRowSpacing,
                   content.top() + (rowHeight() - m_plate.size().height()) / 2);
}

QRect SignHeader::plateRect() const {
    if (!m_hasPlate) return {};
    return QRectF(plateAt(), m_plate.size()).toAlignedRect();
}

void SignHeader::place() {
    const QRect content = contentRect();
    const int row = rowHeight();
    const int midY = content.top() + row / 2;
    // The title takes what the plate and the trailing content leave, down to its ellipsis.
    QSize title = titleContentSize();
    title.setWidth(
        std::max(leastTitleWidth(), std::min(title.width(), content.width() - besideTitle())));
    m_title->setGeometry(QRect(QPoint(content.left(), midY - title.height() / 2), title)
                             .marginsAdded(bleedOf(m_title)));
    if (m_trailing) {
        const QSize size = trailingContentSize();
        const QRect box(QPoint(content.right() + 1 - size.width(), midY - size.height() / 2), size);
        m_trailing->setGeometry(box.marginsAdded(bleedOf(m_trailing)));
    }
    m_ruleKey = QStringLiteral("rule|%1").arg(content.width());
}

void SignHeader::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

bool SignHeader::event(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        place();
        // A title of another width moves the plate: what was painted beside the old one goes.
        update();
    }
    return QWidget::event(event);
}

void SignHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect content = contentRect();
    const int row = rowHeight();
    if (m_hasPlate) m_plate.paint(painter, plateAt());
    const qreal width = content.width();
    const NeonGlow::Request rule{m_ruleKey, QSizeF(width, 1), Theme::accent(),
                                 NeonGlow::layers(kRuleGlow),
                                 painter.device()->devicePixelRatioF()};
    NeonGlow::draw(painter, QPointF(content.left(), content.top() + row + kRuleSpacing), rule,
                   [width](QPainter& p) {
                       QLinearGradient gradient(0, 0, width, 0);
                       QColor violet = Theme::violet();
                       violet.setAlphaF(0.4f);
                       QColor clear = Theme::violet();
                       clear.setAlphaF(0);
                       gradient.setStops({{0.0, Theme::accent()},
                                          {1.0 / 3, Theme::magenta()},
                                          {2.0 / 3, violet},
                                          {1.0, clear}});
                       p.fillRect(QRectF(0, 0, width, 1), gradient);
                   });
}

}  // namespace marrowby
