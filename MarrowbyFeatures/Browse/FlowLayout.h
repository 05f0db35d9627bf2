// A wrapping row layout for chips: left to right, a new row when the width runs out.
#pragma once

#include <QLayout>
#include <QList>
#include <QPoint>
#include <QSize>

#include <optional>
#include <vector>

namespace marrowby {

// Places its items at their ideal size, rows top-aligned. Widgets added with addWidget are laid
// out by their content (their glow overlaps the gaps), so the spacings are those between
// contents. It claims the whole width it is offered; its minimum width is 0. An item wider than
// a row is narrowed to it as far as its minimum width allows; one that cannot narrow overflows
// instead of widening the page.
class FlowLayout final : public QLayout {
    Q_OBJECT
public:
    struct Arrangement {
        std::vector<QPoint> positions;  // top-left of each item, from the origin
        QSize size;
    };

    // The pure geometry. With an open width nothing wraps and the size is as wide as the items
    // and gaps; with a width the size claims it whole. An item wraps only when it is not first
    // in its row and its right edge would pass the width.
    [[nodiscard]] static Arrangement arrange(const std::vector<QSize>& sizes,
                                             std::optional<int> width, int spacing,
                                             int lineSpacing);

    explicit FlowLayout(QWidget* parent = nullptr, int spacing = 8, int lineSpacing = 8);
    ~FlowLayout() override;

    // Adds a widget by its content (see BleedItem).
    void addWidget(QWidget* widget);

    [[nodiscard]] int spacing() const { return m_spacing; }
    [[nodiscard]] int lineSpacing() const { return m_lineSpacing; }
    void setSpacing(int spacing);
    void setLineSpacing(int lineSpacing);

    void addItem(QLayoutItem* item) override;
    [[nodiscard]] int count() const override { return static_cast<int>(m_items.size()); }
    [[nodiscard]] QLayoutItem* itemAt(int index) const override;
    [[nodiscard]] QLayoutItem* takeAt(int index) override;

    [[nodiscard]] Qt::Orientations expandingDirections() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Each shown item's ideal size, narrowed to `width` where it can be.
    [[nodiscard]] std::vector<QSize> itemSizes(std::optional<int> width) const;

    QList<QLayoutItem*> m_items;
    int m_spacing;
    int m_lineSpacing;
};

}  // namespace marrowby
