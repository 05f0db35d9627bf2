#include "MarrowbyUI/Theme/Symbols.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>

namespace marrowby {
namespace {

TEST(SymbolsTest, EveryRowRendersTintedAtItsScale) {
    const QStringList names = Symbols::names();
    for (const char* expected : {"checkmark",
                                 "arrowtriangle.up.fill",
                                 "arrowtriangle.down.fill",
                                 "square.fill",
                                 "magnifyingglass",
                                 "square.grid.3x3",
                                 "rectangle.stack",
                                 "heart",
                                 "bell",
                                 "gearshape",
                                 "diamond.fill",
                                 "lock.rectangle.stack",
                                 "wifi.exclamationmark",
                                 "checkmark.seal.fill",
                                 "exclamationmark.triangle",
                                 "plus",
                                 "minus",
                                 "heart.fill",
                                 "bell.fill",
                                 "arrow.up.right",
                                 "chart.xyaxis.line"}) {
        EXPECT_TRUE(names.contains(QLatin1String(expected))) << expected;
    }
    for (const QString& name : names) {
        for (const qreal dpr : {1.0, 2.0}) {
            const QPixmap pixmap = Symbols::pixmap(name, 16, Theme::up(), dpr);
            ASSERT_FALSE(pixmap.isNull()) << name.toStdString();
            EXPECT_EQ(pixmap.size(), QSize(16, 16) * dpr);
            EXPECT_EQ(pixmap.devicePixelRatio(), dpr);
            const QImage image = pixmap.toImage();
            int inked = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    if (c.alpha() > 0) ++inked;
                    // Outline icons at 16 px may never reach full coverage.
                    if (c.alpha() > 128) {
                        EXPECT_LE(std::abs(c.red() - Theme::up().red()), 3) << name.toStdString();
                        EXPECT_LE(std::abs(c.green() - Theme::up().green()), 3);
                        EXPECT_LE(std::abs(c.blue() - Theme::up().blue()), 3);
                    }
                }
            }
            EXPECT_GT(inked, 0) << name.toStdString();
        }
    }
}

TEST(SymbolsTest, AnUnknownNameDrawsNothing) {
    EXPECT_TRUE(Symbols::file(u"star.fill").isEmpty());
    EXPECT_TRUE(Symbols::pixmap(u"star.fill", 16, Theme::up(), 1).isNull());
    EXPECT_TRUE(Symbols::pixmap(u"Heart", 16, Theme::up(), 1).isNull());
}

}  // namespace
}  // namespace marrowby
