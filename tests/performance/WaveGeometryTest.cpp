#include <gtest/gtest.h>

#include <vector>

#include "performance/GraphHistory.h"
#include "performance/PageLayout.h"
#include "performance/WaveGeometry.h"

namespace kestrin {
namespace {

TEST(WaveGeometryTest, GraphCurveHoldsOnlyTheTop) {
    const QRect plot(2, 2, 120, 100);  // top 2, bottom 102
    std::vector<float> values(kHistorySlots, 0.0f);
    values[10] = 0.5f;
    values[20] = 1.0f;
    values[30] = 1.5f;
    values[40] = -0.2f;
    const CurvePolygon points = GraphCurve(plot, values.data());
    EXPECT_EQ(points[0], QPointF(2, 102));
    EXPECT_EQ(points[10], QPointF(22, 52));
    EXPECT_EQ(points[20].y(), 3);
    EXPECT_EQ(points[30].y(), 3);
    EXPECT_NEAR(points[40].y(), 102 + 20, 1e-4);  // below the bottom, not held
    EXPECT_EQ(points[60], QPointF(122, 102));
    EXPECT_EQ(points[61], QPointF(122, 102));
    EXPECT_EQ(points[62], QPointF(2, 102));
}

TEST(WaveGeometryTest, MiniGraphHoldsBothEdges) {
    const QRect plot(10, 10, 60, 40);  // bottom 50
    std::vector<float> values(kHistorySlots, 0.25f);
    values[1] = 1.5f;
    values[2] = -0.2f;
    values[3] = 0.0f;
    const CurvePolygon points = MiniGraphCurve(plot, values.data());
    EXPECT_EQ(points[1].y(), 11);
    EXPECT_EQ(points[2].y(), 49);
    EXPECT_EQ(points[3].y(), 49);
    EXPECT_EQ(points[4], QPointF(14, 40));
    EXPECT_EQ(points[60].x(), 70);
}

TEST(WaveGeometryTest, GridSpacingAndScroll) {
    EXPECT_DOUBLE_EQ(GridSpacing(379), 379 / 6.0);
    EXPECT_DOUBLE_EQ(GridSpacing(380), 38.0);
    EXPECT_DOUBLE_EQ(GridSpacing(599), 59.9);
    EXPECT_DOUBLE_EQ(GridSpacing(600), 30.0);

    // Each paint moves the grid by one sample width and wraps at the spacing.
    float phase = AdvanceGridPhase(0.0f, 600);
    EXPECT_FLOAT_EQ(phase, 10.0f);
    phase = AdvanceGridPhase(phase, 600);
    EXPECT_FLOAT_EQ(phase, 20.0f);
    phase = AdvanceGridPhase(AdvanceGridPhase(phase, 600), 600);
    EXPECT_FLOAT_EQ(phase, 10.0f);  // 40 passed 30

    const auto lines = VerticalGridLines(1, 600, 10.0f);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), 600 + 2 + 30 - 10);
    EXPECT_LT(lines.back(), 600 + 2 + 30 - 10 + 600);
    EXPECT_EQ(lines.size(), 20u);
}

TEST(WaveGeometryTest, NineHorizontalLinesPerRow) {
    const auto ys = HorizontalGridLines(1, 104);  // step 10
    EXPECT_EQ(ys.front(), 104 + 2 + 10);
    EXPECT_EQ(ys.back(), 104 + 2 + 90);
}

TEST(WaveGeometryTest, CompositionSegmentsTruncateOneByOne) {
    constexpr double kGB = 1024.0 * 1024 * 1024;
    auto widths = CompositionWidths(8 * kGB, 7.875 * kGB, 3 * kGB, 0.25 * kGB, 2 * kGB, 400);
    EXPECT_EQ(widths, (std::array<int, 4>{6, 150, 12, 100}));
    // Standby stops at the right edge; visible above installed reserves nothing.
    widths = CompositionWidths(8 * kGB, 9 * kGB, 6 * kGB, 0, 4 * kGB, 400);
    EXPECT_EQ(widths, (std::array<int, 4>{0, 300, 0, 100}));
    EXPECT_EQ(CompositionWidths(0, 1, 1, 1, 1, 400), (std::array<int, 4>{}));
}

TEST(PageLayoutTest, GraphKeepsItsMinimumWidthAndHeight) {
    const PageLayout small = ComputePageLayout(300, 300, PIK_CPU, false);
    EXPECT_EQ(small.graph, QRect(22, 72, 378, 80));  // right 400, bottom 152
    EXPECT_EQ(small.graphMax, QRect(320, 57, 80, 15));

    const PageLayout large = ComputePageLayout(800, 600, PIK_CPU, false);
    EXPECT_EQ(large.graph, QRect(22, 72, 758, 288));  // right 780, bottom 360
    EXPECT_EQ(large.timeSpan, QRect(24, 360, 678, 15));
    EXPECT_EQ(large.graphMin, QRect(730, 360, 50, 15));
    EXPECT_EQ(large.info, QRect(22, 387, 758, 160));
    EXPECT_TRUE(large.extra.isNull());
    EXPECT_EQ(large.right, 780);
}

TEST(PageLayoutTest, MemoryAndDiskPagesMakeRoomForTheirExtraWindow) {
    const PageLayout memory = ComputePageLayout(800, 600, PIK_MEMORY, true);
    EXPECT_EQ(memory.graph, QRect(22, 72, 758, 238));  // bottom 310
    EXPECT_EQ(memory.caption2, QRect(24, 329, 678, 15));
    EXPECT_EQ(memory.max2, QRect(700, 329, 80, 15));
    EXPECT_EQ(memory.extra, QRect(24, 346, 754, 48));
    EXPECT_EQ(memory.info, QRect(24, 421, 754, 160));

    const PageLayout disk = ComputePageLayout(800, 600, PIK_DISK, true);
    EXPECT_EQ(disk.graph.bottom() + 1, 340);
    EXPECT_EQ(disk.extra, QRect(22, 374, 758, 66));
    EXPECT_EQ(disk.timeSpan2, QRect(24, 440, 678, 15));
    EXPECT_EQ(disk.min2, QRect(700, 440, 80, 15));
    EXPECT_EQ(disk.info, QRect(22, 467, 758, 160));

    // Too low a panel: the memory graph still keeps 80 pixels.
    EXPECT_EQ(ComputePageLayout(500, 300, PIK_MEMORY, true).graph.height(), 80);
}

}  // namespace
}  // namespace kestrin
