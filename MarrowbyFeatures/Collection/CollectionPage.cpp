/*
 * Shows a collection as one scrolling page and keeps it in step with the model, with CSV going out
 * by dialog and coming in by dialog or drop. Model signals are merged into one queued build, which
 * works on shared lists on the task runner and returns to apply(), where the rows, counts, chips
 * and shown page are set. Text, game and sort changes skip the build: reorder() arranges the rows
 * the engine already has. A hidden page puts its rebuild off until showEvent(). The table
 * selection is kept as holding ids rather than row numbers, so it survives a new order.
 */
#include "MarrowbyFeatures/Collection/CollectionPage.h"

#include "MarrowbyCore/API/MarrowbyAPI.h"
#include "MarrowbyCore/JSON/RawEnum.h"
#include "MarrowbyCore/Models/MoneyFormat.h"
#include "MarrowbyCore/Store/LocalStore.h"
#include "MarrowbyCore/Support/FileSync.h"
#include "MarrowbyFeatures/AppModel/AppModel.h"
#include "MarrowbyFeatures/AppModel/LoadFailure.h"
#include "MarrowbyFeatures/AppModel/ToastCenter.h"
#include "MarrowbyFeatures/Browse/FlowLayout.h"
#include "MarrowbyFeatures/Collection/CollectionBreakdowns.h"
#include "MarrowbyFeatures/Collection/CollectionDialogs.h"
#include "MarrowbyFeatures/Collection/CollectionHero.h"
#include "MarrowbyFeatures/Collection/CollectionSetsProgress.h"
#include "MarrowbyFeatures/Collection/HoldingsFile.h"
#include "MarrowbyFeatures/Collection/HoldingsTable.h"
#include "MarrowbyFeatures/Components/FieldLabel.h"
#include "MarrowbyFeatures/Editing/EditingSheets.h"
#include "MarrowbyFeatures/Editing/NightField.h"
#include "MarrowbyFeatures/Editing/SheetParts.h"
#include "MarrowbyFeatures/RootView/MarrowbyCommands.h"
#include "MarrowbyFeatures/RootView/NavStack.h"
#include "MarrowbyFeatures/RootView/ShellKeys.h"
#include "MarrowbyUI/Components/Chip.h"
#include "MarrowbyUI/Components/ChipPicker.h"
#include "MarrowbyUI/Components/EmptyState.h"
#include "MarrowbyUI/Components/GlassButtonStyle.h"
#include "MarrowbyUI/Components/HUDPanel.h"
#include "MarrowbyUI/Components/SignHeader.h"
#include "MarrowbyUI/Games/GameChip.h"
#include "MarrowbyUI/Games/GameSign.h"
#include "MarrowbyUI/Games/GameTag.h"
#include "MarrowbyUI/Prices/ChangeBadge.h"
#include "MarrowbyUI/Support/Bleed.h"
#include "MarrowbyUI/Support/LocaleText.h"
#include "MarrowbyUI/Theme/Symbols.h"
#include "MarrowbyUI/Theme/Theme.h"
#include "TesmiraConfig.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QSettings>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace marrowby {

namespace {

// The length goes along with the pointer, because a string_view need not end in a zero byte. The
// bytes are read as UTF-8.
QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QLabel* monoLabel(const QString& text, const QColor& tint, QWidget* parent) {
    return sheet::monoLabel(text, 12, tint, parent);
}

// The dashed frame and its words while a file is dragged over the page; clicks pass through.
class DropOverlay final : public QWidget {
public:
    // Starts hidden. It is in no layout, so resizeEvent() and setDropping() have to give it the
    // page's size.
    explicit DropOverlay(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Qt fills in no background here, so the page stays readable between the strokes.
        setAttribute(Qt::WA_NoSystemBackground);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The widest glow stroke is 10 px and reaches 5 px outwards from this line, so an inset of
        // 13 px leaves 8 px clear at the page's edge.
        const QRectF frame = QRectF(rect()).adjusted(13, 13, -13, -13);
        QColor glow = Theme::accent();
        // Four strokes of 10, 8, 6 and 4 px lie over each other at 5% each. The middle gets all
        // four and the rim just the widest, which makes the glow fade outwards.
        for (int spread = 8; spread > 0; spread -= 2) {
            glow.setAlphaF(0.05);
            painter.setPen(QPen(glow, 2 + spread, Qt::SolidLine));
            painter.drawRect(frame);
        }
        // The flat cap keeps the dashes at their stated length. A square cap would add 1 px at
        // both ends, turning 8 on and 5 off into 10 on and 3 off.
        QPen pen(Theme::accent(), 2, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setDashPattern({4.0, 2.5});  // 8 on, 5 off in units of the 2 px width
        pen.setMiterLimit(10);
        painter.setPen(pen);
        painter.drawRect(frame);
        painter.setFont(Theme::display(16, FontWeight::bold));
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("DROP A TESMIRA CSV TO IMPORT"));
    }
};

}  // namespace

// Opens the dialog with the proposed name in the folder of the last export and remembers the
// folder that is picked. The caller gets nullopt when the user cancels.
std::optional<QString> FileDialogs::savePath(QWidget* parent, const QString& proposedName) {
    QSettings settings(QSettings::IniFormat, QSettings::UserScope,
                       QCoreApplication::organizationName(), QCoreApplication::applicationName());
    const QString key = QStringLiteral("export/lastFolder");
    const QString start = QDir(exportFolder(settings.value(key).toString())).filePath(proposedName);
    const QString path = QFileDialog::getSaveFileName(parent, QStringLiteral("Export CSV"), start,
                                                      QStringLiteral("CSV (*.csv)"));
    // A cancelled dialog gives an empty path. Returning before setValue() leaves the remembered
    // folder as it was.
    if (path.isEmpty()) return std::nullopt;
    settings.setValue(key, QFileInfo(path).absolutePath());
    return path;
}

// Tries the last folder, then Documents, then home. Both of the first two are checked on disk,
// since a remembered folder may have been deleted or sit on a drive that is no longer mounted.
QString FileDialogs::exportFolder(const QString& lastUsed) {
    if (!lastUsed.isEmpty() && QFileInfo(lastUsed).isDir()) return lastUsed;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir()) return documents;
    return QDir::homePath();
}

