/*
 * Paints and drives the navigation column. A click on a row or an arrow key ends in choose(),
 * which only emits a request; the selection moves when setTab() is called from outside, so the
 * column follows the window's page rather than deciding it. Rows paint themselves from their
 * selected and hover flags and report the same selection to assistive technology. The footer is
 * separate from all this and follows the model's sign-in state.
 */
#include "MarrowbyFeatures/RootView/Sidebar.h"

#include "MarrowbyFeatures/AppModel/AppModel.h"
#include "MarrowbyFeatures/RootView/ShellActions.h"
#include "MarrowbyFeatures/RootView/ShellKeys.h"
#include "MarrowbyUI/Components/BrandMark.h"
#include "MarrowbyUI/Components/GlassButtonStyle.h"
#include "MarrowbyUI/Components/HUDPanel.h"
#include "MarrowbyUI/Components/KanaPlate.h"
#include "MarrowbyUI/Components/NeonLabel.h"
#include "MarrowbyUI/Effects/NeonGlow.h"
#include "MarrowbyUI/Shapes/CutCornerShape.h"
#include "MarrowbyUI/Theme/Symbols.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace marrowby {

namespace {

QString pageTitle(AppTab tab) {
    const std::string_view text = title(tab);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QColor withAlpha(QColor colour, qreal alpha) {
    colour.setAlphaF(static_cast<float>(alpha));
    return colour;
}

constexpr int kPadX = 10;
constexpr int kSymbolFrame = 18;
constexpr int kSpacing = 10;

// A row reads as a button named by its page, described by its key, that can be selected.
class RowAccessible final : public QAccessibleWidget {
public:
    explicit RowAccessible(SidebarRow* row) : QAccessibleWidget(row, QAccessible::Button) {}

    // The cast relies on rowFactory, which makes this interface for SidebarRow objects only.
    QString text(QAccessible::Text t) const override {
        const auto* row = static_cast<const SidebarRow*>(widget());
        if (t == QAccessible::Name) return pageTitle(row->tab());
        if (t == QAccessible::Description) return spokenPageKey(row->tab());
        return QAccessibleWidget::text(t);
    }

    // Selection is read from the row on each query, so nothing here has to be kept in step with
    // it.
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = static_cast<const SidebarRow*>(widget())->isSelected();
        return s;
    }
};

// Qt passes the class name from the meta-object, namespace included. Renaming the class or its
// namespace without changing this string would make rows fall back to Qt's default interface.
QAccessibleInterface* rowFactory(const QString& key, QObject* object) {
    if (key == QLatin1String("marrowby::SidebarRow") && object && object->isWidgetType()) {
        return new RowAccessible(static_cast<SidebarRow*>(object));
    }
    // Null tells Qt that this factory does not handle the class, so it goes on looking.
    return nullptr;
}

}  // namespace

SidebarRow::SidebarRow(AppTab tab, QWidget* parent)
    : QWidget(parent), m_tab(tab), m_keyText(pageKey(tab).toString(QKeySequence::NativeText)) {
    // A function-local static runs its initialiser once, so the factory is installed with the
    // first row and not again for later ones.
    static const bool installed = [] {
        QAccessible::installFactory(rowFactory);
        return true;
    }();
    (void)installed;
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    // Rows refuse focus so that the keyboard stays with the Sidebar, which handles the arrow keys
    // for the whole list.
    setFocusPolicy(Qt::NoFocus);
    setFixedHeight(height);
    setAccessibleName(pageTitle(tab));
    setAccessibleDescription(spokenPageKey(tab));
    rebuild();
}

QSize SidebarRow::sizeHint() const {
    return {180, height};
}

