// The panel a page shows when it has nothing to list or its loading failed.
#pragma once

#include <QWidget>

class QLabel;

namespace marrowby {

class GlitchText;
class HUDPanel;
class KanaPlate;

// A glitching magenta title with a kanji plate and a wrapping message, on a bracketed panel with
// scan lines, at most 540 wide and centred in all the space it is given; it shrinks with a
// narrow page. Assistive technology reads it as one element: "title, message".
class EmptyState final : public QWidget {
    Q_OBJECT

public:
    // `systemImage` is not drawn: it picks the kanji.
    EmptyState(const QString& title, const QString& message, const QString& systemImage,
               QWidget* parent = nullptr);

    // The plate's text for a symbol name: the first substring rule that matches.
    [[nodiscard]] static QString kanji(QStringView systemImage);

    [[nodiscard]] HUDPanel* panel() const { return m_panel; }
    [[nodiscard]] GlitchText* titleText() const { return m_title; }
    [[nodiscard]] KanaPlate* plate() const { return m_plate; }
    [[nodiscard]] QLabel* messageLabel() const { return m_message; }

    static constexpr int maxWidth = 540;
    static constexpr int padding = 30;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    [[nodiscard]] int panelHeight(int width) const;
    void place();

    HUDPanel* m_panel;
    GlitchText* m_title;
    KanaPlate* m_plate;
    QLabel* m_message;
};

}  // namespace marrowby
