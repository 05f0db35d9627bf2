// The holding sheet, the price alert sheet and the holdings panel, through their widgets, over
// the real model and store and the loopback fake of the service.
#include "../AppModel/ServiceModelFixture.h"

#include "MarrowbyFeatures/AppModel/UndoManager.h"
#include "MarrowbyFeatures/Editing/AlertSheet.h"
#include "MarrowbyFeatures/Editing/ChipFlow.h"
#include "MarrowbyFeatures/Editing/EditingSheets.h"
#include "MarrowbyFeatures/Editing/HoldingSheet.h"
#include "MarrowbyFeatures/Editing/InYourCollectionPanel.h"
#include "MarrowbyFeatures/Editing/NightField.h"
#include "MarrowbyUI/Cards/OwnedPlate.h"
#include "MarrowbyUI/Components/Chip.h"
#include "MarrowbyUI/Theme/Theme.h"

#include "ScopedTimeZone.h"
#include "TesmiraConfig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdlib>
#include <future>
#include <utility>

namespace marrowby::test {
namespace {

using testsupport::FakeResponse;

// Finds a descendant by object name. A miss is recorded as a failure and null is returned, because
// a function with a return value cannot use ASSERT.
template <class T = QWidget>
T* child(QWidget* root, const char* name) {
    T* found = root->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// The object name sits on the NightField, while text, focus and keys belong to the line edit
// inside it.
QLineEdit* edit(QWidget* root, const char* field) {
    return child<NightField>(root, field)->edit();
}

// Replaces the content the way a user would. Selecting everything first makes the first key
// overwrite the old text, and real key presses also raise the line edit's textEdited signal, which
// setText does not. An empty text presses no key and so leaves the old content.
void type(QWidget* root, const char* field, const QString& text) {
    QLineEdit* line = edit(root, field);
    line->setFocus();
    line->selectAll();
    QTest::keyClicks(line, text);
}

// Finds a chip by its title. isVisibleTo skips chips in a section that is hidden within the sheet,
// so a chip from the part for raw cards is not found while the graded part is showing.
Chip* chip(QWidget* root, const QString& title) {
    for (Chip* c : root->findChildren<Chip*>()) {
        if (c->text() == title && c->isVisibleTo(root)) return c;
    }
    ADD_FAILURE() << "no chip " << title.toStdString();
    return nullptr;
}

// Chooses an entry as a user would. setCurrentIndex does not raise activated, which Qt keeps for
// choices made by the user, so it is emitted by hand. A missing text ends only this helper, not
// the calling test.
void pick(QComboBox* combo, const QString& text) {
    const int index = combo->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

// The card has the same id and the same two printings as the sheets opened below, so a fetched
// list can be matched with the choice the sheet already holds.
std::string cardsBody() {
    return R"({"items":[{"id":7,"game":"pokemon","set_id":1,"set_code":"b","set_name":"Base",
        "number":"7","name":"Pikachu","printings":[{"id":71,"label":"Holo","is_default":false},
        {"id":72,"label":"Reverse","is_default":true}]}]})";
}

// Only the id varies, and it is pasted in without escaping. The answer has neither threshold nor
// condition, and the alert must still arrive in the model.
std::string alertBody(const std::string& id) {
    return R"({"id": ")" + id +
           R"(", "printing_id": 71, "kind": "below", "market": "US", "window_days": 7,
              "active": true})";
}

// Each test calls makeServiceModel itself, after setting up the service's answers where it needs
// them, and then opens sheets over the shared window. The open helpers wait until a sheet is
// exposed, so that focus and key presses reach it.
class EditingSheets : public ServiceModelFixture {
protected:
    void SetUp() override {
        ServiceModelFixture::SetUp();
        window = std::make_unique<QWidget>();
        window->resize(900, 700);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // A fixed day stands in for the real one, so what the sheets take as today does not depend
        // on when the tests run.
        clock->setWall(std::chrono::sys_days{std::chrono::year{2026} / 12 / 16} +
                       std::chrono::hours{12});
    }
    // The window is destroyed first, and then the model gets time to finish work still under way.
    // A test that stopped before making a model has nothing to wait for.
    void TearDown() override {
        window.reset();
        if (model) {
            EXPECT_TRUE(waitIdle(*model));
        }
    }

    // Opens the sheet for a new holding, which is what the empty item stands for. The default
    // passes two printings, and with two the sheet has no reason to fetch more. Pass a single one
    // to see the fetch.
    HoldingSheet* openAdd(std::vector<PrintingChoice> choices = {{71, "Holo"}, {72, "Reverse"}},
                          std::optional<std::int64_t> printingId = 71) {
        QDialog* dialog =
            openHoldingSheet(window.get(), *model, card(7, "Pikachu"), std::move(choices),
                             printingId, std::nullopt, "USD", &undo);
        auto* sheet = qobject_cast<HoldingSheet*>(dialog);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet));
        return sheet;
    }

    // Passing the item is what turns the same sheet into an edit, with its own title and a Remove
    // button. The two printings are given here as well, so no fetch gets in the way.
    HoldingSheet* openEdit(const CollectionItem& item) {
        auto* sheet = qobject_cast<HoldingSheet*>(
            openHoldingSheet(window.get(), *model, card(7, "Pikachu"),
                             {{71, "Holo"}, {72, "Reverse"}}, item.printingId, item, "USD", &undo));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet));
        return sheet;
    }

    // The default price fills the amount with 11.11, ten percent under 12.34. Pass nullopt for a
    // sheet that starts without an amount.
    AlertSheet* openAlert(std::optional<Money> price = Money{1234, "USD"}) {
        auto* sheet = qobject_cast<AlertSheet*>(openAlertSheet(
            window.get(), *model, card(7, "Pikachu"), {{71, "Holo"}, {72, "Reverse"}}, price, 71));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet));
        return sheet;
    }

    // Sheets delete themselves when they close, so a QPointer that has turned null proves the
    // closing. Take the QPointer before the click or key that closes the sheet, since a plain
    // pointer would dangle afterwards. The wait keeps events running, which the deletion needs.
    static bool gone(const QPointer<QDialog>& sheet) {
        return QTest::qWaitFor([&] { return sheet.isNull(); }, 10'000);
    }

    std::unique_ptr<QWidget> window;
    // Handed to the holding sheets only, so a test can undo what a sheet did. The alert sheet
    // takes none.
    UndoManager undo;
};

