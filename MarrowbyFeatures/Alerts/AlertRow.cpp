/*
 * Builds and repaints one row of the alerts page from a PriceAlert it keeps a copy of. The
 * AlertRow constructor lays out the fixed widgets once and ends in render(), which puts everything
 * that depends on the alert into them; setAlert() runs render() again when the alert differs.
 * Clicks and menu choices change nothing here: they leave as signals, and the row looks different
 * only once setAlert() brings a changed alert. The history block stands apart from render() and is
 * rebuilt whole by setHistory(). The bell, the title link and the switch paint themselves, reading
 * the Theme colours.
 */
#include "MarrowbyFeatures/Alerts/AlertRow.h"

#include "MarrowbyFeatures/Alerts/AlertRules.h"
#include "MarrowbyFeatures/AppModel/AppModel.h"
#include "MarrowbyUI/Components/GlassButtonStyle.h"
#include "MarrowbyUI/Components/HUDPanel.h"
#include "MarrowbyUI/Effects/NeonGlow.h"
#include "MarrowbyUI/Prices/PriceTag.h"
#include "MarrowbyUI/Support/Bleed.h"
#include "MarrowbyUI/Support/LocaleText.h"
#include "MarrowbyUI/Theme/Symbols.h"
#include "MarrowbyUI/Theme/TextStyles.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace marrowby {

namespace {

// The label has no parent yet; the layout it is added to gives it one. Plain text is set
// explicitly because card names and event messages come from data, and QLabel would otherwise
// detect markup in them and render it.
QLabel* text(const QString& value, const QFont& font, const QColor& colour) {
    auto* label = new QLabel(value);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

// Starts from the application's default font and changes only its size, in points; Qt needs the
// size to be above zero.
QFont systemFont(qreal size) {
    QFont font;
    font.setPointSizeF(size);
    return font;
}

// The widget's pixel ratio is read at the moment of the call, so the pixmap is made for the screen
// the widget is on then.
QPixmap symbol(const QString& name, int size, const QColor& colour, const QWidget* widget) {
    return Symbols::pixmap(name, size, colour, widget->devicePixelRatioF());
}

// The status bell in its 18-point frame. On, it glows in the accent colour; the glow reaches past
// the frame and overlaps the spacing around it.
class StatusIcon final : public QWidget, public Bleed {
public:
    static constexpr qreal glowRadius = 5;
    static constexpr int frameWidth = 18;
    static constexpr int iconSize = 16;

    StatusIcon() { setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed); }

    // Has to run before the first paint, since until then the pixmap is null; the row's
    // constructor sees to it through render().
    void setActive(bool active) {
        m_active = active;
        const QColor colour = active ? Theme::accent() : Theme::tertiary();
        m_pixmap = symbol(active ? QStringLiteral("bell.fill") : QStringLiteral("bell.slash"),
                          iconSize, colour, this);
        // The key carries both the state and the colour, so a bell in another accent colour gets
        // another key and isn't taken for the earlier one.
        m_key = QStringLiteral("alert-bell:%1:%2").arg(active).arg(colour.name(QColor::HexArgb));
        update();
    }

    // The glow needs the same room on all four sides. With a margin of m the size hint becomes 18
    // + 2m wide and 16 + 2m high, while the bell itself stays in the inner 18 by 16.
    [[nodiscard]] QMargins bleed() const override {
        const int m = NeonGlow::margin(glowRadius);
        return QMargins(m, m, m, m);
    }
    [[nodiscard]] QSize sizeHint() const override {
        return QSize(frameWidth, iconSize).grownBy(bleed());
    }
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QRect content = contentRectOf(this);
        // A pixmap's size is in device pixels, so it is divided by its ratio to centre it in
        // widget units: 32 pixels at ratio 2 count as 16.
        const QSizeF size = QSizeF(m_pixmap.size()) / m_pixmap.devicePixelRatio();
        // QRect::center() rounds down for even sizes: an 18-wide rectangle starting at 0 runs to
        // 17 and gives 8. Adding 1 yields the true middle, 9, so a 16-wide icon starts at 1.
        const QPointF topLeft(content.center().x() + 1 - size.width() / 2,
                              content.center().y() + 1 - size.height() / 2);
        // Draws at the origin, because the position is handed to NeonGlow::draw() separately.
        const auto paintIcon = [&](QPainter& p) { p.drawPixmap(QPointF(0, 0), m_pixmap); };
        if (!m_active) {
            painter.drawPixmap(topLeft, m_pixmap);
            return;
        }
        const NeonGlow::Request request{m_key, size, Theme::accent(), NeonGlow::layers(glowRadius),
                                        devicePixelRatioF()};
        NeonGlow::draw(painter, topLeft, request, paintIcon);
    }

private:
    bool m_active = false;
    QPixmap m_pixmap;
    QString m_key;
};

