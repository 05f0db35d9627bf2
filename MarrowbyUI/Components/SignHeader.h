// A section header: a glowing upper-case title, an optional kana plate, trailing content and a
// gradient rule below.
#pragma once

#include "MarrowbyUI/Effects/NeonText.h"
#include "MarrowbyUI/Support/Bleed.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace marrowby {

class NeonLabel;

// The title is a child heading for assistive technology; the plate and the rule are painted and
// expose nothing. Trailing content is placed at the right end of the title row. Short of room,
// the title gives way with an ellipsis; the plate and the trailing content keep their sizes.
class SignHeader final : public QWidget, public Bleed {
    Q_OBJECT

public:
    SignHeader(const QString& title, std::optional<QString> kana, const QColor& colour,
               QWidget* trailing = nullptr, QWidget* parent = nullptr);

    // Takes the widget as a child; nullptr removes the trailing content.
    void setTrailing(QWidget* trailing);
    [[nodiscard]] QWidget* trailing() const { return m_trailing; }
    [[nodiscard]] NeonLabel* titleLabel() const { return m_title; }
    [[nodiscard]] bool hasPlate() const { return m_hasPlate; }
    [[nodiscard]] QColor plateColour() const { return m_plate.format().colour; }
    // Where the plate is painted, in the header's coordinates; empty without one.
    [[nodiscard]] QRect plateRect() const;

    // The widest trailing content that leaves the title and the plate whole in a header of
    // `width`.
    [[nodiscard]] int trailingRoom(int width) const;

    [[nodiscard]] QMargins bleed() const override;
    [[nodiscard]] QRect contentRect() const { return rect().marginsRemoved(bleed()); }
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    [[nodiscard]] QSize titleContentSize() const;
    // The plate with its spacing; none without a plate.
    [[nodiscard]] int plateRoom() const;
    // The title at its narrowest, down to its ellipsis.
    [[nodiscard]] int leastTitleWidth() const;
    // The plate and the trailing content with their spacings.
    [[nodiscard]] int besideTitle() const;
    [[nodiscard]] QPointF plateAt() const;
    [[nodiscard]] QSize trailingContentSize() const;
    [[nodiscard]] int rowHeight() const;
    void place();

    NeonLabel* m_title;
    NeonText m_plate;
    bool m_hasPlate;
    QPointer<QWidget> m_trailing;
    QString m_ruleKey;
};

}  // namespace marrowby
