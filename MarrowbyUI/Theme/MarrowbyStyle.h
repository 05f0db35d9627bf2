// The application style: Fusion with the theme's dark palette and plainly checked toggles.
#pragma once

#include <QPalette>
#include <QProxyStyle>

class QApplication;

namespace marrowby {

class MarrowbyStyle final : public QProxyStyle {
    Q_OBJECT

public:
    MarrowbyStyle();

    // Every colour role in the Active, Inactive and Disabled groups, from Theme.
    [[nodiscard]] QPalette standardPalette() const override;
    [[nodiscard]] static QPalette palette();

    // Installs the style, its palette and, once the fonts are registered, the display face as
    // the application font. The shell and the gallery call it once after registering fonts.
    static void install(QApplication& app);

    // A checked tool button (a toolbar toggle) reads as on at a glance: the accent's tint and
    // outline behind an accent label.
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    // The line edit's clear button and the toolbar's overflow button use the bundled symbols.
    [[nodiscard]] QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                                     const QWidget* widget = nullptr) const override;
};

}  // namespace marrowby
