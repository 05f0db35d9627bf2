// The headline panel of the collection page: the value of the holdings shown, its moves today
// and against what was paid, the range and graph pickers, the value chart and its notes.
#pragma once

#include <QWidget>

#include <optional>
#include <string>

class QVBoxLayout;

namespace marrowby {

class AppModel;
struct Valuation;

// Reads the model only; its one action of its own is the retry of a cooldown.
class CollectionHero final : public QWidget {
    Q_OBJECT

public:
    explicit CollectionHero(AppModel& model, QWidget* parent = nullptr);

    void setShort(bool isShort);
    [[nodiscard]] bool isShort() const { return m_short; }

    // "value · US", with " · estimate" for mode "current".
    [[nodiscard]] static QString tagLabel(const std::string& mode, const std::string& market);
    // The binder's name, else "Collection value".
    [[nodiscard]] static QString title(const AppModel& model);
    // The notes sentences joined with one space.
    [[nodiscard]] static QString notes(const std::string& mode,
                                       const std::optional<Valuation>& valuation);
    // What the chart area shows: true for the chart (two points or more).
    [[nodiscard]] bool showsChart() const { return m_chart; }
    [[nodiscard]] QString text() const;  // every label's text, one per line

    static constexpr int chartHeight = 200;
    static constexpr int shortChartHeight = 110;

private:
    void render();

    AppModel& m_model;
    bool m_short = false;
    bool m_chart = false;
    QVBoxLayout* m_column;
    QWidget* m_panel = nullptr;
    QWidget* m_body = nullptr;
};

}  // namespace marrowby
