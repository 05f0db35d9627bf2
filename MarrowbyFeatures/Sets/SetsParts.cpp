/*
 * Supplies the widgets and small builders that the set pages are put together from: painted
 * capsules and count tiles, a scrolling page frame, hint, progress and cool-down views, and a grid
 * of set tiles. The builders that return a new widget give it no parent, so the caller has to put
 * it into a layout or parent it. The grid measures and positions its tiles with one shared pass,
 * which keeps the height it reports equal to the height it fills.
 */
#include "MarrowbyFeatures/Sets/SetsParts.h"

#include "MarrowbyCore/Models/CardSet.h"
#include "MarrowbyFeatures/AppModel/AppModel.h"
#include "MarrowbyFeatures/AppModel/LoadFailure.h"
#include "MarrowbyFeatures/Browse/CardGrid.h"
#include "MarrowbyFeatures/Browse/CooldownView.h"
#include "MarrowbyFeatures/Sets/SetTile.h"
#include "MarrowbyUI/Components/NeonLabel.h"
#include "MarrowbyUI/Effects/NeonGlow.h"
#include "MarrowbyUI/Support/TextLabel.h"
#include "MarrowbyUI/Theme/Symbols.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace marrowby {

TubeCapsule::TubeCapsule(const QColor& tube, QWidget* parent)
    : QWidget(parent), m_tube(tube), m_key(QStringLiteral("tube-capsule")) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Mouse events pass through to what lies beneath, so the capsule never blocks a click or
    // hover.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QMargins TubeCapsule::bleed() const {
    const int m = NeonGlow::margin(glow);
    return {m, m, m, m};
}

// The widget is larger than the capsule by the bleed on each side, since the glow can only be
// painted inside the widget's own bounds.
QSize TubeCapsule::sizeHint() const {
    return QSize(static_cast<int>(size.width()), static_cast<int>(size.height())).grownBy(bleed());
}

void TubeCapsule::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF content = contentRectOf(this);
    const NeonGlow::Request request{m_key, size, m_tube, NeonGlow::layers(glow),
                                    devicePixelRatioF()};
    NeonGlow::draw(painter, content.topLeft(), request, [this](QPainter& p) {
        QPainterPath capsule;
        // Half the width as both radii turns the ends of an upright capsule into semicircles. The
        // shape is drawn from the origin, and content.topLeft() places it.
        capsule.addRoundedRect(QRectF(QPointF(0, 0), size), size.width() / 2, size.width() / 2);
        p.fillPath(capsule, m_tube);
    });
}

CountTile::CountTile(const QString& label, const QString& value, QWidget* parent)
    : QWidget(parent), m_label(label) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 5, 10, 5);
    column->setSpacing(1);
    column->addWidget(monoLabel(label.toUpper(), Theme::secondary()));
    m_value = new NeonLabel(value, Theme::mono(15, FontWeight::semibold), Theme::accent(),
                            Theme::accent(), 5);
    addByContent(column, m_value);
    // Uses the label as given, not the upper-cased form on screen, so it is read out as ordinary
    // words.
    setAccessibleName(label + QLatin1Char(' ') + value);
}

void CountTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor outline = Theme::violet();
    outline.setAlphaF(0.4F);
    painter.setPen(QPen(outline, 1));
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

// Gives the page an outer layout holding only the scroll area, and hands back the inner column
// through the out parameter, which must not be null. The page must not have a layout yet, since Qt
// does not replace an existing one.
QScrollArea* scrollingPage(QWidget* page, const QMargins& margins, int spacing,
                           QVBoxLayout** column) {
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(page);
    // Lets the content follow the viewport's width; with the horizontal bar off, anything wider
    // could not be reached.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // A bar that is always there keeps the viewport width constant, so the content does not reflow
    // when it grows past the page height.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    *column = new QVBoxLayout(content);
    (*column)->setContentsMargins(margins);
    (*column)->setSpacing(spacing);
    // The scroll area takes ownership of the content here. Qt wants the content's layout in place
    // before this call, which is why the column is created first.
    scroll->setWidget(content);
    outer->addWidget(scroll);
    return scroll;
}

