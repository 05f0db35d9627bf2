/*
 * Shows a holding's breakdown in two panels, one with each game's share of the total value and one
 * with the cards that moved over seven days. Calling render discards both panels, builds new ones
 * from the figures it is given and ends in arrange, which places them in a row or a column
 * according to the width available. Each resize runs arrange again, so the form can change without
 * new data. The chosen form is kept in m_side, which minimumSizeHint also reads to work out the
 * height. Activating a mover's row emits cardRequested with that card's id.
 */
#include "MarrowbyFeatures/Collection/CollectionBreakdowns.h"

#include "MarrowbyCore/Models/MoneyFormat.h"
#include "MarrowbyFeatures/AppModel/AppModel.h"
#include "MarrowbyFeatures/Components/FieldLabel.h"
#include "MarrowbyFeatures/Editing/SheetParts.h"
#include "MarrowbyUI/Components/ElidedLabel.h"
#include "MarrowbyUI/Components/HUDPanel.h"
#include "MarrowbyUI/Effects/NeonGlow.h"
#include "MarrowbyUI/Games/GameSign.h"
#include "MarrowbyUI/Games/GameTag.h"
#include "MarrowbyUI/Prices/ChangeBadge.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace marrowby {

namespace {

// The gap between the panels in both forms. The width test in arrange and the stacked height in
// minimumSizeHint count it too, so all three must use the same value.
constexpr int spacing = 18;
constexpr qreal barGlow = 3;

QLabel* monoLabel(const QString& text, const QColor& tint, QWidget* parent) {
    return sheet::monoLabel(text, 12, tint, parent);
}

// A game's share of the value: a glowing bar 4 px high, no track behind it.
class GameBar final : public QWidget {
public:
    // The fraction is held to 0 to 1, so a share outside that range can't paint past the widget's
    // edge or get a negative width.
    GameBar(double fraction, QColor tube, QWidget* parent)
        : QWidget(parent), m_fraction(std::clamp(fraction, 0.0, 1.0)), m_tube(std::move(tube)) {
        setFixedHeight(4);
        setMinimumWidth(1);
        // Each bar widget takes its row's full width and only the painted part varies, so bars can
        // be compared from row to row.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // At a width of 200 a fraction of 0.25 paints 50 px; a fraction of 0 paints nothing, glow
        // included.
        const QSizeF size(width() * m_fraction, height());
        if (size.width() <= 0) return;
        QPainter painter(this);
        // The name carries the colour and the painted width, the two things that vary between bars
        // of this fixed height.
        const NeonGlow::Request request{
            QStringLiteral("game-bar-%1-%2").arg(m_tube.rgb(), 0, 16).arg(size.width()), size,
            m_tube, NeonGlow::layers(barGlow), devicePixelRatioF()};
        NeonGlow::draw(painter, QPointF(0, 0), request,
                       [&](QPainter& p) { p.fillRect(QRectF(QPointF(0, 0), size), m_tube); });
    }

private:
    double m_fraction;
    QColor m_tube;
};

// A mover's row: a plain link to the card's page, by mouse or by keyboard.
class MoverRow final : public QWidget {
public:
    MoverRow(std::function<void()> open, QWidget* parent)
        : QWidget(parent), m_open(std::move(open)) {
        setCursor(Qt::PointingHandCursor);
        // Tab reaches the row, but a click doesn't move the focus to it.
        setFocusPolicy(Qt::TabFocus);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Qt sends the release to the widget that was pressed, even when the pointer has left it,
        // so the position is checked: dragging off the row cancels the click.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_open();
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
            event->key() == Qt::Key_Space) {
            m_open();
            return;
        }
        // Other keys go to the base class, which ignores them so that they can reach the parent.
        QWidget::keyPressEvent(event);
    }

private:
    std::function<void()> m_open;
};

// Returns the panel with its column, already holding the title, for the caller to add rows below.
// The panel owns the column.
std::pair<HUDPanel*, QVBoxLayout*> panel(const QString& title, QWidget* parent) {
    auto* hud = new HUDPanel(Theme::violet(), Theme::surface(), parent);
    hud->setPadding(14);  // the panel's own margins: its bleed and the padding
    auto* column = new QVBoxLayout(hud);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(new FieldLabel(title, hud), 0, Qt::AlignLeft);
    return {hud, column};
}

}  // namespace

CollectionBreakdowns::CollectionBreakdowns(const AppModel& model, QWidget* parent)
    : QWidget(parent), m_model(model) {}