// The title of an alert with a card: its text plainly, underlined under the pointer; a style
// sheet per row would cost more than the rest of the row.
class TitleLink final : public QAbstractButton {
public:
    TitleLink(const QString& title, const QFont& font) {
        setText(title);
        setFont(font);
        setAccessibleName(title);
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint the button when the pointer enters or leaves; without it the underline,
        // which is chosen while painting, could lag behind the pointer.
        setAttribute(Qt::WA_Hover);
    }
    [[nodiscard]] QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(text()) + 2, metrics.height()};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QFont shown = font();
        // Keyboard focus underlines the title as well, as nothing else in this painting shows it.
        shown.setUnderline(underMouse() || hasFocus());
        painter.setFont(shown);
        painter.setPen(Theme::text());
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
};

}  // namespace

AlertSwitch::AlertSwitch(QWidget* parent) : QAbstractButton(parent) {
    // A checkable button would flip itself on a click; this way the shown state changes through
    // setOn() alone.
    setCheckable(false);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setOn(false);
}

void AlertSwitch::setOn(bool on) {
    m_on = on;
    // Since the button isn't checkable, assistive tools can't read a checked state from it, so the
    // name has to carry it.
    setAccessibleName(on ? QStringLiteral("Alert on") : QStringLiteral("Alert paused"));
    update();
}

void AlertSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // At the hinted 38 by 22 the track is 36 by 20 from (1, 1), its radius 10 and the knob 14
    // wide. The knob's left edge is then at 4 when off and at 37 - 3 - 14 = 20 when on, 3 units
    // from the track's end either way.
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal radius = track.height() / 2;
    painter.setPen(QPen(m_on ? Theme::accent() : Theme::edge(), 1));
    QColor fill = m_on ? Theme::accent() : Theme::raised();
    // The knob is painted in the same accent colour, so the track is thinned to let it stand out.
    if (m_on) fill.setAlphaF(0.35f);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, radius, radius);
    const qreal knob = track.height() - 6;
    const qreal x = m_on ? track.right() - 3 - knob : track.left() + 3;
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_on ? Theme::accent() : Theme::tertiary());
    painter.drawEllipse(QRectF(x, track.top() + 3, knob, knob));
    if (hasFocus()) {
        painter.setPen(QPen(Theme::text(), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        // Half a unit outside the track, so that the 1-wide pen still fits within the widget's
        // edge.
        painter.drawRoundedRect(track.adjusted(-0.5, -0.5, 0.5, 0.5), radius, radius);
    }
}

// The model is kept as a reference and must outlive the row. render() comes last because it uses
// the panel, icon, title box, description and switch without checking for null.
AlertRow::AlertRow(const PriceAlert& alert, const AppModel& model, QWidget* parent)
    : QWidget(parent), m_model(model), m_alert(alert) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_panel = new HUDPanel(Theme::accent(), Theme::surface());
    m_panel->setPadding(14);
    addByContent(outer, m_panel);
    m_column = new QVBoxLayout(m_panel);
    m_column->setSpacing(10);

    auto* top = new QHBoxLayout;
    top->setSpacing(14);
    m_icon = new StatusIcon;
    m_icon->setObjectName(QStringLiteral("statusIcon"));
    addByContent(top, m_icon);

    m_titleBox = new QWidget;
    auto* texts = new QVBoxLayout(m_titleBox);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(3);
    m_description = text({}, Theme::mono(12, FontWeight::regular), Theme::secondary());
    texts->addWidget(m_description);
    top->addWidget(m_titleBox, 1);
    top->addSpacing(10);

    m_switch = new AlertSwitch;
    // The alert's state is read when the click arrives, not when the connection is made, so the
    // request is the opposite of the latest alert passed to setAlert().
    connect(m_switch, &QAbstractButton::clicked, this,
            [this] { emit activeRequested(!m_alert.active); });
    top->addWidget(m_switch);
    m_historyButton = new GlassButtonStyle(QStringLiteral("History"));
    connect(m_historyButton, &QPushButton::clicked, this, &AlertRow::historyRequested);
    addByContent(top, m_historyButton);
    m_delete = new GlassButtonStyle;
    m_delete->setSymbol(QStringLiteral("trash"));
    m_delete->setAccessibleName(QStringLiteral("Delete alert"));
    connect(m_delete, &QPushButton::clicked, this, &AlertRow::deleteRequested);
    addByContent(top, m_delete);
    m_column->addLayout(top);
    render();
}

QAbstractButton* AlertRow::historyButton() const {
    return m_historyButton;
}

QAbstractButton* AlertRow::deleteButton() const {
    return m_delete;
}

// The early return also keeps the title widget alive, which render() would delete and replace,
// losing its focus.
void AlertRow::setAlert(const PriceAlert& alert) {
    if (alert == m_alert) return;
    m_alert = alert;
    render();
}

