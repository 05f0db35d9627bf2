#include "MarrowbyUI/Shapes/CutCornerShape.h"
#include "MarrowbyUI/Shapes/HUDBrackets.h"

#include <QPainterPath>

#include <gtest/gtest.h>

#include <vector>

namespace marrowby {
namespace {

struct Point {
    qreal x;
    qreal y;
    bool operator==(const Point&) const = default;
};

void PrintTo(const Point& p, std::ostream* os) {
    *os << "(" << p.x << ", " << p.y << ")";
}

struct Element {
    bool move;
    Point at;
    bool operator==(const Element&) const = default;
};

void PrintTo(const Element& e, std::ostream* os) {
    *os << (e.move ? "move " : "line ");
    PrintTo(e.at, os);
}

std::vector<Element> elements(const QPainterPath& path) {
    std::vector<Element> out;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        out.push_back({e.isMoveTo(), {e.x, e.y}});
    }
    return out;
}

TEST(CutCornerShapeTest, CutsTopLeftAndBottomRightByAtMostAThirdOfEachSide) {
    struct Case {
        qreal cut;
        QRectF rect;
        qreal effective;
    };
    const Case cases[] = {
        {6, QRectF(0, 0, 30, 12), 4},      // a third of the height
        {12, QRectF(0, 0, 300, 200), 12},  // the cut itself
        {12, QRectF(10, 20, 24, 300), 8},  // a third of the width, offset rect
    };
    for (const Case& c : cases) {
        const CutCornerShape shape{c.cut};
        EXPECT_DOUBLE_EQ(shape.effectiveCut(c.rect), c.effective);
        const qreal l = c.rect.left(), t = c.rect.top(), r = c.rect.right(), b = c.rect.bottom();
        const qreal k = c.effective;
        const std::vector<Element> expected{
            {true, {l + k, t}}, {false, {r, t}},     {false, {r, b - k}}, {false, {r - k, b}},
            {false, {l, b}},    {false, {l, t + k}}, {false, {l + k, t}},  // closed
        };
        EXPECT_EQ(elements(shape.path(c.rect)), expected) << c.cut;
    }
}

TEST(HUDBracketsTest, TwoOpenArmsOnTheSquareCornersUnclamped) {
    struct Case {
        qreal length;
        QRectF rect;
    };
    for (const Case& c : {Case{16, QRectF(0, 0, 300, 200)}, Case{40, QRectF(5, 5, 50, 30)}}) {
        const qreal l = c.rect.left(), t = c.rect.top(), r = c.rect.right(), b = c.rect.bottom();
        const qreal k = c.length;
        const std::vector<Element> expected{
            {true, {r - k, t}}, {false, {r, t}}, {false, {r, t + k}},
            {true, {l, b - k}}, {false, {l, b}}, {false, {l + k, b}},
        };
        EXPECT_EQ(elements(HUDBrackets{c.length}.path(c.rect)), expected) << c.length;
    }
}

}  // namespace
}  // namespace marrowby