// Lets one existing file be chosen. Plain text is offered beside CSV, so a file the system does
// not recognise as CSV can still be picked.
std::optional<QString> FileDialogs::openPath(QWidget* parent) {
    QFileDialog dialog(parent, QStringLiteral("Import CSV"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setMimeTypeFilters({QStringLiteral("text/csv"), QStringLiteral("text/plain")});
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().front();
}

// The widgets have to be complete before showReading() and rebuild() at the end, which use them
// without null checks. A null `dialogs` is replaced by the standard FileDialogs.
CollectionPage::CollectionPage(const PageEnv& env, std::shared_ptr<FileDialogs> dialogs,
                               QWidget* parent)
    : NavPage(parent),
      m_env(env),
      m_model(env.context->model()),
      m_undo(env.undo),
      m_dialogs(dialogs ? std::move(dialogs) : std::make_shared<FileDialogs>()),
      m_engine(std::make_shared<HoldingRows>(
          QLocale(), [api = env.context->model()->api()](const std::optional<std::string>& text) {
              // The function holds the api and not the page, because builds on the runner share
              // the engine and may still use it after the page has gone.
              return api->resolveURL(text);
          })) {
    setWindowTitle(QStringLiteral("Collection"));
    setAcceptDrops(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // Placed above the stack, so a notice about the store shows whichever page is current.
    m_notice = monoLabel({}, Theme::warn(), this);
    m_notice->setObjectName(QStringLiteral("storeNotice"));
    m_notice->setWordWrap(true);
    m_notice->setContentsMargins(24, 12, 24, 0);
    m_notice->hide();
    outer->addWidget(m_notice);
    // The order matters: showsEmptyState() and apply() address the empty page as 0 and the main
    // page as 1. The reading page is found by its pointer.
    m_stack = new QStackedWidget(this);
    m_stack->addWidget(buildEmpty());
    m_stack->addWidget(buildMain());
    // Needs its layout from the start, because showReading() clears and fills whatever layout is
    // there.
    m_reading = new QWidget;
    new QVBoxLayout(m_reading);
    m_stack->addWidget(m_reading);
    outer->addWidget(m_stack);
    m_overlay = new DropOverlay(this);

    m_csvButton = new QToolButton(this);
    m_csvButton->setText(QStringLiteral("CSV"));
    m_csvButton->setIcon(QIcon(
        Symbols::pixmap(u"square.and.arrow.up.on.square", 16, Theme::text(), devicePixelRatioF())));
    m_csvButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_csvButton->setToolTip(QStringLiteral("Export or import your collection as CSV"));
    m_csvButton->setPopupMode(QToolButton::InstantPopup);
    m_csvMenu = new QMenu(m_csvButton);
    m_exportAction = m_csvMenu->addAction(QStringLiteral("Export CSV…"), this,
                                          qOverload<>(&CollectionPage::exportCSV));
    m_csvMenu->addAction(QStringLiteral("Import CSV…"), this,
                         qOverload<>(&CollectionPage::importCSV));
    m_csvButton->setMenu(m_csvMenu);
    // The button is in no layout of the page and would sit in its top left corner if shown here.
    // toolbarItems() hands it out instead.
    m_csvButton->hide();

    // A change in one of these can alter rows, counts, chips or status text, so it asks for a full
    // build.
    for (auto signal :
         {&AppModel::itemsChanged, &AppModel::cardsChanged, &AppModel::portfoliosChanged,
          &AppModel::binderFilterChanged, &AppModel::marketChanged, &AppModel::currencyChanged,
          &AppModel::isSignedInChanged, &AppModel::lastSyncedAtChanged, &AppModel::syncingChanged,
          &AppModel::localLoadedChanged, &AppModel::storeFailureChanged})
        connect(m_model, signal, this, &CollectionPage::scheduleRebuild);
    // A new valuation leaves the holdings as they are, so it asks for new values alone. If a full
    // build is already due, that one covers both.
    connect(m_model, &AppModel::valuationChanged, this, &CollectionPage::scheduleRevalue);
    // These are the five parts of valuationKey(). Market, currency and binder filter are also in
    // the list above, because they change the rows as well as the valuation asked for.
    for (auto signal : {&AppModel::rangeChanged, &AppModel::modeChanged, &AppModel::marketChanged,
                        &AppModel::currencyChanged, &AppModel::binderFilterChanged})
        connect(m_model, signal, this, &CollectionPage::refreshValuationIfKeyChanged);
    // Until the first rows are in, whatever the store holds is on its way.
    showReading();
    // Called directly: the queued way through scheduleRebuild() would just mark a page that is not
    // shown yet as stale.
    rebuild();
}

CollectionPage::~CollectionPage() = default;

QList<QWidget*> CollectionPage::toolbarItems() const {
    return {m_csvButton};
}

// Returned without a parent, as the stack takes ownership when it is added. Equal stretches above
// and below keep the content in the middle of the height.
QWidget* CollectionPage::buildEmpty() {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setSpacing(16);
    column->addStretch(1);
    const QString keys = shellKeyText(ShellKey::add);
    auto* empty = new EmptyState(
        QStringLiteral("Your case is empty"),
        QStringLiteral("Find a card in Explore or Sets and press Add to Collection (") + keys +
            QStringLiteral("), or check off a set's cards. Everything stays on this computer "
                           "until you sign in. Have a Tesmira CSV? Drop it here or import it."),
        QStringLiteral("rectangle.stack.badge.plus"), page);
    column->addWidget(empty, 0, Qt::AlignHCenter);
    auto* button = new GlassButtonStyle(QStringLiteral("Import CSV…"), page);
    connect(button, &QPushButton::clicked, this, qOverload<>(&CollectionPage::importCSV));
    column->addWidget(button, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return page;
}

// Sets the members that apply(), reorder() and resizeEvent() rely on, so it must run once before
// the first of them. Hero, filters and table share one scroll area and move together.
QWidget* CollectionPage::buildMain() {
    m_scroll = new QScrollArea;
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Without a horizontal bar, anything wider than the viewport would be out of reach. That is
    // why the chip rows use FlowLayout and the status text wraps.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);
    m_scroll->setWidget(content);

    m_hero = new CollectionHero(*m_model, content);
    // Carries the user's choice from the chart to the page. setChartSelection() is the way back,
    // and this handler does not call it, so the two cannot chase each other.
    connect(m_hero, &CollectionHero::selectionChanged, this,
            [this](std::optional<Date> day) { m_chartSelection = day; });
    column->addWidget(m_hero);

    m_binders = new QWidget(content);
    m_binderFlow = new FlowLayout(m_binders, 8, 8);
    column->addWidget(m_binders);

    auto* status = new QHBoxLayout;
    status->setSpacing(8);
    m_statusIcon = new QLabel(content);
    m_status = monoLabel({}, Theme::secondary(), content);
    m_status->setWordWrap(true);
    status->addWidget(m_statusIcon);
    status->addWidget(m_status, 1);
    column->addLayout(status);

    auto* view = new ChipPicker(QStringLiteral("View"),
                                {QStringLiteral("Holdings"), QStringLiteral("Sets")}, content);
    m_viewGroup = view->group();
    // Set before the connection is made, so no pick can reach setTab() while m_holdings and
    // m_sets, made further down, do not exist.
    view->setCurrent(0);
    connect(view, &ChipPicker::picked, this, &CollectionPage::setTab);
    addByContent(column, view, Qt::AlignLeft);

    // One parent for everything under the Holdings tab, so setTab() can show or hide it in a
    // single step.
    m_holdings = new QWidget(content);
    auto* holdings = new QVBoxLayout(m_holdings);
    holdings->setContentsMargins(0, 0, 0, 0);
    holdings->setSpacing(18);
    m_breakdowns = new CollectionBreakdowns(*m_model, m_holdings);
    connect(m_breakdowns, &CollectionBreakdowns::cardRequested, this,
            [this](std::int64_t id) { NavStack::pushFrom(this, CardRoute{id}); });
    holdings->addWidget(m_breakdowns);
    auto* header = new SignHeader(QStringLiteral("Holdings"), QStringLiteral("収集"),
                                  Theme::accent(), nullptr, m_holdings);
    m_countLine = monoLabel({}, Theme::secondary(), header);
    header->setTrailing(m_countLine);
    holdings->addWidget(header);

    auto* filterBar = new QWidget(m_holdings);
    auto* filterFlow = new FlowLayout(filterBar, 8, 8);
    auto* filterField = new NightField(true, 260, filterBar);
    m_filter = filterField->edit();
    m_filter->setPlaceholderText(QStringLiteral("Filter by name, set or number"));
    // A file dragged over the field is an import for the page, never text for the filter.
    m_filter->setAcceptDrops(false);
    connect(m_filter, &QLineEdit::textChanged, this, &CollectionPage::setQuery);
    filterFlow->addWidget(filterField);
    m_gameChips = new QWidget(filterBar);
    // renderGameChips() casts this layout to FlowLayout without a check, so the type here and the
    // cast there must change together.
    new FlowLayout(m_gameChips, 8, 8);
    filterFlow->addWidget(m_gameChips);
    auto* sort = new QToolButton(filterBar);
    sort->setText(QStringLiteral("Sort"));
    sort->setIcon(QIcon(
        Symbols::pixmap(u"arrow.up.arrow.down", 14, Theme::secondary(), devicePixelRatioF())));
    sort->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    sort->setAutoRaise(true);
    sort->setPopupMode(QToolButton::InstantPopup);
    auto* sortMenu = new QMenu(sort);
    // The flag means ascending: values, moves and change times start with the largest or latest,
    // names with A. A menu choice replaces the whole sort chain by this one entry, while a header
    // click works from the chain in place.
    const std::pair<QString, HoldingSort> sorts[] = {
        {QStringLiteral("Value"), {HoldingColumn::value, false}},
        {QStringLiteral("7-day move"), {HoldingColumn::change7d, false}},
        {QStringLiteral("Name"), {HoldingColumn::name, true}},
        {QStringLiteral("Last changed"), {HoldingColumn::updatedAt, false}}};
    for (const auto& [title, order] : sorts)
        sortMenu->addAction(title, this, [this, order] { setSortOrder({order}); });
    sort->setMenu(sortMenu);
    filterFlow->addWidget(sort);
    holdings->addWidget(filterBar);

    m_table = new HoldingsTableView(m_env.context->images(), m_holdings);
    m_tableModel = new HoldingsTableModel(m_table);
    // setModel() gives the view a new selection model, so the connection to selectionModel() below
    // has to come after it.
    m_table->setModel(m_tableModel);
    // QHeaderView has one minimum for all sections, while the least width here differs by column.
    // resizeSection() fires this signal again, but then with the least width itself: with a least
    // of 80, a drag to 60 sets 80, which passes the test and ends there.
    connect(m_table->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int section, int, int size) {
                const int least = HoldingsTableModel::minimumWidth[section];
                if (size < least) m_table->horizontalHeader()->resizeSection(section, least);
            });
    connect(m_table->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &CollectionPage::clickHeader);
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // reselect() changes the selection from code and sets m_selection itself, so its signal
        // must not write to the set here.
        if (m_reselecting) return;
        m_selection.clear();
        for (const QModelIndex& index : m_table->selectionModel()->selectedRows())
            if (const HoldingRowData* row = m_tableModel->row(index.row()))
                m_selection.insert(row->id);
    });
    connect(m_table, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (const HoldingRowData* row = m_tableModel->row(index.row())) openEditor(row->id);
    });
    connect(m_table, &QWidget::customContextMenuRequested, this, &CollectionPage::showTableMenu);
    m_deleteAction = new QAction(QStringLiteral("Delete"), m_table);
    m_deleteAction->setObjectName(QLatin1String(MarrowbyCommands::deleteActionName));
    m_deleteAction->setShortcuts({QKeySequence(Qt::Key_Delete), QKeySequence(Qt::Key_Backspace)});
    // The keys act while the focus is in the table. Backspace in the filter field goes on editing
    // text and removes no holdings.
    m_deleteAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(m_deleteAction, &QAction::triggered, this, &CollectionPage::deleteSelection);
    m_table->addAction(m_deleteAction);
    holdings->addWidget(m_table);
    column->addWidget(m_holdings);

    m_sets = new QWidget(content);
    auto* sets = new QVBoxLayout(m_sets);
    sets->setContentsMargins(0, 0, 0, 0);
    m_setsProgress = new CollectionSetsProgress(m_model, m_sets);
    sets->addWidget(m_setsProgress);
    // Hidden to match the picker, which starts on Holdings.
    m_sets->hide();
    column->addWidget(m_sets);
    // Takes up the spare height, so that short content keeps to the top instead of spreading out.
    column->addStretch(1);
    return m_scroll;
}

