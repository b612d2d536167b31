#include <gtest/gtest.h>

#include <algorithm>

#include <QImage>
#include <QTest>

#include "processes/ProcessCellTexts.h"
#include "ui/CCoolListCtrl.h"
#include "ui/CCoolheaderCtrl.h"

namespace kestrin {
namespace {

enum { kName, kCpu, kColumns };

class CCoolheaderCtrlTest : public ::testing::Test {
protected:
    CCoolheaderCtrlTest() {
        m_columns[kName] = {150, 1, {}, 0, {}, 0};
        m_columns[kCpu] = {100, 1, {}, 1, {}, 2};
        WriteTotal(m_columns[kCpu], "100%");
        m_list.InsertColumns(m_columns, 135, kColumns);
        m_list.resize(500, 300);
        m_list.show();
        QCoreApplication::processEvents();
    }
    QImage Header() { return m_list.Header()->viewport()->grab().toImage(); }

    // The pixels in `area` that are clearly not white.
    static std::vector<QPoint> Ink(const QImage& image, QRect area) {
        std::vector<QPoint> ink;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                if (image.pixelColor(x, y).value() < 200)
                    ink.emplace_back(x, y);
            }
        }
        return ink;
    }
    static QColor Darkest(const QImage& image, const std::vector<QPoint>& points) {
        QColor darkest(Qt::white);
        for (QPoint p : points) {
            if (image.pixelColor(p).value() < darkest.value())
                darkest = image.pixelColor(p);
        }
        return darkest;
    }

    ColumnSetting m_columns[kColumns];
    CCoolListCtrl m_list;
};

TEST_F(CCoolheaderCtrlTest, TitleAtTheBottomTotalAboveInGrey) {
    const QImage image = Header();
    ASSERT_EQ(image.height(), 56);
    // Name: a title only, blue, in the lower part of the cell.
    const auto nameInk = Ink(image, QRect(1, 1, 148, 53));
    ASSERT_FALSE(nameInk.empty());
    for (QPoint p : nameInk)
        EXPECT_GE(p.y(), 15);
    const QColor title = Darkest(image, nameInk);
    EXPECT_GT(title.blue(), title.red() + 40) << "title colour 17, 66, 122";

    // CPU: the grey total at the top, both texts right-aligned 8 pixels from the edge.
    const auto totalInk = Ink(image, QRect(151, 16, 98, 17));
    ASSERT_FALSE(totalInk.empty());
    const QColor total = Darkest(image, totalInk);
    EXPECT_LE(std::abs(total.red() - total.blue()), 12) << "total colour 99, 99, 99";
    int rightmost = 0;
    for (QPoint p : Ink(image, QRect(151, 1, 98, 53)))
        rightmost = std::max(rightmost, p.x());
    EXPECT_LE(rightmost, 250 - 8);
    EXPECT_GE(rightmost, 250 - 8 - 3);
}

TEST_F(CCoolheaderCtrlTest, SeparatorsFadeInAndTheBottomLineRunsThrough) {
    const QImage image = Header();
    const QColor grey(160, 160, 160);
    EXPECT_EQ(image.pixelColor(75, 55), grey);
    EXPECT_EQ(image.pixelColor(450, 55), grey) << "right of the last column too";
    EXPECT_EQ(image.pixelColor(450, 30), QColor(Qt::white));
    for (int x : {150, 250}) {
        EXPECT_GT(image.pixelColor(x, 11).value(), 250) << "transparent at the top";
        EXPECT_LT(image.pixelColor(x, 50).value(), 200) << "darker downwards";
        EXPECT_GT(image.pixelColor(x, 50).value(), 160);
    }
    EXPECT_EQ(image.pixelColor(150, 5), QColor(Qt::white)) << "nothing above y = 10";
}

TEST_F(CCoolheaderCtrlTest, OnlyAHotCellIsFramedInBlue) {
    QWidget* header = m_list.Header()->viewport();
    const QColor frame(33, 66, 222);
    QTest::mouseMove(header, QPoint(200, 30));
    EXPECT_EQ(Header().pixelColor(150, 30), frame) << "left edge";
    EXPECT_EQ(Header().pixelColor(200, 0), frame) << "top edge";
    EXPECT_EQ(Header().pixelColor(200, 30), QColor(Qt::white));
    EXPECT_NE(Header().pixelColor(10, 30), frame) << "the other cell is not hot";

    QTest::mousePress(header, Qt::LeftButton, {}, QPoint(200, 30));
    EXPECT_NE(Header().pixelColor(150, 30), frame) << "hot and pressed: no frame";
    QTest::mouseRelease(header, Qt::LeftButton, {}, QPoint(200, 30));
}

// The sorted column, and only it, carries a chevron above its total: its point at the
// top for an ascending sort, at the bottom for a descending one.
TEST_F(CCoolheaderCtrlTest, TheSortedColumnCarriesAChevronPointingItsWay) {
    const QRect nameStrip(1, 1, 148, 12);
    const QRect cpuStrip(151, 1, 98, 12);
    EXPECT_TRUE(Ink(Header(), cpuStrip).empty()) << "no indicator until the owner shows one";
    m_list.Header()->setSortIndicatorShown(true);
    for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
        m_list.Header()->setSortIndicator(kCpu, order);
        const QImage image = Header();
        EXPECT_TRUE(Ink(image, nameStrip).empty());
        const auto ink = Ink(image, cpuStrip);
        ASSERT_FALSE(ink.empty()) << order;
        const auto [top, bottom] = std::minmax_element(
            ink.begin(), ink.end(), [](QPoint a, QPoint b) { return a.y() < b.y(); });
        // The point is the narrow end: the row of ink nearest it is the centre alone.
        const QPoint point = order == Qt::AscendingOrder ? *top : *bottom;
        EXPECT_NEAR(point.x(), 200, 2) << order;
        int wide = 0;
        for (const QPoint p : ink) {
            if (p.y() == (order == Qt::AscendingOrder ? bottom->y() : top->y()))
                wide = std::max(wide, std::abs(p.x() - 200));
        }
        EXPECT_GE(wide, 3) << "the open end spreads out";
    }
}

TEST_F(CCoolheaderCtrlTest, AnEmptyTotalShowsOnlyTheTitle) {
    WriteTotal(m_columns[kCpu], "");
    EXPECT_TRUE(Ink(Header(), QRect(151, 16, 98, 17)).empty());
}

}  // namespace
}  // namespace kestrin
