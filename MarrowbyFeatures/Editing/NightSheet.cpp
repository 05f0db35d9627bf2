/*
 * Stacks a header, a scrolling body and a footer in a dialog, with a background kept below them
 * and a bracket overlay kept above. Callers fill body() and footer() and then call
 * settleButtons(). The height follows the content: showEvent() fits it first, and later layout
 * requests from the body, seen by eventFilter(), queue one fitToContent() at a time. m_fitted
 * remembers the last fitted height, which tells a change of content from a resize by the user.
 * cutToLines() prepares a subtitle that stands beside the title.
 */
#include "MarrowbyFeatures/Editing/NightSheet.h"

#include "MarrowbyFeatures/Support/SheetFocus.h"
#include "MarrowbyUI/Components/NightBackground.h"
#include "MarrowbyUI/Components/SignHeader.h"
#include "MarrowbyUI/Effects/NeonGlow.h"
#include "MarrowbyUI/Shapes/HUDBrackets.h"
#include "MarrowbyUI/Support/TextLabel.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace marrowby {

namespace {

constexpr int kSide = 24;
constexpr qreal kBracketWidth = 2;
constexpr qreal kBracketGlow = 4;

// The corner brackets over the whole sheet; clicks pass through to what lies below.
class SheetBrackets final : public QWidget {
public:
    explicit SheetBrackets(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Leaves room for the glow, which would otherwise be clipped at the widget's edge.
        const int inset = NeonGlow::margin(kBracketGlow);
        const QRectF frame = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
        const QPainterPath path =
            HUDBrackets{NightSheet::bracketLength}.path(QRectF(QPointF(0, 0), frame.size()));
        QPen pen(Theme::accent(), kBracketWidth);
        pen.setJoinStyle(Qt::MiterJoin);
        pen.setMiterLimit(10);
        const NeonGlow::Request request{
            QStringLiteral("sheet-brackets|%1x%2").arg(frame.width()).arg(frame.height()),
            frame.size(), Theme::accent(), NeonGlow::layers(kBracketGlow), devicePixelRatioF()};
        NeonGlow::draw(painter, frame.topLeft(), request, [&](QPainter& p) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawPath(path);
        });
    }
};

// The footer's panel fill with a hairline over its top edge.
class FooterBar final : public QWidget {
public:
    explicit FooterBar(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QColor fill = Theme::surface();
        // Slightly see-through, so what lies behind the footer still shows faintly.
        fill.setAlphaF(0.9f);
        painter.fillRect(rect(), fill);
        painter.fillRect(QRect(0, 0, width(), 1), Theme::hairline());
    }
};

}  // namespace