bool CollectionPage::showsEmptyState() const {
    return m_stack->currentIndex() == 0;
}

bool CollectionPage::showsReadingState() const {
    return m_stack->currentWidget() == m_reading;
}

// Gives up to two lines, one for a temporary store and one for a failed read. With neither the
// text is empty, and apply() then hides the label.
QString CollectionPage::noticeText() const {
    QStringList lines;
    if (m_model->store()->isTemporary())
        lines << QStringLiteral("Changes are not being saved in this run");
    // Before the first read the page itself says it; after, the lists shown are older.
    if (m_model->isLocalLoaded() && m_model->storeFailure()) {
        lines << QStringLiteral("Couldn't read your collection: ") +
                     qs(LoadFailure::from(*m_model->storeFailure(), {}).message()) +
                     QStringLiteral(" What you see is from before.");
    }
    return lines.join(QLatin1Char('\n'));
}

// Checks the chip itself, so a call from code moves the picker as a click does. An id without a
// chip leaves the check where it is, yet any tab but 0 shows Sets.
void CollectionPage::setTab(int tab) {
    m_tab = tab;
    if (auto* button = m_viewGroup->button(tab)) button->setChecked(true);
    m_holdings->setVisible(tab == 0);
    m_sets->setVisible(tab != 0);
}

