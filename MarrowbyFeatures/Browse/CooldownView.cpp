/*
 * Shows the wait after a rate limit, as a full panel or as a slim strip, and offers a retry once
 * the wait is over. Both widgets work out the seconds left from a deadline and the clock in
 * refresh(), which fills the texts through CooldownText and enables the button at zero. While
 * shown they are attached to the shared ticker and refresh on its tick; m_ticking pairs each
 * attach with one detach, on hiding or in the destructor. Both compute their own height for a
 * width: the panel caps its content at maxWidth, and the strip turns from a row into a stack when
 * the row doesn't fit.
 */
#include "MarrowbyFeatures/Browse/CooldownView.h"

#include "MarrowbyCore/Support/Clock.h"
#include "MarrowbyFeatures/AppModel/WaitFormat.h"
#include "MarrowbyFeatures/Browse/CooldownTicker.h"
#include "MarrowbyUI/Components/GlassButtonStyle.h"
#include "MarrowbyUI/Components/GlitchText.h"
#include "MarrowbyUI/Components/HUDPanel.h"
#include "MarrowbyUI/Components/KanaPlate.h"
#include "MarrowbyUI/Components/NeonLabel.h"
#include "MarrowbyUI/Components/Scanlines.h"
#include "MarrowbyUI/Components/TagButtonStyle.h"
#include "MarrowbyUI/Shapes/CutCornerShape.h"
#include "MarrowbyUI/Support/TextLabel.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QBoxLayout>
#include <QFontDatabase>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <chrono>

namespace marrowby {

namespace CooldownText {

std::int64_t remaining(LoadFailure::SteadyTime until, LoadFailure::SteadyTime now) {
    if (until <= now) return 0;
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(until - now).count();
    constexpr std::int64_t second = 1'000'000'000;
    // Rounds up, so 4.2 seconds read as 5 and the last nanosecond still reads as 1. Zero therefore
    // means that the deadline has come, which is what the retry buttons wait for.
    return (left + second - 1) / second;
}

bool isLong(std::int64_t seconds) {
    // 600 is also where the clock text changes from minutes and seconds to rounded minutes: 599
    // still reads "9:59".
    return seconds >= 600;
}

// The short text leaves the time to the countdown, while the long one names it: 10800 seconds put
// "about 3 hours" into the sentence.
QString message(bool longWait, std::int64_t remaining) {
    if (!longWait) {
        return QStringLiteral(
            "Tesmira got more requests from this computer than it can answer at once. Wait for "
            "the timer, then try again.");
    }
    return QStringLiteral(
               "Tesmira has had more requests from this network than it can answer for now. It "
               "opens again in ") +
           QString::fromStdString(WaitFormat::approx(remaining)) + QStringLiteral(".");
}

QString countdown(std::int64_t remaining) {
    return remaining <= 0 ? QStringLiteral("0:00")
                          : QString::fromStdString(WaitFormat::clock(remaining));
}

// Zero has a text of its own instead of a time followed by "left"; 75 seconds give "1 minute 15
// seconds left".
QString countdownSpoken(std::int64_t remaining) {
    return remaining <= 0
               ? QStringLiteral("Ready")
               : QString::fromStdString(WaitFormat::spoken(remaining)) + QStringLiteral(" left");
}

// 45 seconds give "Try again in 45 s". CooldownView::refresh() uses the same text as the button's
// accessible name.
QString button(std::int64_t remaining) {
    return remaining <= 0 ? QStringLiteral("Try again")
                          : QStringLiteral("Try again in ") +
                                QString::fromStdString(WaitFormat::label(remaining));
}

// The phrase passed in has to read well before both endings: "Search again" gives "Search again in
// 30 seconds" and at last "Search again now".
QString stripLine(const QString& what, std::int64_t remaining) {
    return remaining <= 0 ? what + QStringLiteral(" now")
                          : what + QStringLiteral(" in ") +
                                QString::fromStdString(WaitFormat::approx(remaining));
}

// Branches at the same point as stripLine(), so the shown and the spoken line change to "now"
// together; they differ in how the time is worded.
QString stripSpoken(const QString& what, std::int64_t remaining) {
    return remaining <= 0 ? what + QStringLiteral(" now")
                          : what + QStringLiteral(" in ") +
                                QString::fromStdString(WaitFormat::spoken(remaining));
}

}  // namespace CooldownText

namespace {

QFont systemFont(int pixels) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(pixels);
    return font;
}

// The pause sign: two bars, drawn (the symbol set has none).
class PauseMark final : public QWidget {
public:
    explicit PauseMark(const QColor& colour, QWidget* parent = nullptr)
        : QWidget(parent), m_colour(colour) {
        setFixedSize(9, 11);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The bars are 3 wide with 2 between them, which leaves half a pixel free on every side of
        // the 9 by 11 box.
        painter.fillRect(QRectF(0.5, 0.5, 3, 10), m_colour);
        painter.fillRect(QRectF(5.5, 0.5, 3, 10), m_colour);
    }

private:
    QColor m_colour;
};

// The pause sign and text of the "429 · rate limited" line.
QWidget* pauseLine(const QString& text, const QFont& font, const QColor& colour) {
    // Made without a parent: the layout that the caller adds it to takes it over. The name goes on
    // the whole line, since the mark has no text of its own.
    auto* line = new QWidget;
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(new PauseMark(colour), 0, Qt::AlignVCenter);
    layout->addWidget(textLabel(text, font, colour));
    layout->addStretch();
    line->setAccessibleName(text);
    return line;
}

}  // namespace

