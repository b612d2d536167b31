#include <gtest/gtest.h>

#include <QHeaderView>
#include <QImage>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <deque>
#include <functional>

#include "procinfo/ProcessRecord.h"
#include "ui/CCoolListCtrl.h"
#include "ui/CCoolheaderCtrl.h"
#include "ui/HeatColors.h"
#include "ui/KestrinEvent.h"

namespace kestrin {
namespace {

// Stands for the owning view: records the expand requests the list posts.
class Parent : public QWidget {
public:
    std::vector<quintptr> toggles;

protected:
    bool event(QEvent* event) override {
        if (event->type() == static_cast<QEvent::Type>(UM_TOGGLE_EXPAND)) {
            toggles.push_back(static_cast<KestrinEvent*>(event)->WParam());
        }
        return QWidget::event(event);
    }
};

enum { kName, kType, kCpu, kMemory, kHidden, kColumns };

class CCoolListCtrlTest : public ::testing::Test {
protected:
    CCoolListCtrlTest() {
        m_columns[kName] = {150, 1, {}, 0, {}, 0};
        m_columns[kType] = {100, 1, {}, 0, {}, 0};
        m_columns[kCpu] = {80, 1, {}, 1, {}, 2};
        m_columns[kMemory] = {80, 1, {}, 1, {}, 2};
        m_columns[kHidden] = {0, 0, {}, 0, {}, 0};
        m_list = new CCoolListCtrl(&m_parent);
        m_list->InsertColumns(m_columns, 135, kColumns);
        QPixmap red(16, 16);
        red.fill(Qt::red);
        m_list->SetRowImageList([red](int) { return QIcon(red); }, QIcon());
        m_parent.resize(600, 400);
        m_list->setGeometry(0, 0, 600, 400);
    }

    int AddRow(ProcessRecord* record, std::uint8_t state, const QString& name,
               const QString& cpu = "0.00%") {
        auto data = std::make_unique<RowData>();
        data->record = record;
        data->state = state;
        data->group = record ? 1 : 0;
        data->iconIndex = record ? 0 : -1;
        CoolListModel::Row row;
        row.data = std::move(data);
        row.cells = {name, QString(), cpu, "1.0 MB", QString()};
        return m_list->Model()->InsertRow(m_list->Model()->Count(), std::move(row));
    }

    // Header, an idle and a busy process, an open process with one window row.
    void FillRows() {
        AddRow(nullptr, RS_GROUP, "Apps (3)", "");
        AddRow(&m_records[0], RS_LEAF, "Idle");
        AddRow(&m_records[1], RS_COLLAPSED, "Busy", "1.25%");
        AddRow(&m_records[2], RS_EXPANDED, "Open");
        AddRow(&m_records[2], RS_CHILD, "Open window");
        m_list->UpdateVisibleColumns();
    }

    QImage Viewport() {
        m_parent.show();
        QCoreApplication::processEvents();
        return m_list->viewport()->grab().toImage();
    }
    QRect Cell(int row, int column) const {
        return {m_list->Header()->sectionViewportPosition(column), row * 28,
                m_list->Header()->sectionSize(column), 28};
    }
    static QColor Pixel(const QImage& image, QPoint at) { return image.pixelColor(at); }

