#include "MarrowbyUI/Theme/MarrowbyFonts.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QFontDatabase>
#include <QFontInfo>

#include <gtest/gtest.h>

namespace marrowby {
namespace {

// DejaVu has no semibold face, so QFontInfo cannot tell the weights apart: these check the
// font that is requested.
TEST(FontFallbackTest, BeforeRegistrationEveryFaceIsTheSystemFont) {
    ASSERT_FALSE(MarrowbyFonts::available());
    const QString system = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    struct Case {
        const char* what;
        QFont font;
        QFont::Weight weight;
        int pixels;
    };
    const Case cases[] = {
        {"display semibold", Theme::display(14, FontWeight::semibold), QFont::DemiBold, 14},
        {"display floored", Theme::display(8, FontWeight::regular), QFont::Normal, 12},
        {"display bold", Theme::display(20, FontWeight::bold), QFont::Bold, 20},
        {"kana without floor", Theme::kana(9), QFont::Normal, 9},
        {"brand is heavy", Theme::brand(20), QFont::ExtraBold, 20},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.font.family(), system) << c.what;
        EXPECT_EQ(c.font.weight(), c.weight) << c.what;
        EXPECT_EQ(c.font.pixelSize(), c.pixels) << c.what;
        EXPECT_EQ(QFontInfo(c.font).pixelSize(), c.pixels) << c.what;
    }
}

TEST(FontFallbackTest, MonoNeverDependsOnRegistration) {
    const QFont mono = Theme::mono(10, FontWeight::semibold);
    EXPECT_EQ(QFontInfo(mono).family(), "DejaVu Sans Mono");
    EXPECT_EQ(mono.pixelSize(), 12);
    EXPECT_EQ(mono.weight(), QFont::DemiBold);
}

}  // namespace
}  // namespace marrowby
