#include "../AppModel/ModelFixture.h"
#include "FakeService.h"
#include "qt/DrawnTexts.h"

#include "MarrowbyFeatures/Collection/HoldingsTable.h"
#include "MarrowbyUI/Cards/CardArt.h"
#include "MarrowbyUI/Images/ImageLoader.h"
#include "MarrowbyUI/Theme/MarrowbyStyle.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QEvent>
#include <QHeaderView>
#include <QPaintEvent>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <set>

namespace marrowby::test {
namespace {

QByteArray pngBytes(const QColor& colour) {
    QImage image(QSize(63, 88), QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Records the viewport's repainted regions.
class PaintLog final : public QObject {
public:
    std::vector<QRegion> regions;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            regions.push_back(static_cast<QPaintEvent*>(event)->region());
        return false;
    }
};

// 100 holdings whose cards have an image each, served by a loopback service, in a table showing
// about five rows.
class HoldingsThumbnailTest : public ::testing::Test {
protected:
    static constexpr int count = 100;

    void SetUp() override {
        const QByteArray body = pngBytes(Qt::magenta);
        for (int i = 0; i < count; ++i)
            service.on("GET", path(i),
                       testsupport::FakeResponse{
                           200, {{"Content-Type", "image/png"}}, body.toStdString(), {}});
        std::vector<CollectionItem> items;
        std::unordered_map<std::int64_t, CardSummary> cards;
        for (int i = 0; i < count; ++i) {
            CardSummary summary = card(i + 1, "Card " + std::to_string(i + 1));
            summary.image = path(i).substr(1);  // relative: the resolver makes it absolute
            cards.emplace(summary.id, summary);
            items.push_back(holding("h" + std::to_string(i), i + 1));
        }
        const std::string base = service.baseURL();
        rows.emplace(
            QLocale(QLocale::English, QLocale::UnitedStates),
            [base](const std::optional<std::string>& text) { return std::optional(base + *text); });
        rows->rebuild(items, cards, {}, {});
        std::vector<int> order(count);
        std::iota(order.begin(), order.end(), 0);
        view.emplace(&loader, nullptr);
        model.setRows(&*rows, std::move(order), false, "en_US");
        view->setModel(&model);
        view->resize(700, HoldingsTableView::headerHeight + 5 * HoldingsTableView::rowHeight);
        view->viewport()->installEventFilter(&log);
    }

    static std::string path(int i) { return "/img/" + std::to_string(i) + ".png"; }

    std::set<int> requested() const {
        std::set<int> shown;
        for (const auto& request : service.requests())
            for (int i = 0; i < count; ++i)
                if (request.path == path(i)) shown.insert(i);
        return shown;
    }

    bool settle() {
        return QTest::qWaitFor(
            [&] {
                QCoreApplication::processEvents();
                return loader.isIdle();
            },
            10'000);
    }

    testsupport::FakeService service;
    ImageLoader loader{ImageLoader::Options{}};
    std::optional<HoldingRows> rows;
    HoldingsTableModel model;
    std::optional<HoldingsTableView> view;
    PaintLog log;
};

TEST_F(HoldingsThumbnailTest, OnlyPaintedRowsLoadAndAnArrivalRepaintsItsRow) {
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&*view));
    const int lastShown = view->rowAt(view->viewport()->height() - 1);
    ASSERT_GE(lastShown, 3);
    log.regions.clear();
    ASSERT_TRUE(settle());
    std::set<int> top;
    for (int i = 0; i <= lastShown; ++i) top.insert(i);
    EXPECT_EQ(requested(), top);
    // Each arrival repaints its own card cell.
    const QRect firstCard = view->visualRect(model.index(0, 0));
    // The repaint an arrival asks for comes in a later turn than the arrival itself.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return std::any_of(log.regions.begin(), log.regions.end(),
                               [&](const QRegion& region) { return region.contains(firstCard); });
        },
        10'000));
    const QImage shot = view->viewport()->grab().toImage();
    const QPoint thumbnail(
        firstCard.left() + HoldingsDelegate::inset + HoldingsDelegate::imageWidth / 2,
        firstCard.center().y());
    EXPECT_EQ(shot.pixelColor(thumbnail), QColor(Qt::magenta));