NightSheet::NightSheet(const QString& title, const QString& kana, const QString& subtitle,
                       int width, QWidget* parent, Subtitle subtitlePlace)
    : QDialog(parent), m_width(width) {
    // The sheet must be created with new, and a pointer to it must not be used after it has
    // closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    returnFocusWhenHidden(this);
    setWindowTitle(title);
    setFixedWidth(width);
    setMinimumHeight(minimumHeight);
    setMaximumHeight(maximumHeight);
    // Only a starting height: showEvent() replaces it with the fitted one.
    resize(width, idealHeight);

    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Theme::canvas());
    palette.setColor(QPalette::Base, Theme::canvas());
    palette.setColor(QPalette::WindowText, Theme::text());
    palette.setColor(QPalette::Text, Theme::text());
    palette.setColor(QPalette::ButtonText, Theme::text());
    palette.setColor(QPalette::Highlight, Theme::accent());
    setPalette(palette);

    m_background = new NightBackground(this);
    m_background->lower();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header.
    auto* headerBox = new QWidget(this);
    m_headerBox = headerBox;
    auto* headerLayout = new QVBoxLayout(headerBox);
    headerLayout->setContentsMargins(kSide, kSide, kSide, 14);
    headerLayout->setSpacing(6);
    m_header = new SignHeader(title, kana, Theme::accent(), nullptr, headerBox);
    const QFont subtitleFont = Theme::mono(12, FontWeight::regular);
    // A file's or a card's name: plain text, in the tooltip too.
    const bool beside = subtitlePlace == Subtitle::beside;
    QString shown = subtitle;
    if (beside) {
        // The width left beside the title, inside both side margins, but at least 80: if the
        // header leaves 50, the text is still wrapped for 80.
        const int room = std::max(80, m_header->trailingRoom(width - 2 * kSide));
        shown = cutToLines(subtitle, subtitleFont, room, 2);
    }
    m_subtitle = textLabel(shown, subtitleFont, Theme::secondary());
    m_subtitle->setObjectName(QStringLiteral("subtitle"));
    // Screen readers get the whole subtitle, even where the label shows a cut one.
    m_subtitle->setAccessibleName(subtitle);
    headerLayout->addWidget(m_header);
    if (beside) {
        m_subtitle->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_subtitle->setToolTip(literalText(subtitle));
        m_header->setTrailing(m_subtitle);
    } else {
        m_subtitle->setWordWrap(true);
        m_subtitle->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        headerLayout->addWidget(m_subtitle);
    }
    column->addWidget(headerBox);

    // Body.
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("sheetBody"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The content widget takes the viewport's width, so the body is laid out to fit the sheet; the
    // horizontal scroll bar is off.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport and the content widget leave their background unfilled so that the night
    // background shows through the body.
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { background: transparent; width: 8px; margin: 0; } "
                       "QScrollBar::handle:vertical { background: %1; min-height: 24px; } "
                       "QScrollBar::add-line, QScrollBar::sub-line { height: 0; } "
                       "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
            .arg(Theme::edge().name()));
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    // Its size follows what the sheet shows: the sheet follows it.
    content->installEventFilter(this);
    m_body = new QVBoxLayout(content);
    m_body->setContentsMargins(kSide, 4, kSide, 4);
    m_body->setSpacing(16);
    m_body->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_scroll->setWidget(content);
    // Only the body stretches, so header and footer keep their heights and the body scrolls when
    // space runs out.
    column->addWidget(m_scroll, 1);

    // Footer.
    auto* bar = new FooterBar(this);
    m_footerBar = bar;
    bar->setObjectName(QStringLiteral("footerBar"));
    m_footer = new QHBoxLayout(bar);
    m_footer->setContentsMargins(kSide, 16, kSide, 16);
    m_footer->setSpacing(10);
    column->addWidget(bar);

    m_brackets = new SheetBrackets(this);
    m_brackets->raise();
}

void NightSheet::settleButtons(QPushButton* confirm) {
    // The search is recursive and reaches buttons in the header, body and footer alike, but only
    // those that exist at the time of the call.
    for (QPushButton* button : findChildren<QPushButton*>()) {
        // Switched off for the confirm button too: it answers Return through setDefault alone, not
        // because it has the focus.
        button->setAutoDefault(false);
        button->setDefault(button == confirm);
    }
}

int NightSheet::fittedHeight() const {
    // Wrapped text gets taller as it gets narrower, so widgets with such text are measured at the
    // sheet's width instead of by their hint.
    const auto heightOf = [this](const QWidget* widget) {
        return widget->hasHeightForWidth() ? widget->heightForWidth(m_width)
                                           : widget->sizeHint().height();
    };
    // Measures the widget inside the scroll area, because the area's own hint is capped and does
    // not follow long content. Parts of 90, 700 and 70 add up to 860 and are held to 760, so the
    // body scrolls; 90, 60 and 70 give 220, raised to 300.
    const int content =
        heightOf(m_headerBox) + heightOf(m_scroll->widget()) + heightOf(m_footerBar);
    return std::clamp(content, minimumHeight, maximumHeight);
}

void NightSheet::fitToContent() {
    // Cleared first, so a layout request that comes after this point can queue another fit.
    m_fitQueued = false;
    // Only a change of the content moves the sheet's height: a size the user gave it stays.
    const int height = fittedHeight();
    // Compares with the last fitted height, not the current one. If the sheet was fitted to 500
    // and the user drags it to 650, a request that still measures 500 leaves it at 650; one that
    // measures 540 resizes it to 540.
    if (height == m_fitted) return;
    m_fitted = height;
    resize(m_width, height);
}

