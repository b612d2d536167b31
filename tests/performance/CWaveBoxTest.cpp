/*
 * Rendering tests for CWaveBox and the line splitting of CInfoBox. Each CWaveBox test sets the
 * grid, colours and size, fills value histories directly, grabs the widget and checks chosen
 * pixels. Every paint advances m_fGridPhase by 10, so Render resets it first to keep the grid
 * lines where the checks expect them.
 */
#include <gtest/gtest.h>

#include <QImage>

#include "performance/CInfoBox.h"
#include "performance/CWaveBox.h"
#include "performance/GraphHistory.h"

namespace kestrin {
namespace {

QImage Render(CWaveBox& box) {
    box.m_fGridPhase = 0;
    return box.grab().toImage();
}

TEST(CWaveBoxTest, EmptyGraphShowsGridAndFrameOnly) {
    CWaveBox box;
    box.SetGrid(1, 1);
    box.m_crLine = QColor(17, 125, 187);
    box.m_crGrid = QColor(217, 234, 244);
    box.resize(304, 204);
    const QImage image = Render(box);
    EXPECT_EQ(QColor(image.pixel(2, 2)), box.m_crLine);  // plot frame
    EXPECT_EQ(QColor(image.pixel(1, 1)), Qt::white);     // cleared gap
    EXPECT_EQ(QColor(image.pixel(150, 201)), box.m_crLine);
    // With a height of 204 the plot is 200 high, so grid lines fall every 20 pixels from the top
    // frame at 2.
    const int gridY = 2 + 20;  // first horizontal line: 2 + (204 - 4) / 10
    EXPECT_EQ(QColor(image.pixel(150, gridY)), box.m_crGrid);
    // A flat curve on the bottom edge: nothing filled above it.
    EXPECT_EQ(QColor(image.pixel(150, 150)).red(), 255);
}

TEST(CWaveBoxTest, FullScaleRunsOnePixelBelowTheTop) {
    CWaveBox box;
    box.SetGrid(1, 1);
    box.m_crLine = Qt::red;
    box.m_crGrid = Qt::white;
    box.resize(304, 204);
    // Values above 1 still draw the curve one pixel below the top, at row 3.
    std::fill(box.m_pValues.begin(), box.m_pValues.end(), 1.5f);
    const QImage image = Render(box);
    EXPECT_EQ(QColor(image.pixel(150, 3)).red(), 255);
    EXPECT_LT(QColor(image.pixel(150, 3)).green(), 160);  // the line itself
    EXPECT_GT(QColor(image.pixel(150, 6)).green(), 200);  // below it only the fill
    const QColor fill(image.pixel(150, 100));
    EXPECT_LT(fill.green(), 255);  // lightly filled below the curve
    EXPECT_GT(fill.green(), 200);
}

TEST(CWaveBoxTest, CellsHaveTheirOwnFramesAndHistories) {
    CWaveBox box;
    box.SetGrid(2, 3);
    ASSERT_EQ(box.m_pValues.size(), 6u * kHistorySlots);
    box.m_crLine = Qt::blue;
    box.m_crGrid = Qt::white;
    // Each cell in the 2x3 grid has its own frame and its own kHistorySlots-long history.
    box.resize(300, 200);  // cells of 100 x 100
    std::fill_n(box.m_pValues.begin() + 5 * kHistorySlots, kHistorySlots, 0.5f);
    const QImage image = Render(box);
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(QColor(image.pixel(c * 100 + 2, r * 100 + 2)), QColor(Qt::blue)) << r << c;
            EXPECT_EQ(QColor(image.pixel(c * 100 + 1, r * 100 + 50)), QColor(Qt::white)) << r << c;
        }
    }
    // Only cell 5 is filled.
    EXPECT_NE(QColor(image.pixel(250, 180)), QColor(Qt::white));
    EXPECT_EQ(QColor(image.pixel(150, 180)), QColor(Qt::white));
}

TEST(CWaveBoxTest, EveryPaintScrollsTheGrid) {
    CWaveBox box;
    box.SetGrid(1, 1);
    box.resize(600, 100);
    box.grab();
    const float once = box.m_fGridPhase;
    box.grab();
    // One paint leaves the phase at 10, a second at 20.
    EXPECT_FLOAT_EQ(once, 10.0f);
    EXPECT_FLOAT_EQ(box.m_fGridPhase, 20.0f);
}

TEST(CInfoBoxTest, MultiLineTextsSkipEmptyLinesAndStopAtEight) {
    const struct {
        QString text;
        QStringList lines;
    } cases[] = {
        {" \n4\n8", {" ", "4", "8"}},
        {"a\n\nb", {"a", "b"}},
        {"", {}},
        {"1\n2\n3\n4\n5\n6\n7\n8\n9", {"1", "2", "3", "4", "5", "6", "7", "8"}},
        {QString(258, 'x') + "\nlost", {QString(258, 'x')}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CInfoBox::DrawnLines(c.text), c.lines) << c.text.size();
}

}  // namespace
}  // namespace kestrin