void AlertRow::render() {
    const bool active = m_alert.active;
    m_panel->setColours(active ? Theme::accent() : Theme::violet(), Theme::surface());
    // The cast holds because the constructor puts a StatusIcon here; the member is a plain QWidget
    // since that class is local to this source file.
    static_cast<StatusIcon*>(m_icon)->setActive(active);
    m_switch->setOn(active);

    // The title is replaced rather than updated, as it may change kind: a link when the alert has
    // a card id, a plain label when not. Deleting it takes it out of the layout, and index 0 below
    // puts the new one back above the description.
    delete m_title;
    const QString title = alertTitle(m_alert);
    const QFont titleFont = Theme::display(14, FontWeight::semibold);
    if (m_alert.cardId) {
        auto* link = new TitleLink(title, titleFont);
        const std::int64_t id = *m_alert.cardId;
        connect(link, &QPushButton::clicked, this, [this, id] { emit cardRequested(id); });
        m_title = link;
    } else {
        m_title = text(title, titleFont, Theme::text());
    }
    static_cast<QVBoxLayout*>(m_titleBox->layout())->insertWidget(0, m_title, 0, Qt::AlignLeft);

    const std::string locale = m_model.locale().name;
    m_description->setText(alertDescription(m_alert, locale));
    // Made on first need: most alerts never fired, and a thousand rows add up.
    if (m_alert.lastFiredAt && !m_firedRow) {
        m_firedRow = new QWidget;
        auto* fired = new QHBoxLayout(m_firedRow);
        fired->setContentsMargins(0, 0, 0, 0);
        fired->setSpacing(5);
        auto* icon = new QLabel;
        icon->setPixmap(symbol(QStringLiteral("diamond.fill"), 10, Theme::warn(), this));
        m_fired = text({}, Theme::mono(12, FontWeight::regular), Theme::warn());
        fired->addWidget(icon);
        fired->addWidget(m_fired);
        fired->addStretch(1);
        m_titleBox->layout()->addWidget(m_firedRow);
    }
    // Once made, the line is only hidden when a later alert has no firing time, and shown again
    // with the same widgets.
    if (m_firedRow) m_firedRow->setVisible(m_alert.lastFiredAt.has_value());
    if (m_alert.lastFiredAt) {
        // Brings the clock's time to the milliseconds of Date. The block above has made m_fired
        // whenever there is a firing time, so it can't be null here.
        const Date now =
            std::chrono::time_point_cast<std::chrono::milliseconds>(m_model.clock()->wallNow());
        m_fired->setText(alertFiredText(*m_alert.lastFiredAt, now, locale));
    }
}

void AlertRow::setHistory(bool open, const std::vector<AlertEvent>& events) {
    // Old lines are dropped on every call, so calling again with new events never doubles them.
    // The pointer is cleared at once because closing returns early and historyWidget() must then
    // give null.
    delete m_history;
    m_history = nullptr;
    m_historyShown = open;
    if (!open) return;
    m_history = new QWidget;
    auto* lines = new QVBoxLayout(m_history);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(10);
    if (events.empty()) {
        lines->addWidget(text(QStringLiteral("It hasn't fired yet."),
                              Theme::mono(12, FontWeight::regular), Theme::tertiary()));
    }
    const std::string locale = m_model.locale().name;
    for (const AlertEvent& event : events) {
        auto* line = new QHBoxLayout;
        line->setSpacing(10);
        line->addWidget(text(alertEventTime(event.firedAt, locale),
                             Theme::mono(12, FontWeight::regular), Theme::secondary()));
        addByContent(line,
                     new PriceTag(event.value, PriceTag::Size::tile, std::nullopt,
                                  QStringLiteral("no price"), false),
                     Qt::AlignVCenter);
        QLabel* message =
            text(QString::fromStdString(event.message), systemFont(12), Theme::text());
        message->setWordWrap(true);
        // Word wrap alone would let a long message stretch the row; the cap is two lines of its
        // font, 30 units at a line spacing of 15, and the rest is cut off.
        message->setMaximumHeight(message->fontMetrics().lineSpacing() * 2);
        line->addWidget(message, 1);
        lines->addLayout(line);
    }
    m_column->addWidget(m_history);
}

QMenu* AlertRow::contextMenu() {
    // The row is the menu's parent, so a menu nobody deletes goes with the row.
    auto* menu = new QMenu(this);
    QAction* toggle =
        menu->addAction(m_alert.active ? QStringLiteral("Pause") : QStringLiteral("Turn On"));
    connect(toggle, &QAction::triggered, this, [this] { emit activeRequested(!m_alert.active); });
    QAction* remove = menu->addAction(QStringLiteral("Delete"));
    connect(remove, &QAction::triggered, this, &AlertRow::deleteRequested);
    return menu;
}

void AlertRow::contextMenuEvent(QContextMenuEvent* event) {
    // The row may go while its menu runs (the model's list changed).
    QPointer<QMenu> menu = contextMenu();
    menu->exec(event->globalPos());
    // exec() runs its own event loop, in which the row, and the menu as its child, may be
    // destroyed. The QPointer is then null and the delete does nothing, where a raw pointer would
    // be freed twice. No member may be used after exec() for the same reason.
    delete menu;
}

}  // namespace marrowby