bool NightSheet::eventFilter(QObject* watched, QEvent* event) {
    // A burst of requests leads to a single fit. A hidden sheet is skipped because showEvent()
    // measures it anyway.
    if (watched == m_scroll->widget() && event->type() == QEvent::LayoutRequest && !m_fitQueued &&
        isVisible()) {
        // After the body's own layout pass, which the request starts.
        m_fitQueued = true;
        QMetaObject::invokeMethod(this, &NightSheet::fitToContent, Qt::QueuedConnection);
    }
    return QDialog::eventFilter(watched, event);
}

void NightSheet::showEvent(QShowEvent* event) {
    // Runs before the base class, which may position the dialog and should do so with the final
    // height. Showing the sheet again with unchanged content keeps the user's size, since
    // fitToContent() then returns early.
    fitToContent();
    QDialog::showEvent(event);
}

namespace {

// The lines of `text` wrapped at `width`, at most `lines` of them; `whole` tells whether they
// hold all of it. With `anywhere` a word wider than a line is broken; without, such a line is
// refused (empty result).
QStringList wrapped(const QString& text, const QFont& font, int width, int lines, bool anywhere,
                    bool& whole) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(anywhere ? QTextOption::WrapAtWordBoundaryOrAnywhere
                                : QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList out;
    int consumed = 0;
    bool fits = true;
    while (out.size() < lines) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        // The natural width exceeds the limit when a single word is too wide to break.
        if (line.naturalTextWidth() > width) fits = false;
        // Counted from the untrimmed line, so spaces dropped at a break still count as consumed.
        consumed = line.textStart() + line.textLength();
        out.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    whole = consumed >= text.size();
    if (!anywhere && !fits) return {};
    return out;
}

}  // namespace

// Wraps at the full width first, breaking long words if needed. Text that takes several lines and
// fits whole is then balanced; text that does not fit has its last line elided; text that fits on
// one line is returned as wrapped.
QString NightSheet::cutToLines(const QString& text, const QFont& font, int width, int lines) {
    bool whole = false;
    QStringList out = wrapped(text, font, width, lines, true, whole);
    if (whole && out.size() > 1) {
        // The narrowest width that takes no more lines, so the lines come out even and the
        // last is not a lone word.
        int low = width / 2;
        int high = width;
        // Binary search, which works because a wider line never needs more lines. For a width of
        // 200 it starts between 100 and 200 and tries 150: if the text still fits in as many
        // lines, 150 becomes the upper bound, otherwise 151 the lower. Words may not be broken
        // here, so a width too narrow for a word counts as a failure.
        while (low < high) {
            const int middle = (low + high) / 2;
            bool all = false;
            const QStringList tried = wrapped(text, font, middle, lines, false, all);
            if (all && tried.size() == out.size()) {
                high = middle;
            } else {
                low = middle + 1;
            }
        }
        bool all = false;
        const QStringList even = wrapped(text, font, high, lines, false, all);
        // The search can end at the full width without having tried it, and there too a long word
        // may refuse to wrap unbroken. The first wrapping is then kept.
        if (all && even.size() == out.size()) out = even;
        // A separator ends its line rather than starting the next.
        const QFontMetricsF metrics(font);
        const QString dot = QStringLiteral(" ·");
        // Turns "Name" and "· Set" into "Name ·" and "Set". The longer line is checked against the
        // full width, not the balanced one.
        for (qsizetype i = 1; i < out.size(); ++i) {
            if (out[i].startsWith(QStringLiteral("· ")) &&
                metrics.horizontalAdvance(out[i - 1] + dot) <= width) {
                out[i - 1] += dot;
                out[i] = out[i].mid(2);
            }
        }
    }
    if (!whole && !out.isEmpty()) {
        const QFontMetricsF metrics(font);
        // The ellipsis is added before eliding because a last line that fits by itself would come
        // back unchanged and hide that text is missing.
        out.last() = metrics.elidedText(out.last() + QStringLiteral("…"), Qt::ElideRight, width);
        if (!out.last().endsWith(QStringLiteral("…"))) out.last() += QStringLiteral("…");
    }
    return out.join(QLatin1Char('\n'));
}

// The background and the brackets are in no layout, so they are sized here, and restacked in case
// widgets were added since. Qt holds back resize events while a widget is hidden, so the
// constructor's early resize does not arrive before both exist.
void NightSheet::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    m_background->setGeometry(rect());
    m_background->lower();
    m_brackets->setGeometry(rect());
    m_brackets->raise();
}

}  // namespace marrowby