TEST_F(EditingSheets, ReturnPressesOnlyTheConfirmButtonAndEscapeCancels) {
    makeServiceModel();
    struct Case {
        const char* what;
        const char* focus;  // the widget holding the focus when Return is pressed
        Qt::Key key;
        bool stored;
    };
    // Return confirms even while Cancel has the focus. Only Escape leaves the model as it was.
    const Case cases[] = {
        {"Return in the copies field", "copies", Qt::Key_Return, true},
        {"Return with Cancel focused", "cancel", Qt::Key_Return, true},
        {"Enter in the price field", "paid", Qt::Key_Enter, true},
        {"Escape", "copies", Qt::Key_Escape, false},
    };
    for (const Case& c : cases) {
        // Counted anew for each case, because the holdings stored by earlier cases stay in the
        // model.
        const std::size_t before = model->items().size();
        QPointer<QDialog> sheet = openAdd();
        QWidget* target = sheet->findChild<QWidget*>(QString::fromLatin1(c.focus));
        ASSERT_NE(target, nullptr) << c.what;
        // For a field the name finds the frame, but the keys have to go to the line edit inside
        // it.
        if (auto* field = qobject_cast<NightField*>(target)) target = field->edit();
        target->setFocus();
        QTest::keyClick(target, c.key);
        EXPECT_TRUE(gone(sheet)) << c.what;
        EXPECT_EQ(model->items().size(), before + (c.stored ? 1 : 0)) << c.what;
    }
}

TEST_F(EditingSheets, ReturnInNotesBreaksTheLineAndADisabledConfirmIgnoresReturn) {
    makeServiceModel();
    QPointer<QDialog> sheet = openAdd();
    auto* notes = child<QPlainTextEdit>(sheet, "notes");
    // In the notes Return belongs to the text. The sheet must neither close nor count this as a
    // press of the confirm button.
    notes->setFocus();
    QTest::keyClicks(notes, "page 4");
    QTest::keyClick(notes, Qt::Key_Return);
    QTest::keyClicks(notes, "row 2");
    EXPECT_EQ(notes->toPlainText(), "page 4\nrow 2");
    EXPECT_FALSE(sheet.isNull());

    type(sheet, "copies", "none");
    auto* confirm = child<QPushButton>(sheet, "confirm");
    EXPECT_TRUE(confirm->isEnabled());  // nothing is refused before the first press
    // The first press with unreadable copies switches the sheet to showing what is wrong, and from
    // then on the button is enabled only while the input is valid.
    QTest::keyClick(edit(sheet, "copies"), Qt::Key_Return);
    EXPECT_FALSE(confirm->isEnabled());
    QTest::keyClick(edit(sheet, "copies"), Qt::Key_Return);
    // Gives a wrongly started closing the chance to happen before the sheet is checked.
    QApplication::processEvents();
    EXPECT_FALSE(sheet.isNull());
    EXPECT_TRUE(model->items().empty());

    // Valid copies enable the button again at once, without another press.
    type(sheet, "copies", "3");
    EXPECT_TRUE(confirm->isEnabled());
    QTest::keyClick(edit(sheet, "copies"), Qt::Key_Return);
    ASSERT_TRUE(gone(sheet));
    ASSERT_EQ(model->items().size(), 1u);
    EXPECT_EQ(model->items()[0].qty, 3);
    EXPECT_EQ(model->items()[0].notes, "page 4\nrow 2");
}

TEST_F(EditingSheets, NotesGrowFromTwoToFiveLines) {
    makeServiceModel();
    HoldingSheet* sheet = openAdd();
    auto* notes = child<QPlainTextEdit>(sheet, "notes");
    // An empty field already has the height of two lines, the lower bound to which the last step
    // returns.
    const int two = notes->height();
    notes->setPlainText("a\nb\nc\nd");
    const int four = notes->height();
    notes->setPlainText("1\n2\n3\n4\n5");
    const int five = notes->height();
    // Eight lines keep the height of five: beyond the upper bound the field stops growing.
    notes->setPlainText("1\n2\n3\n4\n5\n6\n7\n8");
    EXPECT_GT(four, two);
    EXPECT_GT(five, four);
    EXPECT_EQ(notes->height(), five);
    notes->setPlainText("one line");
    EXPECT_EQ(notes->height(), two);
    sheet->reject();
}

TEST_F(EditingSheets, MessagesShowWhenTheyShould) {
    makeServiceModel();
    HoldingSheet* sheet = openAdd();
    auto* qtyMessage = child(sheet, "copiesMessage");
    auto* paidMessage = child(sheet, "paidMessage");
    auto* hint = child<QLabel>(sheet, "paidHint");
    EXPECT_EQ(hint->text(), "optional · for all 1 copy");

    // Unreadable copies count as one for the buttons beside the field. One fewer is therefore off,
    // and One more goes to 2, which also repairs the text.
    type(sheet, "copies", "abc");
    EXPECT_FALSE(qtyMessage->isVisible());  // only after the first press
    EXPECT_FALSE(child<QToolButton>(sheet, "One fewer")->isEnabled());
    child<QToolButton>(sheet, "One more")->click();
    EXPECT_EQ(edit(sheet, "copies")->text(), "2");
    EXPECT_EQ(hint->text(), "optional · for all 2 copies");
    EXPECT_TRUE(child<QToolButton>(sheet, "One fewer")->isEnabled());

    // The two fields differ on purpose in the checks: a bad price is reported while typing, a bad
    // number of copies only after a press. A comma is accepted as the decimal sign.
    type(sheet, "paid", "twelve");
    EXPECT_TRUE(paidMessage->isVisible());  // at once
    type(sheet, "paid", "12,50");
    EXPECT_FALSE(paidMessage->isVisible());

    // Zero can be read as a number but is still refused, and nothing is stored.
    type(sheet, "copies", "0");
    child<QPushButton>(sheet, "confirm")->click();
    EXPECT_TRUE(qtyMessage->isVisible());
    EXPECT_TRUE(model->items().empty());
    sheet->reject();
}

