// The card page's sections, drawn from the page's state and the model: the header, the prices,
// the price history panel, the other printings and the attribution, and the frame that places
// them in the wide or narrow layout.
#pragma once

#include "MarrowbyCore/JSON/Date.h"
#include "MarrowbyCore/Models/PriceHistory.h"
#include "MarrowbyUI/Prices/ChartPoint.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

class QLabel;
class QStackedWidget;

namespace marrowby {

class AppModel;
class CardDetailView;
class Chip;
class PriceChart;
struct PageEnv;

// The price history group in its bracketed card. It stays for the page's life so that the chart
// keeps its hover and focus; a redraw hands it the page's state.
class CardHistoryPanel final : public QWidget {
    Q_OBJECT
public:
    explicit CardHistoryPanel(CardDetailView& page, QWidget* parent = nullptr);

    void showState(const CardDetailView& page, const AppModel& model);
    // The readout only, for a new selection.
    void showSelection(const CardDetailView& page, const AppModel& model);

    [[nodiscard]] PriceChart* chart() const { return m_chart; }
    [[nodiscard]] bool chartShown() const;
    [[nodiscard]] QString emptyMessage() const;
    [[nodiscard]] QString readout() const;
    [[nodiscard]] QString marketNote() const;
    [[nodiscard]] QString lowHigh() const;
    [[nodiscard]] bool badgeShown() const;
    [[nodiscard]] const std::vector<Chip*>& rangeChips() const { return m_ranges; }

    // The readout's text: the point's UTC day, two spaces, its amount.
    [[nodiscard]] static QString readoutText(const std::vector<ChartPoint>& points,
                                             std::optional<Date> selection,
                                             const std::string& currency,
                                             const std::string& locale);

private:
    QWidget* m_badge;
    QLabel* m_readout;
    QLabel* m_note;
    QStackedWidget* m_area;
    PriceChart* m_chart;
    QLabel* m_message;
    QLabel* m_lowHigh;
    std::vector<Chip*> m_ranges;
    std::vector<ChartPoint> m_points;
    std::string m_currency;
};

namespace cardpage {

// One redraw of the page's body.
struct Sections {
    CardDetailView& page;
    AppModel& model;
    const PageEnv& env;

    // Replaces the body's content; the history panel and the card image (made anew only for
    // another image or name) are kept across redraws.
    void fill(QWidget* body, CardHistoryPanel*& history, QPointer<QWidget>& image,
              std::optional<std::string>& imageFor) const;
};

}  // namespace cardpage
}  // namespace marrowby
