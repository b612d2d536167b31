#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "performance/ScaleLadder.h"

namespace kestrin {
namespace {

constexpr double K = 1024.0;
constexpr double M = 1024.0 * 1024.0;

// Every rung of both ladders, its edges, and rates no 32-bit figure can hold.
TEST(ScaleLadderTest, RungsForRates) {
    struct Case {
        bool network;
        double a;
        double b;
        const char* label;
        double scale;
    };
    const Case cases[] = {
        // Disk: the smallest rung at or above the larger of read and write.
        {false, 0, 0, "100 KB/s", 102400},
        {false, 100 * K, 0, "100 KB/s", 102400},      // exactly the top: held
        {false, 100 * K + 1, 0, "500 KB/s", 512000},  // a byte more: the next rung
        {false, 150 * K, 0, "500 KB/s", 512000},      // was left clipped under 100 KB/s
        {false, 0, 199 * K + 1023, "500 KB/s", 512000},
        {false, 500 * K, 10, "500 KB/s", 512000},
        {false, 501 * K, 0, "1 MB/s", 1048576},
        {false, 1 * M, 0, "1 MB/s", 1048576},
        {false, 1 * M + 1, 0, "5 MB/s", 5242880},
        {false, 5 * M, 0, "5 MB/s", 5242880},
        {false, 5 * M + 1, 0, "10 MB/s", 10485760},
        {false, 10 * M + 1, 0, "50 MB/s", 52428800},
        {false, 50 * M + 1, 0, "100 MB/s", 104857600},
        {false, 130 * M, 0, "250 MB/s", 262144000},  // a 130 MB/s write
        {false, 250 * M + 1, 0, "500 MB/s", 524288000},
        {false, 800 * M, 0, "1000 MB/s", 1048576000},  // an 800 MB/s burst
        {false, 1000 * M + 1, 0, "2 GB/s", 2048 * M},
        {false, 0, 3.5e9, "4 GB/s", 4096 * M},  // beyond 32 bits
        {false, 4096 * M + 1, 0, "8 GB/s", 8192 * M},
        {false, 12e9, 0, "16 GB/s", 16384 * M},
        {false, 1e13, 0, "32 GB/s", 32768 * M},  // the top holds anything
        {false, -5e6, -1, "100 KB/s", 102400},   // never below the bottom
        {false, std::numeric_limits<double>::quiet_NaN(), 0, "100 KB/s", 102400},
        {false, std::numeric_limits<double>::infinity(), 0, "32 GB/s", 32768 * M},
        // Network: bits, stored as bytes per second.
        {true, 0, 0, "100 Kbps", 12800},
        {true, 100 * K / 8, 0, "100 Kbps", 12800},
        {true, 150 * K / 8, 0, "500 Kbps", 64000},  // was left clipped under 100 Kbps
        {true, 101376, 0, "1 Mbps", 131072},        // 811008 bits per second
        {true, 0, 1 * M / 8, "1 Mbps", 131072},
        {true, 0, 1 * M / 8 + 1, "5 Mbps", 655360},
        {true, 5 * M / 8 + 1, 0, "10 Mbps", 1310720},
        {true, 10 * M / 8 + 1, 0, "50 Mbps", 6553600},
        {true, 50 * M / 8 + 1, 0, "100 Mbps", 13107200},
        {true, 100 * M / 8 + 1, 0, "250 Mbps", 32768000},
        {true, 250 * M / 8 + 1, 0, "500 Mbps", 65536000},
        {true, 500 * M / 8 + 1, 0, "1000 Mbps", 131072000},
        {true, 125e6, 0, "1000 Mbps", 131072000},  // a full gigabit link
        {true, 1000 * M / 8 + 1, 0, "2.5 Gbps", 2560 * M / 8},
        {true, 0, 4e8, "5 Gbps", 5120 * M / 8},            // past 4 GB of bits: 32 bits would wrap
        {true, 1.1e9, 1.1e9, "10 Gbps", 10240 * M / 8},    // 8.8 Gb/s both ways
        {true, 1.25e9, 1.25e9, "10 Gbps", 10240 * M / 8},  // 10 Gb/s both ways
        {true, 2.5e9, 0, "25 Gbps", 25600 * M / 8},
        {true, 4.5e9, 0, "40 Gbps", 40960 * M / 8},
        {true, 12.5e9, 0, "100 Gbps", 102400 * M / 8},
        {true, 1e15, 0, "100 Gbps", 102400 * M / 8},
        {true, -1, -1, "100 Kbps", 12800},
    };
    for (const Case& c : cases) {
        const ScaleRung rung = c.network ? ChooseNetworkRung(c.a, c.b) : ChooseDiskRung(c.a, c.b);
        EXPECT_EQ(rung.label, c.label) << c.network << " " << c.a << " " << c.b;
        EXPECT_EQ(rung.scale, c.scale) << c.label;
        // The order of the two rates does not matter.
        const ScaleRung swapped =
            c.network ? ChooseNetworkRung(c.b, c.a) : ChooseDiskRung(c.b, c.a);
        EXPECT_EQ(swapped.label, c.label) << c.label;
    }
    EXPECT_EQ(FirstDiskRung().label, "100 KB/s");
    EXPECT_EQ(FirstDiskRung().scale, 102400);
    EXPECT_EQ(FirstNetworkRung().label, "100 Kbps");
    EXPECT_EQ(FirstNetworkRung().scale, 12800);
}

// Up the ladder a rung at a time and back down: each rung is chosen by a rate
// inside it, and the labels and scales only ever grow going up.
TEST(ScaleLadderTest, EveryRungUpAndDown) {
    for (const bool network : {false, true}) {
        std::vector<ScaleRung> up;
        double rate = network ? 12800 : 102400;
        for (int step = 0; step < 64; ++step, rate *= 1.5) {
            const ScaleRung rung = network ? ChooseNetworkRung(rate, 0) : ChooseDiskRung(rate, 0);
            if (up.empty() || up.back().label != rung.label)
                up.push_back(rung);
        }
        ASSERT_EQ(up.size(), network ? 16u : 15u) << network;
        for (std::size_t i = 1; i < up.size(); ++i)
            EXPECT_GT(up[i].scale, up[i - 1].scale) << up[i].label.toStdString();
        for (std::size_t i = up.size(); i-- > 0;) {
            // Half the rung's own rate falls in it or the one below, never above.
            const double half = up[i].scale / 2;
            const ScaleRung rung =
                network ? ChooseNetworkRung(half, half) : ChooseDiskRung(half, half);
            EXPECT_LE(rung.scale, up[i].scale) << up[i].label.toStdString();
        }
    }
}

// Whatever rate a rung was chosen for, it holds it: no point drawn above the top.
TEST(ScaleLadderTest, TheChosenRungHoldsEveryRate) {
    for (const bool network : {false, true}) {
        for (double rate = 1; rate < 1e10; rate *= 1.37) {
            const ScaleRung rung = network ? ChooseNetworkRung(rate, 0) : ChooseDiskRung(0, rate);
            EXPECT_LE(rate, rung.scale) << network << " " << rate;
        }
    }
}

TEST(ScaleLadderTest, HistoriesAreDrawnFromTheStoredRates) {
    const std::vector<float> rates = {
        0.0f, 51200.0f, 102400.0f, -3.0f, std::numeric_limits<float>::quiet_NaN(), 512000.0f};
    EXPECT_EQ(LargestValue(rates), 512000.0);
    EXPECT_EQ(LargestValue(std::vector<float>{}), 0.0);
    std::vector<float> shown(rates.size(), 7.0f);
    ScaleHistory(rates, 512000.0, shown);
    EXPECT_EQ(shown, (std::vector<float>{0.0f, 0.1f, 0.2f, 0.0f, 0.0f, 1.0f}));
    // Down to a smaller scale and back: the stored rates draw the same curve again.
    ScaleHistory(rates, 102400.0, shown);
    EXPECT_FLOAT_EQ(shown[1], 0.5f);
    ScaleHistory(rates, 512000.0, shown);
    EXPECT_FLOAT_EQ(shown[1], 0.1f);
    // A scale that is no scale draws nothing rather than infinities.
    ScaleHistory(rates, 0.0, shown);
    EXPECT_EQ(shown, std::vector<float>(rates.size(), 0.0f));
}

}  // namespace
}  // namespace kestrin
