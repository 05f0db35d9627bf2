// One toast: a status icon, the message, an optional Undo button and a Dismiss button on a
// glowing cut-corner plate.
#pragma once

#include "MarrowbyFeatures/AppModel/ToastCenter.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class QAbstractButton;

namespace marrowby {

class GlassButtonStyle;

// Lays its children out by hand: the overlay asks for the plate's size at a width, then places
// the strip. The plate lies inside a bleed that holds its glow. Read by assistive technology as
// a notification named by the message; the announcer, not the strip, tells that it appeared.
class ToastStrip final : public QWidget {
    Q_OBJECT

public:
    ToastStrip(ToastCenter* center, const ToastCenter::Toast& toast, QWidget* parent = nullptr);

    static constexpr int maxPlateWidth = 560;

    // Takes a toast with the same id (an update in place).
    void setToast(const ToastCenter::Toast& toast);
    [[nodiscard]] const QUuid& id() const { return m_id; }
    [[nodiscard]] const QString& text() const { return m_text; }
    [[nodiscard]] bool isWarning() const { return m_warn; }
    // The symbol of the icon: "diamond.fill" for a warning, else "checkmark".
    [[nodiscard]] QString iconName() const;

    [[nodiscard]] GlassButtonStyle* undoButton() const { return m_undo; }
    [[nodiscard]] QAbstractButton* dismissButton() const { return m_dismiss; }
    // The message as drawn: at most two lines, the second elided.
    [[nodiscard]] const QStringList& lines() const { return m_lines; }

    // The glow's margin around the plate on every side.
    [[nodiscard]] static int bleed();
    // The plate's size when it may be at most `maxWidth` wide (the bleed excluded).
    [[nodiscard]] QSize plateSizeFor(int maxWidth) const;
    // Sizes the strip to the plate for `maxWidth` and lays out its content.
    void layoutFor(int maxWidth);
    [[nodiscard]] QRect plateRect() const;

    // A strip on its way out takes no pointer and holds nothing.
    void setLeaving();
    [[nodiscard]] bool isLeaving() const { return m_leaving; }

    // The strip's role and name for assistive technology.
    static void installAccessibility();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    struct Metrics {
        int textWidth;
        int plateWidth;
        int plateHeight;
    };
    [[nodiscard]] Metrics metricsFor(int maxWidth) const;
    [[nodiscard]] QColor tint() const;
    void rebuildKeys();

    QPointer<ToastCenter> m_center;  // the model may go before its windows
    QUuid m_id;
    QString m_text;
    bool m_warn = false;
    bool m_hasUndo = false;
    bool m_leaving = false;
    bool m_hovered = false;
    GlassButtonStyle* m_undo;
    QAbstractButton* m_dismiss;
    QFont m_font;
    QStringList m_lines;
    QPoint m_textOrigin;
    int m_lineStep = 0;
    QString m_plateKey;
    QString m_iconKey;
};

}  // namespace marrowby
