// Sorting the Processes list by clicks on its real header.
#include <QLocale>

#include "ProcessesViewFixture.h"

namespace kestrin {
namespace {

// What a process row sorts by in a load column: an application's sums on its row.
double LoadKey(const ProcessRecord& r, int column) {
    switch (column) {
        case kColCpu:
            return r.leadsApp ? r.appCpuPercent : r.cpuPercent;
        case kColMemory:
            return r.leadsApp ? r.appPrivateWorkingSetKB : r.privateWorkingSetKB;
        case kColDisk:
            return r.leadsApp ? r.appDiskRate : r.diskRate;
        default:
            return r.leadsApp ? r.appNetworkRate : r.networkRate;
    }
}

// The first click on CPU, Memory, Disk or Network puts the heaviest first, a second
// reverses; the header's arrow sits on the sorted column and says which way.
TEST_F(CProcessesViewTest, LoadColumnsSortHeaviestFirstAndTheArrowFollows) {
    StartViews();
    for (int i = 0; i < 2; ++i) {
        Tick();
        QTest::qWait(300);
    }
    QHeaderView* header = m_view->List()->Header();
    EXPECT_TRUE(header->isSortIndicatorShown());
    EXPECT_EQ(header->sortIndicatorSection(), kColName);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    for (const int column : {kColCpu, kColMemory, kColDisk, kColNetwork}) {
        for (int click = 0; click < 2; ++click) {
            SCOPED_TRACE(testing::Message() << "column " << column << " click " << click);
            ClickHeader(column);
            const bool descending = click == 0;
            EXPECT_EQ(m_view->m_bSortDescending, descending ? 1 : 0);
            EXPECT_EQ(header->sortIndicatorSection(), column);
            EXPECT_EQ(header->sortIndicatorOrder(),
                      descending ? Qt::DescendingOrder : Qt::AscendingOrder);
            const ProcessRecord* previous = nullptr;
            for (int row = 0; row < Model().Count(); ++row) {
                const RowData* data = Model().Data(row);
                if (!data || !data->record || data->state == RS_CHILD)
                    continue;
                if (previous) {
                    const double above = LoadKey(*previous, column);
                    const double below = LoadKey(*data->record, column);
                    ASSERT_TRUE(descending ? above >= below : above <= below)
                        << above << " above " << below << " at row " << row;
                }
                previous = data->record;
            }
        }
    }
    // Other columns start ascending.
    ClickHeader(kColType);
    EXPECT_EQ(m_view->m_bSortDescending, 0);
    EXPECT_EQ(header->sortIndicatorSection(), kColType);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
}

// Within a group, names run from "a" to "z" whatever their case.
TEST_F(CProcessesViewTest, NamesSortWithoutRegardToCase) {
    const QLocale before = QLocale();
    QLocale::setDefault(QLocale::c());
    QStringList names;
    for (const char* name : {"Kestrin-Sort-B", "kestrin-sort-a", "KESTRIN-SORT-C"}) {
        const QString path = m_dir.filePath(name);
        ASSERT_TRUE(QFile::copy("/bin/sleep", path));
        names.push_back(path);
    }
    std::vector<std::unique_ptr<QProcess>> children;
    for (const QString& path : names) {
        children.push_back(std::make_unique<QProcess>());
        children.back()->start(path, {"60"});
        ASSERT_TRUE(children.back()->waitForStarted(3000));
    }
    StartViews();
    for (const auto& child : children)
        ASSERT_TRUE(WaitForRow(static_cast<std::uint32_t>(child->processId())));
    Tick();
    const auto rowOf = [&](int i) {
        return RowOf(
            static_cast<std::uint32_t>(children[static_cast<std::size_t>(i)]->processId()));
    };
    EXPECT_LT(rowOf(1), rowOf(0)) << "kestrin-sort-a before Kestrin-Sort-B";
    EXPECT_LT(rowOf(0), rowOf(2)) << "Kestrin-Sort-B before KESTRIN-SORT-C";
    // And in the whole background group.
    QString previous;
    for (int row = 0; row < Model().Count(); ++row) {
        const RowData* data = Model().Data(row);
        if (!data || !data->record || data->state == RS_CHILD || data->group != PT_BACKGROUND)
            continue;
        const QString name = Model().Text(row, kColName);
        EXPECT_LE(QString::compare(previous, name, Qt::CaseInsensitive), 0)
            << previous.toStdString() << " above " << name.toStdString();
        previous = name;
    }
    for (const auto& child : children) {
        child->kill();
        child->waitForFinished(3000);
    }
    QLocale::setDefault(before);
}

// The order the user arranged (columns shown from the header menu, one dragged) is
// the order the next start shows.
TEST_F(CProcessesViewTest, TheColumnOrderTheUserMadeComesBackAfterARestart) {
    StartViews();
    QHeaderView* header = m_view->List()->Header();
    const auto shown = [&header] {
        std::vector<int> order;
        for (int visual = 0; visual < header->count(); ++visual) {
            if (header->sectionSize(header->logicalIndex(visual)) > 0)
                order.push_back(header->logicalIndex(visual));
        }
        return order;
    };
    // PID and Publisher from the header menu; each comes at its place.
    for (const int column : {kColPid, kColPublisher}) {
        ASSERT_EQ(header->sectionSize(column), 0);
        m_view->OnCommand(cmd::kProcessColumnFirst + column - 1);
    }
    EXPECT_EQ(shown(), (std::vector<int>{kColName, kColType, kColStatus, kColPublisher, kColPid,
                                         kColCpu, kColMemory, kColDisk, kColNetwork}));
    // The user drags Type after Publisher and PID before it: Name, PID, Status, ...
    header->moveSection(header->visualIndex(kColType), header->visualIndex(kColPublisher));
    header->moveSection(header->visualIndex(kColPid), header->visualIndex(kColName) + 1);
    const std::vector<int> arranged = shown();
    ASSERT_EQ(arranged, (std::vector<int>{kColName, kColPid, kColStatus, kColPublisher, kColType,
                                          kColCpu, kColMemory, kColDisk, kColNetwork}));

    // Closing stores the widths and the order; the next start reads them.
    m_view->StoreColumnWidths(m_app.m_settings);
    m_app.SaveSettings();
    m_view.reset();
    m_details.reset();
    LoadSettingsRecord(m_app.m_strSettingsPath, m_app.m_settings);
    StartViews();
    header = m_view->List()->Header();
    EXPECT_EQ(shown(), arranged);
}

// The Name column takes the room the other columns leave free at any window size,
// until the user sizes it by its divider; the settings keep the width it was given.
TEST_F(CProcessesViewTest, TheNameColumnTakesTheFreeRoomUntilTheUserSizesIt) {
    StartViews();
    CCoolListCtrl* list = m_view->List();
    QHeaderView* header = list->Header();
    const auto others = [header] {
        int width = 0;
        for (int column = 1; column < header->count(); ++column)
            width += header->sectionSize(column);
        return width;
    };
    const int given = m_app.m_settings.processColumns[kColName].width;
    for (const int viewWidth : {1100, 1500, 900, 300}) {
        SCOPED_TRACE(viewWidth);
        m_view->resize(viewWidth, 700);
        QCoreApplication::processEvents();
        const int free = list->viewport()->width() - others();
        EXPECT_EQ(header->sectionSize(kColName), std::max(given, free));
    }
    m_view->resize(1100, 700);
    QCoreApplication::processEvents();
    EXPECT_GT(header->sectionSize(kColName), given) << "the row is not left empty on the right";
    SettingsRecord stored = m_app.m_settings;
    m_view->StoreColumnWidths(stored);
    EXPECT_EQ(stored.processColumns[kColName].width, given);

    // The user drags the divider to make Name narrower; it stays so.
    const int edge = header->sectionViewportPosition(kColName) + header->sectionSize(kColName) - 1;
    const int y = header->height() / 2;
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(edge, y));
    QTest::mouseMove(header->viewport(), QPoint(edge - 150, y));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(edge - 150, y));
    const int sized = header->sectionSize(kColName);
    ASSERT_LT(sized, edge - 100) << "the drag sized the column";
    m_view->resize(1300, 700);
    QCoreApplication::processEvents();
    EXPECT_EQ(header->sectionSize(kColName), sized);
    m_view->StoreColumnWidths(stored);
    EXPECT_EQ(stored.processColumns[kColName].width, sized);
}

}  // namespace
}  // namespace kestrin
