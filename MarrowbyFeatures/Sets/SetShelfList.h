// The sets of one game under their shelf headings, as one painted widget: a game can have a
// thousand sets, so no row is a widget, and only rows in view are painted and load symbols.
#pragma once

#include "MarrowbyCore/Models/CardSet.h"
#include "MarrowbyFeatures/AppModel/Navigation.h"
#include "MarrowbyFeatures/Sets/DesktopSetRow.h"
#include "MarrowbyUI/Effects/NeonText.h"

#include <QHash>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace marrowby {

class ImageLoader;
class ImageTicket;

// Headings stand 18 apart by shelf, rows 6 apart below their heading. The widget is as tall as
// its content; put it in a scroll area. A click on a row emits opened() with the set's route.
// From the keyboard, Up and Down move a current row (lit as under the pointer) and Return opens
// it; the widget's accessible description is the current row's label.
class SetShelfList final : public QWidget {
    Q_OBJECT

public:
    struct Shelf {
        std::string label;
        std::vector<CardSet> sets;
    };
    using Resolve = std::function<std::optional<QUrl>(const std::optional<std::string>&)>;

    SetShelfList(ImageLoader* loader, Resolve resolve, QWidget* parent = nullptr);
    ~SetShelfList() override;

    void setShelves(std::vector<Shelf> shelves, const QColor& tube,
                    const std::unordered_map<std::int64_t, int>& collected);
    // Only the counts changed: the rows are rebuilt, the symbols stay.
    void setCollected(const std::unordered_map<std::int64_t, int>& collected);

    [[nodiscard]] int rowCount() const { return static_cast<int>(m_rows.size()); }
    [[nodiscard]] const DesktopSetRow& row(int index) const;
    [[nodiscard]] QRectF rowRect(int index) const;
    [[nodiscard]] int rowAt(const QPointF& position) const;
    [[nodiscard]] int headingCount() const { return static_cast<int>(m_headings.size()); }
    [[nodiscard]] QString heading(int index) const;
    [[nodiscard]] int hoveredRow() const { return m_hover; }
    [[nodiscard]] int currentRow() const { return m_current; }
    void setCurrentRow(int row);
    // Symbols asked for so far (rows painted at least once).
    [[nodiscard]] int symbolRequests() const { return m_requests; }

    static constexpr qreal shelfSpacing = 18;
    static constexpr qreal rowSpacing = 6;
    static constexpr qreal headingGlow = 8;
    static constexpr qreal headingBottom = 2;

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;

signals:
    void opened(const SetRoute& route);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Heading {
        NeonText text;
        QString label;
        qreal y = 0;
    };
    struct Placed {
        qreal y = 0;
        std::optional<QUrl> symbol;
    };
    void rebuild(const std::vector<Shelf>& shelves,
                 const std::unordered_map<std::int64_t, int>& collected);
    void setHover(int row);
    [[nodiscard]] DesktopSetRow::Symbol symbolFor(int row, const QImage** image);

    QPointer<ImageLoader> m_loader;
    Resolve m_resolve;
    QColor m_tube;
    std::vector<Shelf> m_shelves;
    std::vector<Heading> m_headings;
    std::vector<DesktopSetRow> m_rows;
    std::vector<Placed> m_placed;
    std::unordered_map<int, std::unique_ptr<ImageTicket>> m_tickets;  // by row
    qreal m_height = 0;
    int m_hover = -1;
    int m_current = -1;
    int m_requests = 0;
};

}  // namespace marrowby
