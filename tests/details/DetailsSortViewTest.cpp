// Sorting the Details list as the user does: clicks on the real header, ticks of the
// refresh, processes that start, and a restart through the settings file.
#include <gtest/gtest.h>

#include <QFile>
#include <QHeaderView>
#include <QLocale>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTimerEvent>
#include <memory>

#include "DetailsViewFixture.h"
#include "Sleepers.h"
#include "details/DetailsColumn.h"

namespace kestrin {
namespace {

using namespace details_column;

// The figure a cell shows, read the way a user reads it: digits, group separators
// ignored, a minus sign kept; an empty cell is 0.
double CellFigure(const QString& text) {
    double value = 0;
    bool negative = false;
    for (const QChar c : text) {
        if (c == QLatin1Char('-'))
            negative = true;
        else if (c.isDigit())
            value = value * 10 + c.digitValue();
        else if (c == QLatin1Char(' '))
            break;  // the unit
    }
    return negative ? -value : value;
}

class DetailsSortViewTest : public CDetailsViewTest {
protected:
    void SetUp() override {
        m_locale = QLocale();
        QLocale::setDefault(QLocale::c());
        // Every column the cases read is shown and in view.
        for (const int column : {kThreads, kHandles, kSessionId}) {
            m_app.m_settings.detailsColumns[column].width = 60;
            m_view.List()->SetColumnWidth(column, 60);
        }
        m_view.resize(2600, 600);
        m_view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_view));
    }
    void TearDown() override { QLocale::setDefault(m_locale); }

    void ClickHeader(CDetailsView& view, int column) {
        QHeaderView* header = view.List()->header();
        const QPoint inside(header->sectionViewportPosition(column) + 10, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, inside);
    }
    void Tick() {
        QTimerEvent tick(0);
        QCoreApplication::sendEvent(&m_view, &tick);
    }
    // The first pair of neighbouring rows out of order, or -1.
    template <typename Before>
    int FirstDisorder(const Before& notAfter) {
        for (int row = 1; row < Table().Count(); ++row) {
            if (!notAfter(row - 1, row))
                return row;
        }
        return -1;
    }

    QLocale m_locale;
};

// Each column orders by what its cells show, figures as numbers and texts without
// regard to case; the first click puts the heaviest first on a load figure, a second
// click reverses, and the header's arrow says which.
TEST_F(DetailsSortViewTest, EveryColumnSortsBothWaysByWhatItShows) {
    for (int i = 0; i < 2; ++i) {
        Tick();
        QTest::qWait(200);
    }
    struct Case {
        int column;
        bool heaviestFirst;
        bool text;
    } cases[] = {
        {kName, false, true},        {kPid, false, false},
        {kStatus, false, true},      {kUserName, false, true},
        {kCpu, true, false},         {kThreads, true, false},
        {kHandles, true, false},     {kSessionId, false, false},
        {kImageType, false, true},   {kPrivateWorkingSet, true, false},
        {kDescription, false, true},
    };
    for (const Case& t : cases) {
        for (int click = 0; click < 2; ++click) {
            SCOPED_TRACE(testing::Message() << "column " << t.column << " click " << click);
            ClickHeader(m_view, t.column);
            const bool descending = t.heaviestFirst != (click == 1);
            QHeaderView* header = m_view.List()->header();
            EXPECT_TRUE(header->isSortIndicatorShown());
            EXPECT_EQ(header->sortIndicatorSection(), t.column);
            EXPECT_EQ(header->sortIndicatorOrder(),
                      descending ? Qt::DescendingOrder : Qt::AscendingOrder);
            const int disorder = FirstDisorder([&](int above, int below) {
                const QString& a = Table().Cell(above, t.column);
                const QString& b = Table().Cell(below, t.column);
                const int order = t.text ? QString::compare(a, b, Qt::CaseInsensitive)
                                         : (CellFigure(a) < CellFigure(b)   ? -1
                                            : CellFigure(a) > CellFigure(b) ? 1
                                                                            : 0);
                return descending ? order >= 0 : order <= 0;
            });
            EXPECT_EQ(disorder, -1) << Table().Cell(disorder - 1, t.column).toStdString()
                                    << " above " << Table().Cell(disorder, t.column).toStdString();
        }
    }
}

TEST_F(DetailsSortViewTest, AProcessThatStartsEntersWhereTheSortPutsIt) {
    ClickHeader(m_view, kName);
    ASSERT_EQ(m_view.Sorter().Column(), kName);
    const QString path = m_dir.filePath("kestrin-sort-probe");
    ASSERT_TRUE(QFile::copy("/bin/sleep", path));
    QProcess* child = Spawn(path, {"60"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return Listed(child); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Table().Record(RowOf(child->processId()))->name == "kestrin-sort-probe"; },
        10000));
    EXPECT_GT(RowOf(child->processId()), 0) << "not on top: names before it are listed";
    const int disorder = FirstDisorder([&](int above, int below) {
        return QString::compare(Table().Record(above)->name, Table().Record(below)->name,
                                Qt::CaseInsensitive) <= 0;
    });
    EXPECT_EQ(disorder, -1);
}