    ColumnSetting m_columns[kColumns];
    std::deque<ProcessRecord> m_records{3};
    Parent m_parent;
    CCoolListCtrl* m_list;
};

TEST_F(CCoolListCtrlTest, RowsStartBelowTheFiftySixPixelHeader) {
    m_parent.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(m_list->Header()->height(), 56);
    EXPECT_EQ(m_list->viewport()->geometry().top(), 56);
    EXPECT_EQ(m_list->Header()->sectionSize(kHidden), 0);
    EXPECT_EQ(m_list->Header()->visualIndex(kHidden), 0) << "hidden columns sit at the left";
}

TEST_F(CCoolListCtrlTest, ShadesResourceCellsByTheirText) {
    FillRows();
    const QImage image = Viewport();
    const auto inside = [this](int row, int column) {
        return Cell(row, column).topLeft() + QPoint(4, 4);
    };
    EXPECT_EQ(Pixel(image, inside(0, kCpu)), HeatGroupColor());
    EXPECT_EQ(Pixel(image, inside(0, kMemory)), HeatGroupColor());
    EXPECT_EQ(Pixel(image, inside(1, kCpu)), HeatIdleColor()) << "0.00% is idle";
    EXPECT_EQ(Pixel(image, inside(2, kCpu)), HeatBusyColor());
    EXPECT_EQ(Pixel(image, inside(1, kMemory)), HeatBusyColor()) << "memory is always busy";
    EXPECT_EQ(Pixel(image, inside(1, kType)), QColor(Qt::white));
    EXPECT_EQ(Pixel(image, inside(3, kType) + QPoint(0, 4)), QColor(249, 249, 249));
    EXPECT_EQ(Pixel(image, inside(4, kType)), QColor(249, 249, 249));

    // Below the rows the resource columns run on as pale bands with their edge lines.
    const int band = 5 * 28 + 60;
    EXPECT_EQ(Pixel(image, QPoint(Cell(0, kCpu).left() + 4, band)), HeatIdleColor());
    EXPECT_EQ(Pixel(image, QPoint(Cell(0, kType).left() + 4, band)), QColor(Qt::white));
    const QColor edge(234, 213, 160);
    EXPECT_EQ(Pixel(image, QPoint(Cell(0, kCpu).left(), band)), edge);
    EXPECT_EQ(Pixel(image, QPoint(Cell(0, kMemory).left() + 80, band)), edge);
    EXPECT_EQ(Pixel(image, QPoint(Cell(0, kCpu).left(), 14)), edge);

    // An open process and its window rows are framed by faint lines.
    EXPECT_LT(Pixel(image, QPoint(Cell(3, kType).left() + 4, 3 * 28)).red(), 240);
    EXPECT_EQ(Pixel(image, QPoint(Cell(1, kType).left() + 4, 28)), QColor(Qt::white));

    m_list->m_bFillToBottom = 0;
    const QImage users = Viewport();
    EXPECT_EQ(Pixel(users, QPoint(Cell(0, kCpu).left() + 4, band)), QColor(Qt::white));
    EXPECT_EQ(Pixel(users, QPoint(Cell(0, kCpu).left(), band)), QColor(Qt::white));
}

TEST_F(CCoolListCtrlTest, IconsGlyphsAndHighlightKeepTheirOffsets) {
    FillRows();
    m_list->m_nHotRow = -1;
    m_list->selectionModel()->select(
        m_list->Model()->index(4, 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const QImage image = Viewport();
    const QColor red(Qt::red);
    // Icon: 10 pixels into column 0's label (after its 20-pixel image slot).
    EXPECT_EQ(Pixel(image, QPoint(31, 28 + 14)), red);
    EXPECT_NE(Pixel(image, QPoint(29, 28 + 14)), red);
    EXPECT_EQ(Pixel(image, QPoint(41, 4 * 28 + 14)), red) << "a window row's icon is indented";
    EXPECT_NE(Pixel(image, QPoint(39, 4 * 28 + 14)), red);
    EXPECT_NE(Pixel(image, QPoint(31, 14)), red) << "group headers have no icon";

    // The glyph sits in the 28-pixel square at the row's left.
    const auto darkest = [&image](QRect area) {
        int value = 255;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                value = std::min(value, image.pixelColor(x, y).value());
            }
        }
        return value;
    };
    EXPECT_LT(darkest(QRect(0, 2 * 28, 28, 28)), 200) << "closed glyph";
    EXPECT_LT(darkest(QRect(0, 3 * 28, 28, 28)), 200) << "open glyph";
    EXPECT_GT(darkest(QRect(0, 1 * 28 + 1, 28, 27)), 240) << "a leaf has none";

    // A selected window row is highlighted from 28 pixels in.
    EXPECT_EQ(Pixel(image, QPoint(10, 4 * 28 + 14)), QColor(249, 249, 249));
    EXPECT_NE(Pixel(image, QPoint(Cell(4, kType).left() + 4, 4 * 28 + 14)), QColor(249, 249, 249));
}

TEST_F(CCoolListCtrlTest, RowZeroIsHotUntilThePointerMoves) {
    AddRow(&m_records[0], RS_LEAF, "First");
    AddRow(&m_records[1], RS_LEAF, "Second");
    const QImage image = Viewport();
    const QPoint type = Cell(0, kType).topLeft() + QPoint(40, 14);
    EXPECT_NE(Pixel(image, type), QColor(Qt::white));
    EXPECT_EQ(Pixel(image, type + QPoint(0, 28)), QColor(Qt::white));

    QTest::mouseMove(m_list->viewport(), QPoint(300, 28 + 5));
    EXPECT_EQ(m_list->m_nHotRow, 1);
}

TEST_F(CCoolListCtrlTest, ExpanderZoneAndDoubleClickAskTheParentToToggle) {
    FillRows();
    m_parent.show();
    QWidget* rows = m_list->viewport();
    QTest::mouseClick(rows, Qt::LeftButton, {}, QPoint(27, 2 * 28 + 10));
    QTest::mouseClick(rows, Qt::LeftButton, {}, QPoint(28, 2 * 28 + 10));
    QTest::mouseClick(rows, Qt::LeftButton, {}, QPoint(5, 10));  // group header
    QCoreApplication::processEvents();
    EXPECT_EQ(m_parent.toggles, (std::vector<quintptr>{2}));
    EXPECT_EQ(m_list->SelectedRow(), 0) << "clicks still select";

    m_parent.toggles.clear();
    QTest::mouseDClick(rows, Qt::LeftButton, {}, QPoint(300, 3 * 28 + 10));
    QTest::mouseDClick(rows, Qt::LeftButton, {}, QPoint(300, 10));
    QCoreApplication::processEvents();
    EXPECT_EQ(m_parent.toggles, (std::vector<quintptr>{3}));
}

// A click on a column title reaches the owner, whichever section it is.
// Keys never land on a group header, which shows no highlight: they step over it,
// and stay put when only a header lies that way.
TEST_F(CCoolListCtrlTest, KeysStepOverGroupHeaders) {
    AddRow(nullptr, RS_GROUP, "Apps (1)", "");
    AddRow(&m_records[0], RS_LEAF, "App");
    AddRow(nullptr, RS_GROUP, "Background processes (2)", "");
    AddRow(&m_records[1], RS_LEAF, "First background");
    AddRow(&m_records[2], RS_LEAF, "Second background");
    m_parent.show();
    QCoreApplication::processEvents();
    struct Case {
        int from;
        Qt::Key key;
        int to;
    } cases[] = {
        {1, Qt::Key_Down, 3}, {3, Qt::Key_Up, 1},  {1, Qt::Key_Up, 1},
        {4, Qt::Key_Home, 1}, {1, Qt::Key_End, 4}, {3, Qt::Key_Down, 4},
    };
    for (const Case& c : cases) {
        m_list->selectionModel()->setCurrentIndex(
            m_list->Model()->index(c.from, 0),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QTest::keyClick(m_list, c.key);
        EXPECT_EQ(m_list->currentIndex().row(), c.to) << "from " << c.from << " key " << c.key;
        EXPECT_EQ(m_list->SelectedRow(), c.to) << "from " << c.from << " key " << c.key;
    }
}

TEST_F(CCoolListCtrlTest, HeaderClicksReachTheOwner) {
    std::vector<int> clicked;
    QObject::connect(m_list, &CCoolListCtrl::headerClicked,
                     [&clicked](int column) { clicked.push_back(column); });
    m_parent.show();
    QCoreApplication::processEvents();
    QHeaderView* header = m_list->Header();
    for (int column : {kCpu, kName, kType}) {
        const QPoint at(header->sectionViewportPosition(column) + 10, 30);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }
    EXPECT_EQ(clicked, (std::vector<int>{kCpu, kName, kType}));
}

// Whatever takes the selected row away, no other row becomes selected in its place.
TEST_F(CCoolListCtrlTest, ARemovedRowLeavesNoSelection) {
    struct Case {
        const char* what;
        int clicked;  // row the user selects
        std::function<void(CCoolListCtrl&)> remove;
    };
    const std::vector<Case> cases = {
        {"a row deleted", 2, [](CCoolListCtrl& list) { list.DeleteRow(2); }},
        {"the last row deleted", 4, [](CCoolListCtrl& list) { list.Model()->DeleteRow(4); }},
        {"a window row whose process closes", 4, [](CCoolListCtrl& list) { list.DeleteRow(3); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_list->Model()->DeleteAllRows();
        FillRows();
        m_parent.show();
        QCoreApplication::processEvents();
        QTest::mouseClick(m_list->viewport(), Qt::LeftButton, {}, QPoint(300, c.clicked * 28 + 10));
        ASSERT_EQ(m_list->SelectedRow(), c.clicked);
        c.remove(*m_list);
        EXPECT_EQ(m_list->SelectedRow(), -1);
        EXPECT_FALSE(m_list->currentIndex().isValid());
        EXPECT_TRUE(m_list->selectionModel()->selectedRows().isEmpty());
    }
}

TEST_F(CCoolListCtrlTest, HiddenColumnsCannotBePulledOpen) {
    QHeaderView* header = m_list->Header();
    EXPECT_EQ(header->sectionResizeMode(kHidden), QHeaderView::Fixed);
    EXPECT_EQ(header->sectionResizeMode(kType), QHeaderView::Interactive);
    header->resizeSection(kHidden, 60);
    EXPECT_EQ(header->sectionSize(kHidden), 0);
    header->resizeSection(kType, 60);
    EXPECT_EQ(header->sectionSize(kType), 60);
}

TEST_F(CCoolListCtrlTest, DeletingAnOpenRowTakesItsWindowRows) {
    FillRows();
    AddRow(&m_records[0], RS_LEAF, "After");
    m_list->DeleteRow(3);
    ASSERT_EQ(m_list->Model()->Count(), 4);
    EXPECT_EQ(m_list->Model()->Text(3, 0), "After");
    m_list->DeleteRow(3);
    m_list->DeleteRow(99);
    EXPECT_EQ(m_list->Model()->Count(), 3);
}

// The flags change only when the owner asks (its refresh); a column scrolled into
// view meanwhile is still drawn.
TEST_F(CCoolListCtrlTest, VisibleFlagsFollowTheViewWhenAsked) {
    FillRows();
    m_list->setGeometry(0, 0, 200, 300);
    m_parent.show();
    QCoreApplication::processEvents();
    m_list->UpdateVisibleColumns();
    EXPECT_EQ(m_columns[kName].visible, 1);
    EXPECT_EQ(m_columns[kMemory].visible, 0) << "beyond the right edge";
    EXPECT_EQ(m_columns[kHidden].visible, 0);

    m_list->horizontalScrollBar()->setValue(m_list->horizontalScrollBar()->maximum());
    EXPECT_EQ(m_columns[kMemory].visible, 0);
    const QImage image = m_list->viewport()->grab().toImage();
    EXPECT_EQ(image.pixelColor(Cell(1, kMemory).topLeft() + QPoint(4, 4)), HeatBusyColor());

    m_list->UpdateVisibleColumns();
    EXPECT_EQ(m_columns[kMemory].visible, 1);
    EXPECT_EQ(m_columns[kName].visible, 0);
}

// The rows meeting a band of the viewport, found without asking each row for its place.
TEST_F(CCoolListCtrlTest, VisibleRowsAreTheRowsWhoseRectanglesMeetTheBand) {
    EXPECT_EQ(m_list->VisibleRows(m_list->viewport()->rect()), std::make_pair(0, 0));
    std::deque<ProcessRecord> records(60);
    for (ProcessRecord& record : records)
        AddRow(&record, RS_LEAF, "row");
    m_parent.show();
    QCoreApplication::processEvents();
    const int height = m_list->viewport()->height();
    const struct {
        int scroll;
        QRect band;
    } cases[] = {
        {0, m_list->viewport()->rect()},    {17, m_list->viewport()->rect()},
        {1000, m_list->viewport()->rect()}, {5, QRect(0, 27, 600, 2)},
        {5, QRect(0, 28, 600, 1)},          {5, QRect(0, height + 100, 600, 50)},
    };
    for (const auto& [scroll, band] : cases) {
        m_list->verticalScrollBar()->setValue(scroll);
        QCoreApplication::processEvents();
        int first = -1;
        int last = -1;
        for (int row = 0; row < m_list->Model()->Count(); ++row) {
            if (m_list->RowRect(row).intersects(band)) {
                first = first < 0 ? row : first;
                last = row + 1;
            }
        }
        const auto [from, to] = m_list->VisibleRows(band);
        if (first < 0) {
            EXPECT_EQ(from, to) << "scroll " << scroll << ", band at " << band.top();
        } else {
            EXPECT_EQ(std::make_pair(from, to), std::make_pair(first, last))
                << "scroll " << scroll << ", band at " << band.top();
        }
    }
}

// A tick leaves painting on: a changed text repaints its cell on screen by itself.
TEST_F(CCoolListCtrlTest, ChangedTextRepaintsItsCell) {
    FillRows();
    m_parent.show();
    QCoreApplication::processEvents();
    const QPoint at = m_list->viewport()->mapTo(&m_parent, Cell(1, kCpu).topLeft() + QPoint(4, 4));
    const auto onScreen = [this, at] {
        QCoreApplication::processEvents();
        return m_parent.screen()->grabWindow(m_parent.winId()).toImage().pixelColor(at);
    };
    ASSERT_EQ(onScreen(), HeatIdleColor());
    m_list->Model()->SetText(1, kCpu, "3.50%");
    EXPECT_EQ(onScreen(), HeatBusyColor());
}

}  // namespace
}  // namespace kestrin
