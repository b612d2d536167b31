#include <gtest/gtest.h>

#include <array>
#include <random>

#include "procinfo/SparseCells.h"

namespace kestrin {
namespace {

// Against a plain array of every column: texts set, changed, emptied and set
// again in any order read back the same, and a change is reported only when the
// text differs.
TEST(SparseCellsTest, ReadsBackLikeAFullRow) {
    constexpr int kColumns = 33;
    std::array<QString, kColumns> plain;
    SparseCells cells;
    std::mt19937 random(7);
    const std::array<QString, 4> texts = {QString(), QStringLiteral("1,024 K"),
                                          QStringLiteral("Running"), QStringLiteral("sleep")};
    for (int step = 0; step < 5000; ++step) {
        const int column = static_cast<int>(random() % kColumns);
        const QString& text = texts[random() % texts.size()];
        const bool changed = plain[column] != text;
        plain[column] = text;
        ASSERT_EQ(cells.Set(column, text), changed) << "step " << step << " column " << column;
        for (int c = 0; c < kColumns; ++c)
            ASSERT_EQ(cells.Get(c), plain[c]) << "step " << step << " column " << c;
    }
}

TEST(SparseCellsTest, TheLastColumnAndEmptyTextsAreHandled) {
    SparseCells cells;
    EXPECT_FALSE(cells.Set(5, QString()));
    EXPECT_TRUE(cells.Get(5).isEmpty());
    EXPECT_TRUE(cells.Set(SparseCells::kMaxColumns - 1, QStringLiteral("last")));
    EXPECT_TRUE(cells.Set(0, QStringLiteral("first")));
    EXPECT_EQ(cells.Get(SparseCells::kMaxColumns - 1), QStringLiteral("last"));
    EXPECT_EQ(cells.Get(0), QStringLiteral("first"));
    EXPECT_TRUE(cells.Set(0, QString()));
    EXPECT_TRUE(cells.Get(0).isEmpty());
    EXPECT_EQ(cells.Get(SparseCells::kMaxColumns - 1), QStringLiteral("last"));
}

}  // namespace
}  // namespace kestrin
