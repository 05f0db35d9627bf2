// A sheet that ends hands the keyboard back to the window that showed it, with another
// top-level window open, so the window's page keys work at once.
#include "ShellFixture.h"

#include "MarrowbyFeatures/Editing/NightSheet.h"
#include "MarrowbyFeatures/RootView/LoginWallSheet.h"
#include "MarrowbyFeatures/RootView/RootView.h"

#include <QDialog>

namespace marrowby::test {
namespace {

struct SheetCase {
    const char* name;
    // Shows a sheet on `window` and returns it.
    QDialog* (*open)(RootView* window, AppModel& model);
    // Ends it as the user would.
    void (*end)(QDialog* sheet);
};

void PrintTo(const SheetCase& c, std::ostream* os) {
    *os << c.name;
}

class SheetFocus : public ShellFixture, public ::testing::WithParamInterface<SheetCase> {};

TEST_P(SheetFocus, TheWindowTakesTheKeyboardBackWhenItsSheetEnds) {
    const SheetCase& c = GetParam();
    RootView* main = context().windows()->newWindow();
    QWidget other;
    other.setWindowTitle(QStringLiteral("Other"));
    other.resize(320, 200);
    ASSERT_TRUE(activate(&other));
    ASSERT_TRUE(activate(main));

    QPointer<QDialog> sheet = c.open(main, *model);
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    c.end(sheet);
    // Ended and gone: the window system has seen the sheet's window go.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.isNull(); }, 5'000));
    QCoreApplication::processEvents();
    const QWidget* active = QApplication::activeWindow();
    EXPECT_EQ(active, main) << "active: "
                            << (active ? active->windowTitle().toStdString() : std::string("none"));

    // The page keys answer without a click first.
    QTest::keyClick(main, Qt::Key_3, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(main->tab(), AppTab::collection);
}

INSTANTIATE_TEST_SUITE_P(
    Sheets, SheetFocus,
    ::testing::Values(SheetCase{"editing_sheet",
                                [](RootView* window, AppModel&) -> QDialog* {
                                    auto* sheet = new NightSheet(QStringLiteral("New binder"),
                                                                 QString(), QString(), 440, window);
                                    sheet->open();
                                    return sheet;
                                },
                                [](QDialog* sheet) { QTest::keyClick(sheet, Qt::Key_Escape); }},
                      SheetCase{"sign_in_wall",
                                [](RootView* window, AppModel& model) -> QDialog* {
                                    model.setLoginWall(LoginWall(LoginWall::Reason::account));
                                    return window->loginWall()->dialog();
                                },
                                [](QDialog* sheet) { sheet->reject(); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace marrowby::test