TEST_F(EditingSheets, GradedThenRawAndANewBinder) {
    makeServiceModel();
    HoldingSheet* sheet = openAdd();
    chip(sheet, "Graded")->click();
    EXPECT_TRUE(child(sheet, "gradedSection")->isVisible());
    EXPECT_FALSE(child(sheet, "conditionSection")->isVisible());
    chip(sheet, "BGS")->click();
    pick(child<QComboBox>(sheet, "grade"), "9.5");
    // The spaces around the qualifier are trimmed before saving, as the check for OC below shows.
    type(sheet, "qualifier", " OC ");
    type(sheet, "certificate", "12345");

    auto* binder = child<QComboBox>(sheet, "binder");
    EXPECT_EQ(binder->itemText(binder->count() - 1), "New binder…");
    // The last entry is not a binder but a command that opens the name field.
    pick(binder, "New binder…");
    EXPECT_TRUE(child(sheet, "newBinder")->isVisible());
    // Without a name the press is refused as a whole, so no nameless binder is left in the model.
    child<QPushButton>(sheet, "confirm")->click();
    EXPECT_FALSE(child<QPushButton>(sheet, "confirm")->isEnabled());  // no name yet
    EXPECT_TRUE(model->portfolios().empty());
    // Confirming now makes the binder, with its name trimmed, and stores the holding under the id
    // of that new binder.
    type(sheet, "newBinder", "  Trades ");
    QPointer<QDialog> guard = sheet;
    child<QPushButton>(sheet, "confirm")->click();
    ASSERT_TRUE(gone(guard));

    ASSERT_EQ(model->portfolios().size(), 1u);
    EXPECT_EQ(model->portfolios()[0].name, "Trades");
    ASSERT_EQ(model->items().size(), 1u);
    // A copy is needed, because the edit below changes the model's items and the id is compared
    // after it.
    const CollectionItem saved = model->items()[0];
    EXPECT_EQ(saved.portfolioId, model->portfolios()[0].id);
    EXPECT_EQ(saved.grader, Grader::bgs);
    EXPECT_EQ(saved.grade, 9.5);
    EXPECT_EQ(saved.qualifier, "OC");
    EXPECT_EQ(saved.cert, "12345");

    HoldingSheet* again = openEdit(saved);
    // Going back to Raw must clear what belongs to a grade. Otherwise the holding would keep a
    // grader and a certificate next to its new condition.
    chip(again, "Raw")->click();
    chip(again, "MP")->click();
    EXPECT_EQ(child<QLabel>(again, "conditionName")->text(), "Moderately Played");
    guard = again;
    child<QPushButton>(again, "confirm")->click();
    ASSERT_TRUE(gone(guard));
    ASSERT_EQ(model->items().size(), 1u);
    EXPECT_EQ(model->items()[0].id, saved.id);  // an edit keeps its id
    EXPECT_EQ(model->items()[0].condition, Condition::mp);
    EXPECT_EQ(model->items()[0].grader, std::nullopt);
    EXPECT_EQ(model->items()[0].cert, std::nullopt);
}

TEST_F(EditingSheets, TheDateToggle) {
    makeServiceModel();
    HoldingSheet* sheet = openAdd();
    auto* known = child<QCheckBox>(sheet, "hasDate");
    auto* date = child<QDateEdit>(sheet, "acquired");
    // A new holding starts with a known date. Clearing the box must store no date at all, and not
    // the one still standing in the disabled field.
    EXPECT_TRUE(known->isChecked());
    EXPECT_TRUE(date->isEnabled());
    EXPECT_EQ(known->accessibleName(), "I know when I got it");
    known->click();
    EXPECT_FALSE(date->isEnabled());
    QPointer<QDialog> guard = sheet;
    child<QPushButton>(sheet, "confirm")->click();
    ASSERT_TRUE(gone(guard));
    ASSERT_EQ(model->items().size(), 1u);
    EXPECT_EQ(model->items()[0].acquiredOn, std::nullopt);
}

TEST_F(EditingSheets, ASinglePrintingChoiceFetchesTheCardsPrintings) {
    // The printings are held back until the sheet has been seen without them.
    std::promise<void> gate;
    // Opens the gate exactly once, either by the call in the test or when the scope ends. If a
    // failed ASSERT leaves the test early, the destructor still lets the waiting handler go on. It
    // is declared after the promise and so destroyed before it.
    struct Release {
        std::promise<void>& gate;
        bool done = false;
        void operator()() {
            // A second set_value on the same promise would throw, and the destructor runs after
            // the call as well.
            if (!std::exchange(done, true)) gate.set_value();
        }
        ~Release() { (*this)(); }
    } release{gate};
    service.on("GET", "/v1/cards",
               [released = gate.get_future().share()](const testsupport::FakeRequest&) {
                   // The shared future can be copied along with the handler and waited on more
                   // than once, so a repeated request would not break the gate.
                   released.wait();
                   return FakeResponse{200, {}, cardsBody()};
               });
    makeServiceModel();
    // With a single choice there is nothing to pick from, so the section stays hidden until the
    // answer brings the second printing.
    HoldingSheet* sheet = openAdd({{72, "Reverse"}}, 72);
    EXPECT_FALSE(child(sheet, "printingSection")->isVisible());
    release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->form().printings.size() == 2; }, 10'000));
    EXPECT_TRUE(child(sheet, "printingSection")->isVisible());
    // The fetched list puts Holo first and replaces the single entry, yet the selection stays on
    // printing 72, which the sheet was opened with.
    EXPECT_TRUE(chip(sheet, "Reverse")->isSelected());
    EXPECT_FALSE(chip(sheet, "Holo")->isSelected());
    ASSERT_EQ(requests("GET", "/v1/cards").size(), 1u);
    EXPECT_EQ(requests("GET", "/v1/cards")[0].rawQuery, "ids=7&market=US");
    sheet->reject();

    // Two choices already: nothing is fetched.
    QPointer<QDialog> two = openAdd();
    // Lets a request that should not exist start. The count stays at the one made by the first
    // sheet.
    QApplication::processEvents();
    EXPECT_EQ(requests("GET", "/v1/cards").size(), 1u);
    two->reject();
    EXPECT_TRUE(gone(two));
}