    // Rows scrolled past without a paint are never asked for.
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    ASSERT_TRUE(settle());
    const std::set<int> asked = requested();
    EXPECT_TRUE(asked.contains(count - 1));
    for (int i = lastShown + 1; i < count - 10; ++i) EXPECT_FALSE(asked.contains(i)) << i;
    EXPECT_LE(asked.size(), 2u * (std::size_t(lastShown) + 2));
}

// WCAG 2 relative luminance and contrast ratio of opaque sRGB colours.
double luminance(const QColor& colour) {
    const auto linear = [](double c) {
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
           0.0722 * linear(colour.blueF());
}

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Pixels that belong to lettering of the "no scan" face: its cyan and magenta signs and their
// glows, and its near-white name. Its gradient, noise, scan lines and frame are none of these.
int letteringPixels(const QImage& image, const QRect& area) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const int hue = c.hsvHue();
            const bool signs = c.hsvSaturationF() > 0.45f && c.valueF() > 0.3f &&
                               ((hue >= 170 && hue <= 200) || (hue >= 310 && hue <= 345));
            const bool name = c.valueF() > 0.8f && c.hsvSaturationF() < 0.25f;
            if (signs || name) ++count;
        }
    return count;
}

// Three holdings without pictures that between them show every text colour of the table: a
// gain and a loss, a missing value, change and price, the trade word, a valuation flag and a
// binder.
class HoldingsLookTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<CollectionItem> items;
        std::unordered_map<std::int64_t, CardSummary> cards;
        const struct {
            const char* name;
            std::optional<std::int64_t> change;
            std::optional<std::int64_t> value;
            bool extras;
        } cases[] = {{"Emberwing", 125, 1250, true},
                     {"Tideborn Sentinel", -40, 480, false},
                     {"Card of no price", std::nullopt, std::nullopt, false}};
        for (int i = 0; i < 3; ++i) {
            CardSummary summary = card(i + 1, cases[i].name);
            if (cases[i].value) summary.marketPrice = Money{*cases[i].value, "USD"};
            summary.change7d = cases[i].change;
            cards.emplace(summary.id, summary);
            CollectionItem item = holding("h" + std::to_string(i), i + 1, 2 + i);
            if (cases[i].extras) {
                item.costMinor = 900;
                item.costCurrency = "USD";
                item.forTrade = true;
                item.portfolioId = "b1";
            }
            items.push_back(item);
            if (cases[i].value)
                valuation.items.push_back(
                    {item.id, Money{*cases[i].value, "USD"}, {}, {}, cases[i].extras, false, {}});
        }
        valuation.currency = "USD";
        rows.emplace(QLocale(QLocale::English, QLocale::UnitedStates));
        rows->rebuild(items, cards, ItemValueIndex(&valuation), {{"b1", "Trade"}});
        model.setRows(&*rows, {0, 1, 2}, false, "en_US");
        view.setModel(&model);
        // The application's style and palette, and the page's night showing through the table.
        view.setStyle(&style);
        view.setPalette(MarrowbyStyle::palette());
        QPalette palette = view.viewport()->palette();
        palette.setColor(QPalette::Base, Theme::canvas());
        view.viewport()->setPalette(palette);
        view.viewport()->setAutoFillBackground(true);
        // The table at its narrowest: each column at its ideal width, or its title's.
        int width = 0;
        for (int i = 0; i < model.columnCount(); ++i)
            width += std::max(HoldingsTableModel::idealWidth[i], view.header()->wholeWidth(i));
        view.resize(width, HoldingsTableView::headerHeight + 4 * HoldingsTableView::rowHeight);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    MarrowbyStyle style;
    Valuation valuation;
    std::optional<HoldingRows> rows;
    HoldingsTableModel model;
    HoldingsTableView view;
};