QWidget* checkOffHint() {
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* symbol = new QLabel;
    symbol->setPixmap(Symbols::pixmap(u"checklist", 12, Theme::accent(), box->devicePixelRatioF()));
    row->addWidget(symbol);
    auto* text =
        monoLabel(QStringLiteral("Check-off is on: click + Add under a card to add one Near "
                                 "Mint copy, got today. Edit it later from the card."),
                  Theme::accent());
    text->setWordWrap(true);
    // The stretch gives the text all the width beside the symbol, and it wraps within that.
    row->addWidget(text, 1);
    return box;
}

QLabel* monoLabel(const QString& text, const QColor& colour) {
    return textLabel(text, Theme::mono(12, FontWeight::regular), colour);
}

QWidget* progressIndicator(int top) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, top, 0, 0);
    auto* bar = new QProgressBar;
    // An equal minimum and maximum of 0 makes Qt show a busy animation instead of a percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedHeight(4);
    bar->setAccessibleName(QStringLiteral("Loading"));
    layout->addWidget(bar);
    return box;
}

SetTileGrid::SetTileGrid(const PageEnv& env, const std::vector<CardSet>& sets,
                         std::function<void(const SetRoute&)> open, QWidget* parent)
    : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Makes layouts ask heightForWidth, because the number of rows depends on how many columns
    // fit.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    for (const CardSet& set : sets) {
        auto* tile = new SetTile(*env.context->model(), env.context->images(), set, this);
        // The callback and the route are captured by value, since the vector of sets belongs to
        // the caller and may be gone by the time of a click.
        connect(tile, &SetTile::clicked, this,
                [open, route = SetRoute{set.id, set.name}] { open(route); });
        m_tiles.append(tile);
    }
}

// Goes through the tiles row by row and returns the total height; it moves them only when apply is
// set. With 7 tiles in 3 columns the rows start at tiles 0, 3 and 6. The column count must be at
// least 1, or the loop would not advance.
int SetTileGrid::place(int width, bool apply) const {
    const CardGrid::Columns columns = CardGrid::columns(width, CardGrid::setTiles);
    const int columnWidth = static_cast<int>(columns.width);
    int top = 0;
    int height = 0;
    for (int first = 0; first < m_tiles.size(); first += columns.count) {
        int rowHeight = 0;
        for (int i = first; i < std::min<int>(first + columns.count, m_tiles.size()); ++i) {
            QWidget* tile = m_tiles[i];
            const QMargins bleed = bleedOf(tile);
            // The tile is measured with its bleed included, and the bleed is then taken off again,
            // so rows are spaced by what is visible and the glow may reach into the gaps.
            const int content = tile->heightForWidth(columnWidth + bleed.left() + bleed.right()) -
                                bleed.top() - bleed.bottom();
            rowHeight = std::max(rowHeight, content);
            if (apply) {
                const QRect cell(static_cast<int>(columns.x(i - first)), top, columnWidth, content);
                tile->setGeometry(cell.marginsAdded(bleed));
            }
        }
        // The height is taken before the spacing is added, so no gap follows the last row, and a
        // grid without tiles is 0 high.
        height = top + rowHeight;
        top = height + rowSpacing;
    }
    return height;
}

int SetTileGrid::heightForWidth(int width) const {
    return place(width, false);
}

QSize SetTileGrid::sizeHint() const {
    return {600, heightForWidth(600)};
}

// Lets a layout make the grid narrower than its hint of 600; the columns are then worked out for
// the width it gets.
QSize SetTileGrid::minimumSizeHint() const {
    return {0, 0};
}

void SetTileGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The only call that moves tiles, so they have no position of their own until the grid is
    // first resized.
    place(width(), true);
}

// Takes the end time and the seconds from the failure and the clock from the model, so the view is
// not handed the failure itself.
QWidget* cooldownView(const AppModel& model, const LoadFailure& failure,
                      std::function<void()> retry) {
    return new CooldownView(model.clock(), failure.until(), failure.seconds(), std::nullopt,
                            std::move(retry));
}

}  // namespace marrowby
