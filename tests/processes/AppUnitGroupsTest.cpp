// Which processes share an application row, and which of them leads it.
#include <gtest/gtest.h>

#include <deque>

#include "platform/AppIdentity.h"
#include "processes/AppUnitGroups.h"
#include "procinfo/ProcessRecord.h"

namespace kestrin {
namespace {

std::shared_ptr<const platform::AppIdentity> Unit(const std::string& name, bool background) {
    auto unit = std::make_shared<platform::AppIdentity>();
    unit->appId = "org.example.Tool";
    unit->unit = name;
    unit->background = background;
    return unit;
}

TEST(AppUnitGroupsTest, OnlyForegroundUnitsOfOneUserJoinProcesses) {
    const auto tool = Unit("app-org.example.Tool-1.scope", false);
    const auto autostarted = Unit("app-org.example.Tool@autostart.service", true);
    struct Case {
        const char* what;
        std::shared_ptr<const platform::AppIdentity> unit;
        QString user;
        std::uint32_t pid;
        std::uint8_t type;
        bool joins;  // shares the key of the first case
    };
    const Case cases[] = {
        {"the reference", tool, "ann", 10, PT_APP, true},
        {"same unit and user", tool, "ann", 11, PT_BACKGROUND, true},
        {"another user", tool, "bob", 12, PT_APP, false},
        {"a background unit", autostarted, "ann", 13, PT_APP, false},
        {"outside any unit", nullptr, "ann", 14, PT_APP, false},
        {"the program itself", tool, "ann", 99, PT_APP, false},
        {"a system process", tool, "ann", 15, PT_WINDOWS, false},
    };
    ProcessRecord reference;
    reference.appUnit = tool;
    reference.userName = "ann";
    reference.pid = 10;
    reference.processType = PT_APP;
    const QString key = AppUnitKey(reference, 99);
    ASSERT_FALSE(key.isEmpty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProcessRecord record;
        record.appUnit = c.unit;
        record.userName = c.user;
        record.pid = c.pid;
        record.processType = c.type;
        EXPECT_EQ(AppUnitKey(record, 99) == key, c.joins);
    }
}

TEST(AppUnitGroupsTest, TheEntrysProgramLeadsElseTheLowestPidOfEqualAge) {
    std::deque<ProcessRecord> records;
    const auto make = [&](std::uint32_t pid, const char* image, const char* appProgram) {
        ProcessRecord& record = records.emplace_back();
        record.pid = pid;
        record.imagePath = image;
        record.appProgram = appProgram;
        return &record;
    };
    // No handles: every start time is unknown alike, so the PID decides.
    ProcessRecord* helper = make(30, "/usr/lib/tool/helper", "/usr/bin/tool");
    ProcessRecord* main = make(40, "/usr/bin/tool", "");
    ProcessRecord* shell = make(20, "/bin/sh", "");
    EXPECT_EQ(UnitLeader({helper, main, shell}), 1u) << "the program the entry starts";
    EXPECT_EQ(UnitLeader({main, helper, shell}), 0u);
    EXPECT_EQ(UnitLeader({helper, shell}), 1u) << "no process runs it: the lowest PID";
    EXPECT_EQ(UnitLeader({shell}), 0u);
}

TEST(AppUnitGroupsTest, FiguresAreTheSumsOverTheProcesses) {
    ProcessRecord leader;
    leader.cpuPercent = 1.5;
    leader.privateWorkingSetKB = 1000;
    leader.diskRate = 10;
    leader.networkRate = 0;
    ProcessRecord other;
    other.cpuPercent = 2.25;
    other.privateWorkingSetKB = 24;
    other.diskRate = 5;
    other.networkRate = 7;
    const AppFigures sum = SumFigures(leader, {&other, &other});
    EXPECT_DOUBLE_EQ(sum.cpuPercent, 6.0);
    EXPECT_DOUBLE_EQ(sum.privateWorkingSetKB, 1048);
    EXPECT_DOUBLE_EQ(sum.diskRate, 20);
    EXPECT_DOUBLE_EQ(sum.networkRate, 14);
    const AppFigures alone = SumFigures(leader, {});
    EXPECT_DOUBLE_EQ(alone.privateWorkingSetKB, 1000);
}

}  // namespace
}  // namespace kestrin