// Every text colour a cell uses stays at 4.5:1 or more against a selected row's fill, and the
// fill is one colour from the first column to the last.
TEST_F(HoldingsLookTest, SelectedRowsKeepEveryTextReadable) {
    view.selectAll();
    QCoreApplication::processEvents();
    const QImage shot = view.viewport()->grab().toImage();
    const QColor inks[] = {Theme::text(), Theme::secondary(), Theme::tertiary(), Theme::tag(),
                           Theme::up(),   Theme::down(),      Theme::violet(),   Theme::warn()};
    for (int row = 0; row < model.rowCount(); ++row) {
        SCOPED_TRACE(row);
        const QRect first = view.visualRect(model.index(row, 0));
        const QColor fill = shot.pixelColor(first.topLeft() + QPoint(1, 1));
        for (const QColor& ink : inks)
            EXPECT_GE(contrast(ink, fill), 4.5)
                << ink.name().toStdString() << " on " << fill.name().toStdString();
        for (int column = 0; column < model.columnCount(); ++column) {
            const QRect cell = view.visualRect(model.index(row, column));
            EXPECT_EQ(shot.pixelColor(cell.topLeft() + QPoint(1, 1)), fill) << column;
            EXPECT_EQ(shot.pixelColor(cell.bottomRight() - QPoint(1, 1)), fill) << column;
        }
        // The quantity is drawn in the plain text colour, at its full contrast.
        const QRect qty = view.visualRect(model.index(row, 4));
        double best = 0;
        for (int y = qty.top(); y <= qty.bottom(); ++y)
            for (int x = qty.left(); x <= qty.right(); ++x)
                best = std::max(best, contrast(shot.pixelColor(x, y), fill));
        EXPECT_GE(best, 0.9 * contrast(Theme::text(), fill));
    }
}

// Whatever width a column is dragged to, down to its least, a sorted column's title and its
// indicator keep apart: the title shortens instead. The indicator is the accent; the title the
// secondary text colour.
TEST_F(HoldingsLookTest, HeaderTitlesNeverMeetTheSortIndicator) {
    QHeaderView* header = view.horizontalHeader();
    header->setStretchLastSection(false);
    // Ink clearly apart from the ground: the accent's blends keep a cyan hue, the title's stay
    // blue.
    const auto indicatorInk = [](const QColor& c) {
        return c.hsvHue() >= 170 && c.hsvHue() <= 205;
    };
    for (int section = 0; section < model.columnCount(); ++section) {
        const int least = HoldingsTableModel::minimumWidth[section];
        for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            header->setSortIndicator(section, order);
            for (int width = HoldingsTableModel::idealWidth[section] + 20; width >= least;
                 --width) {
                SCOPED_TRACE(testing::Message() << "column " << section << " at " << width);
                header->resizeSection(section, width);
                const QImage shot = header->grab().toImage();
                const QRect rect(header->sectionViewportPosition(section), 0, width,
                                 header->height() - 1);  // the hairline below is no ink
                QRect title;
                QRect indicator;
                for (int y = rect.top(); y <= rect.bottom(); ++y)
                    for (int x = rect.left(); x <= rect.right(); ++x) {
                        const QColor c = shot.pixelColor(x, y);
                        const QColor under = Theme::surface();
                        if (std::abs(c.red() - under.red()) + std::abs(c.green() - under.green()) +
                                std::abs(c.blue() - under.blue()) <
                            48)
                            continue;
                        (indicatorInk(c) ? indicator : title) |= QRect(x, y, 1, 1);
                    }
                ASSERT_FALSE(indicator.isEmpty());
                EXPECT_FALSE(title.intersects(indicator))
                    << "title " << title.x() << "+" << title.width() << ", indicator "
                    << indicator.x() << "+" << indicator.width();
                EXPECT_TRUE(rect.contains(indicator));
                EXPECT_TRUE(width < 48 || !title.isEmpty());
            }
        }
    }
}

// At the table's size the "no scan" face's signs and name cannot fit: a card without a picture
// shows the plain face, never cut letters.
TEST_F(HoldingsLookTest, ThumbnailsWithoutAPictureShowNoCutLetters) {
    const QImage shot = view.viewport()->grab().toImage();
    for (int row = 0; row < model.rowCount(); ++row) {
        const QRect cell = view.visualRect(model.index(row, 0));
        const QRect thumbnail(cell.left() + HoldingsDelegate::inset,
                              cell.top() + HoldingsDelegate::padding, HoldingsDelegate::imageWidth,
                              cell.height() - 2 * HoldingsDelegate::padding);
        EXPECT_EQ(letteringPixels(shot, thumbnail), 0) << row;
    }
    // A card large enough for the caption shows it, so the count above can see letters.
    CardArt art;
    const QImage& large =
        art.layer({{150, 210}, 1, ArtPhase::placeholder, {}, "Emberwing", 1, false});
    EXPECT_GT(letteringPixels(large, large.rect()), 100);
}