TEST_F(EditingSheets, AddThenUndoThroughTheWindowsUndoManager) {
    makeServiceModel();
    QPointer<QDialog> sheet = openAdd();
    child<QPushButton>(sheet, "confirm")->click();
    ASSERT_TRUE(gone(sheet));
    ASSERT_EQ(model->items().size(), 1u);
    ASSERT_FALSE(model->toasts()->items().empty());
    EXPECT_TRUE(model->toasts()->items().back().text.contains("Pikachu"));
    // The sheet registers the addition with the manager it was given, so undoing works after the
    // sheet itself is gone.
    EXPECT_TRUE(undo.canUndo());
    undo.undo();
    EXPECT_TRUE(model->items().empty());

    // Remove, with its own toast, is undone too.
    const CollectionItem item = holding("h-9", 7, 2);
    model->add(item, card(7, "Pikachu"), nullptr, false);
    // The stored item is opened, not the local one, so the sheet works on what the model holds.
    HoldingSheet* edit = openEdit(model->items()[0]);
    EXPECT_EQ(edit->windowTitle(), "Edit holding");
    EXPECT_EQ(child<QPushButton>(edit, "confirm")->text(), "Save");
    QPointer<QDialog> guard = edit;
    child<QPushButton>(edit, "remove")->click();
    ASSERT_TRUE(gone(guard));
    EXPECT_TRUE(model->items().empty());
    QApplication::processEvents();  // the undo group closes with the turn of the loop
    undo.undo();
    EXPECT_EQ(model->items().size(), 1u);

    HoldingSheet* add = openAdd();
    // Uses findChild directly, because the child helper would record the expected null as a
    // failure.
    EXPECT_EQ(add->findChild<QPushButton*>("remove"), nullptr);
    add->reject();
}

TEST_F(EditingSheets, EditingAHoldingPaidInWonKeepsWon) {
    makeServiceModel();
    CollectionItem item = holding("h-1", 7, 2);
    // Won has no decimals, so 150000 minor units show as 150000 and not as 1500.00. The currency
    // saved with the holding also wins over the USD that openEdit passes in.
    item.costMinor = 150000;
    item.costCurrency = "KRW";
    model->add(item, card(7, "Pikachu"), nullptr, false);
    HoldingSheet* sheet = openEdit(model->items()[0]);
    auto* currency = child<QComboBox>(sheet, "currency");
    EXPECT_EQ(currency->currentText(), "KRW");
    EXPECT_EQ(currency->count(), 13);
    EXPECT_EQ(edit(sheet, "paid")->text(), "150000");
    auto* notes = child<QPlainTextEdit>(sheet, "notes");
    // Only the notes change. Saving reads the price back from its text, so amount and currency
    // must survive that round trip untouched.
    notes->setPlainText("moved");
    QPointer<QDialog> guard = sheet;
    child<QPushButton>(sheet, "confirm")->click();
    ASSERT_TRUE(gone(guard));
    ASSERT_EQ(model->items().size(), 1u);
    EXPECT_EQ(model->items()[0].costMinor, 150000);
    EXPECT_EQ(model->items()[0].costCurrency, "KRW");
    EXPECT_EQ(model->items()[0].notes, "moved");
}

