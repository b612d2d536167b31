#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "platform/AppIdentity.h"
#include "procinfo/AppUnitRecheck.h"
#include "procinfo/ProcessRecord.h"
#include "procinfo/ProcessTable.h"

namespace kestrin {
namespace {

// A filled record of this test's own process, so that its handle is a real one.
std::shared_ptr<ProcessRecord> OwnRecord(std::uint64_t serial) {
    auto record = std::make_shared<ProcessRecord>();
    record->pid = static_cast<std::uint32_t>(::getpid());
    record->serial = serial;
    record->hProcess = platform::ProcessHandle::Open(record->pid);
    record->filled = true;
    return record;
}

TEST(AppUnitRecheckTest, EachRowIsReadOnceInSoManyTicksAndAFewRowsATick) {
    constexpr int kRows = 20;
    std::vector<std::shared_ptr<ProcessRecord>> records;
    for (int i = 0; i < kRows; ++i)
        records.push_back(OwnRecord(100 + i));
    ASSERT_TRUE(records[0]->hProcess);
    std::vector<int> dueTimes(kRows, 0);
    for (std::uint64_t tick = 1; tick <= 3 * kAppUnitTicks; ++tick) {
        int dueThisTick = 0;
        for (int i = 0; i < kRows; ++i) {
            const bool due = AppUnitCheckDue(*records[i], tick);
            dueTimes[i] += due;
            dueThisTick += due;
        }
        EXPECT_EQ(dueThisTick, kRows / static_cast<int>(kAppUnitTicks)) << "tick " << tick;
    }
    for (int i = 0; i < kRows; ++i)
        EXPECT_EQ(dueTimes[i], 3) << "row " << i;

    // Never before the attributes are in, while they are read again, or without a process.
    ProcessRecord& record = *records[0];
    const std::uint64_t dueTick = kAppUnitTicks - record.serial % kAppUnitTicks;
    ASSERT_TRUE(AppUnitCheckDue(record, dueTick));
    record.filled = false;
    EXPECT_FALSE(AppUnitCheckDue(record, dueTick));
    record.filled = true;
    record.refillPending = true;
    EXPECT_FALSE(AppUnitCheckDue(record, dueTick));
    record.refillPending = false;
    record.hProcess = {};
    EXPECT_FALSE(AppUnitCheckDue(record, dueTick));
}

TEST(AppUnitRecheckTest, AProcessThatMovedIsReadAgainOnce) {
    QTemporaryDir root;
    platform::SysPaths paths;
    paths.proc = root.filePath("proc").toStdString();
    const auto record = OwnRecord(5);
    const QString dir = root.filePath(QStringLiteral("proc/%1").arg(record->pid));
    ASSERT_TRUE(QDir().mkpath(dir));
    const auto writeUnit = [&](const char* unit) {
        QFile file(dir + "/cgroup");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray("0::/user.slice/app.slice/") + unit + "\n");
    };
    ProcessTable table;
    QSignalSpy asked(&table, &ProcessTable::programChanged);
    const std::uint64_t dueTick = kAppUnitTicks - record->serial % kAppUnitTicks;
    const struct {
        const char* unit;
        const char* known;  // the unit the record's attributes were read in; null: none
        bool refill;
    } cases[] = {
        {"app-org.example.Tool-1.scope", "app-org.example.Tool-1.scope", false},
        {"session-2.scope", nullptr, false},
        {"app-org.example.Tool-1.scope", nullptr, true},            // moved in
        {"session-2.scope", "app-org.example.Tool-1.scope", true},  // moved out
        {"app-org.example.Other-2.scope", "app-org.example.Tool-1.scope", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit);
        writeUnit(c.unit);
        record->refillPending = false;
        record->appUnit = nullptr;
        if (c.known) {
            auto known = std::make_shared<platform::AppIdentity>();
            known->unit = c.known;
            record->appUnit = std::move(known);
        }
        asked.clear();
        EXPECT_FALSE(RecheckAppUnit(table, *record, dueTick + 1, paths)) << "not due";
        ASSERT_TRUE(RecheckAppUnit(table, *record, dueTick, paths));
        EXPECT_EQ(record->refillPending, c.refill);
        // Asked once, later: the caller is in the middle of its rows.
        EXPECT_EQ(asked.count(), 0);
        QCoreApplication::processEvents();
        ASSERT_EQ(asked.count(), c.refill ? 1 : 0);
        if (c.refill) {
            EXPECT_EQ(asked.at(0).at(0).toULongLong(), record->serial);
        }
        // A record on its way to be read again is not looked at twice.
        EXPECT_EQ(RecheckAppUnit(table, *record, dueTick + kAppUnitTicks, paths), !c.refill);
    }
}

}  // namespace
}  // namespace kestrin
