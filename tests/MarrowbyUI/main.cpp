// The visual components' tests run on the offscreen platform with the fonts registered and the
// application style installed, as the application itself starts.
#include "MarrowbyUI/Theme/MarrowbyFonts.h"
#include "MarrowbyUI/Theme/MarrowbyStyle.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    marrowby::MarrowbyFonts::registerFonts();
    marrowby::MarrowbyStyle::install(app);
    return RUN_ALL_TESTS();
}