// The countdown: one line in the system monospace, semibold, with an accent glow; it shrinks to
// 0.6 of its size before it is cut.
class CountdownText final : public QWidget {
public:
    CountdownText(qreal size, QWidget* parent) : QWidget(parent), m_size(size) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    void setText(const QString& text, const QString& spoken) {
        // Set before the early return, so the name follows the spoken text even when the drawn
        // text stays the same.
        setAccessibleName(spoken);
        if (text == m_text) return;
        m_text = text;
        rebuild();
        update();
    }
    [[nodiscard]] QString text() const { return m_text; }
    [[nodiscard]] qreal size() const { return m_size; }
    [[nodiscard]] QSize sizeHint() const override {
        const int m = NeonGlow::margin(glowRadius);
        // Measured from the full-size text, so the hint doesn't shrink along with a line that was
        // scaled down for a narrow width. The glow needs its margin on both sides.
        return QSize(qCeil(m_full.size().width()) + 2 * m, qCeil(m_full.size().height()) + 2 * m);
    }
    // A minimum width of 0 lets a layout squeeze the line, and rebuild() then scales it to the
    // width it got.
    [[nodiscard]] QSize minimumSizeHint() const override { return QSize(0, sizeHint().height()); }

    static constexpr qreal glowRadius = 14;
    static constexpr qreal minimumScale = 0.6;

protected:
    void resizeEvent(QResizeEvent*) override { rebuild(); }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const int m = NeonGlow::margin(glowRadius);
        const QSizeF s = m_shown.size();
        m_shown.paint(painter, QPointF(m, (height() - s.height()) / 2));
    }

private:
    NeonText::Format format(qreal size, const QString& text) const {
        NeonText::Format f;
        f.text = text;
        f.font = Theme::mono(size, FontWeight::semibold);
        f.colour = Theme::accent();
        f.glow = Theme::accent();
        f.layers = NeonGlow::layers(glowRadius);
        return f;
    }
    void rebuild() {
        m_full.setFormat(format(m_size, m_text));
        const qreal available = std::max(0, width() - 2 * NeonGlow::margin(glowRadius));
        const qreal full = m_full.size().width();
        // Before the first layout the width can be 0, and the text is kept whole instead of being
        // cut to nothing. Past this point full is greater than available and so above 0, which the
        // division below needs.
        if (full <= available || width() == 0) {
            m_shown = m_full;
            return;
        }
        // With 200 available, a text 250 wide is drawn at 0.8 of its size. One 400 wide would need
        // 0.5, stops at 0.6, is then about 240 wide and gets cut with an ellipsis.
        const qreal scale = std::max(minimumScale, available / full);
        NeonText::Format f = format(m_size * scale, m_text);
        const QFontMetricsF metrics(f.font);
        f.text = metrics.elidedText(m_text, Qt::ElideRight, available);
        m_shown.setFormat(std::move(f));
    }

    qreal m_size;
    QString m_text;
    // m_full is the text at its full size and gives the size hint; m_shown is what fits the
    // current width and gets painted.
    NeonText m_full;
    NeonText m_shown;
};

