// The headline panel of the collection page: the value of the holdings shown, its moves today
// and against what was paid, the range and graph pickers, the value chart and its notes.
#pragma once

#include "MarrowbyCore/JSON/Date.h"
#include "MarrowbyFeatures/AppModel/LoadFailure.h"

#include <QWidget>

#include <optional>
#include <string>

class QButtonGroup;
class QLabel;
class QProgressBar;
class QVBoxLayout;

namespace marrowby {

class AppModel;
class ChangeBadge;
class CooldownStrip;
class PriceChart;
class PriceTag;
class SignHeader;
struct Valuation;

// Reads the model only; its one action of its own is the retry of a cooldown. Its widgets are
// made once and updated in place as the model changes, so the chart keeps its selection and a
// picker in use keeps the focus. The chart's selected day belongs to the page: setSelection()
// hands it on to the chart and selectionChanged() reports the chart's changes.
class CollectionHero final : public QWidget {
    Q_OBJECT
    // Read by name, so the launch probe links nothing of the page.
    Q_PROPERTY(bool showsValue READ showsValue)

public:
    explicit CollectionHero(AppModel& model, QWidget* parent = nullptr);
    ~CollectionHero() override;

    void setShort(bool isShort);
    [[nodiscard]] bool isShort() const { return m_short; }

    void setSelection(std::optional<Date> selection);
    [[nodiscard]] std::optional<Date> selection() const;

    // "value · US", with " · estimate" for mode "current".
    [[nodiscard]] static QString tagLabel(const std::string& mode, const std::string& market);
    // The binder's name, else "Collection value".
    [[nodiscard]] static QString title(const AppModel& model);
    // The notes sentences joined with one space.
    [[nodiscard]] static QString notes(const std::string& mode, const Valuation* valuation);

    // What is shown now, for tests and the page.
    [[nodiscard]] QString titleText() const;
    [[nodiscard]] PriceTag* tag() const { return m_tag; }
    [[nodiscard]] PriceChart* chart() const { return m_chart; }
    [[nodiscard]] QButtonGroup* rangePicker() const { return m_ranges; }
    [[nodiscard]] QButtonGroup* modePicker() const { return m_modes; }
    [[nodiscard]] bool showsBusy() const;
    // True once the collection is read and the tag shows its valuation, not a placeholder.
    [[nodiscard]] bool showsValue() const;
    [[nodiscard]] bool showsToday() const;
    [[nodiscard]] bool showsPaid() const;
    // True for the chart (two points or more).
    [[nodiscard]] bool showsChart() const;
    [[nodiscard]] bool showsStartsToday() const;
    // The value row's layout: pickers under the value block when the wide row does not fit.
    [[nodiscard]] bool isNarrow() const;
    // The notes line; the currency, market and failure notes, empty when absent.
    [[nodiscard]] QString notesText() const;
    [[nodiscard]] QString currencyNote() const;
    [[nodiscard]] QString marketNote() const;
    [[nodiscard]] QString failureNote() const;
    [[nodiscard]] CooldownStrip* cooldown() const { return m_cooldown; }
    // Every text shown, one per line: title, tag, rows, notes.
    [[nodiscard]] QString text() const;

    static constexpr int chartHeight = 200;
    static constexpr int shortChartHeight = 110;

signals:
    void selectionChanged(std::optional<marrowby::Date> selection);

private:
    class ValueRow;

    void updateHeader();
    void updateBusy();
    void updateValue();
    void updatePickers();
    void updateChart();
    void updateNotes();
    void updateFailure();

    AppModel& m_model;
    bool m_short = false;

    SignHeader* m_header;
    QProgressBar* m_busy = nullptr;
    ValueRow* m_valueRow;
    PriceTag* m_tag = nullptr;
    QString m_tagLabel;
    QLabel* m_today;
    QLabel* m_paid;
    ChangeBadge* m_todayBadge = nullptr;
    ChangeBadge* m_paidBadge = nullptr;
    QButtonGroup* m_ranges;
    QButtonGroup* m_modes;
    PriceChart* m_chart;
    QLabel* m_startsToday;
    QLabel* m_notes;
    QLabel* m_currencyNote;
    QLabel* m_marketNote;
    QLabel* m_failureNote;
    QVBoxLayout* m_column;
    CooldownStrip* m_cooldown = nullptr;
    std::optional<LoadFailure> m_cooldownFailure;
    QString m_cooldownWhat;
};

}  // namespace marrowby
