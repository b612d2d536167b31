#pragma once

#include <QBrush>
#include <QIcon>
#include <atomic>
#include <cstdint>

#include "settings/SettingsRecord.h"
#include "ui/SystemInfo.h"
#include "ui/Uptime.h"

class QWidget;

namespace kestrin {

class CVelBtn;
class IconCache;

// What the views share of the running program: the settings, the program icons,
// the system figures and a few shared widgets. The application object owns it;
// the views reach it here without knowing the application or the main window.
// Used on the user-interface thread only, but for the hand-over flag.
class AppState {
public:
    AppState();
    virtual ~AppState();
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    // Writes the settings to their file.
    virtual void SaveSettings() = 0;
    // Leaves the settings as they are now to be written should the program be made to
    // leave without its close steps (a stop request while the display is frozen).
    virtual void KeepLastSave() {}

    SettingsRecord m_settings;
    // Program icons by index; owned by the application, null until start-up made it.
    IconCache* m_imlSystem = nullptr;
    QIcon m_imlDefaultIcon;
    QBrush m_brWhite{Qt::white};
    SystemInfo m_sysInfo;
    std::uint32_t m_dwOwnPid = 0;
    Uptime m_uptime;
    std::atomic<int> m_bPerfReady{0};
    CVelBtn* m_pToggleButton = nullptr;
    QWidget* m_pCurrentView = nullptr;
    int m_nViewTop = 0;
    std::uint8_t m_nWindowState = 0;  // 0 restored, 1 maximised, 2 minimised
};

// The shared state of this process.
AppState& KestrinApp();

}  // namespace kestrin