// The countdown runs to the deadline in until. The seconds passed in just choose between the long
// and the short form, and they do so once: a wait that starts as long keeps its message and type
// size when less than 600 seconds are left.
CooldownView::CooldownView(std::shared_ptr<const Clock> clock, LoadFailure::SteadyTime until,
                           std::int64_t seconds, std::optional<QString> note,
                           std::function<void()> retry, QWidget* parent)
    : QWidget(parent),
      m_clock(std::move(clock)),
      m_until(until),
      m_seconds(seconds),
      m_long(CooldownText::isLong(seconds)),
      m_retry(std::move(retry)),
      m_panel(new HUDPanel(Theme::warn(), Theme::surface(), this)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(14);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(10);
    addByContent(heading,
                 new GlitchText(QStringLiteral("Cooling down"),
                                Theme::display(28, FontWeight::bold), Theme::warn(), true),
                 Qt::AlignVCenter);
    addByContent(heading, new KanaPlate(QStringLiteral("待機"), Theme::warn()), Qt::AlignVCenter);
    heading->addStretch();
    column->addLayout(heading);

    column->addWidget(pauseLine(QStringLiteral("429 · rate limited"),
                                Theme::mono(12, FontWeight::regular), Theme::warn()));

    // Starts empty. refresh() at the end of the constructor fills it together with the countdown
    // and the button's title, so that call has to stay after all three are made.
    m_message = textLabel(QString(), systemFont(14), Theme::secondary());
    m_message->setWordWrap(true);
    column->addWidget(m_message);

    // A long wait's text, such as "1 h 30 min", has more characters than "9:59" and gets the
    // smaller type.
    m_countdown = new CountdownText(m_long ? 44 : 56, body);
    column->addWidget(m_countdown);

    m_button = new TagButtonStyle(QString(), body);
    connect(m_button, &QPushButton::clicked, this, [this] {
        // A disabled button sends nothing; a stale enabled state is checked again here.
        refresh();
        if (m_remaining == 0 && m_retry) m_retry();
    });
    addByContent(column, m_button, Qt::AlignLeft);

    // A long wait shows no note, even when one is passed in.
    if (!m_long && note) {
        m_note = textLabel(*note, Theme::mono(12, FontWeight::regular), Theme::tertiary());
        m_note->setWordWrap(true);
        column->addWidget(m_note);
    }

    auto* panelLayout = new QVBoxLayout(m_panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(body);
    Scanlines::apply(body);
    refresh();
}

CooldownView::~CooldownView() {
    // Destroying a visible view doesn't reach hideEvent() below, because this class's part is gone
    // by the time the base destructor hides the widget. Without this the ticker's count would stay
    // too high and its timer would run on.
    if (m_ticking) CooldownTicker::shared().detach();
}

void CooldownView::refresh() {
    // Taken from the deadline each time and not counted down, so late ticks and time spent hidden
    // add no error.
    m_remaining = CooldownText::remaining(m_until, m_clock->steadyNow());
    m_message->setText(CooldownText::message(m_long, m_remaining));
    m_countdown->setText(CooldownText::countdown(m_remaining),
                         CooldownText::countdownSpoken(m_remaining));
    const QString title = CooldownText::button(m_remaining);
    if (m_button->text() != title) {
        m_button->setText(title);
        m_button->setAccessibleName(title);
    }
    // Follows m_remaining directly, so the button opens on the first refresh at or after the
    // deadline.
    m_button->setEnabled(m_remaining == 0);
}

QString CooldownView::message() const {
    return m_message->text();
}
QString CooldownView::countdown() const {
    return m_countdown->text();
}
QString CooldownView::countdownAccessibleName() const {
    return m_countdown->accessibleName();
}
qreal CooldownView::countdownSize() const {
    return m_countdown->size();
}

void CooldownView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A second show event without a hide between them must not attach or connect again: the count
    // would be off and each tick would refresh twice.
    if (!m_ticking) {
        m_ticking = true;
        CooldownTicker::shared().attach();
        connect(&CooldownTicker::shared(), &CooldownTicker::tick, this, &CooldownView::refresh);
    }
    // No ticks arrive while the view is hidden, so the texts may be old and are brought up to date
    // at once, not up to a second later.
    refresh();
}

