#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <limits>

#include "app/CKestrinApp.h"
#include "mainwnd/CKestrinDlg.h"
#include "mainwnd/WindowPlacement.h"
#include "settings/SettingsFile.h"

namespace kestrin {
namespace {

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

TEST(WindowPlacement, StoredRectangleIsFittedIntoTheAvailableArea) {
    const std::vector<WindowRect> screen = {{0, 0, 1280, 800}};
    const std::vector<WindowRect> panel = {{0, 30, 1280, 800}};
    // Two screens side by side, the primary one listed first.
    const std::vector<WindowRect> two = {{0, 0, 1280, 800}, {1280, 0, 2560, 1024}};
    // What Qt reports for a 1280 x 800 screen at a scale factor of 2.
    const std::vector<WindowRect> scaled = {{0, 0, 640, 400}};
    struct Case {
        const char* name;
        WindowRect stored;
        const std::vector<WindowRect>& areas;
        WindowRect fitted;
    };
    const Case cases[] = {
        {"default fits", {0, 0, 690, 590}, screen, {0, 0, 690, 590}},
        {"inside is kept", {100, 50, 900, 650}, screen, {100, 50, 900, 650}},
        {"32767 x 32767", {0, 0, 32767, 32767}, screen, {0, 0, 1280, 800}},
        {"INT_MIN to INT_MAX", {kMin, kMin, kMax, kMax}, screen, {0, 0, 1280, 800}},
        {"INT_MIN corner, small", {kMin, kMin, kMin + 500, kMin + 400}, screen, {0, 0, 500, 400}},
        {"INT_MAX corner", {kMax - 10, kMax - 10, kMax, kMax}, screen, {1270, 790, 1280, 800}},
        {"beyond the right and bottom", {5000, 5000, 5690, 5590}, screen, {590, 210, 1280, 800}},
        {"above and left", {-800, -600, -110, -10}, screen, {0, 0, 690, 590}},
        {"half off the right edge", {1000, 100, 1690, 690}, screen, {590, 100, 1280, 690}},
        {"under a top panel", {0, 0, 690, 590}, panel, {0, 30, 690, 620}},
        {"default at scale 2", {0, 0, 690, 590}, scaled, {0, 0, 640, 400}},
        {"on the second screen", {1500, 100, 2190, 690}, two, {1500, 100, 2190, 690}},
        {"mostly on the second screen", {1200, 0, 1890, 590}, two, {1280, 0, 1970, 590}},
        {"taller than the first, on the second", {1300, 0, 1900, 1000}, two, {1300, 0, 1900, 1000}},
        {"between no screens goes to the primary",
         {9000, 9000, 9100, 9100},
         two,
         {1180, 700, 1280, 800}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FitWindowRect(c.stored, c.areas), c.fitted) << c.name;
    }
}

TEST(WindowPlacement, WithoutScreensOnlyAnEmptyRectangleChanges) {
    EXPECT_EQ(FitWindowRect({kMin, 0, kMax, 10}, {}), (WindowRect{kMin, 0, kMax, 10}));
    EXPECT_EQ(FitWindowRect({5, 5, 5, 5}, {}), (WindowRect{0, 0, 690, 590}));
}

// A window system that hides the position (Wayland) reports 0,0 for every window: the
// size is taken, the corner stored by a session that knew it stays.
TEST(WindowPlacement, RectToStoreKeepsTheStoredCornerWhenThePositionIsUnknown) {
    const struct {
        WindowRect current, stored;
        bool positionKnown;
        WindowRect expected;
    } cases[] = {
        {{10, 20, 710, 620}, {300, 200, 900, 700}, true, {10, 20, 710, 620}},
        {{0, 0, 700, 600}, {300, 200, 900, 700}, false, {300, 200, 1000, 800}},
        {{0, 0, 700, 600}, {kMax - 10, kMin, kMax, 0}, false, {kMax - 10, kMin, kMax, kMin + 600}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RectToStore(c.current, c.stored, c.positionKnown), c.expected)
            << c.stored.left << "," << c.positionKnown;
}

// The window takes the fitted rectangle before it is first shown, and that is
// what it saves: the huge one never reaches the window system.
TEST(WindowPlacement, MainWindowStartsAndSavesWithinTheScreen) {
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    for (const WindowRect stored :
         {WindowRect{kMin, kMin, kMax, kMax}, WindowRect{0, 0, 32767, 32767},
          WindowRect{kMax - 700, kMax - 600, kMax, kMax}}) {
        QTemporaryDir dir;
        CKestrinApp app;
        app.m_strSettingsPath = dir.filePath(kSettingsFileName);
        LoadSettingsRecord(app.m_strSettingsPath, app.m_settings);
        app.m_settings.fullDetails = 1;
        app.m_settings.windowRect = stored;
        CKestrinDlg dlg;
        EXPECT_TRUE(available.contains(dlg.geometry())) << stored.left << "," << stored.top;
        dlg.show();
        // The frame, once there, is kept on the screen too.
        EXPECT_TRUE(QTest::qWaitFor([&] { return available.contains(dlg.frameGeometry()); }, 3000))
            << dlg.frameGeometry().x() << "," << dlg.frameGeometry().y() << " "
            << dlg.frameGeometry().width() << "x" << dlg.frameGeometry().height();
        dlg.close();
        SettingsRecord saved;
        LoadSettingsRecord(app.m_strSettingsPath, saved);
        const WindowRect& r = saved.windowRect;
        EXPECT_TRUE(available.contains(QRect(r.left, r.top, int(r.Width()), int(r.Height()))))
            << r.left << "," << r.top << " " << r.right << "," << r.bottom;
    }
}

}  // namespace
}  // namespace kestrin
