/*
 * Drives the forced update check against a loopback fake and watches the sheets it puts over
 * windows, then tries one sheet on its own. In the gate tests the hook set in SetUp() builds a
 * gate for each window that asks for one, and these gates share the rig's checker. A test serves
 * or stores a document, starts the checker, turns the event loop with settle() and counts visible
 * sheets. The sheet tests need no checker: makeSheet() opens a sheet over a plain window, with
 * hooks that count calls.
 */
#include "../RootView/ShellFixture.h"
#include "UpdateRig.h"

#include "MarrowbyFeatures/Updates/ForcedUpdateSheet.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace marrowby {
namespace {

using namespace std::chrono_literals;

using test::RecordingUrlOpener;

// Blocks because the rig's checker runs as build 100 by default, below the minimum of 300.
const std::string blockingDocument = R"({"minimumBuild":"300","minimumVersion":"3.0"})";

class ForcedUpdateGateTest : public test::ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        // Has to be set before a test opens its first window. The gates are tracked by QPointer,
        // so an entry turns null once its gate is destroyed.
        gate = [this](QWidget* window, bool mainWindow) {
            gates.push_back(new ForcedUpdateGate(*rig.checker, actions(), window, mainWindow));
        };
    }
    void TearDown() override {
        // Parentless windows only: each takes its sheets with it.
        QList<QPointer<QWidget>> windows;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (!window->parentWidget()) windows.append(window);
        // If deleting one window took a later one with it, that QPointer is null by now and the
        // delete does nothing.
        for (const auto& window : windows) delete window.data();
        ShellFixture::TearDown();
    }

    ForcedUpdateActions actions() {
        ForcedUpdateActions result;
        result.urls = &opener;
        result.quit = [this] { ++quits; };
        return result;
    }

    int openSheets() const {
        int count = 0;
        // Skips gates that are gone, that hold no sheet or whose sheet is hidden, so the result is
        // the number of windows blocked right now.
        for (const auto& g : gates)
            if (g && g->sheet() && g->sheet()->isVisible()) ++count;
        return count;
    }

    test::UpdateRig rig;
    RecordingUrlOpener opener;
    std::vector<QPointer<ForcedUpdateGate>> gates;
    int quits = 0;
};

TEST_F(ForcedUpdateGateTest, BlockReachesMainAndCardWindowsNeverSettings) {
    AppContext& app = context();
    app.windows()->newWindow();
    app.windows()->newWindow();
    app.windows()->openCard(5);
    SettingsWindow* settings = app.windows()->openSettings();
    // Two main windows and one card make three; the settings window asked for no gate.
    ASSERT_EQ(gates.size(), 3u);

    rig.serve(200, blockingDocument);
    rig.checker->start();
    ASSERT_TRUE(rig.settle());
    EXPECT_EQ(openSheets(), 3);
    EXPECT_TRUE(settings->findChildren<ForcedUpdateSheet*>().isEmpty());
    // Window modality keeps each sheet to its own window, so the block doesn't shut the settings
    // window.
    for (const auto& g : gates) EXPECT_EQ(g->sheet()->windowModality(), Qt::WindowModal);

    // An object without a build lifts the block in every window.
    rig.serve(200, R"({"minimumVersion":"3.0"})");
    rig.checker->check(ForcedUpdate::CheckReason::timer);
    ASSERT_TRUE(rig.settle());
    EXPECT_EQ(openSheets(), 0);
    for (const auto& g : gates) EXPECT_EQ(g->sheet(), nullptr);
}

TEST_F(ForcedUpdateGateTest, StoredBlockShowsAtOnceAndInWindowsOpenedLater) {
    rig.store(blockingDocument);
    // The delay keeps the fetch in flight while the next checks run, so the sheets seen there can
    // come from the stored document alone.
    rig.serve(503, "", 200ms);
    AppContext& app = context();
    app.windows()->newWindow();
    rig.checker->start();
    EXPECT_TRUE(rig.checker->isChecking());
    // No event loop has turned since start(): the stored block is applied within that call.
    EXPECT_EQ(openSheets(), 1);

    app.windows()->openCard(7);
    EXPECT_EQ(openSheets(), 2);
    // A failed fetch keeps the block.
    ASSERT_TRUE(rig.settle());
    EXPECT_EQ(openSheets(), 2);
}

TEST_F(ForcedUpdateGateTest, OneActivationReportedByEveryMainWindowFetchesOnce) {
    rig.serve(200, "{}");
    AppContext& app = context();
    app.windows()->newWindow();
    app.windows()->newWindow();
    rig.checker->start();
    ASSERT_TRUE(rig.settle());
    rig.clock.advance(1800s);
    // Both gates report the same activation. The expected total is two fetches, one from start()
    // and one from here, so the second report must add none.
    for (const auto& g : gates) g->applicationStateChanged(Qt::ApplicationActive);
    ASSERT_TRUE(rig.settle());
    for (const auto& g : gates) g->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_EQ(rig.fetches(), 2);
}