TEST_F(EditingSheets, DaysAreTheUsersCalendarDaysInEveryZone) {
    makeServiceModel();
    struct Case {
        const char* zone;
        int hourUTC;  // on 2024-02-29
        const char* today;
    };
    // The same instant falls on different days. 02:00 UTC is 21:00 on the 28th in New York, five
    // hours behind, and 12:00 UTC is 02:00 on 1 March in Kiritimati, fourteen hours ahead.
    const Case cases[] = {
        {"UTC", 12, "2024-02-29"},
        {"America/New_York", 2, "2024-02-28"},     // still the evening before
        {"Pacific/Kiritimati", 12, "2024-03-01"},  // already the next day
    };
    for (const Case& c : cases) {
        // Lives to the end of the loop body, so each sheet is opened and saved under the same
        // zone.
        const testsupport::ScopedTimeZone tz(c.zone);
        clock->setWall(std::chrono::sys_days{std::chrono::year{2024} / 2 / 29} +
                       std::chrono::hours{c.hourUTC});

        // A new holding starts on the local today and stores it.
        model->remove(model->items().empty() ? CollectionItem{} : model->items()[0], nullptr,
                      false);
        QPointer<QDialog> add = openAdd();
        auto* date = child<QDateEdit>(add, "acquired");
        EXPECT_EQ(date->date().toString(Qt::ISODate), c.today) << c.zone;
        // Today is also the latest day that can be picked, so a date in the future cannot be
        // entered.
        EXPECT_EQ(date->maximumDate().toString(Qt::ISODate), c.today) << c.zone;
        child<QPushButton>(add, "confirm")->click();
        ASSERT_TRUE(gone(add));
        ASSERT_FALSE(model->items().empty());
        // The day is stored as the local date text. Going through UTC would give the 29th in all
        // three zones.
        EXPECT_EQ(model->items().back().acquiredOn, c.today) << c.zone;

        // A stored leap day shows as that day and is saved unchanged.
        clock->setWall(std::chrono::sys_days{std::chrono::year{2024} / 3 / 10} +
                       std::chrono::hours{c.hourUTC});
        CollectionItem item = model->items().back();
        // The clock now stands in March, so 29 February can come only from the stored value and
        // not from today's date.
        item.acquiredOn = "2024-02-29";
        model->update(item, nullptr);
        HoldingSheet* edit = openEdit(model->items().back());
        EXPECT_EQ(child<QDateEdit>(edit, "acquired")->date(), QDate(2024, 2, 29)) << c.zone;
        QPointer<QDialog> guard = edit;
        child<QPushButton>(edit, "confirm")->click();
        ASSERT_TRUE(gone(guard));
        EXPECT_EQ(model->items().back().acquiredOn, "2024-02-29") << c.zone;

        // A picked day goes out as that day.
        HoldingSheet* pickDay = openEdit(model->items().back());
        auto* picker = child<QDateEdit>(pickDay, "acquired");
        picker->setFocus();
        // The last day of a month shows a shift by one day clearly: it would turn into 30 January
        // or 1 February.
        picker->setDate(QDate(2024, 1, 31));
        guard = pickDay;
        child<QPushButton>(pickDay, "confirm")->click();
        ASSERT_TRUE(gone(guard));
        EXPECT_EQ(model->items().back().acquiredOn, "2024-01-31") << c.zone;
    }
}

TEST_F(EditingSheets, AlertFailuresShowInPlace) {
    makeServiceModel();
    struct Case {
        const char* what;
        FakeResponse answer;
        std::string text;
    };
    // The limit has a text of its own in the sheet. The other two expect the message that
    // LoadFailure builds from the same error, so a change of its wording does not break the test.
    const Case cases[] = {
        {"the limit", FakeResponse{409, {}, R"({"error": "limit"})"}, AlertSheet::tooManyAlerts},
        {"server error", FakeResponse{500, {}, "down"},
         LoadFailure::from(APIError::http(500, "down"), std::chrono::steady_clock::now())
             .message()},
        // Last: the client then holds every call back for the wait.
        {"rate limited", FakeResponse{429, {{"Retry-After", "40"}}, "{}"},
         LoadFailure::from(APIError::rateLimited(40), std::chrono::steady_clock::now()).message()},
    };
    for (const Case& c : cases) {
        // Sets the answer before the sheet is opened, and each case uses a sheet of its own, so no
        // message is left over from the one before.
        service.on("POST", "/v1/me/alerts", c.answer);
        AlertSheet* sheet = openAlert();
        EXPECT_EQ(edit(sheet, "amount")->text(), "11.11");
        child<QPushButton>(sheet, "setAlert")->click();
        auto* failure = child<QLabel>(sheet, "message");
        // The label is empty until the answer arrives, so any text marks the end of the request.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !failure->text().isEmpty(); }, 10'000)) << c.what;
        EXPECT_EQ(failure->text().toStdString(), c.text) << c.what;
        EXPECT_TRUE(child(sheet, "failure")->isVisible()) << c.what;
        EXPECT_EQ(edit(sheet, "amount")->text(), "11.11") << c.what;  // the input stays
        // The button comes back after a failure, so the user can try again without typing anything
        // anew.
        EXPECT_TRUE(child<QPushButton>(sheet, "setAlert")->isEnabled()) << c.what;
        sheet->reject();
    }
    EXPECT_TRUE(model->alerts().empty());
}

TEST_F(EditingSheets, ASlowAlertSaveOutlivesCancel) {
    // The delay keeps the request under way long enough to see the busy button and to press Cancel
    // before the answer.
    service.on("POST", "/v1/me/alerts",
               FakeResponse{201, {}, alertBody("a-1"), std::chrono::milliseconds(300)});
    makeServiceModel();
    AlertSheet* sheet = openAlert();
    chip(sheet, "LP")->click();
    auto* setAlert = child<QPushButton>(sheet, "setAlert");
    setAlert->click();
    EXPECT_EQ(setAlert->text(), "Setting…");
    EXPECT_FALSE(setAlert->isEnabled());
    auto* cancel = child<QPushButton>(sheet, "cancel");
    EXPECT_TRUE(cancel->isEnabled());
    QPointer<QDialog> guard = sheet;
    // Cancel closes the sheet but does not call back the request. The model still takes in the
    // alert and announces it with a toast.
    cancel->click();
    ASSERT_TRUE(gone(guard));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->alerts().empty(); }, 10'000));
    EXPECT_EQ(model->alerts()[0].id, "a-1");
    ASSERT_FALSE(model->toasts()->items().empty());
    EXPECT_EQ(model->toasts()->items().back().text, "Alert set for Pikachu");
    const auto posts = requests("POST", "/v1/me/alerts");
    ASSERT_EQ(posts.size(), 1u);
    // The whole body is compared as text, so the order of the keys counts too. The threshold is
    // the prefilled amount, 1234 less ten percent and rounded to 1111, and LP comes from the chip
    // pressed above.
    EXPECT_EQ(posts[0].body,
              R"({"active":true,"condition":"LP","kind":"below","market":"US","printing_id":71,)"
              R"("threshold":{"currency":"USD","minor":1111},"window_days":7})");
}