// A busy process climbs a list sorted by CPU at the tick that measures it, in one
// move of the rows; the user's selection goes with it and stays in sight.
TEST_F(DetailsSortViewTest, ATickMovesTheRowsWhoseFiguresChangedOnceKeepingTheSelectionInView) {
    m_view.resize(900, 600);
    QProcess* busy = Spawn("sh", {"-c", "while :; do :; done"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return Listed(busy); }, 10000));
    ClickHeader(m_view, kCpu);
    ASSERT_TRUE(m_view.Sorter().Descending());
    Tick();
    ClickRow(RowOf(busy->processId()));
    const std::shared_ptr<ProcessRecord> chosen = m_view.List()->SelectedRecord();
    ASSERT_TRUE(chosen);
    ASSERT_EQ(chosen->pid, busy->processId());
    QTest::qWait(500);

    QSignalSpy moves(&Table(), &QAbstractItemModel::layoutChanged);
    Tick();
    EXPECT_GT(chosen->cpuPercent, 10.0);
    EXPECT_LE(moves.count(), 1);
    const int disorder = FirstDisorder([&](int above, int below) {
        return Table().Record(above)->cpuPercent >= Table().Record(below)->cpuPercent;
    });
    EXPECT_EQ(disorder, -1);
    EXPECT_EQ(m_view.List()->SelectedRecord(), chosen);
    const QRect rect = m_view.List()->visualRect(Table().index(RowOf(busy->processId()), 0));
    EXPECT_TRUE(rect.intersects(m_view.List()->viewport()->rect()));
}

// Rows scrolled into view show their figures at once, not at the next tick.
TEST_F(DetailsSortViewTest, RowsScrolledIntoViewAreFilledBeforeTheyArePainted) {
    const test::Sleepers sleepers(40);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return RowOf(sleepers.Pids().back()) >= 0 && RowOf(sleepers.Pids().front()) >= 0; },
        10000));
    m_view.resize(2600, 400);
    ClickHeader(m_view, kPid);
    Tick();
    CVelListCtrl* list = m_view.List();
    ASSERT_GT(Table().Count(), 2 * (list->viewport()->height() / CVelListCtrl::kRowHeight))
        << "too few processes to scroll";
    QTest::qWait(100);  // the list lays out its new size and rows
    ClickRow(0);
    QTest::keyClick(list, Qt::Key_End);
    const int first = list->indexAt(QPoint(0, 0)).row();
    const int last = list->indexAt(QPoint(0, list->viewport()->height() - 1)).row();
    ASSERT_GT(first, 0);
    for (int row = first; row <= std::max(first, last); ++row) {
        if (row < 0 || row >= Table().Count())
            continue;
        EXPECT_FALSE(Table().Cell(row, kStatus).isEmpty()) << "row " << row;
        EXPECT_FALSE(Table().Cell(row, kThreads).isEmpty()) << "row " << row;
    }
}

// The sort and the column order survive a restart through the settings file; a
// file written before they were kept still loads, unsorted in the default order.
TEST_F(DetailsSortViewTest, SortAndColumnOrderAreKeptAcrossARestart) {
    ClickHeader(m_view, kThreads);
    ClickHeader(m_view, kThreads);  // ascending now
    QHeaderView* header = m_view.List()->header();
    header->moveSection(header->visualIndex(kPid), header->visualIndex(kName));  // PID first
    std::vector<int> order;
    for (int visual = 0; visual < header->count(); ++visual)
        order.push_back(header->logicalIndex(visual));
    m_view.StoreColumnWidths(m_app.m_settings);
    m_app.SaveSettings();

    const auto restart = [this] {
        LoadSettingsRecord(m_app.m_strSettingsPath, m_app.m_settings);
        auto view = std::make_unique<CDetailsView>();
        view->resize(900, 600);
        view->InitView();
        EXPECT_TRUE(QTest::qWaitFor([&] { return view->IsScanDone(); }, 10000));
        return view;
    };
    {
        const auto again = restart();
        EXPECT_EQ(again->Sorter().Column(), kThreads);
        EXPECT_FALSE(again->Sorter().Descending());
        QHeaderView* shown = again->List()->header();
        EXPECT_EQ(shown->sortIndicatorSection(), kThreads);
        EXPECT_EQ(shown->sortIndicatorOrder(), Qt::AscendingOrder);
        for (int visual = 0; visual < shown->count(); ++visual)
            EXPECT_EQ(shown->logicalIndex(visual), order[static_cast<std::size_t>(visual)]);
        again->StopWatching();
    }

    // The same file as an older version wrote it: no sort, no positions.
    QFile file(m_app.m_strSettingsPath);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    ASSERT_EQ(bytes.size(), 870);
    constexpr int kRecord = 34;
    bytes[kRecord + 789] = 0;
    bytes[kRecord + 790] = 0;
    for (int column = 0; column < 33; ++column)
        bytes[kRecord + 284 + column * 8 + 6] = 0;
    file.seek(0);
    file.write(bytes);
    file.close();
    const auto older = restart();
    EXPECT_EQ(older->Sorter().Column(), DetailsSorter::kUnsorted);
    EXPECT_EQ(older->List()->header()->sortIndicatorSection(), -1);
    QHeaderView* shown = older->List()->header();
    std::vector<int> visible;
    for (int visual = 0; visual < shown->count(); ++visual) {
        if (shown->sectionSize(shown->logicalIndex(visual)) > 0)
            visible.push_back(shown->logicalIndex(visual));
    }
    EXPECT_EQ(visible, (std::vector<int>{kName, kImageType, kPid, kStatus, kUserName, kSessionId,
                                         kCpu, kPrivateWorkingSet, kHandles, kThreads, kCommandLine,
                                         kDescription}));
    older->StopWatching();
}

}  // namespace
}  // namespace kestrin