class ForcedUpdateSheetTest : public testing::Test {
protected:
    // The caller's pointer goes at the end of the test body, before the fixture's window, so the
    // window can't delete the sheet a second time as its child.
    std::unique_ptr<ForcedUpdateSheet> makeSheet(bool updater) {
        window = std::make_unique<QWidget>();
        window->resize(800, 600);
        window->show();
        ForcedUpdateActions actions;
        actions.urls = &opener;
        actions.updaterAvailable = [updater] { return updater; };
        actions.checkForUpdates = [this] { ++checks; };
        actions.quit = [this] { ++quits; };
        auto sheet = std::make_unique<ForcedUpdateSheet>(*UpdateRequirement::make("300", "3.0"),
                                                         bundle, std::move(actions), window.get());
        sheet->open();
        return sheet;
    }

    ForcedUpdateBundle bundle = ForcedUpdateBundle::forSite("100", "1.4", "site.example");
    std::unique_ptr<QWidget> window;
    RecordingUrlOpener opener;
    int checks = 0;
    int quits = 0;
};

TEST_F(ForcedUpdateSheetTest, EscapeCloseAndRejectAreIgnored) {
    auto sheet = makeSheet(false);
    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_FALSE(sheet->close());
    sheet->reject();
    EXPECT_TRUE(sheet->isVisible());
    // With Escape, close() and reject() refused, end() is what takes the sheet down.
    sheet->end();
    EXPECT_FALSE(sheet->isVisible());
    // Both counters only go up, so a sum of zero means that neither hook ran.
    EXPECT_EQ(quits + checks, 0);
    EXPECT_TRUE(opener.opened.empty());
}

struct ReturnCase {
    const char* name;
    bool updater;
    int checks;
    std::size_t opened;
};

class SheetReturn : public ForcedUpdateSheetTest, public testing::WithParamInterface<ReturnCase> {};

TEST_P(SheetReturn, RunsUpdateNow) {
    const ReturnCase& c = GetParam();
    auto sheet = makeSheet(c.updater);
    // Return presses a dialog's default button, but a focused autoDefault button would take its
    // place. Hence the other two must have that switched off.
    EXPECT_TRUE(sheet->updateButton()->isDefault());
    EXPECT_FALSE(sheet->downloadButton()->autoDefault());
    EXPECT_FALSE(sheet->quitButton()->autoDefault());
    QTest::keyClick(sheet.get(), Qt::Key_Return);
    EXPECT_EQ(checks, c.checks);
    ASSERT_EQ(opener.opened.size(), c.opened);
    if (c.opened) {
        EXPECT_EQ(opener.opened[0], QUrl("https://site.example/download"));
    }
    EXPECT_TRUE(sheet->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Table, SheetReturn,
                         testing::Values(ReturnCase{"WithUpdater", true, 1, 0},
                                         ReturnCase{"WithoutUpdater", false, 0, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ForcedUpdateSheetTest, DownloadButtonNamesTheSiteAndOpensThePage) {
    auto sheet = makeSheet(true);
    EXPECT_EQ(sheet->downloadButton()->text(), "Download from site.example");
    sheet->downloadButton()->click();
    ASSERT_EQ(opener.opened.size(), 1u);
    EXPECT_EQ(opener.opened[0], QUrl("https://site.example/download"));
    EXPECT_EQ(checks, 0);
}

TEST_F(ForcedUpdateSheetTest, QuitCallsTheHook) {
    auto sheet = makeSheet(false);
    sheet->quitButton()->click();
    EXPECT_EQ(quits, 1);
}

TEST_F(ForcedUpdateSheetTest, ShowsTheMessageAt480Wide) {
    auto sheet = makeSheet(false);
    EXPECT_EQ(sheet->width(), ForcedUpdateSheet::sheetWidth);
    // The literal pins the width as well, so a change to the constant alone fails here.
    EXPECT_EQ(sheet->width(), 480);
    EXPECT_EQ(sheet->messageText().toStdString(),
              ForcedUpdate::message(std::string("1.4"), *UpdateRequirement::make("300", "3.0")));
    auto* safe = sheet->findChild<QLabel*>("safe");
    ASSERT_NE(safe, nullptr);
    EXPECT_EQ(safe->text(),
              "Your collection is safe: it stays on this computer and in your account.");
}

}  // namespace
}  // namespace marrowby
