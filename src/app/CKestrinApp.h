#pragma once

#include <QBrush>
#include <QIcon>
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>

#include "app/SettingsRecord.h"
#include "app/SystemInfo.h"
#include "app/Uptime.h"

class QWidget;

namespace kestrin {

class CMyTabCtrl;
class IconCache;
class CVelBtn;

// The one application object: process-wide state shared by every part of the
// program, alive for the whole run.
class CKestrinApp {
public:
    CKestrinApp();
    ~CKestrinApp();
    CKestrinApp(const CKestrinApp&) = delete;
    CKestrinApp& operator=(const CKestrinApp&) = delete;

    // The whole program: start-up, the main window until it closes, shutdown.
    int Run(int& argc, char** argv);

    // Start-up and shutdown around the main window; Run calls them, tests may
    // call them alone.
    void InitInstance();
    void ExitInstance();

    // The program icons: the icon theme and the cache of process icons.
    void InitIcons();
    void LoadSettings();
    void SaveSettings();

    SettingsRecord m_settings;
    QString m_strSettingsPath;
    // Program icons by index; null until start-up has made it.
    std::unique_ptr<IconCache> m_imlSystem;
    QIcon m_imlDefaultIcon;
    QBrush m_brWhite;
    SystemInfo m_sysInfo;
    std::uint32_t m_dwOwnPid = 0;
    Uptime m_uptime;
    std::atomic<int> m_bPerfReady{0};
    CVelBtn* m_pToggleButton = nullptr;
    CMyTabCtrl* m_pTabCtrl = nullptr;
    QWidget* m_pCurrentView = nullptr;
    int m_nViewTop = 0;
    std::uint8_t m_nWindowState = 0;  // 0 restored, 1 maximised, 2 minimised

private:
    void LoadInstalledMemory();
};

// The application object of this process.
CKestrinApp& KestrinApp();

}  // namespace kestrin
