// The Collection tab: the value headline, binder chips, the sync status, and either the
// holdings table with its breakdowns or the completion of the sets the user has started.
#pragma once

#include "MarrowbyCore/Store/CollectionCSV.h"
#include "MarrowbyFeatures/Collection/HoldingRows.h"
#include "MarrowbyFeatures/RootView/AppContext.h"

#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class QAction;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QMenu;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace marrowby {

class AppModel;
class BinderSheetMode;
class CollectionBreakdowns;
class CollectionHero;
class CollectionSetsProgress;
class FlowLayout;
class HoldingsTableModel;
class HoldingsTableView;
class UndoManager;
struct Portfolio;

// Where the file dialogs come from; tests hand in paths.
class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // Starts in exportFolder() of the folder last saved to, and remembers the folder chosen.
    [[nodiscard]] virtual std::optional<QString> savePath(QWidget* parent,
                                                          const QString& proposedName);
    [[nodiscard]] virtual std::optional<QString> openPath(QWidget* parent);

    // The last folder used while it still exists, else the user's Documents folder (the home
    // folder when there is none); never the process's working folder.
    [[nodiscard]] static QString exportFolder(const QString& lastUsed);
};

// How an export is put on the disk; tests hand in syncs that fail or record.
struct DiskSync {
    // 0 once the open file's bytes are on the disk, else the errno of the failed sync.
    std::function<int(int fd)> file;
    // Makes the rename in the folder last.
    std::function<void(const QString& folder)> folder;

    [[nodiscard]] static DiskSync system();
};

// What the import preview shows of a parse: its counts grouped for the locale, and only as many
// binder names as fit on a screen.
struct ImportFigures {
    static constexpr std::size_t listedBinders = 20;

    QString ready;
    QString skipped;
    QString binders;
    QString binderLine;  // "Binders: A, B and 1,234 more"; empty without binders

    [[nodiscard]] static ImportFigures of(const CollectionCSV::ImportResult& result,
                                          std::string_view locale);
};

struct CSVPreview {
    QUuid id;
    QString fileName;
    CollectionCSV::ImportResult result;
    // Made with the parse off the GUI thread; the sheet makes them when they are missing.
    std::optional<ImportFigures> figures = std::nullopt;
};

class CollectionPage final : public NavPage {
    Q_OBJECT

public:
    explicit CollectionPage(const PageEnv& env, std::shared_ptr<FileDialogs> dialogs = nullptr,
                            QWidget* parent = nullptr);
    ~CollectionPage() override;

    [[nodiscard]] QList<QWidget*> toolbarItems() const override;

    // State.
    [[nodiscard]] int tab() const { return m_tab; }
    void setTab(int tab);
    [[nodiscard]] const QString& query() const { return m_query; }
    void setQuery(const QString& query);
    [[nodiscard]] const std::optional<std::string>& game() const { return m_game; }
    void setGame(std::optional<std::string> game);
    [[nodiscard]] const HoldingSortChain& sortOrder() const { return m_sort; }
    void setSortOrder(HoldingSortChain chain);
    void clickHeader(int section);
    [[nodiscard]] const std::set<std::string>& selection() const { return m_selection; }
    void setSelection(std::set<std::string> ids);
    [[nodiscard]] const std::optional<std::string>& editing() const { return m_editing; }
    [[nodiscard]] const std::shared_ptr<const CSVPreview>& preview() const { return m_preview; }
    // A chosen or dropped file is being read and parsed; its preview or refusal follows.
    [[nodiscard]] bool isReadingFile() const { return m_readingFiles > 0; }
    [[nodiscard]] bool dropping() const { return m_dropping; }
    // The value chart's selected day; the hero hands it on to its chart.
    [[nodiscard]] const std::optional<Date>& chartSelection() const { return m_chartSelection; }
    void setChartSelection(std::optional<Date> day);
    [[nodiscard]] bool showsEmptyState() const;
    // What the page shows until the store's lists are in: still reading, or why it could not.
    [[nodiscard]] bool showsReadingState() const;
    // The line over the page: changes not being saved (a temporary store), or why the store
    // could not be read; empty when there is nothing to say.
    [[nodiscard]] QString noticeText() const;

    // What the table shows, in order.
    [[nodiscard]] std::vector<HoldingRowData> rows() const;
    [[nodiscard]] std::vector<std::string> gamesInView() const;
    [[nodiscard]] QString rowCountLine() const;
    [[nodiscard]] QString statusLine() const;
    [[nodiscard]] int tableHeight() const;
    [[nodiscard]] static QString valuationKey(const AppModel& model);
    [[nodiscard]] const HoldingRows& engine() const { return *m_engine; }
    // The rows are about to be built, or being built on the model's runner; rows() shows the
    // last ones until then.
    [[nodiscard]] bool isBuilding() const { return m_building || m_rebuildQueued; }

    // Actions.
    void openEditor(const std::string& id);
    void removeHoldings(const std::vector<std::string>& ids);
    void deleteSelection();
    void removeBinder(const Portfolio& binder);
    void exportCSV();
    void setDiskSync(DiskSync sync) { m_sync = std::move(sync); }
    void importCSV();
    void importCSV(const QString& path);
    bool handleDrop(const QList<QUrl>& urls);
    // The rows' context menu for these ids; the caller owns it.
    [[nodiscard]] QMenu* contextMenu(const std::vector<std::string>& ids);
    // The ids a right-click on the table row `row` acts on.
    [[nodiscard]] std::vector<std::string> contextIds(int row) const;