TEST_F(EditingSheets, AnAlertSavedClosesTheSheet) {
    service.on("POST", "/v1/me/alerts", FakeResponse{201, {}, alertBody("a-2")});
    makeServiceModel();
    // With no price there is no current value to show and nothing to prefill.
    AlertSheet* sheet = openAlert(std::nullopt);
    EXPECT_FALSE(child(sheet, "now")->isVisible());
    auto* setAlert = child<QPushButton>(sheet, "setAlert");
    EXPECT_FALSE(setAlert->isEnabled());  // no amount yet
    // Return must respect the disabled button just as a click does, so no request may reach the
    // service.
    QTest::keyClick(edit(sheet, "amount"), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_TRUE(requests("POST", "/v1/me/alerts").empty());
    // A percentage move does not need an amount, so the same sheet becomes ready to send as soon
    // as the kind changes.
    chip(sheet, "Moves by %")->click();
    EXPECT_TRUE(setAlert->isEnabled());  // 10 % is there from the start
    QPointer<QDialog> guard = sheet;
    QTest::keyClick(edit(sheet, "percent"), Qt::Key_Return);
    ASSERT_TRUE(gone(guard));
    EXPECT_EQ(model->alerts().size(), 1u);
}

TEST_F(EditingSheets, TheSignedOutBodyFollowsTheModel) {
    makeServiceModel(true);
    AlertSheet* sheet = openAlert();
    EXPECT_TRUE(child(sheet, "signedInBody")->isVisible());
    EXPECT_TRUE(child(sheet, "setAlert")->isVisible());
    EXPECT_FALSE(child(sheet, "signIn")->isVisible());
    EXPECT_EQ(child<QLabel>(sheet, "now")->text(), "Now $12.34 · US market");
    // Taken from the configuration, so the expected texts follow the host that the build uses.
    const QString host = QString::fromUtf8(config::siteHost);
    EXPECT_EQ(child<QLabel>(sheet, "note")->text(),
              "Tesmira checks alerts on " + host +
                  " after every price update. Fired alerts show in Alerts (Ctrl+5); turn on "
                  "browser notifications at " +
                  host + " to hear about them right away.");
    EXPECT_EQ(child<QLabel>(sheet, "signedOutText")->text(),
              "Price alerts are checked on " + host +
                  " after every price update, so they belong to an account. Sign in (it's "
                  "free) to set them.");
    EXPECT_EQ(sheet->windowTitle(), "Price alert");
    EXPECT_EQ(child<QLabel>(sheet, "subtitle")->text(), "Pikachu · Base · 7");

    ASSERT_TRUE(waitFor(model->signOut()));
    ASSERT_FALSE(model->isSignedIn());
    // The open sheet has to change its body on this signal. Emitting it here lets the checks below
    // run at once, without a wait.
    emit model->isSignedInChanged();
    EXPECT_FALSE(child(sheet, "signedInBody")->isVisible());
    EXPECT_TRUE(child(sheet, "signedOutText")->isVisible());
    EXPECT_FALSE(child(sheet, "setAlert")->isVisible());
    auto* signIn = child<QPushButton>(sheet, "signIn");
    EXPECT_TRUE(signIn->isVisible());
    EXPECT_TRUE(signIn->isEnabled());
    EXPECT_FALSE(signIn->isDefault());
    QPointer<QDialog> guard = sheet;
    signIn->click();
    EXPECT_TRUE(gone(guard));  // no account model here: the sheet only closes
}

TEST_F(EditingSheets, ThePanelListsTheCardsHoldings) {
    makeServiceModel();
    std::vector<CollectionItem> edited;
    QWidget page;
    QPalette dark = page.palette();
    // The page gets the app's dark canvas behind the panel, so the picture saved below shows the
    // panel on it. A plain widget paints that colour only with autoFillBackground on.
    dark.setColor(QPalette::Window, Theme::canvas());
    page.setPalette(dark);
    page.setAutoFillBackground(true);
    auto* column = new QVBoxLayout(&page);
    QWidget* panel = makeInYourCollectionPanel(
        *model, 7, [&](const CollectionItem& item) { edited.push_back(item); });
    column->addWidget(panel);
    column->addStretch(1);
    page.resize(600, 300);
    page.show();
    // A card without holdings shows no panel, not an empty one.
    EXPECT_TRUE(panel->isHidden());

    const Portfolio binder = model->addBinder("Trade binder");
    CollectionItem first = holding("h-1", 7, 2, binder.id);
    first.forTrade = true;
    first.costMinor = 1234;
    first.costCurrency = "USD";
    // This binder id belongs to no binder in the model. The details then leave the binder out, as
    // they do with the empty printing label, and only NM remains.
    CollectionItem second = holding("h-2", 7, 3, std::string("gone"));
    second.printingLabel = "";
    second.costMinor = 500;  // no currency: no paid text
    model->add(first, card(7, "Pikachu"), nullptr, false);
    model->add(second, card(7, "Pikachu"), nullptr, false);
    // A holding of another card must stay out of the rows and out of the total.
    model->add(holding("h-3", 8), card(8, "Raichu"), nullptr, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isVisible(); }, 10'000));

    const auto details = panel->findChildren<QLabel*>("details");
    ASSERT_EQ(details.size(), 2);
    const auto holdings = model->holdings(7);
    std::vector<QString> expected;
    // The rows follow the model's order, so the expected texts are built from that order and not
    // from the order of adding.
    for (const CollectionItem& h : holdings) {
        expected.push_back(h.id == "h-1" ? "Holo · NM · Trade binder · for trade" : "NM");
    }
    EXPECT_EQ(details[0]->text(), expected[0]);
    EXPECT_EQ(details[1]->text(), expected[1]);
    const auto paid = panel->findChildren<QLabel*>("paid");
    ASSERT_EQ(paid.size(), 1);
    EXPECT_EQ(paid[0]->text(), "paid $12.34");
    const auto quantities = panel->findChildren<QLabel*>("quantity");
    ASSERT_EQ(quantities.size(), 2);
    // The plate adds up the copies, 2 and 3, and does not count the rows.
    EXPECT_EQ(panel->findChild<OwnedPlate*>("ownedPlate")->count(), 5);

    const QString folder = QStringLiteral(QT_TESTCASE_BUILDDIR "/editing-shots");
    ASSERT_TRUE(QDir().mkpath(folder));
    QApplication::processEvents();
    EXPECT_TRUE(panel->grab().save(folder + "/holdings-panel.png"));

    // A long details text stays on one line and never widens the page.
    CollectionItem wordy = model->holdings(7)[0];
    wordy.printingLabel = std::string(400, 'x');
    model->update(wordy, nullptr);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Looked up again on each turn, because the change may have given the panel new
            // labels.
            const auto labels = panel->findChildren<QLabel*>("details");
            return !labels.isEmpty() && labels[0]->text().size() > 400;
        },
        10'000));
    QApplication::processEvents();
    const QLabel* longDetails = panel->findChildren<QLabel*>("details")[0];
    // Were the label to ask for the width of its full text, the layout would push the page beyond
    // its 600 pixels.
    EXPECT_EQ(page.width(), 600);
    EXPECT_LE(longDetails->geometry().right(), panel->width());

    const auto edits = panel->findChildren<QPushButton*>("edit");
    ASSERT_EQ(edits.size(), 2);
    // The second button must hand over the second holding, which shows that each row keeps its own
    // item.
    edits[1]->click();
    ASSERT_EQ(edited.size(), 1u);
    EXPECT_EQ(edited[0].id, holdings[1].id);

    // The panel hides again once its card has no holdings left, though the one for card 8 is still
    // in the model.
    for (const CollectionItem& h : model->holdings(7)) model->remove(h, nullptr, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isHidden(); }, 10'000));
}