// Serves both typing and calls from code. m_query is set before setText(), because setText() comes
// back here through textChanged; the second call finds the same query and stops at the first line.
void CollectionPage::setQuery(const QString& query) {
    if (m_query == query) return;
    m_query = query;
    if (m_filter->text() != query) m_filter->setText(query);
    reorder();
}

// The chips are made anew because each gets its selected state when it is built. The engine's rows
// stay, so no build is needed.
void CollectionPage::setGame(std::optional<std::string> game) {
    m_game = std::move(game);
    renderGameChips();
    reorder();
}

void CollectionPage::setSortOrder(HoldingSortChain chain) {
    m_sort = std::move(chain);
    reorder();
}

// A section number is also the index into holdingTableColumns, and reorder() uses the same match
// to place the arrow. clickedHeader() works out the next chain from the one in force.
void CollectionPage::clickHeader(int section) {
    if (section < 0 || section >= int(std::size(holdingTableColumns))) return;
    setSortOrder(clickedHeader(m_sort, holdingTableColumns[section]));
}

// Ids that are not among the rows shown are dropped by reselect(), so reading the selection back
// may give fewer than were set.
void CollectionPage::setSelection(std::set<std::string> ids) {
    m_selection = std::move(ids);
    reselect();
}

void CollectionPage::setChartSelection(std::optional<Date> day) {
    m_chartSelection = day;
    m_hero->setSelection(day);
}

// Copies the rows in the order shown, after filters and sort.
std::vector<HoldingRowData> CollectionPage::rows() const {
    std::vector<HoldingRowData> shown;
    for (int i = 0; i < m_tableModel->rowCount(); ++i) shown.push_back(*m_tableModel->row(i));
    return shown;
}

std::vector<std::string> CollectionPage::gamesInView() const {
    return m_games;
}

// The first number is the rows left by the text and game filters, the second the holdings of the
// selected binder, or of the whole collection without one. With 12 rows left of 340 it begins "12
// of 340".
QString CollectionPage::rowCountLine() const {
    const std::string& locale = m_model->locale().name;
    return groupedCount(std::size_t(m_tableModel->rowCount()), locale) + QStringLiteral(" of ") +
           groupedCount(m_itemCount, locale) + QStringLiteral(" · ") +
           qs(rawValue(m_model->market()));
}

// Changes that still wait take the place of the time of the last sync. m_pending comes from
// refreshStatus(), whose answer arrives later, so this runs again when it is in.
QString CollectionPage::statusLine() const {
    if (!m_model->isSignedIn())
        return QStringLiteral("Saved on this computer. Sign in to sync it with ") +
               qs(config::siteHost) + QStringLiteral(" and your other devices.");
    QString text = QStringLiteral("Synced to your account");
    if (m_pending > 0)
        return text + QStringLiteral(" · ") + QString::number(m_pending) +
               QStringLiteral(" waiting to sync");
    if (const std::optional<Date>& synced = m_model->lastSyncedAt())
        text += QStringLiteral(" · ") +
                relativeTime(*synced, toDate(m_model->clock()->wallNow()), m_model->locale().name);
    return text;
}

// Depends on both the row count and the page height, which is why reorder() and resizeEvent() each
// set it again.
int CollectionPage::tableHeight() const {
    return holdingsTableHeight(m_tableModel->rowCount(), m_pageHeight);
}

// Joins all that decides which valuation is asked for. It is compared as a whole and not taken
// apart; the bars keep neighbouring parts from running together.
QString CollectionPage::valuationKey(const AppModel& model) {
    return qs(rawValue(model.range())) + QLatin1Char('|') + qs(model.mode()) + QLatin1Char('|') +
           qs(rawValue(model.market())) + QLatin1Char('|') + qs(model.currency()) +
           QLatin1Char('|') + qs(model.binderFilter().value_or(std::string()));
}

void CollectionPage::scheduleRebuild() {
    // Set before the call below, which returns early when a rebuild is already queued. That queued
    // run then sees the flag and does the full build.
    m_fullRebuild = true;
    scheduleRevalue();
}

// Signals that come in a burst end in one rebuild, since the first one queues it and the others
// find the flag set. With the page as its context, the queued call is dropped if the page is
// destroyed first.
void CollectionPage::scheduleRevalue() {
    if (m_rebuildQueued) return;
    m_rebuildQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Hidden: it waits for the page to be shown again.
            if (!m_visible) {
                // Has to be cleared here too, as rebuild() is not reached; left set, it would
                // block later requests. m_fullRebuild stays, so the rebuild on showing is of the
                // right kind.
                m_rebuildQueued = false;
                m_stale = true;
                return;
            }
            rebuild();
        },
        Qt::QueuedConnection);
}

// What a build on the runner brings back.
struct CollectionPage::Build {
    HoldingRows::Built rows;              // a full build's
    std::vector<HoldingRowValue> values;  // new values' for the rows shown
    // Counts the holdings of the selected binder before text and game filters, unlike allCount,
    // which ignores the binder.
    std::size_t itemCount = 0;
    // Filled by both kinds of build, because the breakdowns depend on values as well as on
    // holdings.
    HoldingBreakdowns breakdown;
    // Of all holdings, whichever binder is selected; none for new values only.
    std::unordered_map<std::string, std::size_t> binderCounts;
    std::size_t allCount = 0;
    // The table's order under the filters and sort the build started with; none once they moved.
    std::optional<std::vector<int>> order;
};