// Holdings whose set names, card names and binders outrun their columns' ideal widths, in a table
// of a given width.
class HoldingsFitTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<CollectionItem> items;
        std::unordered_map<std::int64_t, CardSummary> cards;
        const std::pair<const char*, const char*> cases[] = {
            {"Emberwing", "Merewood \u00B7 Lanterns of the Long Autumn"},
            {"Tideborn Sentinel of the Sunken Archive", "Base"},
            {"Lantern Moth", "Merewood \u00B7 Lanterns of the Long Autumn Deluxe"}};
        for (int i = 0; i < 3; ++i) {
            CardSummary summary = card(i + 1, cases[i].first);
            summary.setName = cases[i].second;
            summary.marketPrice = Money{1250, "USD"};
            cards.emplace(summary.id, summary);
            items.push_back(holding("h" + std::to_string(i), i + 1, 2, "b1"));
        }
        rows.emplace(QLocale(QLocale::English, QLocale::UnitedStates));
        rows->rebuild(items, cards, ItemValueIndex(), {{"b1", "Trades and spares, autumn fair"}});
        model.setRows(&*rows, {0, 1, 2}, false, "en_US");
        view.setModel(&model);
    }

    // Shows the table with a viewport `width` wide; false when it never got that wide.
    [[nodiscard]] bool showAt(int width) {
        view.resize(width, HoldingsTableView::headerHeight + 4 * HoldingsTableView::rowHeight);
        view.show();
        return QTest::qWaitForWindowExposed(&view) &&
               QTest::qWaitFor([&] { return view.viewport()->width() == width; });
    }

    std::optional<HoldingRows> rows;
    HoldingsTableModel model;
    HoldingsTableView view;
};

// The columns' ideal widths add up to this; the card column's title needs no more.
int idealTotal() {
    return std::accumulate(std::begin(HoldingsTableModel::idealWidth),
                           std::end(HoldingsTableModel::idealWidth), 0);
}

