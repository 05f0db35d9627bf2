#include "MarrowbyFeatures/Watchlist/WatchlistView.h"

#include "MarrowbyFeatures/AppModel/AppModel.h"
#include "MarrowbyFeatures/RootView/ShellKeys.h"
#include "MarrowbyFeatures/Watchlist/WatchlistGrid.h"
#include "MarrowbyUI/Components/EmptyState.h"
#include "MarrowbyUI/Components/SignHeader.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace marrowby {

QString WatchlistView::countText(std::size_t entries, Market market) {
    return QStringLiteral("%1 watched \u00B7 %2")
        .arg(QString::number(entries),
             QString::fromUtf8(rawValue(market).data(), qsizetype(rawValue(market).size())));
}

WatchlistView::WatchlistView(const PageEnv& env, QWidget* parent) : NavPage(parent), m_env(env) {
    setWindowTitle(QStringLiteral("Watchlist"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_empty = new EmptyState(
        QStringLiteral("Nothing on your watchlist"),
        QStringLiteral("Click the heart on any card, or press %1, to follow its price.")
            .arg(shellKeyText(ShellKey::watch)),
        QStringLiteral("heart"));
    outer->addWidget(m_empty);

    m_scroll = new QScrollArea;
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 12, 0, 12);
    layout->setSpacing(16);
    m_count = new QLabel;
    m_count->setFont(Theme::mono(12, FontWeight::regular));
    QPalette palette = m_count->palette();
    palette.setColor(QPalette::WindowText, Theme::secondary());
    m_count->setPalette(palette);
    m_header = new SignHeader(QStringLiteral("Watchlist"), QStringLiteral("注目"), Theme::accent(),
                              m_count);
    auto* headerBox = new QWidget;
    auto* headerLayout = new QVBoxLayout(headerBox);
    headerLayout->setContentsMargins(24, 0, 24, 0);
    headerLayout->addWidget(m_header);
    layout->addWidget(headerBox);
    m_grid = new WatchlistGrid(env);
    layout->addWidget(m_grid);
    layout->addStretch(1);
    m_scroll->setWidget(column);
    // Set after setWidget, which makes the widget opaque.
    column->setAutoFillBackground(false);
    outer->addWidget(m_scroll);

    if (AppModel* model = env.context ? env.context->model() : nullptr) {
        for (auto signal :
             {&AppModel::watchChanged, &AppModel::cardsChanged, &AppModel::marketChanged}) {
            connect(model, signal, this, &WatchlistView::scheduleRefresh);
        }
    }
    refresh();
}

void WatchlistView::scheduleRefresh() {
    m_refresh.request();
}

void WatchlistView::refresh() {
    m_refresh.settle();
    const AppModel* model = m_env.context ? m_env.context->model() : nullptr;
    if (!model) return;
    const bool empty = model->watch().empty();
    m_count->setText(countText(model->watch().size(), model->market()));
    m_grid->reload();
    // The empty state never shows the grid, so it starts no card-cache refresh.
    m_empty->setVisible(empty);
    m_scroll->setVisible(!empty);
}

}  // namespace marrowby
