#include "../AppModel/ModelFixture.h"
#include "FakeService.h"

#include "MarrowbyFeatures/Collection/HoldingsTable.h"
#include "MarrowbyUI/Images/ImageLoader.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QEvent>
#include <QHeaderView>
#include <QPaintEvent>
#include <QScrollBar>
#include <QTest>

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
