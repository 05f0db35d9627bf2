/*
 * Lays out a sidebar, a detail pane holding the current tab's navigation stack, and a toolbar that
 * mirrors the top page and the model's market. showTab replaces the whole stack, and followTop
 * then updates the back button, the title and the borrowed toolbar items; later changes arrive
 * through the stack's topChanged signal. Market clicks write to the model, and marketChanged
 * brings the result back to the picker. buildToolbar must run before showTab, since followTop uses
 * the widgets it makes.
 */
#include "MarrowbyFeatures/RootView/DesktopRootView.h"

#include "MarrowbyFeatures/Account/AccountToolbarButton.h"
#include "MarrowbyFeatures/AppModel/AppModel.h"
#include "MarrowbyFeatures/Browse/Routes.h"
#include "MarrowbyFeatures/RootView/AppContext.h"
#include "MarrowbyFeatures/RootView/ShellKeys.h"
#include "MarrowbyFeatures/RootView/Sidebar.h"
#include "MarrowbyFeatures/RootView/WindowManager.h"
#include "MarrowbyFeatures/Toasts/ToastOverlay.h"
#include "MarrowbyUI/Components/NightBackground.h"
#include "MarrowbyUI/Shapes/CutCornerShape.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QAction>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace marrowby {

namespace {

// One segment of the market picker: a cut-corner plate, tinted while checked.
class MarketSegment final : public QToolButton {
public:
    MarketSegment(const QString& text, QWidget* parent) : QToolButton(parent) {
        setText(text);
        setCheckable(true);
        setFont(Theme::mono(12, FontWeight::semibold));
        // Hover tracking makes Qt repaint on enter and leave, which the underMouse fill depends
        // on.
        setAttribute(Qt::WA_Hover);
    }
    [[nodiscard]] QSize sizeHint() const override { return {42, 26}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset centres the 1 wide outline on pixels: a plate 42 wide is stroked
        // from 0.5 to 41.5.
        const QPainterPath shape =
            CutCornerShape{5}.path(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        QColor fill = Theme::accent();
        fill.setAlphaF(0.13f);
        if (isChecked()) {
            painter.fillPath(shape, fill);
        } else if (underMouse()) {
            painter.fillPath(shape, Theme::raised());
        }
        painter.strokePath(shape, QPen(isChecked() ? Theme::accent() : Theme::edge(), 1));
        painter.setPen(isChecked() ? Theme::accent() : Theme::secondary());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

}  // namespace

DesktopRootView::DesktopRootView(const PageEnv& env, QWidget* parent)
    : QSplitter(Qt::Horizontal, parent), m_env(env) {
    setChildrenCollapsible(false);
    setHandleWidth(1);
    m_sidebar = new Sidebar(*env.context->model(), this);
    m_sidebar->setMinimumWidth(sidebarMinimum);
    m_sidebar->setMaximumWidth(sidebarMaximum);
    m_detail = new NightBackground(this);
    auto* layout = new QVBoxLayout(m_detail);
    layout->setContentsMargins(0, 0, 0, 0);
    addWidget(m_sidebar);
    addWidget(m_detail);
    // Only the detail pane stretches, so a wider window leaves the sidebar at its width.
    setStretchFactor(0, 0);
    setStretchFactor(1, 1);
    setSizes({sidebarInitial, 1280 - sidebarInitial});
    m_toasts = new ToastOverlay(env.context->model()->toasts(), m_detail);
    buildToolbar();
}

void DesktopRootView::buildToolbar() {
    m_toolbar = new QToolBar(QStringLiteral("Toolbar"));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    // The toggle action could hide the toolbar, so it is disabled; PreventContextMenu also keeps a
    // right click from passing to the parent.
    m_toolbar->toggleViewAction()->setEnabled(false);
    m_toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
    m_toolbar->setAutoFillBackground(true);
    QPalette palette = m_toolbar->palette();
    palette.setColor(QPalette::Window, Theme::canvas());
    palette.setColor(QPalette::Button, Theme::canvas());
    m_toolbar->setPalette(palette);

    m_back = new QAction(QStringLiteral("Back"), m_toolbar);
    m_back->setShortcut(shellKey(ShellKey::back));
    m_back->setShortcutContext(Qt::WindowShortcut);
    m_back->setEnabled(false);  // until a page is pushed
    m_back->setToolTip(QStringLiteral("Back (%1)").arg(shellKeyText(ShellKey::back)));
    connect(m_back, &QAction::triggered, this, [this] {
        if (m_stack) m_stack->pop();
    });
    m_toolbar->addAction(m_back);

    m_title = new QLabel(m_toolbar);
    // The top page's title, a card's or a set's name among them.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(Theme::display(15, FontWeight::semibold));
    m_title->setContentsMargins(8, 0, 12, 0);
    m_toolbar->addWidget(m_title);
    m_items = new QWidget(m_toolbar);
    auto* items = new QHBoxLayout(m_items);
    items->setContentsMargins(0, 0, 0, 0);
    m_toolbar->addWidget(m_items);
    auto* spacer = new QWidget(m_toolbar);
    // The expanding spacer pushes the picker and the account button to the far end.
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_toolbar->addWidget(spacer);

    auto* picker = new QWidget(m_toolbar);
    picker->setAccessibleName(QStringLiteral("Market"));
    picker->setToolTip(
        QStringLiteral("Market: prices and history come from this market (%1, %2)")
            .arg(shellKeyText(ShellKey::usMarket), shellKeyText(ShellKey::euMarket)));
    auto* pickerLayout = new QHBoxLayout(picker);
    pickerLayout->setContentsMargins(0, 0, 0, 0);
    pickerLayout->setSpacing(4);
    m_picker = new QButtonGroup(picker);
    m_picker->setExclusive(true);
    for (auto [market, text] : {std::pair{Market::us, QStringLiteral("US")},
                                std::pair{Market::eu, QStringLiteral("EU")}}) {
        auto* button = new MarketSegment(text, picker);
        button->setToolTip(picker->toolTip());
        // The enum value serves as the button's id, which the click handler casts back and
        // marketButton and followMarket look up.
        m_picker->addButton(button, static_cast<int>(market));
        pickerLayout->addWidget(button);
    }
    // idClicked fires for user clicks and not for setChecked, so followMarket cannot feed back
    // into setMarket.
    connect(m_picker, &QButtonGroup::idClicked, this,
            [this](int id) { m_env.context->model()->setMarket(static_cast<Market>(id)); });
    m_toolbar->addWidget(picker);

    AppContext* context = m_env.context;
    m_toolbar->addWidget(new AccountToolbarButton(
        *context->model(), [context] { context->windows()->openSettings(); }, m_toolbar));

    connect(m_env.context->model(), &AppModel::marketChanged, this, &DesktopRootView::followMarket);
    // marketChanged reports only later changes, so the starting market is applied by hand.
    followMarket();
}

QAbstractButton* DesktopRootView::marketButton(Market market) const {
    // Null for a market without a segment, such as jp.
    return m_picker->button(static_cast<int>(market));
}

QString DesktopRootView::toolbarTitle() const {
    return m_title->text();
}

void DesktopRootView::followMarket() {
    const Market market = m_env.context->model()->market();
    if (QAbstractButton* button = m_picker->button(static_cast<int>(market))) {
        button->setChecked(true);
        return;
    }
    // jp has no segment: neither is checked.
    m_picker->setExclusive(false);
    // An exclusive group refuses to uncheck its checked button, hence the brief switch to
    // non-exclusive around this loop.
    for (QAbstractButton* button : m_picker->buttons()) button->setChecked(false);
    m_picker->setExclusive(true);
}

// Builds a fresh stack on each call, even for the tab already shown. The old pages are not kept,
// so the caller passes the path to restore.
void DesktopRootView::showTab(AppTab tab, const QString& query, const std::vector<NavRoute>& path) {
    m_tab = tab;
    m_sidebar->setTab(tab);
    if (m_stack) {
        // Hidden first so that its top page leaves before it goes.
        m_stack->hide();
        delete m_stack;
    }
    const PageFactory& pages = m_env.context->pages();
    m_stack = new NavStack(pages.root(m_env, tab, query), m_detail);
    registerRouteDestinations(*m_stack, m_env);
    // Destinations are registered before the path that may need them. The path is set before
    // topChanged is connected, so restoring it emits no pathChanged, and followTop is called by
    // hand instead.
    m_stack->setPath(path);
    m_detail->layout()->addWidget(m_stack);
    connect(m_stack, &NavStack::topChanged, this, [this] {
        followTop();
        emit pathChanged(m_tab, m_stack->path());
    });
    followTop();
    m_stack->show();
    // The new stack is a younger sibling and would otherwise cover the toasts.
    m_toasts->raise();
}

void DesktopRootView::followTop() {
    NavPage* top = m_stack ? m_stack->topPage() : nullptr;
    m_back->setEnabled(m_stack && !m_stack->path().empty());
    m_title->setText(top ? top->windowTitle() : QString());
    // Items go back to their page, which owns them, when it leaves the top.
    for (const auto& [item, page] : m_shownItems) {
        // The item may have been destroyed since it was shown.
        if (!item) continue;
        m_items->layout()->removeWidget(item);
        item->hide();
        item->setParent(page ? page.data() : nullptr);
        // An item whose page is gone has no owner left, so it is deleted once control returns to
        // the event loop.
        if (!page) item->deleteLater();
    }
    m_shownItems.clear();
    if (top) {
        for (QWidget* item : top->toolbarItems()) {
            // Adding to the layout reparents the item to m_items, which is why it is recorded with
            // its page for the way back.
            m_items->layout()->addWidget(item);
            item->show();
            m_shownItems.append({item, top});
        }
    }
    m_toasts->raise();
}

}  // namespace marrowby