// Copies or shares all it needs from the page and the model before the work leaves this thread, so
// the work itself touches neither. The result comes back on this thread and goes through apply().
void CollectionPage::rebuild() {
    m_rebuildQueued = false;
    m_stale = false;
    // One build at a time: what changes during one builds again once it is in.
    if (m_building) {
        // Returns before m_fullRebuild is read or cleared, so the build that follows still knows
        // whether it must be a full one.
        m_buildAgain = true;
        return;
    }
    m_building = true;
    // Only new values for the same holdings: the rows keep all but their values.
    const bool valuesOnly = !m_fullRebuild;
    // Cleared when the build starts and not when it ends. A change that arrives meanwhile sets it
    // again and is not lost.
    m_fullRebuild = false;
    HoldingRows::BinderNames binders;
    if (!valuesOnly) {
        for (const Portfolio& binder : m_model->portfolios())
            binders.emplace(binder.id, binder.name);
    }
    // The model's lists are shared, never edited: the build reads them while the model moves on.
    auto work = [engine = m_engine, valuesOnly, binders = std::move(binders),
                 items = m_model->sharedItems(), cards = m_model->sharedCards(),
                 binder = m_model->binderFilter(), valuation = m_model->valuation(),
                 index = m_model->sharedValueIndex(), currency = m_model->currency(),
                 query = m_query, game = m_game, sort = m_sort](std::stop_token) {
        // Without a binder every holding shows: read them in place rather than copy them all.
        const std::vector<CollectionItem> binderItems =
            binder ? AppModel::valuedItems(*items, binder) : std::vector<CollectionItem>{};
        // A reference into either the filtered copy or the shared list. Both last for the whole
        // task, since the work holds the shared list by capture.
        const std::vector<CollectionItem>& held = binder ? binderItems : *items;
        Build build;
        build.itemCount = held.size();
        if (valuesOnly) {
            // They sort once they are in the rows.
            build.values = HoldingRows::valuesOf(held, *cards, *index);
        } else {
            build.rows = engine->build(held, *cards, *index, binders);
            // Sorting happens here, away from the window, with the filters captured at the start.
            // The reply checks that they still hold.
            build.order = HoldingRows::order(build.rows, query, game, sort);
            build.binderCounts = marrowby::binderCounts(*items);
            build.allCount = items->size();
        }
        build.breakdown = marrowby::breakdowns(held, *cards, valuation.get(), *index, currency);
        return build;
    };
    TaskRunner* runner = m_model->runner();
    // The future itself, so the rows are moved out of it: a copy of a big collection's rows here
    // would stall the window.
    runner->later(runner->run(std::move(work)), this,
                  [this, valuesOnly, query = m_query, game = m_game,
                   sort = m_sort](QFuture<Result<Build>> done) mutable {
                      // Cleared whatever the outcome. If a failed build left it set, later calls
                      // of rebuild() would stop at m_buildAgain and nothing would be built again.
                      m_building = false;
                      Result<Build> result = takeResult(done);
                      if (result.ok()) {
                          Build& build = result.value();
                          // The user may have typed, picked a game or sorted during the build.
                          // Dropping the order makes reorder() work out a new one from the current
                          // choices.
                          if (query != m_query || game != m_game || sort != m_sort)
                              build.order.reset();
                          apply(std::move(build), valuesOnly);
                      } else {
                          // Only memory can run out here: the next change builds everything.
                          m_fullRebuild = m_fullRebuild || !valuesOnly;
                      }
                      // Asks through scheduleRevalue() because m_fullRebuild already records the
                      // kind of build due, and because a page hidden by then should wait.
                      if (std::exchange(m_buildAgain, false)) scheduleRevalue();
                  });
}

// The engine gets its rows or values first, as the steps below read from it. reorder() comes near
// the end, since it needs the new m_games and m_itemCount, and rebuilt() is emitted once
// everything agrees.
void CollectionPage::apply(Build build, bool valuesOnly) {
    // New values go into the rows in place; rows replaced are freed on the runner, which is no
    // GUI work either.
    if (valuesOnly)
        m_engine->setValues(std::move(build.values));
    else
        m_model->runner()->release(m_engine->install(std::move(build.rows)));
    m_itemCount = build.itemCount;
    m_breakdown = std::move(build.breakdown);
    m_games = m_breakdown.games;
    if (!m_model->isLocalLoaded()) {
        // Not an empty case: the holdings are not in yet, or could not be read.
        showReading();
    } else {
        // Asks for the whole collection and not for m_itemCount: an empty binder in a filled
        // collection keeps the main page, with the binder chips needed to leave it.
        m_stack->setCurrentIndex(m_model->items().empty() ? 0 : 1);
    }
    m_exportAction->setEnabled(!m_model->items().empty());
    m_notice->setText(noticeText());
    m_notice->setVisible(!m_notice->text().isEmpty());
    // Binder counts and the games in view do not depend on values.
    if (!valuesOnly) {
        m_binderCounts = std::move(build.binderCounts);
        m_allCount = build.allCount;
        renderBinders();
        renderGameChips();
    }
    renderBreakdowns();
    refreshStatus();
    // After a build of values alone there is no order yet, so reorder() sorts here, now that the
    // new values are in the rows.
    reorder(std::move(build.order));
    emit rebuilt();
}

