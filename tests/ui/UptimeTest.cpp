/*
 * Checks that AdvanceUptime adds an interval to the seconds and carries a full minute, hour or day
 * into the next field. The example cases include the boundaries where the seconds land exactly on
 * 60, as well as a zero interval.
 */
#include <gtest/gtest.h>

#include "ui/Uptime.h"

namespace kestrin {
namespace {

TEST(Uptime, CarriesIntoMinutesHoursAndDays) {
    // For example, 58 s plus 4 s is 62 s, which leaves 2 s and raises the minutes from 3 to 4;
    // 23:59:59 on day 4 plus 1 s gives day 5 with every other field at zero.
    struct Case {
        Uptime start;
        float interval;
        Uptime expected;
    } cases[] = {
        {{0.0f, 0, 0, 0}, 1.0f, {1.0f, 0, 0, 0}},   {{59.5f, 0, 0, 0}, 0.5f, {0.0f, 1, 0, 0}},
        {{59.0f, 59, 0, 0}, 1.0f, {0.0f, 0, 1, 0}}, {{59.0f, 59, 23, 4}, 1.0f, {0.0f, 0, 0, 5}},
        {{58.0f, 3, 0, 0}, 4.0f, {2.0f, 4, 0, 0}},  {{59.9f, 0, 0, 0}, 0.0f, {59.9f, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Uptime u = c.start;
        AdvanceUptime(u, c.interval);
        EXPECT_FLOAT_EQ(u.seconds, c.expected.seconds);
        EXPECT_EQ(u.minutes, c.expected.minutes);
        EXPECT_EQ(u.hours, c.expected.hours);
        EXPECT_EQ(u.days, c.expected.days);
    }
}

// 7200 ticks of 0.5 s make 3600 s. Halves are exact in float, so the seconds can be compared with
// 0 rather than merely near it.
TEST(Uptime, HalfSecondTicksMakeOneHourInSevenThousandTwoHundred) {
    Uptime u;
    for (int i = 0; i < 7200; ++i)
        AdvanceUptime(u, 0.5f);
    EXPECT_EQ(u.hours, 1);
    EXPECT_EQ(u.minutes, 0);
    EXPECT_FLOAT_EQ(u.seconds, 0.0f);
}

}  // namespace
}  // namespace kestrin
