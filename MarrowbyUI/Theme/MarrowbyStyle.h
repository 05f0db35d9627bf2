// The application style: Fusion with the theme's dark palette.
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
};

}  // namespace marrowby