// With room to spare, no text is cut: the room goes to the columns that need it. Without, every
// column keeps at least its ideal width and a text that does not fit ends with an ellipsis.
TEST_F(HoldingsFitTest, RoomToSpareGoesToTheColumnsWhoseTextsAreCut) {
    struct Case {
        const char* name;
        int width;
        bool cuts;
    };
    const Case cases[] = {{"the table at 1400", 1100, false},
                          {"the columns' ideal widths", idealTotal(), true},
                          {"narrower than those", idealTotal() - 150, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(showAt(c.width));
        for (int i = 0; i < model.columnCount(); ++i)
            EXPECT_GE(view.horizontalHeader()->sectionSize(i), HoldingsTableModel::idealWidth[i])
                << "column " << i;
        QStringList whole;
        for (int row = 0; row < model.rowCount(); ++row) {
            const HoldingRowData& data = *model.row(row);
            whole << data.card->name << data.card->setLine << data.condition;
            for (const HoldingColumn column :
                 {HoldingColumn::value, HoldingColumn::change7d, HoldingColumn::paid,
                  HoldingColumn::qty, HoldingColumn::binder})
                whole << HoldingsTableModel::cellText(data, column, "en_US");
        }
        int cut = 0;
        for (const DrawnText& text : drawnTexts(*view.viewport())) {
            if (test::cut(text.text)) {
                ++cut;
                const QString kept = text.text.chopped(1);
                EXPECT_TRUE(std::any_of(whole.begin(), whole.end(), [&](const QString& w) {
                    return w.startsWith(kept);
                })) << text.text.toStdString();
            } else {
                EXPECT_TRUE(whole.contains(text.text)) << text.text.toStdString();
            }
        }
        EXPECT_EQ(cut > 0, c.cuts) << cut << " texts cut";
    }
}

// New values for the same rows are measured again: a value that outgrows its column gets room.
TEST_F(HoldingsFitTest, NewValuesAreMeasuredAgain) {
    ASSERT_TRUE(showAt(1100));
    EXPECT_EQ(view.horizontalHeader()->sectionSize(1), HoldingsTableModel::idealWidth[1]);
    std::vector<HoldingRowValue> values(3);
    for (HoldingRowValue& value : values) {
        value.valueMinor = 123'456'789'012;
        value.value = Money{value.valueMinor, "USD"};
    }
    rows->setValues(std::move(values));
    model.setRows(&*rows, {0, 1, 2}, false, "en_US");
    ASSERT_GT(HoldingsDelegate::wholeWidth(*model.row(0), HoldingColumn::value, "en_US", false),
              HoldingsTableModel::idealWidth[1]);
    EXPECT_GT(view.horizontalHeader()->sectionSize(1), HoldingsTableModel::idealWidth[1]);
}

// A column the user drags keeps the width it was given when the rows or the table's width
// change later; the columns not dragged are fitted as before.
TEST_F(HoldingsFitTest, AColumnTheUserDraggedKeepsItsWidth) {
    ASSERT_TRUE(showAt(1100));
    QHeaderView* header = view.horizontalHeader();
    const int fitted = header->sectionSize(0);
    const int edge = header->sectionViewportPosition(1) - 1;
    const int y = header->height() / 2;
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(edge, y));
    QTest::mouseMove(header->viewport(), QPoint(edge - 40, y));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(edge - 40, y));
    const int dragged = header->sectionSize(0);
    ASSERT_EQ(dragged, fitted - 40);

    model.setRows(&*rows, {2, 1, 0}, false, "en_US");
    EXPECT_EQ(header->sectionSize(0), dragged);
    ASSERT_TRUE(showAt(1200));
    EXPECT_EQ(header->sectionSize(0), dragged);
    EXPECT_EQ(header->sectionSize(1), HoldingsTableModel::idealWidth[1]);
}

// Whatever the width, every word stays inside the cell's inset and the flag's frame is whole:
// a flag without room is shortened, or left out.
TEST(HoldingsDelegateTest, TheConditionFlagIsShortenedNeverCut) {
    struct Case {
        QString condition;
        bool trade;
        std::optional<QString> flag;
    };
    const Case cases[] = {
        {QStringLiteral("NM"), false, QStringLiteral("other market")},
        {QStringLiteral("NM"), true, QStringLiteral("other market")},
        {QStringLiteral("NM"), true, QStringLiteral("estimated")},
        {QStringLiteral("PSA 10 Gem Mint"), true, QStringLiteral("other market")},
        {QStringLiteral("LP"), false, std::nullopt},
    };
    for (const Case& c : cases) {
        HoldingRowData row;
        row.condition = c.condition;
        row.forTrade = c.trade;
        row.flag = c.flag;
        for (int width = 20; width <= 320; width += 5) {
            const auto words = HoldingsDelegate::conditionWords(row, width);
            for (const auto& word : words) {
                EXPECT_GE(word.rect.left(), HoldingsDelegate::inset);
                EXPECT_LE(word.rect.right(), width - HoldingsDelegate::inset - 1)
                    << c.condition.toStdString() << " at " << width;
            }
            const bool flagShown =
                !words.empty() && words.back().kind == HoldingsDelegate::Word::Kind::flag;
            if (c.flag && width >= 300) {
                ASSERT_TRUE(flagShown) << width;
                EXPECT_EQ(words.back().text, *c.flag);
            }
        }
    }
    // In the column's ideal width the flag is framed whole, its text shortened.
    HoldingRowData row;
    row.condition = QStringLiteral("NM");
    row.flag = QStringLiteral("other market");
    const auto words = HoldingsDelegate::conditionWords(row, HoldingsTableModel::idealWidth[5]);
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0].text, QStringLiteral("NM"));
    EXPECT_TRUE(words[1].text.endsWith(QChar(0x2026))) << words[1].text.toStdString();
}

}  // namespace
}  // namespace marrowby::test
