/*
 * Checks the service text helpers. State numbers 0 to 7 and start types 0 to 4 map to words, and
 * other numbers map to "Unknown". ServiceGroup returns what follows a "-k" that stands as a word
 * of its own.
 */
#include <gtest/gtest.h>

#include "services/ServiceTexts.h"

namespace kestrin {
namespace {

TEST(ServiceTextsTest, StateAndStartTypeTexts) {
    // Index 8 and -1 both read "Unknown", so values outside 0 to 7 map to that word.
    const char* states[] = {"Unknown",  "Stopped", "Starting", "Stopping", "Running",
                            "Resuming", "Pausing", "Paused",   "Unknown"};
    for (int state = 0; state < 9; ++state)
        EXPECT_EQ(ServiceStateText(state), states[state]) << state;
    EXPECT_EQ(ServiceStateText(-1), "Unknown");

    // Start types 0 to 4 have names; 5 and -1 fall to "Unknown".
    const char* types[] = {"Boot", "System", "Automatic", "Manual", "Disabled", "Unknown"};
    for (int type = 0; type < 6; ++type)
        EXPECT_EQ(StartTypeText(type), types[type]) << type;
    EXPECT_EQ(StartTypeText(-1), "Unknown");
}

// The group is all the text after "-k" and its separating whitespace, including later flags
// ("netsvcs -p"). "-k" counts only when it starts the text or follows whitespace and is followed
// by whitespace; a bare or trailing "-k" gives an empty group.
TEST(ServiceTextsTest, GroupIsTheWordAfterMinusK) {
    const struct {
        const char* path;
        const char* group;
    } cases[] = {
        {"C:\\Windows\\system32\\svchost.exe -k netsvcs", "netsvcs"},
        {"/usr/lib/host -k netsvcs -p", "netsvcs -p"},
        {"/usr/lib/host\t-k\tlocal", "local"},
        {"/usr/bin/own-daemon --foreground", ""},
        {"", ""},
        // Never past the end of the text.
        {"/usr/lib/host -k", ""},
        {"/usr/lib/host -k ", ""},
        {"-k", ""},
        {"-k x", "x"},
        // A "-k" inside a word names no group.
        {"/usr/sbin/ipmi-kcs --now", ""},
        {"/usr/bin/tool -kv", ""},
        {"/usr/bin/a-k b -k real", "real"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ServiceGroup(c.path), c.group) << c.path;
}

}  // namespace
}  // namespace kestrin