// The flag has to change before the rest: rebuild() takes its colours from it, and a screen reader
// answering the event reads it through RowAccessible. The event's state marks which flag changed,
// not its new value, so it is set to true on deselection too.
void SidebarRow::setSelected(bool selected) {
    if (m_selected == selected) return;
    m_selected = selected;
    rebuild();
    update();
    QAccessible::State changed;
    changed.selected = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

QColor SidebarRow::contentColour() const {
    if (m_selected) return Theme::accent();
    return m_hover ? Theme::text() : Theme::secondary();
}

QColor SidebarRow::fillColour() const {
    // The selected colours win over hover.
    if (m_selected) return withAlpha(Theme::accent(), 0.13);
    return m_hover ? Theme::raised() : QColor(Qt::transparent);
}

// The title holds its colour and glow from the last call here, while paintEvent works out the fill
// and symbol colours afresh. Each change of selection or hover must therefore call this before
// update(), or the title would keep its old colour.
void SidebarRow::rebuild() {
    NeonText::Format format;
    format.text = pageTitle(m_tab).toUpper();
    format.font = Theme::display(13, FontWeight::semibold);
    format.font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    format.colour = contentColour();
    format.glow = m_selected ? Theme::accent() : QColor(Qt::transparent);
    format.layers = NeonGlow::layers(8);
    m_title.setFormat(std::move(format));
}

void SidebarRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the one-pixel outline on whole pixels. In a row 32 high the bottom
    // edge of the path lies at 31.5, so the stroke covers 31 to 32 and is not clipped.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath shape = CutCornerShape{cut}.path(frame);
    painter.fillPath(shape, fillColour());
    if (m_selected) {
        QPen pen(withAlpha(Theme::accent(), 0.9), 1);
        painter.strokePath(shape, pen);
    }
    const QColor colour = contentColour();
    const QRectF symbol(kPadX, (height - 13) / 2.0, kSymbolFrame, 13);
    // The function is qualified because the local rectangle of the same name hides it.
    Symbols::paint(painter, symbol, QString::fromUtf8(marrowby::symbol(m_tab).data()), colour);
    // 10 + 18 + 10 starts the title at x = 38 in each row, so titles line up whatever the symbol's
    // shape.
    const qreal textX = kPadX + kSymbolFrame + kSpacing;
    m_title.paint(painter, QPointF(textX, (height - m_title.size().height()) / 2.0));
    painter.setFont(Theme::mono(12, FontWeight::regular));
    painter.setPen(Theme::tertiary());
    painter.drawText(rect().adjusted(0, 0, -kPadX, 0), Qt::AlignRight | Qt::AlignVCenter,
                     m_keyText);
}

void SidebarRow::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    m_hover = true;
    rebuild();
    update();
}

void SidebarRow::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    m_hover = false;
    rebuild();
    update();
}

// The choice is made on release and only if the pointer is still inside the row, so dragging off
// before letting go cancels it.
void SidebarRow::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    if (rect().contains(event->position().toPoint())) emit chosen();
}

Sidebar::Sidebar(AppModel& model, QWidget* parent) : QWidget(parent), m_model(model) {
    setFocusPolicy(Qt::StrongFocus);
    // Qt no longer clears the background before painting, so paintEvent has to fill the whole
    // widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(16, 8, 16, 18);
    headerLayout->setSpacing(6);
    headerLayout->addWidget(new BrandMark(24, false, header), 0, Qt::AlignLeft);
    headerLayout->addWidget(new KanaPlate(QStringLiteral("テスミラ"), Theme::magenta(), header), 0,
                            Qt::AlignLeft);
    outer->addWidget(header);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* list = new QWidget(scroll);
    list->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    auto* listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(10, 0, 10, 0);
    listLayout->setSpacing(4);
    // Adds a heading and its rows, storing each row under its tab's numeric value, which is how
    // row() finds it again. A tab used here must therefore have a value below 5, the size of
    // m_rows.
    const auto group = [&](const QString& name, std::initializer_list<AppTab> tabs, int top) {
        auto* heading = new NeonLabel(name, Theme::display(12, FontWeight::bold), Theme::tertiary(),
                                      Qt::transparent, 0, list);
        QFont font = heading->neonText().format().font;
        font.setLetterSpacing(QFont::AbsoluteSpacing, 1.6);
        heading->setTextFont(font);
        heading->setUppercase(true);
        heading->setHeading(true);
        heading->setContentsMargins(8, 0, 8, 2);
        if (top > 0) listLayout->addSpacing(top);
        listLayout->addWidget(heading);
        for (AppTab tab : tabs) {
            auto* row = new SidebarRow(tab, list);
            m_rows[static_cast<std::size_t>(tab)] = row;
            connect(row, &SidebarRow::chosen, this, [this, tab] { choose(tab); });
            listLayout->addWidget(row);
        }
    };
    // Together the two groups must fill all five slots of m_rows, because setTab() dereferences
    // each slot without a null check.
    group(QStringLiteral("Browse"), {AppTab::explore, AppTab::sets}, 0);
    group(QStringLiteral("My cards"), {AppTab::collection, AppTab::watchlist, AppTab::alerts}, 14);
    listLayout->addStretch(1);
    scroll->setWidget(list);
    outer->addWidget(scroll, 1);

    // The footer stays pinned under the scrolling list.
    m_footer = new QWidget(this);
    auto* footerLayout = new QVBoxLayout(m_footer);
    footerLayout->setContentsMargins(10, 10, 10, 10);
    auto* panel = new HUDPanel(Theme::accent(), Theme::surface(), m_footer);
    panel->setPadding(14);
    auto* panelLayout = new QVBoxLayout(panel);
    m_footerStack = new QStackedWidget(panel);
    auto* signIn = new GlassButtonStyle(QStringLiteral("Sign in to sync"), m_footerStack);
    signIn->setObjectName(QStringLiteral("signIn"));
    connect(signIn, &QPushButton::clicked, this, [this] { startSignIn(m_model); });
    // Added first, so the button has index 0, which followSignIn() uses for the signed-out state.
    m_footerStack->addWidget(signIn);
    panelLayout->addWidget(m_footerStack);
    footerLayout->addWidget(panel);
    outer->addWidget(m_footer);

    onSignedInChanged(m_model, this, [this] { followSignIn(); });
    // The connection reports later changes only, so the footer's starting state is set by hand.
    followSignIn();
    // m_tab already holds this value, but the call is what marks the row as selected. It must come
    // after the rows exist.
    setTab(AppTab::explore);
}

