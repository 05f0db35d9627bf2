// Components whose glow reaches past their content keep that reach inside their geometry.
#pragma once

#include <QMargins>
#include <QRect>
#include <QWidgetItem>

class QBoxLayout;
class QGridLayout;
class QWidget;

namespace marrowby {

// Layouts that place such a component by its content (the sizes and spacings of the design are
// those of the content) ask it for its bleed.
class Bleed {
public:
    virtual ~Bleed() = default;
    // The margins between the geometry and the content.
    [[nodiscard]] virtual QMargins bleed() const = 0;
};

// The bleed of any widget: zero for widgets that do not glow.
[[nodiscard]] QMargins bleedOf(const QWidget* widget);
// The widget's content in its own coordinates.
[[nodiscard]] QRect contentRectOf(const QWidget* widget);

// A layout item that lays a widget out by its content: its size hints leave the bleed out, and
// the geometry it is given grows by the bleed, which overlaps the spacing around it. The
// enclosing widget's margins must leave room for the outermost bleeds.
class BleedItem final : public QWidgetItem {
public:
    explicit BleedItem(QWidget* widget) : QWidgetItem(widget) {}

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSize() const override;
    [[nodiscard]] QSize maximumSize() const override;
    [[nodiscard]] int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    [[nodiscard]] QRect geometry() const override;
};

// Adds a widget to a layout by its content (see BleedItem).
void addByContent(QBoxLayout* layout, QWidget* widget, Qt::Alignment alignment = {});
void addByContent(QGridLayout* layout, QWidget* widget, int row, int column,
                  Qt::Alignment alignment = {});

}  // namespace marrowby
