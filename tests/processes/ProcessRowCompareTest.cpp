#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>

#include <QLocale>

#include "processes/ProcessRowCompare.h"
#include "procinfo/ProcessRecord.h"

namespace kestrin {
namespace {

class ProcessRowCompareTest : public ::testing::Test {
protected:
    ProcessRecord& Record(std::uint32_t pid, const QString& name, double cpu = 0,
                          double memoryKB = 0, double disk = 0, double network = 0) {
        ProcessRecord& record = m_records.emplace_back();
        record.pid = pid;
        record.name = name;
        record.description = name;
        record.cpuPercent = cpu;
        record.privateWorkingSetKB = memoryKB;
        record.diskRate = disk;
        record.networkRate = network;
        return record;
    }
    CoolListModel::Row Row(ProcessRecord* record, std::uint8_t group, std::uint8_t state,
                           const QString& title = {}, const QString& publisher = {}) {
        CoolListModel::Row row;
        row.data = std::make_unique<RowData>();
        row.data->record = record;
        row.data->group = group;
        row.data->state = state;
        row.data->windowTitle = title;
        row.cells.resize(kProcessColumns);
        row.cells[kColPublisher] = publisher;
        return row;
    }
    std::deque<ProcessRecord> m_records;
};

// The comparison must be a strict weak order on every column and direction, or
// sorting is undefined; equal keys fall through to the process id.
TEST_F(ProcessRowCompareTest, EveryColumnIsAStrictWeakOrder) {
    std::vector<CoolListModel::Row> rows;
    std::mt19937 random(7);
    for (std::uint32_t pid = 1; pid <= 12; ++pid) {
        // Few distinct key values, so that ties are common.
        ProcessRecord& record = Record(pid, pid % 3 ? "alpha" : "beta", pid % 2 * 0.5,
                                       pid % 3 * 100.25, pid % 2 * 1000.0, pid % 4 * 10.0);
        const std::uint8_t group = pid % 2 ? 1 : 3;
        const QString publisher = pid % 2 ? "A" : "B";
        rows.push_back(Row(&record, group, pid % 4 ? RS_COLLAPSED : RS_EXPANDED, {}, publisher));
        // Window rows carry their process's cells.
        if (pid % 4 == 0) {
            rows.push_back(Row(&record, group, RS_CHILD, "Window b", publisher));
            rows.push_back(Row(&record, group, RS_CHILD, "Window a", publisher));
        }
    }
    for (std::uint8_t header : {0, 2, 4})
        rows.push_back(Row(nullptr, header, RS_GROUP));

    for (int column = 0; column < kProcessColumns; ++column) {
        for (bool descending : {false, true}) {
            SCOPED_TRACE(testing::Message() << "column " << column << " desc " << descending);
            const auto less = [&](const CoolListModel::Row& a, const CoolListModel::Row& b) {
                return descending ? CompareRows(b, a, column, true) < 0
                                  : CompareRows(a, b, column, false) < 0;
            };
            for (const auto& a : rows) {
                EXPECT_FALSE(less(a, a));
                for (const auto& b : rows) {
                    if (less(a, b)) {
                        EXPECT_FALSE(less(b, a));
                    }
                    for (const auto& c : rows) {
                        if (less(a, b) && less(b, c)) {
                            EXPECT_TRUE(less(a, c));
                        }
                    }
                }
            }
            // Every process is directly followed by its window rows.
            std::vector<const CoolListModel::Row*> sorted;
            for (const auto& row : rows)
                sorted.push_back(&row);
            std::shuffle(sorted.begin(), sorted.end(), random);
            std::stable_sort(sorted.begin(), sorted.end(),
                             [&](auto* a, auto* b) { return less(*a, *b); });
            for (std::size_t i = 0; i < sorted.size(); ++i) {
                if (sorted[i]->data->state != RS_CHILD)
                    continue;
                ASSERT_GT(i, 0u);
                EXPECT_EQ(sorted[i - 1]->data->record, sorted[i]->data->record);
            }
        }
    }
}

TEST_F(ProcessRowCompareTest, ColumnsSortByTheirOwnKeys) {
    ProcessRecord& a = Record(30, "Editor", 2.5, 1000.9, 10, 5);
    ProcessRecord& b = Record(20, "editor", 2.5, 1000.1, 20, 0);
    const auto rowA = Row(&a, 1, RS_COLLAPSED, {}, "Zeta");
    const auto rowB = Row(&b, 3, RS_LEAF, {}, "Alpha");
    EXPECT_LT(CompareRows(rowA, rowB, kColName, false), 0) << "apps before background";
    EXPECT_LT(CompareRows(rowA, rowB, kColType, false), 0);
    EXPECT_GT(CompareRows(rowA, rowB, kColPid, false), 0);
    EXPECT_GT(CompareRows(rowA, rowB, kColCpu, false), 0) << "equal CPU falls to the PID";
    EXPECT_GT(CompareRows(rowA, rowB, kColMemory, false), 0)
        << "memory differing by less than 1 KB is not equal";
    EXPECT_LT(CompareRows(rowA, rowB, kColDisk, false), 0);
    EXPECT_GT(CompareRows(rowA, rowB, kColNetwork, false), 0);
    EXPECT_GT(CompareRows(rowA, rowB, kColPublisher, false), 0);

    const auto header = Row(nullptr, 2, RS_GROUP);
    EXPECT_LT(CompareRows(rowA, header, kColName, false), 0);
    EXPECT_GT(CompareRows(rowB, header, kColName, false), 0) << "the header tops its group";
}

// Names compare without regard to case, whatever the locale does with capitals (the C
// locale puts them all before "a").
TEST_F(ProcessRowCompareTest, NamesCompareWithoutCase) {
    const QLocale before;
    QLocale::setDefault(QLocale::c());
    const char* names[] = {"at-spi-bus-launcher", "dbus-daemon", "GNOME Shell", "Portal",
                           "xdg-desktop-portal",  "XTerm"};
    std::vector<CoolListModel::Row> rows;
    for (std::uint32_t i = 0; i < std::size(names); ++i) {
        // Later names get lower PIDs, so the PID cannot stand in for the name.
        ProcessRecord& record = Record(100 - i, names[i]);
        rows.push_back(Row(&record, 3, RS_LEAF));
    }
    for (const int column : {int{kColName}, int{kColProcessName}}) {
        for (const bool grouped : {true, false}) {
            for (std::size_t i = 1; i < rows.size(); ++i) {
                EXPECT_LT(CompareRows(rows[i - 1], rows[i], column, false, grouped), 0)
                    << names[i - 1] << " before " << names[i] << ", column " << column;
            }
        }
    }
    QLocale::setDefault(before);
}

// An app row of several processes sorts by the sums it shows, and the rows of its other
// processes (which carry its record) stay below it.
TEST_F(ProcessRowCompareTest, AnAppOfSeveralProcessesSortsByItsSums) {
    ProcessRecord& leader = Record(30, "Browser", 1, 100, 1, 1);
    ProcessRecord& helper = Record(31, "Browser helper", 0, 0, 0, 0);
    ProcessRecord& other = Record(20, "Editor", 5, 500, 5, 5);
    leader.leadsApp = true;
    leader.appCpuPercent = 9;
    leader.appPrivateWorkingSetKB = 900;
    leader.appDiskRate = 9;
    leader.appNetworkRate = 9;
    const auto app = Row(&leader, 1, RS_EXPANDED);
    auto child = Row(&leader, 1, RS_CHILD);
    child.data->process = &helper;
    const auto rowOther = Row(&other, 1, RS_COLLAPSED);
    for (int column : {kColCpu, kColMemory, kColDisk, kColNetwork}) {
        SCOPED_TRACE(column);
        EXPECT_GT(CompareRows(app, rowOther, column, false), 0);
        EXPECT_GT(CompareRows(child, rowOther, column, false), 0);
        EXPECT_LT(CompareRows(app, child, column, false), 0) << "ascending: below its app";
        // A descending sort puts a before b when CompareRows(b, a) is negative.
        EXPECT_LT(CompareRows(child, app, column, true), 0) << "descending: below its app";
    }
    leader.leadsApp = false;
    EXPECT_LT(CompareRows(app, rowOther, kColMemory, false), 0) << "alone: its own figures";
}

// A process whose names are not read yet shows the kernel's name, and sorts by
// it among the others, not at the top of its group.
TEST_F(ProcessRowCompareTest, ARowWithoutNamesYetSortsByTheNameItShows) {
    ProcessRecord& named = Record(10, "bash");
    ProcessRecord& unread = Record(20, QString());
    const auto rowNamed = Row(&named, 3, RS_LEAF);
    auto rowUnread = Row(&unread, 3, RS_LEAF);
    rowUnread.cells[kColName] = QStringLiteral("sleep");
    EXPECT_LT(CompareRows(rowNamed, rowUnread, kColName, false), 0);
    EXPECT_GT(CompareRows(rowUnread, rowNamed, kColName, false), 0);
}

}  // namespace
}  // namespace kestrin
