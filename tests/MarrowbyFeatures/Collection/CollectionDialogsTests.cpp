/*
 * Checks the collection page's dialogs against a model whose service is a mock: the sheet that
 * creates or renames a binder, and the sheet that previews a CSV file and runs its import. The
 * fixture builds the model, opens sheets without blocking and waits for a closed one to free
 * itself, so a test can act on a sheet and then look at what the model holds. Sheets are built on
 * a reference to the model, which makes the order of teardown matter. The import test parks the
 * mocked card fetch on a promise to inspect the sheet in mid-run.
 */
#include "../AppModel/ModelFixture.h"
#include "MockMarrowbyAPI.h"
#include "qt/PlainText.h"

#include "MarrowbyFeatures/Collection/CollectionDialogs.h"
#include "MarrowbyFeatures/Collection/CollectionPage.h"
#include "MarrowbyUI/Components/NeonLabel.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include <atomic>
#include <future>
#include <optional>
#include <string>

namespace marrowby::test {
namespace {

using ::testing::_;
using ::testing::NiceMock;

// A mode for a new binder has the fixed id "new" and no binder, while a rename puts "r:" before
// the binder's id, so 6f1c gives r:6f1c. The second binder is a copy of the first with nothing but
// the id changed.
TEST(BinderSheetModeTest, IdsNameTheCaseAndTheBinder) {
    Portfolio trade;
    trade.id = "6f1c";
    trade.name = "Trade";
    Portfolio other = trade;
    other.id = "a0";
    const struct {
        const char* name;
        BinderSheet::Mode mode;
        QString id;
        const char* binder;
    } cases[] = {
        {"create", BinderSheet::Mode::create(), QStringLiteral("new"), nullptr},
        {"rename", BinderSheet::Mode::rename(trade), QStringLiteral("r:6f1c"), "6f1c"},
        {"rename another", BinderSheet::Mode::rename(other), QStringLiteral("r:a0"), "a0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.mode.id(), c.id);
        if (c.binder) {
            // Asserted rather than expected, because the next line reads through the pointer and a
            // null would crash the whole run instead of failing one case.
            ASSERT_NE(c.mode.binder(), nullptr);
            EXPECT_EQ(c.mode.binder()->id, c.binder);
        } else {
            EXPECT_EQ(c.mode.binder(), nullptr);
        }
    }
    // Both binders are named Trade, so these modes differ by binder id alone. The line after
    // compares against a freshly built mode, which shows that equality goes by content and not by
    // object.
    EXPECT_NE(cases[1].mode, cases[2].mode);
    EXPECT_EQ(cases[1].mode, BinderSheet::Mode::rename(trade));
}

class CollectionDialogsTest : public ModelFixture {
protected:
    void SetUp() override {
        ModelFixture::SetUp();
        // A NiceMock lets calls without an expectation pass without a warning. The fixture keeps
        // its own pointer so that a test can still set behaviour after the model has been given
        // the mock.
        api = std::make_shared<NiceMock<testsupport::MockMarrowbyAPI>>();
        makeModel(api);
    }

    void TearDown() override {
        // Sheets left open by a failed assertion are deleted before the model, since they were
        // built on a reference to it. The model is then left to finish its running work before it
        // is destroyed.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(widget)) delete widget;
        waitIdle(*model);
        model.reset();
    }

    template <class Sheet, class... Args>
    QPointer<Sheet> present(Args&&... args) {
        // The sheet has no parent and is owned by nobody here: it goes when it closes, when the
        // test deletes it, or in TearDown. The returned QPointer turns null at that moment, so a
        // test can ask whether the sheet still exists. open() returns at once, unlike exec(), and
        // the events processed after it deliver the show and the first layout.
        auto* sheet = new Sheet(*model, std::forward<Args>(args)...);
        sheet->open();
        QCoreApplication::processEvents();
        return sheet;
    }

    // A closed sheet deletes itself.
    static bool closes(const QPointer<QDialog>& sheet) {
        // Polls for up to ten seconds. Callers that hold a pointer to a derived sheet pass
        // sheet.data(), which makes a temporary QPointer<QDialog>; it lives until this call
        // returns and is cleared like the caller's own.
        return QTest::qWaitFor(
            [&] {
                // deleteLater() posts an event that plain event processing may hold back until
                // control returns to an outer loop, so it is sent explicitly.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return sheet.isNull();
            },
            10'000);
    }

    std::shared_ptr<NiceMock<testsupport::MockMarrowbyAPI>> api;
};

TEST_F(CollectionDialogsTest, RenameSavesThroughTheModelAndCancelLeavesTheBinder) {
    const Portfolio trade = model->addBinder("Trade");

    // The same snapshot of the binder serves both sheets. That works because the cancelled one
    // must leave the name as Trade, which the second sheet's field then confirms.
    QPointer<BinderSheet> cancelled = present<BinderSheet>(BinderSheet::Mode::rename(trade));
    cancelled->nameField()->setText(QStringLiteral("Graded"));
    QTest::mouseClick(cancelled->cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(closes(cancelled.data()));
    // The size is asserted first, as front() on an empty list is undefined.
    ASSERT_EQ(model->portfolios().size(), 1u);
    EXPECT_EQ(model->portfolios().front().name, "Trade");

    QPointer<BinderSheet> renamed = present<BinderSheet>(BinderSheet::Mode::rename(trade));
    EXPECT_EQ(renamed->nameField()->text(), QStringLiteral("Trade"));
    renamed->nameField()->setText(QStringLiteral("Graded"));
    renamed->save();
    EXPECT_TRUE(closes(renamed.data()));
    ASSERT_EQ(model->portfolios().size(), 1u);
    // An unchanged id together with a list of one shows that the binder was renamed in place, not
    // replaced or added beside the old one. Saving a rename must not select the binder as the
    // filter either.
    EXPECT_EQ(model->portfolios().front().id, trade.id);
    EXPECT_EQ(model->portfolios().front().name, "Graded");
    EXPECT_EQ(model->binderFilter(), std::nullopt);
}

TEST_F(CollectionDialogsTest, ReturnDoesNothingOnABlankName) {
    // Covers a null string, spaces around a tab, and a lone newline: blank means nothing left
    // after trimming, not just an empty field.
    for (const QString& blank : {QString(), QStringLiteral(" \t "), QStringLiteral("\n")}) {
        SCOPED_TRACE(blank.toStdString());
        QPointer<BinderSheet> sheet = present<BinderSheet>(BinderSheet::Mode::create());
        sheet->nameField()->setText(blank);
        EXPECT_FALSE(sheet->confirmButton()->isEnabled());
        QTest::keyClick(sheet->nameField(), Qt::Key_Return);
        // Runs any pending deletion now, so that a sheet which had accepted the key would already
        // be gone when the next line looks, instead of passing by luck of timing.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(sheet.isNull());
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_TRUE(model->portfolios().empty());
        // The sheet must have stayed open, so it is removed by hand to give the next blank name a
        // fresh one.
        delete sheet;
    }
    // The same key creates the binder once the name holds something.
    QPointer<BinderSheet> sheet = present<BinderSheet>(BinderSheet::Mode::create());
    // The spaces on both sides are dropped on saving, so " Trade " is stored as "Trade".
    sheet->nameField()->setText(QStringLiteral(" Trade "));
    QTest::keyClick(sheet->nameField(), Qt::Key_Return);
    EXPECT_TRUE(closes(sheet.data()));
    ASSERT_EQ(model->portfolios().size(), 1u);
    EXPECT_EQ(model->portfolios().front().name, "Trade");
}

// Keys typed as soon as the sheet is up go where the window sends them, as a user's do.
TEST_F(CollectionDialogsTest, ANameTypedIntoAJustOpenedSheetMakesTheBinder) {
    QPointer<BinderSheet> sheet = present<BinderSheet>(BinderSheet::Mode::create());
    // Key events sent to a window reach a field through the window's focus, which is settled once
    // the window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    // The keys go to the window handle and not to the name field, so the test fails if the sheet
    // does not focus the field by itself. Iterating a std::string leaves out the terminating zero
    // that a loop over the bare literal would type as a sixth key.
    for (const char key : std::string("Trade")) QTest::keyClick(sheet->windowHandle(), key);
    QTest::keyClick(sheet->windowHandle(), Qt::Key_Return);
    EXPECT_TRUE(closes(sheet.data()));
    ASSERT_EQ(model->portfolios().size(), 1u);
    EXPECT_EQ(model->portfolios().front().name, "Trade");
}

// The explanation under the title wraps at the sheet's width and shows whole, in both modes.
TEST_F(CollectionDialogsTest, TheBinderSheetShowsItsWholeExplanation) {
    const QString explanation = QStringLiteral(
        "Binders group your cards; the value graph and the table follow the binder you pick.");
    const Portfolio trade = model->addBinder("Trade");
    for (const BinderSheet::Mode& mode :
         {BinderSheet::Mode::create(), BinderSheet::Mode::rename(trade)}) {
        SCOPED_TRACE(mode.id().toStdString());
        QPointer<BinderSheet> sheet = present<BinderSheet>(mode);
        QLabel* label = sheet->subtitleLabel();
        ASSERT_TRUE(label->isVisible());
        EXPECT_EQ(label->text().toStdString(), explanation.toStdString());
        EXPECT_TRUE(label->wordWrap());
        // Every line of it lies inside the sheet, above the body.
        const QRect shown(label->mapTo(sheet.data(), QPoint(0, 0)), label->size());
        // The label's rectangle is mapped to the sheet's coordinates first, since its own geometry
        // is relative to its direct parent. A height of at least heightForWidth() means that no
        // wrapped line is cut off.
        EXPECT_TRUE(sheet->rect().contains(shown));
        EXPECT_GE(label->height(), label->heightForWidth(label->width()));
        // Guards the test itself: if the text fitted on one line at this width, the checks above
        // would pass without any wrapping having happened.
        EXPECT_GT(label->heightForWidth(label->width()), QFontMetrics(label->font()).height())
            << "the explanation fits one line; nothing wraps";
        EXPECT_LE(shown.bottom(), sheet->scrollArea()->mapTo(sheet.data(), QPoint(0, 0)).y());
        delete sheet;
    }
}

TEST_F(CollectionDialogsTest, PreviewCountsGlowInTheAccent) {
    CSVPreview preview{QUuid::createUuid(), QStringLiteral("x.csv"), {}};
    // Three holdings, one skipped row and no binder names give the counts 3, 1 and 0. The button
    // counts the holdings alone, hence "Import 3" and not 4.
    preview.result.holdings = {holding("n1", 1), holding("n2", 2), holding("n3", 3)};
    preview.result.skipped = {{4, "no card id"}};
    ImportPreviewSheet sheet(*model, preview);
    const struct {
        const char* label;
        QString count;
    } cases[] = {{"ready", QStringLiteral("3")},
                 {"skipped", QStringLiteral("1")},
                 {"binders", QStringLiteral("0")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The count labels are looked up by object name, so "ready", "skipped" and "binders" have
        // to stay the names the sheet gives them.
        auto* count = sheet.findChild<NeonLabel*>(QString::fromLatin1(c.label));
        ASSERT_NE(count, nullptr);
        EXPECT_EQ(count->text(), c.count);
        EXPECT_EQ(count->neonText().format().glow, Theme::accent());
        EXPECT_EQ(count->neonText().format().layers, NeonGlow::layers(5));
    }
    EXPECT_EQ(sheet.importButton()->text(), QStringLiteral("Import 3"));
}

// A file's texts (its name, its binder names, the cells that skip reasons quote) are shown as
// they are: markup in them is never read, so no image is loaded by name and nothing turns bold.
TEST_F(CollectionDialogsTest, PreviewShowsTheFilesTextsAsTheyAre) {
    const std::string binder = "<b>bold</b><img src=\"x.png\">";
    // The binder name contains quotes and must be escaped to survive as one cell. The second row
    // leaves the binder empty and puts markup where a condition belongs, which makes the importer
    // skip it with a reason quoting the cell.
    const std::string file =
        "card_id,binder,condition\n1," + CollectionCSV::escape(binder) + "\n2,,<img src=x.png>\n";
    const QString fileName = QStringLiteral("<i>mine</i>.csv");
    CSVPreview preview{QUuid::createUuid(), fileName, CollectionCSV::importHoldings(file)};
    // Makes sure the markup came through parsing unchanged; otherwise the label checks below would
    // prove nothing.
    ASSERT_EQ(preview.result.binderNames, std::vector<std::string>{binder});
    ImportPreviewSheet sheet(*model, preview);
    const QString texts[] = {
        QStringLiteral("Binders: <b>bold</b><img src=\"x.png\">"),
        QStringLiteral("line 3: unknown condition <IMG SRC=X.PNG>"),
        fileName,
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        const QLabel* label = labelWithText(sheet, text);
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(showsLiterally(*label));
    }
    EXPECT_EQ(shownToolTip(sheet.subtitleLabel()->toolTip()), fileName);
}

CardWithPrintings known(std::int64_t id) {
    CardWithPrintings found;
    // Assigns just the CardSummary part of the larger object through a base reference; the
    // printings are filled in separately. Card 2, for example, gets one printing with id 20.
    static_cast<CardSummary&>(found) = card(id, "Card " + std::to_string(id));
    found.printings = {{id * 10, "Holo", true}};
    return found;
}

// The import runs while the sheet shows "Importing…" and its progress; cancelling the sheet
// stops it and leaves the collection as it was, without a toast.
TEST_F(CollectionDialogsTest, CommitIsBusyUntilTheModelAnswersThenToasts) {
    // Each case imports two holdings from a preview with one row already skipped. When card 1
    // alone is known, one holding is stored and the other joins the skipped row, giving 1 and 2;
    // when no card is known, the result is 0 and 3, and the toast is a warning.
    const struct {
        const char* name;
        std::vector<std::int64_t> knownCards;
        bool cancelWhileBusy;
        std::optional<QString> toast;
        bool warn;
    } cases[] = {
        {"some stored", {1}, false, QStringLiteral("Imported 1 holding · 2 skipped"), false},
        {"none known", {}, false, QStringLiteral("Imported 0 holdings · 3 skipped"), true},
        {"cancelled mid-import", {1, 2}, true, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::promise<void> gate;
        std::atomic<bool> asked = false;
        // Each round adds its own expectation, and gmock tries the newest first, so the used-up
        // ones of earlier rounds do not get in the way. The action blocks until the gate opens,
        // which holds the import at a known point while the test thread looks at the sheet.
        EXPECT_CALL(*api, fetchCards(_, _, _))
            .WillOnce([&, future = gate.get_future().share()](auto&&...) {
                asked = true;
                future.wait();
                std::vector<CardWithPrintings> cards;
                for (const std::int64_t id : c.knownCards) cards.push_back(known(id));
                return cards;
            });
        // The model outlives the rounds, so toasts of the previous one are cleared here. The front
        // is read again each time because dismissing changes the list.
        while (!model->toasts()->items().empty())
            model->toasts()->dismiss(model->toasts()->items().front().id);
        const std::vector<CollectionItem> before = model->items();
        CSVPreview preview{QUuid::createUuid(), QStringLiteral("x.csv"), {}};
        const std::string prefix = c.name;
        // The case name goes into each holding's first argument, as in "none known 1", so that
        // rounds sharing one collection do not reuse the same value.
        preview.result.holdings = {holding(prefix + " 1", 1), holding(prefix + " 2", 2)};
        preview.result.skipped = {{4, "no card id"}};
        QPointer<ImportPreviewSheet> sheet = present<ImportPreviewSheet>(preview);
        EXPECT_FALSE(sheet->progressBar()->isVisible());
        QTest::mouseClick(sheet->importButton(), Qt::LeftButton);
        // Once the fetch has been entered it cannot finish before the gate opens, so the busy
        // state checked below is stable.
        ASSERT_TRUE(QTest::qWaitFor([&] { return asked.load(); }, 10'000));
        EXPECT_TRUE(sheet->isBusy());
        EXPECT_EQ(sheet->importButton()->text(), QStringLiteral("Importing…"));
        EXPECT_FALSE(sheet->importButton()->isEnabled());
        EXPECT_TRUE(sheet->cancelButton()->isEnabled());
        EXPECT_TRUE(sheet->progressBar()->isVisible());
        EXPECT_EQ(sheet->progressLabel()->text(), QStringLiteral("0 of 2"));
        // The model's progress shows as it comes, its counts grouped.
        emit model->importProgress(1500, 100'000);
        // The signal is emitted by the test itself, with totals far above the two real holdings,
        // so that the thousands grouping can be seen.
        EXPECT_EQ(sheet->progressLabel()->text(), QStringLiteral("1,500 of 100,000"));
        EXPECT_EQ(sheet->progressBar()->value(), 1500);
        EXPECT_EQ(sheet->progressBar()->maximum(), 100'000);
        if (c.cancelWhileBusy) {
            // The fetch is still blocked here, so the sheet has to close without waiting for it.
            QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
            EXPECT_TRUE(closes(sheet.data()));
        }
        EXPECT_TRUE(model->toasts()->items().empty());
        // Needed in the cancelled case as well: the blocked fetch would otherwise never return and
        // the model could not drain.
        gate.set_value();
        if (c.toast) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !model->toasts()->items().empty(); }, 10'000));
            EXPECT_TRUE(closes(sheet.data()));
            const auto& toast = model->toasts()->items().back();
            EXPECT_EQ(toast.text, *c.toast);
            EXPECT_EQ(toast.warn, c.warn);
            EXPECT_FALSE(toast.hasUndo);
            ASSERT_TRUE(waitIdle(*model));
        } else {
            // Waiting for the model to drain comes before the comparison, so a late write by the
            // cancelled run would be seen. It also keeps the gate and the flag, which the mock's
            // action uses by reference, alive until the action is over.
            ASSERT_TRUE(waitDrained(*model));
            EXPECT_TRUE(model->toasts()->items().empty());
            EXPECT_EQ(model->items(), before);
        }
    }
}

// The import preview holds every window of the application while it shows, the import's run
// included: no window can ask for a write (or an Undo) that would have to wait for the import,
// nor ask for one twice because nothing answered.
TEST_F(CollectionDialogsTest, TheImportPreviewHoldsEveryWindowUntilItCloses) {
    QWidget page;
    QWidget other;
    auto* field = new QLineEdit(&other);
    other.show();
    page.show();
    CSVPreview preview{QUuid::createUuid(), QStringLiteral("x.csv"), {}};
    preview.result.holdings = {holding("a", 1)};
    QPointer<QDialog> sheet =
        openImportPreviewSheet(&page, *model, std::make_shared<const CSVPreview>(preview));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.data()));
    EXPECT_EQ(QApplication::activeModalWidget(), sheet.data());
    // Keys that reach the other window through the window system go nowhere.
    field->setFocus();
    QTest::keyClick(other.windowHandle(), 'x');
    EXPECT_EQ(field->text(), QString());
    sheet->reject();
    EXPECT_TRUE(closes(sheet));
    // The same key now arrives, which proves that the earlier one was stopped by the open sheet
    // and not by a missing focus.
    QTest::keyClick(other.windowHandle(), 'x');
    EXPECT_EQ(field->text(), QStringLiteral("x"));
}

}  // namespace
}  // namespace marrowby::test