TEST_F(EditingSheets, SheetsKeepTheirFrame) {
    makeServiceModel();
    HoldingSheet* sheet = openAdd();
    EXPECT_EQ(sheet->width(), 520);
    EXPECT_GE(sheet->height(), NightSheet::minimumHeight);
    EXPECT_LE(sheet->height(), NightSheet::maximumHeight);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    // The gone helper relies on this flag: without it a closed sheet would live on and the
    // QPointer would not turn null.
    EXPECT_TRUE(sheet->testAttribute(Qt::WA_DeleteOnClose));
    // The body scrolls between a fixed header and footer.
    auto* scroll = child<QScrollArea>(sheet, "sheetBody");
    // At the smallest height the form no longer fits. The body must then scroll while the footer
    // with its buttons stays in view.
    sheet->resize(520, NightSheet::minimumHeight);
    QApplication::processEvents();
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
    EXPECT_TRUE(child(sheet, "footerBar")->isVisible());
    // The brackets lie over everything but take no clicks.
    auto* cancel = child<QPushButton>(sheet, "cancel");
    EXPECT_EQ(sheet->childAt(cancel->mapTo(sheet, cancel->rect().center())), cancel);
    for (QPushButton* button : sheet->findChildren<QPushButton*>()) {
        // In a QDialog a button with autoDefault becomes the default while it has the focus, and
        // Return would then press a focused Cancel. With it off, confirm stays the only default.
        EXPECT_FALSE(button->autoDefault()) << button->text().toStdString();
        EXPECT_EQ(button->isDefault(), button->objectName() == "confirm");
    }
    sheet->reject();

    // A single word far wider than the line cannot wrap at a space, so it has to be cut. Two lines
    // mean one line break at most, and the ellipsis marks the cut.
    const QString subtitle = QString(300, QLatin1Char('w')) + QStringLiteral(" end");
    const QString cut = NightSheet::cutToLines(subtitle, QFont(), 200, 2);
    EXPECT_LE(cut.count(QLatin1Char('\n')), 1);
    EXPECT_TRUE(cut.endsWith(QStringLiteral("…")));
    EXPECT_EQ(NightSheet::cutToLines("short", QFont(), 200, 2), "short");
}

// Each sheet is as tall as what it shows, within the frame's bounds: a short body does not
// leave a tall empty sheet, and nothing scrolls that fits.
TEST_F(EditingSheets, SheetsFitTheirContent) {
    // Signed out, the sheet shows only a short text, which makes it the case for a low sheet.
    makeServiceModel(false);
    AlertSheet* signedOut = openAlert();
    ASSERT_TRUE(child(signedOut, "signedOutText")->isVisible());
    QApplication::processEvents();
    EXPECT_EQ(signedOut->height(), signedOut->fittedHeight());
    EXPECT_GE(signedOut->height(), NightSheet::minimumHeight);
    EXPECT_LT(signedOut->height(), 420);
    // A scroll bar whose maximum is 0 has nothing to scroll, so the whole body fits.
    EXPECT_EQ(child<QScrollArea>(signedOut, "sheetBody")->verticalScrollBar()->maximum(), 0);
    signedOut->reject();

    HoldingSheet* holding = openAdd();
    QApplication::processEvents();
    // The longer form follows the same rule: its height is the fitted one, and it too ends at the
    // upper bound.
    EXPECT_EQ(holding->height(), holding->fittedHeight());
    EXPECT_LE(holding->height(), NightSheet::maximumHeight);
    holding->reject();
}