void CollectionBreakdowns::render(const HoldingBreakdowns& breakdowns) {
    // Deleting a layout leaves its widgets alive, so the panels are deleted separately and take
    // their rows with them. With m_layout null, the delete in arrange has nothing to do on this
    // pass.
    delete m_layout;
    m_layout = nullptr;
    delete m_byGame;
    delete m_movers;
    const std::string& locale = m_model.locale().name;
    const GameTotals& totals = breakdowns.totals;

    auto [byGame, gameColumn] = panel(QStringLiteral("By game"), this);
    m_byGame = byGame;
    if (totals.games.empty())
        gameColumn->addWidget(monoLabel(QStringLiteral("Values appear once prices load."),
                                        Theme::tertiary(), byGame));
    for (const GameTotal& game : totals.games) {
        const GameSign sign = GameSign::of(game.game);
        auto* row = new QWidget(byGame);
        auto* stack = new QVBoxLayout(row);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(4);
        auto* line = new QHBoxLayout;
        auto* tag = new GameTag(sign, false, row);
        line->addWidget(tag);
        line->addStretch(1);
        const QString amount = QString::fromStdString(MoneyFormat::format(
                                   game.minor, totals.currency, false, locale)) +
                               QStringLiteral(" · ") +
                               QString::number(sharePercent(game.minor, totals.denominator)) +
                               QStringLiteral("%");
        line->addWidget(monoLabel(amount, Theme::secondary(), row));
        stack->addLayout(line);
        // Both amounts become double before the division: 2500 of 10000 gives 0.25, a quarter of
        // the bar.
        stack->addWidget(
            new GameBar(double(game.minor) / double(totals.denominator), sign.tube(), row));
        // One element for assistive technology: the game, its amount and its share.
        row->setAccessibleName(tag->accessibleName() + QStringLiteral(", ") + amount);
        gameColumn->addWidget(row);
    }

    auto [movers, moverColumn] = panel(QStringLiteral("Movers · 7 days"), this);
    m_movers = movers;
    const std::vector<Mover>& moved = breakdowns.movers;
    if (moved.empty())
        moverColumn->addWidget(monoLabel(QStringLiteral("Nothing in this view moved this week."),
                                         Theme::tertiary(), movers));
    for (const Mover& mover : moved) {
        // The id is copied into the callback, because the row outlives this loop and may outlive
        // the breakdowns passed in.
        auto* row = new MoverRow([this, id = mover.card.id] { emit cardRequested(id); }, movers);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        // One line: a long name gives way to the amount.
        auto* name =
            new ElidedLabel(QString::fromStdString(mover.card.displayName()), Qt::ElideRight, row);
        name->setFont(Theme::display(13, FontWeight::semibold));
        QPalette palette = name->palette();
        palette.setColor(QPalette::WindowText, Theme::text());
        name->setPalette(palette);
        line->addWidget(name);
        line->addSpacing(6);
        line->addStretch(1);
        // A mover without a currency of its own is shown in the model's.
        line->addWidget(new ChangeBadge(
            mover.move, mover.base,
            QString::fromStdString(mover.currency.empty() ? m_model.currency() : mover.currency),
            true, row));
        row->setAccessibleName(name->text());
        moverColumn->addWidget(row);
    }
    // Spare height collects below the last row instead of spreading the rows apart.
    gameColumn->addStretch(1);
    moverColumn->addStretch(1);
    m_side = !m_side;  // forces the layout to be made
    arrange();
}

// If the wider panel asks for 300 px, the row form needs 2 * 300 + 18 = 618 px; at 617 the panels
// stack.
void CollectionBreakdowns::arrange() {
    if (!m_byGame || !m_movers) return;
    // Side by side the two share the row equally, so each needs half of it.
    const int widest = std::max(m_byGame->sizeHint().width(), m_movers->sizeHint().width());
    // Before the first layout pass there is no width to measure: assume the wide form.
    const bool side = width() <= 0 || 2 * widest + spacing <= width();
    // Most resizes keep the same form, and the existing layout then adapts by itself.
    if (m_layout && side == m_side) return;
    m_side = side;
    // A widget accepts only one layout, so the old one must go before the new one is made.
    delete m_layout;
    if (side) {
        m_layout = new QHBoxLayout(this);
        m_layout->addWidget(m_byGame, 1, Qt::AlignTop);
        m_layout->addWidget(m_movers, 1, Qt::AlignTop);
    } else {
        m_layout = new QVBoxLayout(this);
        // Stacked panels keep their own width at the left, whereas the row form stretches both to
        // equal shares.
        m_layout->addWidget(m_byGame, 0, Qt::AlignLeft);
        m_layout->addWidget(m_movers, 0, Qt::AlignLeft);
    }
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(spacing);
    // The widget's own minimum, not the side-by-side one, bounds what it is offered.
    m_layout->setSizeConstraint(QLayout::SetNoConstraint);
    updateGeometry();
}

// The width is that of the wider panel alone, even in the row form, so a parent can narrow this
// widget far enough for it to stack. The height follows the current form: panels 120 and 200 high
// give 200 in a row and 120 + 18 + 200 = 338 stacked.
QSize CollectionBreakdowns::minimumSizeHint() const {
    if (!m_byGame || !m_movers) return {0, 0};
    const QSize game = m_byGame->minimumSizeHint();
    const QSize movers = m_movers->minimumSizeHint();
    const int height = m_side ? std::max(game.height(), movers.height())
                              : game.height() + spacing + movers.height();
    return {std::max(game.width(), movers.width()), height};
}

void CollectionBreakdowns::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

}  // namespace marrowby
