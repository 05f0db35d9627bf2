#include "MarrowbyUI/Components/WrappingLabel.h"

#include <QPainter>
#include <QTextLayout>

#include <cmath>
#include <memory>

namespace marrowby {

namespace {

// The label's text laid out in lines of `width`, one under another.
std::unique_ptr<QTextLayout> laidOut(const QLabel& label, qreal width) {
    QString plain = label.text();
    plain.replace(QLatin1Char('\n'), QChar::LineSeparator);
    auto layout = std::make_unique<QTextLayout>(plain, label.font());
    QTextOption option(label.alignment() & Qt::AlignHorizontal_Mask);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    layout->beginLayout();
    qreal y = 0;
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout->endLayout();
    return layout;
}

qreal heightOf(const QTextLayout& layout) {
    const int count = layout.lineCount();
    if (count == 0) return 0;
    const QTextLine last = layout.lineAt(count - 1);
    return last.y() + last.height();
}

}  // namespace

WrappingLabel::WrappingLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    // For the size policy's height-for-width; the wrap itself is this class's.
    setWordWrap(true);
}

QStringList WrappingLabel::lines(int width) const {
    const auto layout = laidOut(*this, width);
    QStringList out;
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        out << text().mid(line.textStart(), line.textLength());
    }
    return out;
}

int WrappingLabel::heightForWidth(int width) const {
    const QMargins margins = contentsMargins();
    const int inner = std::max(1, width - margins.left() - margins.right());
    return int(std::ceil(heightOf(*laidOut(*this, inner)))) + margins.top() + margins.bottom();
}

QSize WrappingLabel::sizeHint() const {
    // Lines of about 40 characters, as a wrapped QLabel prefers: a layout that keeps a column
    // at its hint's height (aligned to the top) then gives it at least the height its lines
    // take at any wider width.
    const auto layout = laidOut(*this, QWIDGETSIZE_MAX);
    qreal widest = 0;
    for (int i = 0; i < layout->lineCount(); ++i)
        widest = std::max(widest, layout->lineAt(i).naturalTextWidth());
    const QMargins margins = contentsMargins();
    const int width = std::min(int(std::ceil(widest)), 40 * fontMetrics().averageCharWidth()) +
                      margins.left() + margins.right();
    return QSize(width, heightForWidth(width));
}

QSize WrappingLabel::minimumSizeHint() const {
    const QMargins margins = contentsMargins();
    return QSize(fontMetrics().averageCharWidth() + margins.left() + margins.right(),
                 fontMetrics().height() + margins.top() + margins.bottom());
}

void WrappingLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    const QRect box = contentsRect();
    laidOut(*this, box.width())->draw(&painter, box.topLeft());
}

}  // namespace marrowby