    [[nodiscard]] static QString exportFileName(Date now);
    [[nodiscard]] static QString exportToast(std::size_t count, std::string_view locale);
    // The warning when the file could not be written, with the system's reason.
    [[nodiscard]] static QString exportFailedToast(const QString& reason);
    static constexpr qint64 importLimit = 20'000'000;

    // Parts, for tests and screenshots.
    [[nodiscard]] HoldingsTableView* table() const { return m_table; }
    [[nodiscard]] HoldingsTableModel* tableModel() const { return m_tableModel; }
    [[nodiscard]] QWidget* binderRow() const { return m_binders; }
    [[nodiscard]] QToolButton* binderMenuButton() const { return m_binderMenu; }
    [[nodiscard]] QWidget* gameChips() const { return m_gameChips; }
    [[nodiscard]] QLineEdit* filterField() const { return m_filter; }
    [[nodiscard]] QMenu* csvMenu() const { return m_csvMenu; }
    [[nodiscard]] QAction* exportAction() const { return m_exportAction; }
    [[nodiscard]] QAction* deleteAction() const { return m_deleteAction; }
    [[nodiscard]] CollectionBreakdowns* breakdowns() const { return m_breakdowns; }
    [[nodiscard]] CollectionHero* hero() const { return m_hero; }
    [[nodiscard]] CollectionSetsProgress* setsProgress() const { return m_setsProgress; }
    [[nodiscard]] QWidget* dropOverlay() const { return m_overlay; }
    [[nodiscard]] QLabel* statusLabel() const { return m_status; }

signals:
    // The rows were built again from the model.
    void rebuilt();
    void previewChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void scheduleRebuild();
    // The same, when only the valuation changed.
    void scheduleRevalue();
    struct Build;
    // Builds the rows, breakdowns and order on the runner, then applies them.
    void rebuild();
    void apply(Build build, bool valuesOnly);
    void showReading();
    // The table in `order`, or in the one the filters and sort make now.
    void reorder(std::optional<std::vector<int>> order = std::nullopt);
    void reselect();
    void renderBinders();
    void renderGameChips();
    void renderBreakdowns();
    void refreshStatus();
    void refreshValuationIfKeyChanged();
    void setDropping(bool dropping);
    void presentEditor(const CollectionItem& item);
    void presentPreview(std::shared_ptr<const CSVPreview> preview);
    void openBinderSheet(BinderSheetMode mode);
    void showTableMenu(const QPoint& pos);
    [[nodiscard]] QWidget* buildMain();
    [[nodiscard]] QWidget* buildEmpty();

    PageEnv m_env;
    AppModel* m_model;
    UndoManager* m_undo;
    std::shared_ptr<FileDialogs> m_dialogs;
    DiskSync m_sync = DiskSync::system();

    int m_pageHeight = 820;
    int m_tab = 0;
    QString m_query;
    std::optional<std::string> m_game;
    HoldingSortChain m_sort{{HoldingColumn::value, false}};
    std::set<std::string> m_selection;
    std::optional<Date> m_chartSelection;
    std::optional<std::string> m_editing;
    std::shared_ptr<const CSVPreview> m_preview;
    int m_readingFiles = 0;
    bool m_dropping = false;

    // Shared with the build running on the runner, which may outlive the page.
    std::shared_ptr<HoldingRows> m_engine;
    std::size_t m_itemCount = 0;  // the binder's holdings the rows come from
    std::vector<std::string> m_games;
    // All holdings and those of each binder, as the rows were built.
    std::size_t m_allCount = 0;
    std::unordered_map<std::string, std::size_t> m_binderCounts;
    HoldingBreakdowns m_breakdown;
    bool m_rebuildQueued = false;
    // A change came while the page was hidden: it rebuilds when shown again. A big collection's
    // rows are not rebuilt for every refresh nobody sees.
    bool m_stale = false;
    // Something besides the valuation changed since the last rebuild; the first is whole.
    bool m_fullRebuild = true;
    bool m_building = false;
    bool m_buildAgain = false;
    bool m_reselecting = false;
    bool m_visible = false;
    QString m_lastKey;
    std::int64_t m_pending = 0;
    int m_pendingGeneration = 0;

    QStackedWidget* m_stack = nullptr;
    QLabel* m_notice = nullptr;
    QWidget* m_reading = nullptr;  // holds one EmptyState: still reading, or why it could not
    QString m_readingTitle;
    QScrollArea* m_scroll = nullptr;
    CollectionHero* m_hero = nullptr;
    QWidget* m_binders = nullptr;
    FlowLayout* m_binderFlow = nullptr;
    QToolButton* m_binderMenu = nullptr;
    QLabel* m_statusIcon = nullptr;
    QLabel* m_status = nullptr;
    QButtonGroup* m_viewGroup = nullptr;
    QWidget* m_holdings = nullptr;
    QWidget* m_sets = nullptr;
    CollectionSetsProgress* m_setsProgress = nullptr;
    CollectionBreakdowns* m_breakdowns = nullptr;
    QLabel* m_countLine = nullptr;
    QLineEdit* m_filter = nullptr;
    QWidget* m_gameChips = nullptr;
    HoldingsTableView* m_table = nullptr;
    HoldingsTableModel* m_tableModel = nullptr;
    QAction* m_deleteAction = nullptr;
    QToolButton* m_csvButton = nullptr;
    QMenu* m_csvMenu = nullptr;
    QAction* m_exportAction = nullptr;
    QWidget* m_overlay = nullptr;
};

}  // namespace marrowby