// Wrapped subtitles come out as two even lines, never a lone last word, and lose no word.
TEST(NightSheetSubtitle, TwoLinesComeOutEven) {
    const QFont font = Theme::mono(12, FontWeight::regular);
    const QFontMetricsF metrics(font);
    for (const QString& text : {QStringLiteral("Charizard ex · Obsidian Flames · 24"),
                                QStringLiteral("Black Lotus · Limited Edition Alpha · 232"),
                                QStringLiteral("Monkey D. Luffy · Romance Dawn · OP01-024")}) {
        // Just too narrow for the whole: the old wrap left the last word alone.
        const int width = int(metrics.horizontalAdvance(text)) - 4;
        const QStringList lines = NightSheet::cutToLines(text, font, width, 2).split('\n');
        // Stops here when there is only one line, since the checks below read the second.
        ASSERT_EQ(lines.size(), 2) << text.toStdString();
        // Joining with a space gives back the original text, so the break replaces exactly one
        // space and no word is lost or cut.
        EXPECT_EQ(lines.join(QLatin1Char(' ')), text);
        // Even means that the second line has at least half the width of the first, which a lone
        // short word would not reach.
        EXPECT_GE(metrics.horizontalAdvance(lines[1]), 0.5 * metrics.horizontalAdvance(lines[0]))
            << text.toStdString();
        for (const QString& line : lines) {
            EXPECT_LE(metrics.horizontalAdvance(line), width);
            // A separator belongs at the end of the first line, not at the start of the second.
            EXPECT_FALSE(line.startsWith(QStringLiteral("·"))) << line.toStdString();
        }
    }
}

TEST_F(EditingSheets, FieldsOutlineFollowsFocus) {
    makeServiceModel();
    HoldingSheet* sheet = openAdd();
    auto* copies = child<NightField>(sheet, "copies");
    auto* paid = child<NightField>(sheet, "paid");
    copies->edit()->setFocus();
    // Lets the focus change and its repainting go through before the colours are read.
    QApplication::processEvents();
    EXPECT_TRUE(copies->isFocused());
    EXPECT_EQ(copies->outline(), Theme::accent());
    EXPECT_EQ(paid->outline(), Theme::edge());
    // The glow belongs to the focus as well: without it, the glow is fully transparent.
    EXPECT_EQ(paid->glow().alpha(), 0);
    paid->edit()->setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(copies->isFocused());
    EXPECT_EQ(copies->outline(), Theme::edge());
    EXPECT_TRUE(paid->isFocused());
    sheet->reject();
}

// Each sheet in each mode as a PNG, for looking at.
TEST_F(EditingSheets, Screenshots) {
    makeServiceModel();
    const QString folder = QStringLiteral(QT_TESTCASE_BUILDDIR "/editing-shots");
    ASSERT_TRUE(QDir().mkpath(folder));
    CollectionItem graded = holding("h-1", 7, 2);
    // A graded holding has a grader and a grade in place of a condition, so the condition of the
    // ready-made holding is taken out.
    graded.condition.reset();
    graded.grader = Grader::psa;
    graded.grade = 10;
    graded.costMinor = 4200;
    graded.costCurrency = "USD";
    model->add(graded, card(7, "Pikachu"), nullptr, false);
    struct Shot {
        const char* name;
        // Each entry opens its sheet only when called, so just one is on screen at a time. The
        // different sheet types all convert to QDialog.
        std::function<QDialog*()> open;
    };
    const Shot shots[] = {
        {"holding-add", [&] { return openAdd(); }},
        {"holding-edit-graded", [&] { return openEdit(model->items()[0]); }},
        {"alert-signed-in", [&] { return openAlert(); }},
        {"alert-percent",
         [&] {
             AlertSheet* s = openAlert();
             chip(s, "Moves by %")->click();
             return s;
         }},
    };
    for (const Shot& shot : shots) {
        QPointer<QDialog> sheet = shot.open();
        QApplication::processEvents();
        const QImage image = sheet->grab().toImage();
        for (ChipFlow* f : sheet->findChildren<ChipFlow*>()) {
            if (f->isVisible()) {
                // A flow must get the full height its rows need at its real width. With less, the
                // lower chips would be cut off in the picture.
                EXPECT_EQ(f->height(), f->heightForWidth(f->width())) << shot.name;
            }
        }
        // The picture is in device pixels, so the widget's width is scaled by the ratio before
        // comparing.
        EXPECT_EQ(image.width(), sheet->width() * image.devicePixelRatio());
        // Two spots, one near the corner and one near the top centre, must differ. A picture of
        // one flat colour would fail here.
        EXPECT_NE(image.pixel(10, 10), image.pixel(image.width() / 2, 60)) << shot.name;
        EXPECT_TRUE(image.save(folder + "/" + shot.name + ".png")) << shot.name;
        sheet->reject();
        // Waits until the sheet is deleted, so the next one opens over a free window.
        EXPECT_TRUE(gone(sheet));
    }
}

}  // namespace
}  // namespace marrowby::test

namespace marrowby::test {
namespace {

TEST(ChipFlow, WrapsAndLeavesTheSelectionToItsOwner) {
    std::vector<int> picked;
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    QStringList titles;
    for (int i = 0; i < 8; ++i) titles << QStringLiteral("A rather long chip %1").arg(i);
    auto* flow = new ChipFlow(titles, [&](int i) { picked.push_back(i); });
    column->addWidget(flow);
    // Eight long titles cannot fit side by side in 400 pixels, so the flow has to wrap.
    host.setFixedWidth(400);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));

    const QList<Chip*>& chips = flow->chips();
    ASSERT_EQ(chips.size(), 8);
    // Full titles at their ideal size, on more than one row.
    EXPECT_TRUE(QTest::qWaitFor([&] { return chips.last()->y() > chips.first()->y(); }, 10'000));
    // Wrapping must not squeeze the chips: each keeps the size it asks for.
    for (Chip* c : chips) EXPECT_EQ(c->size(), c->sizeHint());

    // A click only reports the index. The chip does not select itself, and the mark appears once
    // the owner calls select with its own rule, here index 3.
    chips[3]->click();
    EXPECT_EQ(picked, std::vector<int>{3});
    EXPECT_FALSE(chips[3]->isSelected());
    flow->select([](int i) { return i == 3; });
    EXPECT_TRUE(chips[3]->isSelected());
    EXPECT_FALSE(chips[0]->isSelected());

    // An empty list of titles is valid and gives a flow without chips.
    ChipFlow empty({}, [](int) {});
    EXPECT_TRUE(empty.chips().isEmpty());
}

}  // namespace
}  // namespace marrowby::test