void CooldownView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (m_ticking) {
        m_ticking = false;
        disconnect(&CooldownTicker::shared(), &CooldownTicker::tick, this, nullptr);
        CooldownTicker::shared().detach();
    }
}

int CooldownView::heightForWidth(int width) const {
    const QMargins b = m_panel->bleed();
    // The panel's widget is its content plus the bleed on both sides, and maxWidth limits the
    // content alone. place() repeats this sum; if the two differed, the height reserved would not
    // be the height the panel takes.
    const int content = std::max(0, std::min(maxWidth, width - b.left() - b.right()));
    return m_panel->heightForWidth(content + b.left() + b.right());
}

QSize CooldownView::sizeHint() const {
    const QMargins b = m_panel->bleed();
    const int width = maxWidth + b.left() + b.right();
    return QSize(width, heightForWidth(width));
}

void CooldownView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void CooldownView::place() {
    const QMargins b = m_panel->bleed();
    const int content = std::max(0, std::min(maxWidth, width() - b.left() - b.right()));
    const int w = content + b.left() + b.right();
    // Centred across and placed at the top. If maxWidth were 400 and each bleed 10, a view 600
    // wide would give a panel of 420 that starts at 90.
    m_panel->setGeometry((width() - w) / 2, 0, w, m_panel->heightForWidth(w));
}

CooldownStrip::CooldownStrip(std::shared_ptr<const Clock> clock, LoadFailure failure, QString what,
                             std::function<void()> retry, QWidget* parent)
    : QWidget(parent),
      m_clock(std::move(clock)),
      m_failure(std::move(failure)),
      m_what(std::move(what)),
      m_retry(std::move(retry)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_tag = new QWidget;
    auto* tag = new QHBoxLayout(m_tag);
    tag->setContentsMargins(0, 0, 0, 0);
    tag->setSpacing(5);
    tag->addWidget(new PauseMark(Theme::warn(), m_tag), 0, Qt::AlignVCenter);
    auto* words =
        new NeonLabel(QStringLiteral("Cooling down"), Theme::mono(12, FontWeight::semibold),
                      Theme::warn(), Theme::warn(), 4, m_tag);
    words->setUppercase(true);
    addByContent(tag, words, Qt::AlignVCenter);
    m_tag->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_tag->setAccessibleName(QStringLiteral("Cooling down"));

    m_line = textLabel(QString(), Theme::mono(12, FontWeight::regular), Theme::secondary());
    m_line->setWordWrap(true);

    m_button = new GlassButtonStyle(QStringLiteral("Try again"));
    m_button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_button, &QPushButton::clicked, this, [this] {
        // m_remaining can be as old as the last tick, so the clock is read again before the retry
        // is allowed.
        refresh();
        if (m_remaining == 0 && m_retry) m_retry();
    });

    // The arrangement lives on a body: the strip answers height-for-width itself, for the
    // arrangement that the width chooses.
    m_body = new QWidget(this);
    m_layout = new QBoxLayout(QBoxLayout::LeftToRight, m_body);
    m_layout->setContentsMargins(12, 9, 12, 9);
    m_layout->setSpacing(12);
    // The tag, the line and the button have no parent until they join this layout, which hands
    // them to m_body.
    m_layout->addWidget(m_tag, 0, Qt::AlignVCenter);
    m_layout->addWidget(m_line, 1, Qt::AlignVCenter);
    addByContent(m_layout, m_button, Qt::AlignVCenter);
    // Fills the line and sets the button's state, so it needs both widgets to exist.
    refresh();
}

CooldownStrip::~CooldownStrip() {
    if (m_ticking) CooldownTicker::shared().detach();
}

void CooldownStrip::refresh() {
    // A message failure has no wait: the strip reads "now".
    m_remaining = m_failure.secondsLeft(m_clock->steadyNow()).value_or(0);
    m_line->setText(CooldownText::stripLine(m_what, m_remaining));
    m_line->setAccessibleName(CooldownText::stripSpoken(m_what, m_remaining));
    m_button->setEnabled(m_remaining == 0);
}

QString CooldownStrip::line() const {
    return m_line->text();
}
QString CooldownStrip::lineAccessibleName() const {
    return m_line->accessibleName();
}