// Shown from the start and after builds that end before the store has been read. The same page
// serves for waiting and for a failed read.
void CollectionPage::showReading() {
    const auto& failure = m_model->storeFailure();
    const QString title = failure ? QStringLiteral("Couldn't read your collection")
                                  : QStringLiteral("Reading your collection");
    // The title tells the two states apart. While it stays the same, repeated builds keep the
    // existing widget instead of making it again.
    if (title != m_readingTitle) {
        m_readingTitle = title;
        // takeAt() hands over the layout item, and the widget in it is a separate object, so both
        // are deleted.
        while (QLayoutItem* item = m_reading->layout()->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        m_reading->layout()->addWidget(
            new EmptyState(title,
                           failure ? qs(LoadFailure::from(*failure, {}).message())
                                   : QStringLiteral("Your holdings and binders are on their way."),
                           QStringLiteral("internaldrive"), m_reading));
    }
    m_stack->setCurrentWidget(m_reading);
}

// An order is a list of indexes into the engine's rows, so filtering and sorting move no row data.
// Without one, it is worked out here from the current query, game and sort.
void CollectionPage::reorder(std::optional<std::vector<int>> order) {
    if (!order) order = m_engine->order(m_query, m_game, m_sort);
    // The limit of two games is the one renderGameChips() uses, so table and chips change over
    // together.
    m_tableModel->setRows(m_engine.get(), std::move(*order), m_games.size() >= 2,
                          m_model->locale().name);
    m_table->setFixedHeight(tableHeight());
    m_countLine->setText(rowCountLine());
    const HoldingSort first = m_sort.empty() ? HoldingSort{} : m_sort.front();
    const auto* column =
        std::find(std::begin(holdingTableColumns), std::end(holdingTableColumns), first.column);
    // Section -1 shows no arrow. That covers an empty chain as well as a sort from the menu on
    // something the table has no column for.
    if (column == std::end(holdingTableColumns) || m_sort.empty())
        m_table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    else
        m_table->horizontalHeader()->setSortIndicator(
            int(column - std::begin(holdingTableColumns)),
            first.ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    // The rows have new positions now, so the view's selection is made again from the ids.
    reselect();
}

// Turns the selected ids into ranges of neighbouring rows, so a large selection reaches the view
// as few pieces. With rows 2, 3, 4 and 7 of 9 selected, it makes the ranges 2 to 4 and 7 to 7.
void CollectionPage::reselect() {
    m_reselecting = true;
    QItemSelection selection;
    std::set<std::string> shown;
    int start = -1;
    const int count = m_tableModel->rowCount();
    const int last = m_tableModel->columnCount() - 1;
    // Goes one step past the last row to close a range that reaches the end. With 5 rows and rows
    // 3 and 4 selected, the step at 5 adds the range 3 to 4; the test i < count keeps that step
    // from reading a row.
    for (int i = 0; i <= count; ++i) {
        const bool selected = i < count && m_selection.contains(m_tableModel->row(i)->id);
        if (selected) {
            shown.insert(m_tableModel->row(i)->id);
            if (start < 0) start = i;
        } else if (start >= 0) {
            selection.select(m_tableModel->index(start, 0), m_tableModel->index(i - 1, last));
            start = -1;
        }
    }
    m_table->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    // Holdings the filter hides leave the selection, so Delete cannot remove something out of
    // sight. Clearing the filter does not select them again.
    m_selection = std::move(shown);
    m_reselecting = false;
}

// Makes the row anew on every full build: All cards, one chip for each binder, the New binder
// button and, with a binder selected, its menu. A click just sets the model's filter; the chips
// follow when the build it sets off is in.
void CollectionPage::renderBinders() {
    while (QLayoutItem* item = m_binderFlow->takeAt(0)) {
        if (QWidget* widget = item->widget()) widget->deleteLater();
        delete item;
    }
    // The old button was among the widgets just let go, so the pointer must not be kept. It stays
    // null while no binder is selected.
    m_binderMenu = nullptr;
    const std::optional<std::string>& filter = m_model->binderFilter();
    m_binderFlow->addWidget(new Chip(
        QStringLiteral("All cards · ") + groupedCount(m_allCount, m_model->locale().name), !filter,
        [this] { m_model->setBinderFilter(std::nullopt); }, m_binders));
    const Portfolio* selected = nullptr;
    for (const Portfolio& binder : m_model->portfolios()) {
        const auto found = m_binderCounts.find(binder.id);
        // A binder without holdings may have no entry in the counts, and then shows 0.
        const std::size_t count = found == m_binderCounts.end() ? 0 : found->second;
        // Without a filter this comparison is false for every binder, which leaves All cards as
        // the selected chip.
        const bool isSelected = filter == binder.id;
        if (isSelected) selected = &binder;
        const QString shownCount =
            QStringLiteral(" · ") + groupedCount(count, m_model->locale().name);
        auto* chip = new Chip(
            QString::fromStdString(binder.name) + shownCount, isSelected,
            [this, id = binder.id] { m_model->setBinderFilter(id); }, m_binders);
        // A long name gives way in a narrow row; the count stays.
        chip->setKeptEnd(shownCount);
        chip->setContextMenuPolicy(Qt::CustomContextMenu);
        // The binder is captured by value, because the model's list can change while the chip or
        // its menu is still in use.
        connect(chip, &QWidget::customContextMenuRequested, this,
                [this, chip, binder](const QPoint& pos) {
                    QMenu menu;
                    menu.addAction(QStringLiteral("Rename…"), this, [this, binder] {
                        openBinderSheet(BinderSheet::Mode::rename(binder));
                    });
                    menu.addAction(QStringLiteral("Remove Binder"), this,
                                   [this, binder] { removeBinder(binder); });
                    menu.exec(chip->mapToGlobal(pos));
                });
        m_binderFlow->addWidget(chip);
    }
    auto* add = new GlassButtonStyle(QStringLiteral("New binder"), m_binders);
    add->setSymbol(QStringLiteral("plus"));
    connect(add, &QPushButton::clicked, this,
            [this] { openBinderSheet(BinderSheet::Mode::create()); });
    m_binderFlow->addWidget(add);
    if (selected) {
        m_binderMenu = new QToolButton(m_binders);
        m_binderMenu->setText(QStringLiteral("Binder"));
        m_binderMenu->setAutoRaise(true);
        m_binderMenu->setPopupMode(QToolButton::InstantPopup);
        auto* menu = new QMenu(m_binderMenu);
        // `selected` points into the model's list, so the binder is copied before the menu's
        // actions keep it for later.
        const Portfolio binder = *selected;
        menu->addAction(QStringLiteral("Rename…"), this,
                        [this, binder] { openBinderSheet(BinderSheet::Mode::rename(binder)); });
        menu->addAction(QStringLiteral("Remove Binder"), this,
                        [this, binder] { removeBinder(binder); });
        m_binderMenu->setMenu(menu);
        m_binderFlow->addWidget(m_binderMenu);
    }
}

void CollectionPage::renderGameChips() {
    auto* flow = static_cast<FlowLayout*>(m_gameChips->layout());
    while (QLayoutItem* item = flow->takeAt(0)) {
        // A click on a chip comes straight here through setGame(), so the chip may still be
        // running its own handler. deleteLater() lets that finish first.
        if (QWidget* widget = item->widget()) widget->deleteLater();
        delete item;
    }
    m_gameChips->setVisible(m_games.size() >= 2);
    // With one game or none there is nothing to choose, so the row stays empty and hidden.
    if (m_games.size() < 2) return;
    flow->addWidget(new GameChip(
        std::nullopt, std::nullopt, !m_game, [this] { setGame(std::nullopt); }, m_gameChips));
    for (const std::string& slug : m_games) {
        // A click on the chosen game lets go of it: with A chosen, A goes back to all games, while
        // B switches to B.
        flow->addWidget(new GameChip(
            QString::fromStdString(slug), std::nullopt, m_game == slug,
            [this, slug] { setGame(m_game == slug ? std::nullopt : std::optional(slug)); },
            m_gameChips));
    }
}

void CollectionPage::renderBreakdowns() {
    m_breakdowns->render(m_breakdown);
}

// Sets the text at once with the last known count, then sets it again when the store has counted
// the changes that wait. Signed out there is nothing to sync, so nothing is counted.
void CollectionPage::refreshStatus() {
    const bool signedIn = m_model->isSignedIn();
    m_statusIcon->setPixmap(Symbols::pixmap(signedIn ? u"checkmark.icloud" : u"internaldrive", 14,
                                            signedIn ? Theme::accent() : Theme::secondary(),
                                            devicePixelRatioF()));
    m_status->setText(statusLine());
    if (!signedIn) return;
    // Each call takes a new number, and an answer with an older one is dropped. Otherwise a slow
    // early count could overwrite a later one.
    const int generation = ++m_pendingGeneration;
    QPointer<CollectionPage> guard(this);
    // The task holds the store by its shared pointer, so the count can finish even if the page has
    // gone.
    std::shared_ptr<LocalStore> store = m_model->store();
    TaskRunner* runner = m_model->runner();
    auto counted = runner->run([store](std::stop_token) { return store->pendingCount(); });
    runner->later(counted, this, [guard, generation](Result<std::int64_t> result) {
        if (!guard || guard->m_pendingGeneration != generation) return;
        guard->m_pending = result.ok() ? result.value() : 0;
        guard->m_status->setText(guard->statusLine());
    });
}

// Does nothing while hidden, since showEvent() asks for the valuation anyway. While shown, signals
// that leave the key as it was cost no second request.
void CollectionPage::refreshValuationIfKeyChanged() {
    if (!m_visible) return;
    const QString key = valuationKey(*m_model);
    if (key == m_lastKey) return;
    m_lastKey = key;
    m_model->refreshValuation();
}

void CollectionPage::showEvent(QShowEvent* event) {
    NavPage::showEvent(event);
    // Spontaneous events come from the window system, for instance when a minimised window
    // returns. hideEvent() skips them too, so a minimised page still counts as visible and goes on
    // building.
    if (event->spontaneous()) return;
    m_visible = true;
    if (m_stale) rebuild();
    // Noted before the request, so a later signal with the same choices does not ask again.
    m_lastKey = valuationKey(*m_model);
    m_model->refreshValuation();
    m_model->refreshSummaries();
}

void CollectionPage::hideEvent(QHideEvent* event) {
    NavPage::hideEvent(event);
    if (!event->spontaneous()) m_visible = false;
}

void CollectionPage::resizeEvent(QResizeEvent* event) {
    NavPage::resizeEvent(event);
    m_overlay->setGeometry(rect());
    const int height = event->size().height();
    // A change of width alone leaves the hero's form and the table's height as they are. The new
    // height is stored first because tableHeight() reads it; at 719 px the hero turns short, at
    // 720 px it does not.
    if (height != m_pageHeight) {
        m_pageHeight = height;
        m_hero->setShort(height < 720);
        m_table->setFixedHeight(tableHeight());
    }
}

// A click on a selected row means the whole selection, in table order; a click on another row
// means that row alone. With a and b selected, a click on c gives just c and leaves the selection
// as it is. A row that does not exist gives an empty list.
std::vector<std::string> CollectionPage::contextIds(int row) const {
    const HoldingRowData* clicked = m_tableModel->row(row);
    if (!clicked) return {};
    if (m_selection.contains(clicked->id)) {
        std::vector<std::string> ids;
        for (int i = 0; i < m_tableModel->rowCount(); ++i)
            if (m_selection.contains(m_tableModel->row(i)->id))
                ids.push_back(m_tableModel->row(i)->id);
        return ids;
    }
    return {clicked->id};
}

// Edit is offered for a single holding that the model still has. The ids are fixed when the menu
// is made, so a selection that changes later does not change what Remove acts on. The page is the
// menu's parent, and showTableMenu() has it deleted on closing.
QMenu* CollectionPage::contextMenu(const std::vector<std::string>& ids) {
    auto* menu = new QMenu(this);
    const auto& items = m_model->items();
    if (ids.size() == 1 && std::any_of(items.begin(), items.end(), [&](const CollectionItem& item) {
            return item.id == ids.front();
        }))
        menu->addAction(QStringLiteral("Edit…"), this,
                        [this, id = ids.front()] { openEditor(id); });
    const QString remove = ids.size() < 2
                               ? QStringLiteral("Remove from Collection")
                               : QStringLiteral("Remove ") + QString::number(ids.size()) +
                                     QStringLiteral(" from Collection");
    menu->addAction(remove, this, [this, ids] { removeHoldings(ids); });
    return menu;
}

void CollectionPage::showTableMenu(const QPoint& pos) {
    const QModelIndex index = m_table->indexAt(pos);
    // The space below the last row has no index and gets no menu.
    if (!index.isValid()) return;
    QMenu* menu = contextMenu(contextIds(index.row()));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // popup() returns at once, so the menu has to live on the heap and go by itself when it
    // closes.
    menu->popup(m_table->viewport()->mapToGlobal(pos));
}

// Looks the ids up in the model and passes over those no longer there. The holdings are copied
// out, because the model's own list changes as they are removed.
void CollectionPage::removeHoldings(const std::vector<std::string>& ids) {
    const auto& items = m_model->items();
    std::vector<CollectionItem> removed;
    for (const std::string& id : ids) {
        const auto found = std::find_if(items.begin(), items.end(),
                                        [&](const CollectionItem& item) { return item.id == id; });
        if (found != items.end()) removed.push_back(*found);
    }
    m_model->removeAll(removed, m_undo, true);
}

void CollectionPage::deleteSelection() {
    std::vector<std::string> ids;
    for (int i = 0; i < m_tableModel->rowCount(); ++i)
        if (m_selection.contains(m_tableModel->row(i)->id)) ids.push_back(m_tableModel->row(i)->id);
    removeHoldings(ids);
    // The table keeps its rows until a build comes in. Clearing the selection now means a second
    // key press does not send the same holdings again.
    m_selection.clear();
    reselect();
}

// Opens the sheet at once if the model knows the card, or else after fetching it. An id that is no
// longer held is ignored.
void CollectionPage::openEditor(const std::string& id) {
    const auto& items = m_model->items();
    const auto found = std::find_if(items.begin(), items.end(),
                                    [&](const CollectionItem& item) { return item.id == id; });
    if (found == items.end()) return;
    // A copy, as presentEditor() should not depend on a place in a list that can change while the
    // sheet is open.
    const CollectionItem item = *found;
    if (m_model->cards().contains(item.cardId)) {
        presentEditor(item);
        return;
    }
    // Never an empty sheet: fetch the card first, then open it if the same holding is still
    // asked for.
    m_editing = id;
    QPointer<CollectionPage> guard(this);
    m_model->runner()->later(m_model->refreshSummaries(), this, [guard, id] {
        if (!guard || guard->m_editing != id) return;
        guard->m_editing.reset();
        // Looked up again because the holding may have been edited or removed during the fetch. If
        // it is gone, or its card is still unknown, no sheet opens.
        const auto& now = guard->m_model->items();
        const auto still = std::find_if(now.begin(), now.end(),
                                        [&](const CollectionItem& item) { return item.id == id; });
        if (still != now.end() && guard->m_model->cards().contains(still->cardId))
            guard->presentEditor(*still);
    });
}

// The model must know the card, because at() has no answer for a missing one; both callers check
// that first.
void CollectionPage::presentEditor(const CollectionItem& item) {
    m_editing = item.id;
    const CardSummary card = m_model->cards().at(item.cardId);
    QDialog* sheet = openHoldingSheet(this, *m_model, card, {{item.printingId, item.printingLabel}},
                                      item.printingId, item,
                                      std::string(defaultCurrency(m_model->market())), m_undo);
    connect(sheet, &QDialog::finished, this, [this] { m_editing.reset(); });
}

// The filter goes first, so the page is not left filtering by a binder that no longer exists.
void CollectionPage::removeBinder(const Portfolio& binder) {
    if (m_model->binderFilter() == binder.id) m_model->setBinderFilter(std::nullopt);
    m_model->removeBinder(binder);
}

void CollectionPage::openBinderSheet(BinderSheetMode mode) {
    openBinderSheetFor(this, *m_model, std::move(mode));
}

DiskSync DiskSync::system() {
    // QFile::encodeName() turns the Qt path into the bytes the file system uses for names.
    return {FileSync::syncFile, [](const QString& folder) {
                FileSync::syncFolder(QFile::encodeName(folder).toStdString());
            }};
}

QString CollectionPage::exportFileName(Date now) {
    return QStringLiteral("Tesmira collection ") + QString::fromStdString(dayString(now)) +
           QStringLiteral(".csv");
}

// Just a count of 1 takes the singular; 0 takes the plural.
QString CollectionPage::exportToast(std::size_t count, std::string_view locale) {
    return QStringLiteral("Exported ") + groupedCount(count, locale) +
           (count == 1 ? QStringLiteral(" holding as CSV") : QStringLiteral(" holdings as CSV"));
}

QString CollectionPage::exportFailedToast(const QString& reason) {
    return QStringLiteral("That file couldn't be saved (") + reason + QStringLiteral(").");
}

// An empty collection opens no dialog, and a cancelled dialog ends without a toast. After that,
// the user gets a toast for success or failure alike.
void CollectionPage::exportCSV() {
    if (m_model->items().empty()) return;
    const std::optional<QString> path =
        m_dialogs->savePath(this, exportFileName(toDate(m_model->clock()->wallNow())));
    if (!path) return;
    // Made after the dialog closes, so it holds what the model has then and not what it had when
    // the dialog opened.
    const std::string text = m_model->exportCSV();
    // The text goes to a temporary file beside the target, renamed over it only once whole: a
    // failed export leaves the file that was there as it was (the temporary goes with `file`).
    // The flush and the sync come first: commit() would rename a file whose last buffered write
    // failed, and one whose own sync failed (a full disk or an I/O error that a network mount
    // reports only then).
    QSaveFile file(*path);
    std::optional<QString> failure;
    // The steps stop at the first that fails, so commit() is reached after a full write, flush and
    // sync. A short write counts as failed: 900 bytes taken out of 1000 is not a whole file.
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(text.data(), qint64(text.size())) != qint64(text.size()) || !file.flush()) {
        failure = file.errorString();
    } else if (const int error = m_sync.file(file.handle()); error != 0) {
        // The sync reports its own error number, which the QSaveFile knows nothing of, so the text
        // is made from that number.
        failure = qt_error_string(error);
    } else if (!file.commit()) {
        failure = file.errorString();
    }
    if (failure) {
        m_model->toasts()->show(exportFailedToast(*failure), true);
        return;
    }
    // The new name lasts through a power cut too.
    m_sync.folder(QFileInfo(*path).absolutePath());
    m_model->toasts()->show(exportToast(m_model->items().size(), m_model->locale().name));
}

void CollectionPage::importCSV() {
    if (const std::optional<QString> path = m_dialogs->openPath(this)) importCSV(*path);
}

void CollectionPage::importCSV(const QString& path) {
    // Reading, parsing and the preview's figures run on the runner, so a big file never holds
    // the window; a busy cursor over the page says it is being read.
    if (m_readingFiles++ == 0) setCursor(Qt::BusyCursor);
    TaskRunner* runner = m_model->runner();
    // Takes the path and the locale by value and leaves the page alone, since it runs on another
    // thread. A null result stands for a file that could not be read.
    auto read = runner->run([path, locale = m_model->locale().name](
                                std::stop_token) -> std::shared_ptr<const CSVPreview> {
        std::optional<CollectionCSV::ImportResult> result = importHoldingsFile(path, importLimit);
        if (!result) return nullptr;
        auto preview = std::make_shared<CSVPreview>(CSVPreview{
            QUuid::createUuid(), QFileInfo(path).fileName(), std::move(*result), std::nullopt});
        // Reads preview->result, because `result` was moved into the preview just above.
        preview->figures = ImportFigures::of(preview->result, locale);
        return preview;
    });
    runner->later(read, this, [this](Result<std::shared_ptr<const CSVPreview>> preview) {
        // Imports may overlap. With two files the count goes to 2, and the normal cursor returns
        // when the second one is done, not the first.
        if (--m_readingFiles == 0) unsetCursor();
        // Covers a task that failed and one that ended without a preview; the user gets the same
        // toast for both.
        if (!preview.ok() || !preview.value()) {
            m_model->toasts()->show(QStringLiteral("That file couldn't be read."), true);
            return;
        }
        presentPreview(std::move(preview.value()));
    });
}

void CollectionPage::presentPreview(std::shared_ptr<const CSVPreview> preview) {
    m_preview = std::move(preview);
    emit previewChanged();
    QDialog* sheet = openImportPreviewSheet(this, *m_model, m_preview);
    const QUuid id = m_preview->id;
    // The id guards against overlapping imports: if preview B has replaced A, closing A's sheet
    // leaves B in place.
    connect(sheet, &QDialog::finished, this, [this, id] {
        if (m_preview && m_preview->id == id) m_preview.reset();
    });
}

// Takes the first local CSV and ignores the rest; the case of the ending does not matter. Of
// a.txt, B.CSV and c.csv it imports B.CSV. True means an import was started, not that the file
// could be read.
bool CollectionPage::handleDrop(const QList<QUrl>& urls) {
    for (const QUrl& url : urls) {
        if (!url.isLocalFile()) continue;
        const QString path = url.toLocalFile();
        if (QFileInfo(path).suffix().toLower() != QStringLiteral("csv")) continue;
        importCSV(path);
        return true;
    }
    return false;
}

// The size is set before showing, as no layout does it, and raise() puts the frame above the
// page's other children.
void CollectionPage::setDropping(bool dropping) {
    m_dropping = dropping;
    m_overlay->setGeometry(rect());
    m_overlay->setVisible(dropping);
    if (dropping) m_overlay->raise();
}

void CollectionPage::dragEnterEvent(QDragEnterEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    // Any local file is let in here; handleDrop() looks at the ending once the file is dropped.
    if (std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); })) {
        event->acceptProposedAction();
        setDropping(true);
    }
}

void CollectionPage::dragLeaveEvent(QDragLeaveEvent* event) {
    NavPage::dragLeaveEvent(event);
    setDropping(false);
}

void CollectionPage::dropEvent(QDropEvent* event) {
    // Qt sends no leave event after a drop, so the frame has to be taken down here.
    setDropping(false);
    if (handleDrop(event->mimeData()->urls()))
        event->acceptProposedAction();
    else
        event->ignore();
}

}  // namespace marrowby
