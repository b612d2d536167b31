/*
 * Checks that the Details list's header shortens labels too wide for their column and ends them in
 * an ellipsis. LabelSpy wraps the Fusion style and records every text the header draws, with the
 * rectangle it was given. The test builds the list from default settings and narrows two columns.
 * It forces a paint with grab, then looks among the recorded texts for an elided prefix of each
 * full header label. It also checks that the drawn text fits its rectangle and that a roomy label
 * is drawn whole.
 */
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QTest>
#include <algorithm>
#include <map>

#include "details/CVelListCtrl.h"
#include "procinfo/ProcessTable.h"
#include "settings/SettingsFile.h"

namespace kestrin {
namespace {

constexpr int kPrivateWorkingSetColumn = 11;
constexpr int kDescriptionColumn = 31;

// Notes every label text the header's style draws, with the room it had.
class LabelSpy : public QProxyStyle {
public:
    // Wrapping a concrete base style sends the header's text drawing through this proxy's
    // drawItemText override.
    LabelSpy() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& palette,
                      bool enabled, const QString& text,
                      QPalette::ColorRole textRole) const override {
        // Keyed by text, so a later draw of the same label replaces the rectangle noted for it.
        drawn[text] = rect;
        QProxyStyle::drawItemText(painter, rect, flags, palette, enabled, text, textRole);
    }
    // Mutable because drawItemText is const yet must record what it is asked to draw.
    mutable std::map<QString, QRect> drawn;
};

TEST(CVelListCtrlTest, HeaderLabelsTooWideForTheirColumnEndInAnEllipsis) {
    SettingsRecord settings;
    ApplyDefaultSettings(settings);
    ProcessTable table;
    CVelListCtrl list;
    list.SetTable(&table);
    list.InsertColumns(settings.detailsColumns.data(),
                       static_cast<int>(settings.detailsColumns.size()));
    // The test assumes the default settings give this column the alignment value 2.
    ASSERT_EQ(settings.detailsColumns[kPrivateWorkingSetColumn].align, 2);
    auto* spy = new LabelSpy;
    // QWidget::setStyle does not take ownership, so parenting the spy to the list deletes it with
    // the list.
    spy->setParent(&list);
    list.header()->setStyle(spy);
    list.resize(1200, 300);
    // Narrow enough that neither label fits, whichever font the machine has.
    list.header()->resizeSection(kPrivateWorkingSetColumn, 60);
    list.header()->resizeSection(kDescriptionColumn, 40);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    // grab paints the header synchronously, so drawn is filled before the checks below read it.
    list.header()->grab();

    const QFontMetrics metrics(list.header()->font());
    const struct {
        int column;
        const char* start;
    } cases[] = {{kPrivateWorkingSetColumn, "Mem"}, {kDescriptionColumn, "D"}};
    for (const auto& t : cases) {
        const QString full = table.headerData(t.column, Qt::Horizontal, Qt::DisplayRole).toString();
        ASSERT_FALSE(spy->drawn.count(full)) << "drawn whole: " << full.toStdString();
        const auto label = std::find_if(spy->drawn.begin(), spy->drawn.end(), [&](const auto& d) {
            // An elided label ends in U+2026, and without it is a prefix of the full text; "Mem…"
            // matches any full label starting "Mem".
            return d.first.endsWith(QChar(0x2026)) && full.startsWith(d.first.chopped(1));
        });
        ASSERT_NE(label, spy->drawn.end()) << full.toStdString();
        EXPECT_TRUE(label->first.startsWith(t.start)) << label->first.toStdString();
        // The elided text's advance in the header's font must fit the width the style was given.
        EXPECT_LE(metrics.horizontalAdvance(label->first), label->second.width());
    }
    // A label with room is drawn whole.
    EXPECT_TRUE(spy->drawn.count(QStringLiteral("PID")));
}

}  // namespace
}  // namespace kestrin