bool CooldownStrip::isHorizontal() const {
    return m_layout->direction() == QBoxLayout::LeftToRight;
}

int CooldownStrip::rowWidth() const {
    // The ideal width of the side-by-side arrangement: every item at its one-line size.
    const QFontMetrics metrics(m_line->font());
    const int line = metrics.horizontalAdvance(m_line->text());
    const QMargins m = m_layout->contentsMargins();
    const QMargins b = bleedOf(m_button);
    // The two 12s are the row's spacing, written out because the layout's own spacing is 8 while
    // it is stacked; keep them equal to the value in arrange(). With a tag of 120, a line of 260
    // and a button of 90 the sum is 12 + 120 + 12 + 260 + 12 + 90 + 12 = 518.
    return m.left() + m_tag->sizeHint().width() + 12 + line + 12 +
           (m_button->sizeHint().width() - b.left() - b.right()) + m.right();
}

void CooldownStrip::arrange(QBoxLayout::Direction direction) const {
    // Nothing is set when the direction already matches, so the constructor has to set up the
    // row's spacing and alignments itself.
    if (m_layout->direction() == direction) return;
    const bool row = direction == QBoxLayout::LeftToRight;
    m_layout->setDirection(direction);
    m_layout->setSpacing(row ? 12 : 8);
    const Qt::Alignment align = row ? Qt::AlignVCenter : Qt::Alignment(Qt::AlignLeft);
    m_layout->setAlignment(m_tag, align);
    // Stacked, the line takes the whole width, so its wrapped height is the one measured.
    m_layout->setAlignment(m_line, row ? align : Qt::Alignment());
    m_layout->setAlignment(m_button, align);
}

QBoxLayout::Direction CooldownStrip::directionFor(int width) const {
    // A row that fits exactly stays a row: with a row width of 518, 518 keeps it and 517 stacks
    // it.
    return rowWidth() <= width ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
}

void CooldownStrip::follow(int width) {
    const auto before = m_layout->direction();
    arrange(directionFor(width));
    // The stack and the row need different heights, so the parent layout is asked again, but just
    // when the arrangement changed.
    if (m_layout->direction() != before) updateGeometry();
}

int CooldownStrip::heightForWidth(int width) const {
    // Measured in the arrangement the width would choose; the shown one changes on resize.
    const auto shown = m_layout->direction();
    // The real layout is switched for the measurement and switched back before returning;
    // otherwise a mere size query would leave the visible strip rearranged.
    arrange(directionFor(width));
    const int height = m_layout->totalHeightForWidth(width);
    arrange(shown);
    return height;
}

QSize CooldownStrip::sizeHint() const {
    const int width = rowWidth();
    // At its own row width the strip is measured as a row, so the hint is the side-by-side form.
    return QSize(width, heightForWidth(width));
}

QSize CooldownStrip::minimumSizeHint() const {
    // Lets a layout make the strip narrower than the row, which is when it stacks.
    return QSize(0, 0);
}

void CooldownStrip::resizeEvent(QResizeEvent* event) {
    // The arrangement is chosen before the body gets its new geometry, so its items are laid out
    // for the new width in the right direction.
    follow(event->size().width());
    m_body->setGeometry(rect());
    QWidget::resizeEvent(event);
}

void CooldownStrip::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The flag keeps repeated show events from attaching or connecting twice, as hideEvent()
    // undoes it just once.
    if (!m_ticking) {
        m_ticking = true;
        CooldownTicker::shared().attach();
        connect(&CooldownTicker::shared(), &CooldownTicker::tick, this, &CooldownStrip::refresh);
    }
    refresh();
}

void CooldownStrip::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (m_ticking) {
        m_ticking = false;
        // The null slot drops each connection from the tick to this strip, so a hidden strip does
        // no work even if other views keep the timer running.
        disconnect(&CooldownTicker::shared(), &CooldownTicker::tick, this, nullptr);
        CooldownTicker::shared().detach();
    }
}

void CooldownStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor stroke = Theme::warn();
    stroke.setAlphaF(0.7f);
    // Inset by half a pixel so that the 1 px pen, centred on the path, covers whole pixels along
    // the straight edges and isn't cut off at the widget's border.
    painter.strokePath(CutCornerShape{7}.path(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5)),
                       QPen(stroke, 1));
}

}  // namespace marrowby
