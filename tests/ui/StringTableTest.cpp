/*
 * Pins down what LoadString returns: three runs of list column headers at consecutive ids, a few
 * single texts, and ids with no text. The runs cover 101–133, 135–145 and 146–154, and the singles
 * fill 134 and 155–159, so every id from 101 to 159 is checked.
 */
#include "ui/StringTable.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace kestrin {
namespace {

// Comparing as std::string lets the expectations use plain literals and print readable text on
// failure.
std::string Text(unsigned id) {
    return LoadString(id).toStdString();
}

// A run of headers whose i-th text must sit at firstId + i.
struct HeaderRun {
    unsigned firstId;
    std::vector<std::string> texts;
};

// Lists take column i's header from firstId + i, so a shifted or swapped entry breaks a list.
TEST(StringTableTest, ListHeadersFollowColumnOrder) {
    // Run sizes fix the ids: 33 process headers end at 133, 11 app headers end at 145, and 9 user
    // headers end at 154.
    const HeaderRun runs[] = {
        {101,
         {"Name",
          "Image type",
          "PID",
          "Status",
          "User name",
          "Session ID",
          "CPU",
          "CPU time",
          "Working set (memory)",
          "Peak working set (memory)",
          "Working set delta (memory)",
          "Memory (private working set)",
          "Commit size",
          "Paged pool",
          "NP pool",
          "Page faults",
          "PF Delta",
          "Base priority",
          "Handles",
          "Threads",
          "User objects",
          "GDI objects",
          "I/O reads",
          "I/O writes",
          "I/O other",
          "I/O read bytes",
          "I/O write bytes",
          "I/O other bytes",
          "Image path name",
          "Command line",
          "UAC virtualization",
          "Description",
          "Data Execution Prevention"}},
        {135,
         {"Name", "Type", "Status", "Publisher", "PID", "Process Name", "Command Line", "CPU",
          "Memory", "Disk", "Network"}},
        {146,
         {"User", "ID", "Session", "Client Name", "Status", "CPU", "Memory", "Disk", "Network"}},
    };
    for (const HeaderRun& run : runs) {
        for (unsigned i = 0; i < run.texts.size(); ++i) {
            // The id is printed with each failure; for example, the last entry of the second run,
            // "Network", is string 145.
            EXPECT_EQ(Text(run.firstId + i), run.texts[i]) << "string " << run.firstId + i;
        }
    }
}

TEST(StringTableTest, SingleTextsAreVerbatim) {
    const struct {
        unsigned id;
        const char* text;
    } cases[] = {
        {134, "About Task manager"},  // lower-case "manager" as shipped
        {155, "4 Minutes"},          {156, "60 Seconds"},   {157, "30 Seconds"},
        {158, "Fewer Details"},      {159, "More Details"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Text(c.id), c.text) << "string " << c.id;
    }
}

TEST(StringTableTest, UnknownIdsGiveEmptyText) {
    // The ids 100 and 160 sit just outside the filled range 101–159, and UINT_MAX checks the very
    // top of the unsigned range.
    for (unsigned id : {0u, 1u, 100u, 160u, 32790u, UINT_MAX}) {
        EXPECT_TRUE(LoadString(id).isEmpty()) << "string " << id;
    }
}

}  // namespace
}  // namespace kestrin