// May run when nothing has changed, since it just selects the page that fits the current state.
// The status label is kept after sign-out and used again at the next sign-in.
void Sidebar::followSignIn() {
    if (!isSignedIn(m_model)) {
        m_footerStack->setCurrentIndex(0);
        return;
    }
    // Made when first shown: a signed-out launch never measures or draws it.
    if (!m_signedInStatus) {
        m_signedInStatus = new NeonLabel(QStringLiteral("Signed in · sync on"),
                                         Theme::mono(12, FontWeight::regular), Theme::accent(),
                                         Theme::accent(), 5, m_footerStack);
        m_footerStack->addWidget(m_signedInStatus);
    }
    m_footerStack->setCurrentWidget(m_signedInStatus);
}

bool Sidebar::footerShowsSignedIn() const {
    return m_signedInStatus != nullptr && m_footerStack->currentWidget() == m_signedInStatus;
}

// Gives null for a tab whose value is beyond the five rows.
SidebarRow* Sidebar::row(AppTab tab) const {
    const auto index = static_cast<std::size_t>(tab);
    return index < m_rows.size() ? m_rows[index] : nullptr;
}

// Rows whose state stays the same return early, so normally just the old and new rows repaint. A
// tab without a row leaves none selected.
void Sidebar::setTab(AppTab tab) {
    m_tab = tab;
    for (SidebarRow* row : m_rows) row->setSelected(row->tab() == tab);
}

// m_tab is left alone here; it changes when setTab() is called in response.
void Sidebar::choose(AppTab tab) {
    if (tab == m_tab) return;
    emit tabChosen(tab);
}

void Sidebar::keyPressEvent(QKeyEvent* event) {
    // settings is not in the walk and counts as its first entry.
    int index = 0;
    // On watchlist the index is 3, so Down gives min(4, 4) and picks alerts. Another Down stays at
    // 4, and choose() drops it as the bound tab. From settings the index stays 0: Up picks explore
    // and Down picks sets. The limit 4 is the last index of walk and must change with its length.
    for (std::size_t i = 0; i < walk.size(); ++i) {
        if (walk[i] == m_tab) index = static_cast<int>(i);
    }
    if (event->key() == Qt::Key_Up) {
        choose(walk[static_cast<std::size_t>(std::max(index - 1, 0))]);
    } else if (event->key() == Qt::Key_Down) {
        choose(walk[static_cast<std::size_t>(std::min(index + 1, 4))]);
    } else {
        // Returning here skips accept(), so an unhandled key can travel on to the parent widget.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void Sidebar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::canvas());
}

}  // namespace marrowby
