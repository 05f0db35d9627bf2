// The holding form without widgets: seeding, the typed texts, saving rules and the saved item.
#include "MarrowbyCore/JSON/Date.h"
#include "MarrowbyFeatures/Editing/HoldingForm.h"
#include "ScopedTimeZone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace marrowby {
namespace {

using namespace std::chrono_literals;
using std::chrono::year;

// Passed to each form built in this file as the current day, so the expected "2026-12-16" texts
// and the date defaults don't hang on the machine's clock.
constexpr CalendarDay today{year{2026}, std::chrono::December, std::chrono::day{16}};

// The card's own printing stays empty unless a test passes one, so adding() and editing() get
// their printing from the argument, the holding or the choices alone.
CardSummary card(std::optional<std::int64_t> printingId = std::nullopt) {
    CardSummary c;
    c.id = 7;
    c.name = "Pikachu";
    c.setName = "Base";
    c.number = "58";
    c.printingId = printingId;
    return c;
}

// A raw holding: it has a condition but no grader, grade or certificate. Its values differ on
// purpose from what an adding form starts with (3 copies against 1, lp against nm, EUR against
// USD), so a seed that ignored the holding would show. Tests copy it and change single fields, and
// several expected texts such as "12.34" rest on these numbers.
CollectionItem stored() {
    return CollectionItem("h-1", 71, 7, 3, Condition::lp, std::nullopt, std::nullopt, "",
                          std::nullopt, std::string("b-1"), 1234, std::string("EUR"),
                          std::string("2024-02-29"), std::string("page 4"), true, "Holo",
                          Date{std::chrono::sys_days{year{2025} / 1 / 2}}, false);
}

// Order matters: 71 comes first and is the printing a form falls back to. Two entries also matter,
// since a form with a single choice asks for the card's printings while this one does not.
const std::vector<PrintingChoice> twoChoices{{71, "Holo"}, {72, "Reverse"}};

// No holding is passed, which is what makes the form an adding one: it starts from defaults, and
// savedItem then takes the id and time handed to it.
HoldingForm adding(std::vector<PrintingChoice> choices = twoChoices,
                   std::optional<std::int64_t> printingId = 71) {
    return HoldingForm(card(), std::move(choices), printingId, std::nullopt, "USD", today);
}

// The currency is only the default for a holding without its own. stored() carries EUR, so a form
// made here shows EUR although USD is passed.
HoldingForm editing(CollectionItem holding, const std::string& currency = "USD") {
    return HoldingForm(card(), twoChoices, holding.printingId, std::move(holding), currency, today);
}

TEST(HoldingForm, PrintingIdFollowsItsChain) {
    struct Case {
        const char* what;
        std::optional<std::int64_t> holdingPrinting;
        std::optional<std::int64_t> argument;
        std::optional<std::int64_t> cardPrinting;
        std::vector<PrintingChoice> choices;
        std::int64_t expected;
    };
    // Each row removes one more source from the top of the chain. The four ids differ, so the
    // expected number tells which source won: 75 holding, 72 argument, 73 card, 71 first choice.
    // The last row ends at 0, the value canSave refuses as no printing.
    const Case cases[] = {
        {"holding first", 75, 72, 73, twoChoices, 75},
        {"then the argument", std::nullopt, 72, 73, twoChoices, 72},
        {"then the card", std::nullopt, std::nullopt, 73, twoChoices, 73},
        {"then the first choice", std::nullopt, std::nullopt, std::nullopt, twoChoices, 71},
        {"else none", std::nullopt, std::nullopt, std::nullopt, {}, 0},
    };
    for (const Case& c : cases) {
        std::optional<CollectionItem> holding;
        // A row without a holding id has to run with no holding at all, because a stored item
        // carries a printing id of its own that would win over the other sources.
        if (c.holdingPrinting) {
            holding = stored();
            holding->printingId = *c.holdingPrinting;
        }
        const HoldingForm form(card(c.cardPrinting), c.choices, c.argument, holding, "USD", today);
        EXPECT_EQ(form.printingId, c.expected) << c.what;
    }
}

TEST(HoldingForm, SeedsFromTheHoldingOrTheDefaults) {
    const HoldingForm add = adding();
    EXPECT_EQ(add.qtyText, "1");
    EXPECT_FALSE(add.graded);
    EXPECT_EQ(add.condition, Condition::nm);
    EXPECT_EQ(add.grader, Grader::psa);
    EXPECT_EQ(add.grade, 10.0);
    // An empty text, not "0": a blank price means that no cost is known, and it is saved without
    // an amount or a currency.
    EXPECT_EQ(add.paid, "");
    EXPECT_TRUE(add.hasDate);
    EXPECT_EQ(add.acquired, today);
    EXPECT_EQ(add.binder, "");
    EXPECT_FALSE(add.tried);

    const HoldingForm edit = editing(stored());
    EXPECT_EQ(edit.qtyText, "3");
    EXPECT_EQ(edit.condition, Condition::lp);
    EXPECT_EQ(edit.currency, "EUR");
    // 1234 minor units of a currency with two decimals, written out as the user would type it.
    EXPECT_EQ(edit.paid, "12.34");
    EXPECT_TRUE(edit.hasDate);
    EXPECT_EQ(edit.acquired,
              (CalendarDay{year{2024}, std::chrono::February, std::chrono::day{29}}));
    EXPECT_EQ(edit.binder, "b-1");
    EXPECT_TRUE(edit.forTrade);
    EXPECT_EQ(edit.notes, "page 4");

    // The same holding turned into a graded one. The condition goes when the grader comes, as a
    // saved item has one or the other, and the missing day covers the seed for an undated holding.
    CollectionItem graded = stored();
    graded.condition.reset();
    graded.grader = Grader::bgs;
    graded.grade = 8.7;
    graded.qualifier = "OC";
    graded.acquiredOn.reset();
    const HoldingForm gradedForm = editing(graded);
    EXPECT_TRUE(gradedForm.graded);
    EXPECT_EQ(gradedForm.grader, Grader::bgs);
    EXPECT_EQ(gradedForm.grade, 8.7);
    EXPECT_EQ(gradedForm.qualifier, "OC");
    EXPECT_FALSE(gradedForm.hasDate);
    // With the date switched off the field still holds a usable day, so turning the switch on
    // starts from today.
    EXPECT_EQ(gradedForm.acquired, today);
}

// A form that adds takes the market's currency if the picker lists it and USD otherwise. A form
// that edits keeps the stored code as it is, listed or not.
TEST(HoldingForm, CostCurrencyAndAmountText) {
    struct Case {
        const char* what;
        std::optional<std::int64_t> costMinor;  // none: adding
        std::optional<std::string> costCurrency;
        std::string defaultCurrency;
        std::string currency;
        std::string paid;
        std::size_t choices;
    };
    // The amount text follows the decimals of the currency: 1500 yen or won stay "1500", while
    // 123456 in rupees becomes "1234.56". Lower-case "jpy" is written without decimals like the
    // yen, yet it does not match the listed JPY and therefore counts as a thirteenth choice.
    const Case cases[] = {
        {"adding takes the market's", std::nullopt, std::nullopt, "JPY", "JPY", "", 12},
        {"adding outside the list", std::nullopt, std::nullopt, "KRW", "USD", "", 12},
        {"stored euro", 1234, "EUR", "JPY", "EUR", "12.34", 12},
        {"stored yen", 1500, "JPY", "USD", "JPY", "1500", 12},
        // Outside the twelve: the stored code stays and joins the picker.
        {"stored won", 1500, "KRW", "USD", "KRW", "1500", 13},
        {"stored lower case", 1500, "jpy", "USD", "jpy", "1500", 13},
        {"stored rupees", 123456, "INR", "EUR", "INR", "1234.56", 13},
    };
    for (const Case& c : cases) {
        std::optional<CollectionItem> holding;
        // The cost decides between the two kinds of form: without it no holding is made, and the
        // default currency comes into play.
        if (c.costMinor) {
            holding = stored();
            holding->costMinor = c.costMinor;
            holding->costCurrency = c.costCurrency;
        }
        // In the rows with a stored cost the default differs from the stored code, so a form that
        // took the default by mistake would fail.
        const HoldingForm form(card(), twoChoices, 71, holding, c.defaultCurrency, today);
        EXPECT_EQ(form.currency, c.currency) << c.what;
        EXPECT_EQ(form.paid, c.paid) << c.what;
        EXPECT_EQ(form.currencyChoices().size(), c.choices) << c.what;
        // An unlisted code is added at the end of the picker, so the last entry is that code when
        // there are 13 and the usual last one, TRY, when there are 12.
        EXPECT_EQ(form.currencyChoices().back(), c.choices == 13 ? c.currency : "TRY") << c.what;
    }
}

TEST(HoldingForm, SavingAHoldingPaidOutsideTheListKeepsItsAmountAndCode) {
    // Won and lower-case yen have no decimals and rupees have two. If writing the amount and
    // reading it back disagreed on that, 150000 would come back a hundred times too large or too
    // small.
    for (const char* code : {"KRW", "jpy", "INR"}) {
        CollectionItem holding = stored();
        holding.costMinor = 150000;
        holding.costCurrency = code;
        HoldingForm form = editing(holding);
        // Only the notes change, as when a user edits something unrelated to the price; the cost
        // must come through untouched.
        form.notes = "moved to page 5";
        const CollectionItem saved = form.savedItem(std::nullopt, "unused", Date{});
        EXPECT_EQ(saved.costMinor, 150000) << code;
        EXPECT_EQ(saved.costCurrency, code) << code;
    }
}

TEST(HoldingForm, QuantityReading) {
    struct Case {
        std::string text;
        std::optional<std::int64_t> quantity;
    };
    // A quantity is a whole number from 1 to 100000, with an optional single plus sign and blanks
    // around it. The rows sit on both sides of each limit: 100000 is read and 100001 is not, 1 is
    // read and 0 is not. Grouping, exponents, hex, digits of other scripts and inner blanks give
    // no value instead of a partly read number.
    const Case cases[] = {
        {"12", 12},
        {" \t12 ", 12},
        {"\u00A07\u3000", 7},  // Unicode blanks
        {"+5", 5},
        {"1", 1},
        {"100000", 100000},
        {"100001", std::nullopt},
        {"0", std::nullopt},
        {"-3", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"1,000", std::nullopt},
        {"1e3", std::nullopt},
        {"5\n", std::nullopt},  // line breaks are not blanks
        {"\n5", std::nullopt},
        {"+-5", std::nullopt},
        {"++5", std::nullopt},
        {"+", std::nullopt},
        {"5 5", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"\u0663", std::nullopt},  // an Arabic-Indic digit
        {"0x10", std::nullopt},
    };
    for (const Case& c : cases) {
        HoldingForm form = adding();
        form.qtyText = c.text;
        EXPECT_EQ(form.quantity(), c.quantity) << '"' << c.text << '"';
    }
    // readInteger itself knows nothing of the quantity limits: it covers the full signed 64-bit
    // range. One above the largest value gives nothing instead of wrapping round to a negative
    // number.
    EXPECT_EQ(HoldingForm::readInteger("-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(HoldingForm::readInteger("9223372036854775808"), std::nullopt);
}

// paidMinor and paidInvalid belong together. A missing amount alone is ambiguous, and only the
// second tells a blank field, which may be saved, from a text that can't be read.
TEST(HoldingForm, PaidAmountInItsCurrency) {
    struct Case {
        std::string paid;
        std::string currency;
        std::optional<std::int64_t> minor;
        bool invalid;
    };
    // Separators are told apart by what follows them: "12,50" is twelve and a half, while the
    // point in "1.234" groups thousands and gives 1234 euros, or 123400 minor units. "12.5" is
    // filled up to 1250. A negative amount and one as large as 2000000000 are refused even though
    // they are well-formed numbers.
    const Case cases[] = {
        {"12.50", "USD", 1250, false},
        {"12,50", "EUR", 1250, false},
        {"$1,234.50", "USD", 123450, false},
        {"1.234", "EUR", 123400, false},
        {"1500", "JPY", 1500, false},
        {"12.5", "GBP", 1250, false},
        {"", "USD", std::nullopt, false},
        {" \t ", "USD", std::nullopt, false},
        {"abc", "USD", std::nullopt, true},
        {"-5", "USD", std::nullopt, true},
        {"2000000000", "USD", std::nullopt, true},
    };
    for (const Case& c : cases) {
        HoldingForm form = adding();
        form.paid = c.paid;
        // Set together with the text, since the currency decides the scale: "1500" in yen is 1500
        // minor units, where a currency with cents would make it 150000.
        form.currency = c.currency;
        EXPECT_EQ(form.paidMinor(), c.minor) << c.paid << ' ' << c.currency;
        EXPECT_EQ(form.paidInvalid(), c.invalid) << c.paid << ' ' << c.currency;
    }
}

TEST(HoldingForm, CanSaveNeedsEveryRule) {
    struct Case {
        const char* what;
        std::string qty;
        std::string paid;
        std::int64_t printingId;
        std::string binder;
        std::string newBinder;
        bool canSave;
    };
    // The first row passes, and each failing row breaks just one rule, so a failure names the rule
    // at fault. The binder value "__new" is what brings the typed name into play: with "" or "b-1"
    // an empty name does no harm, and " Trades " passes despite its blanks.
    const Case cases[] = {
        {"all good", "2", "", 71, "", "", true},
        {"no quantity", "x", "", 71, "", "", false},
        {"unreadable price", "2", "abc", 71, "", "", false},
        {"no printing", "2", "", 0, "", "", false},
        {"new binder without a name", "2", "", 71, "__new", "", false},
        {"new binder of blanks", "2", "", 71, "__new", " \t", false},
        // The model's trim also takes line breaks away: that name would be empty there.
        {"new binder of line breaks", "2", "", 71, "__new", "\n \r\n", false},
        {"new binder named", "2", "", 71, "__new", " Trades ", true},
        {"known binder", "2", "", 71, "b-1", "", true},
    };
    for (const Case& c : cases) {
        HoldingForm form = adding();
        form.qtyText = c.qty;
        form.paid = c.paid;
        form.printingId = c.printingId;
        form.binder = c.binder;
        form.newBinder = c.newBinder;
        EXPECT_EQ(form.canSave(), c.canSave) << c.what;
        // Before the first attempt the button stays enabled even for a form that can't be saved.
        // Once tried is set it follows canSave, so it comes back as soon as the input is right.
        EXPECT_TRUE(form.confirmEnabled()) << c.what;
        form.tried = true;
        EXPECT_EQ(form.confirmEnabled(), c.canSave) << c.what;
    }
}

TEST(HoldingForm, MessagesAndHint) {
    struct Case {
        std::string qty;
        bool tried;
        bool message;
        std::string hint;
    };
    // The message needs both an unreadable quantity and an attempt to save. The hint has to show
    // some number meanwhile, so "x" counts as one copy and takes the singular.
    const Case cases[] = {
        {"1", false, false, "optional · for all 1 copy"},
        {"x", false, false, "optional · for all 1 copy"},
        {"x", true, true, "optional · for all 1 copy"},
        {"2", true, false, "optional · for all 2 copies"},
        {"100000", false, false, "optional · for all 100000 copies"},
    };
    for (const Case& c : cases) {
        HoldingForm form = adding();
        form.qtyText = c.qty;
        form.tried = c.tried;
        EXPECT_EQ(form.showsQuantityMessage(), c.message) << c.qty;
        EXPECT_EQ(form.paidHint(), c.hint) << c.qty;
    }
}

TEST(HoldingForm, Steppers) {
    struct Case {
        std::string qty;
        bool canStepDown;
        std::string afterDown;
        std::string afterUp;
    };
    // A text that gives no quantity steps as if it were 1: "abc" goes up to "2" and down to "1".
    // Both ends hold, with 1 staying 1 on the way down and 100000 staying put on the way up. A
    // step also rewrites the text, so the blanks of " 7 " are gone afterwards.
    const Case cases[] = {
        {"1", false, "1", "2"},   {"2", true, "1", "3"},
        {" 7 ", true, "6", "8"},  {"100000", true, "99999", "100000"},
        {"abc", false, "1", "2"}, {"0", false, "1", "2"},
    };
    for (const Case& c : cases) {
        HoldingForm down = adding();
        down.qtyText = c.qty;
        EXPECT_EQ(down.canStepDown(), c.canStepDown) << c.qty;
        // Called even where canStepDown is false, so the lower limit must be kept by the step
        // itself and not just by a disabled button.
        down.stepDown();
        EXPECT_EQ(down.qtyText, c.afterDown) << c.qty;
        // A second form, so that the step up starts from the row's text and not from the result of
        // the step down.
        HoldingForm up = adding();
        up.qtyText = c.qty;
        up.stepUp();
        EXPECT_EQ(up.qtyText, c.afterUp) << c.qty;
    }
}

TEST(HoldingForm, FetchedPrintings) {
    CardWithPrintings fetched;
    fetched.id = 7;
    // The default printing stands second on purpose. Were it first, taking the default and taking
    // the first one would give the same id.
    fetched.printings = {{81, "Holo", false}, {82, "1st Edition", true}, {83, "Promo", false}};
    struct Case {
        const char* what;
        std::int64_t printingId;
        std::vector<CardWithPrintings> answer;
        std::int64_t expectedId;
        std::size_t choices;
    };
    CardWithPrintings bare = fetched;
    bare.printings.clear();
    CardWithPrintings noDefault = fetched;
    // Without a marked default the first printing is the only one left to take, which gives 81
    // instead of 82.
    for (auto& p : noDefault.printings) p.isDefault = false;
    const Case cases[] = {
        {"default one", 0, {fetched}, 82, 3},
        {"else the first", 0, {noDefault}, 81, 3},
        {"a chosen one stays, also when unknown", 99, {fetched}, 99, 3},
        {"empty answer", 0, {}, 0, 1},
        {"card without printings", 0, {bare}, 0, 1},
    };
    for (const Case& c : cases) {
        // One choice is what makes the form want the card's printings. The constructor already
        // picks 71 from it, so the next line puts the row's id in place, with 0 standing for
        // nothing chosen.
        HoldingForm form = adding({{71, "Holo"}}, std::nullopt);
        form.printingId = c.printingId;
        ASSERT_TRUE(form.wantsPrintings());
        form.applyFetched(c.answer);
        EXPECT_EQ(form.printingId, c.expectedId) << c.what;
        // An answer without printings must not empty the picker: the one choice the form began
        // with stays. A useful answer replaces it with the three fetched ones.
        EXPECT_EQ(form.printings.size(), c.choices) << c.what;
    }
    EXPECT_FALSE(adding().wantsPrintings());
}

TEST(HoldingForm, SavedRawAndGradedItems) {
    HoldingForm form = adding();
    form.qtyText = " 2 ";
    form.graded = true;
    form.grader = Grader::cgc;
    form.grade = 9.5;
    // Trimmed first and then cut to 8 characters, giving "ABCDEFGH". Cutting first would count the
    // two leading blanks and leave only "ABCDEF".
    form.qualifier = "  ABCDEFGHIJ ";
    // The same order with a limit of 64: of 72 characters the blanks go first, and 64 of the 70
    // sevens remain.
    form.cert = " " + std::string(70, '7') + " ";
    // Set while the form is graded, so the first item shows that the condition is dropped and the
    // second that the form still had it.
    form.condition = Condition::hp;
    const Date now{std::chrono::sys_days{year{2026} / 12 / 16}};

    const CollectionItem graded = form.savedItem(std::nullopt, "new-id", now);
    EXPECT_EQ(graded.id, "new-id");
    EXPECT_EQ(graded.qty, 2);
    EXPECT_EQ(graded.cardId, 7);
    EXPECT_EQ(graded.printingId, 71);
    // The form has no label field set here: the text comes from the choice whose id is 71.
    EXPECT_EQ(graded.printingLabel, "Holo");
    EXPECT_EQ(graded.condition, std::nullopt);
    EXPECT_EQ(graded.grader, Grader::cgc);
    EXPECT_EQ(graded.grade, 9.5);
    EXPECT_EQ(graded.qualifier, "ABCDEFGH");
    EXPECT_EQ(graded.cert, std::string(64, '7'));
    EXPECT_EQ(graded.updatedAt, now);
    EXPECT_EQ(graded.acquiredOn, "2026-12-16");

    form.graded = false;  // the graded values stay in the form, but raw keeps none of them
    const CollectionItem raw = form.savedItem(std::nullopt, "new-id", now);
    EXPECT_EQ(raw.condition, Condition::hp);
    EXPECT_EQ(raw.grader, std::nullopt);
    EXPECT_EQ(raw.grade, std::nullopt);
    EXPECT_EQ(raw.qualifier, "");
    EXPECT_EQ(raw.cert, std::nullopt);
    // Saving trims and cuts only the item's copy. The text in the form stays as typed, so
    // switching back to graded loses nothing.
    EXPECT_EQ(form.qualifier, "  ABCDEFGHIJ ");
}

TEST(HoldingForm, SavedCostBinderNotesAndDay) {
    struct Case {
        const char* what;
        std::string paid;
        std::string binder;
        std::optional<std::string> newBinderId;
        std::string notes;
        bool hasDate;
        std::optional<std::int64_t> costMinor;
        std::optional<std::string> costCurrency;
        std::optional<std::string> portfolioId;
        std::optional<std::string> savedNotes;
        std::optional<std::string> acquiredOn;
    };
    // One blank and 2100 letters. The cut to 2000 characters keeps that blank, so 1999 letters
    // remain.
    const std::string longNotes = " " + std::string(2100, 'n');
    // Notes are kept as typed, including outer blanks and line breaks, but notes made only of
    // blanks are saved as none. The third row shows the id of the new binder taking the place of
    // "__new", which must not reach a saved item.
    const Case cases[] = {
        {"blank cost has no currency", "  ", "", std::nullopt, "", true, std::nullopt, std::nullopt,
         std::nullopt, std::nullopt, "2026-12-16"},
        {"cost with its currency", "9.99", "b-2", std::nullopt, " kept \n", false, 999, "GBP",
         "b-2", " kept \n", std::nullopt},
        {"the new binder's id", "", "__new", "b-new", " \n\t", true, std::nullopt, std::nullopt,
         "b-new", std::nullopt, "2026-12-16"},
        {"notes cut, not trimmed", "", "", std::nullopt, longNotes, true, std::nullopt,
         std::nullopt, std::nullopt, longNotes.substr(0, 2000), "2026-12-16"},
    };
    for (const Case& c : cases) {
        HoldingForm form = adding();
        // Set in each row, also where the price is blank, to show that a currency is saved only
        // along with an amount.
        form.currency = "GBP";
        form.paid = c.paid;
        form.binder = c.binder;
        // The name is filled in throughout, yet the item refers to a binder by id: the chosen one,
        // or the id given to savedItem for a new one.
        form.newBinder = "New";
        form.notes = c.notes;
        form.hasDate = c.hasDate;
        const CollectionItem item = form.savedItem(c.newBinderId, "id", Date{});
        EXPECT_EQ(item.costMinor, c.costMinor) << c.what;
        EXPECT_EQ(item.costCurrency, c.costCurrency) << c.what;
        EXPECT_EQ(item.portfolioId, c.portfolioId) << c.what;
        EXPECT_EQ(item.notes, c.savedNotes) << c.what;
        EXPECT_EQ(item.acquiredOn, c.acquiredOn) << c.what;
    }
}

// An edit of one field must not damage the others. These values can't be picked in the form as it
// stands, and each would be lost if saving took the nearest entry of its picker instead of the
// stored value.
TEST(HoldingForm, AnEditKeepsIdStampAndUnlistedValues) {
    CollectionItem holding = stored();
    holding.printingId = 99;  // not among the choices
    holding.printingLabel = "Old label";
    holding.condition.reset();
    holding.grader = Grader::psa;
    holding.grade = 8.7;                // no picker row
    holding.acquiredOn = "2027-03-01";  // after today
    holding.portfolioId = "gone";       // a binder the model no longer has
    const HoldingForm form = editing(holding);
    // "other" and the empty date are offered as id and time, but they are meant for new items: a
    // holding that is edited keeps its own.
    const CollectionItem saved = form.savedItem(std::nullopt, "other", Date{});
    EXPECT_EQ(saved.id, "h-1");
    EXPECT_EQ(saved.updatedAt, holding.updatedAt);
    EXPECT_EQ(saved.printingId, 99);
    EXPECT_EQ(saved.printingLabel, "Old label");
    EXPECT_EQ(saved.grade, 8.7);
    EXPECT_EQ(saved.acquiredOn, "2027-03-01");
    EXPECT_EQ(saved.portfolioId, "gone");
}

TEST(HoldingForm, StoredDaysStayCalendarDaysInEveryZone) {
    // The zones reach from 14 hours ahead of UTC to 11 behind. A day turned into a local midnight
    // and read back in UTC, or the other way round, would move by one in at least one of them.
    for (const char* zone :
         {"UTC", "America/New_York", "Pacific/Kiritimati", "Pacific/Pago_Pago"}) {
        const testsupport::ScopedTimeZone tz(zone);
        struct Case {
            std::string text;
            std::optional<CalendarDay> day;
        };
        // Only a padded year, month and day are read. February 29 passes in 2024 but not in 2023,
        // which is no leap year, and a text with a time after the day is refused instead of being
        // cut.
        const Case cases[] = {
            {"2024-02-29", CalendarDay{year{2024}, std::chrono::February, std::chrono::day{29}}},
            {"2026-01-01", CalendarDay{year{2026}, std::chrono::January, std::chrono::day{1}}},
            {"2023-02-29", std::nullopt},
            {"2024-2-1", std::nullopt},
            {"2024-02-01T00:00:00Z", std::nullopt},
        };
        for (const Case& c : cases) {
            EXPECT_EQ(HoldingForm::readDay(c.text), c.day) << zone << ' ' << c.text;
            if (c.day) {
                EXPECT_EQ(HoldingForm::dayText(*c.day), c.text) << zone;
            }
        }
        // A stored leap day goes out unchanged.
        CollectionItem holding = stored();
        holding.acquiredOn = "2024-02-29";
        const HoldingForm form = editing(holding);
        EXPECT_EQ(form.savedItem(std::nullopt, "", Date{}).acquiredOn, "2024-02-29") << zone;
    }
    // The year is filled up to four digits, without which 812 would give a text of another length
    // than the one readDay expects.
    EXPECT_EQ(HoldingForm::dayText(CalendarDay{year{812}, std::chrono::May, std::chrono::day{3}}),
              "0812-05-03");
}

}  // namespace
}  // namespace marrowby
