#include "app/CKestrinApp.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStyle>
#include <cstdlib>
#include <utility>

#include "app/StartupReport.h"
#include "mainwnd/CKestrinDlg.h"
#include "platform/ProcessIdentity.h"
#include "platform/SingleInstance.h"
#include "platform/StartupNotice.h"
#include "platform/SystemMemory.h"
#include "platform/TerminationNotifier.h"
#include "platform/UserFolders.h"
#include "platform/WindowDestroyWatcher.h"
#include "procinfo/IconCache.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsPath.h"

namespace kestrin {

CKestrinApp::CKestrinApp()
    : m_strSettingsPath(kSettingsFileName), m_settingsStore(m_strSettingsPath) {}

CKestrinApp::~CKestrinApp() = default;

namespace {

// The window whose settings are still to be saved, for a program that is made to
// leave from inside its event loop: the toolkit calls exit() when the display's
// connection breaks (the X server died, or another client killed the connection).
CKestrinDlg* g_unsavedWindow = nullptr;

void SaveBeforeLeaving() {
    if (CKestrinDlg* window = std::exchange(g_unsavedWindow, nullptr)) {
        window->CaptureSettings();
        KestrinApp().SaveSettings();
    }
}

// Brings the window back from wherever the user left it: minimised, behind
// other windows, on another desktop. A Wayland compositor raises a window only
// for the activation token the launcher gave the later start; the toolkit takes
// it from the environment when asked to activate.
void ShowInFront(QWidget& window, const QByteArray& token) {
    if (!token.isEmpty() && QGuiApplication::platformName() == QLatin1String("wayland"))
        qputenv("XDG_ACTIVATION_TOKEN", token);
    window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window.show();
    window.raise();
    window.activateWindow();
}

}  // namespace

int CKestrinApp::Run(int& argc, char** argv, const CommandLine& options) {
    const QByteArray launcherToken = platform::LauncherToken();
    // Named before the first window: the window class and the desktop file
    // name are what docks and window lists use to match it with its entry.
    QApplication::setApplicationName(QStringLiteral(KESTRIN_WM_CLASS));
    QApplication::setApplicationVersion(QStringLiteral(KESTRIN_VERSION));
    QApplication::setDesktopFileName(QStringLiteral(KESTRIN_APP_ID));
    QApplication application(argc, argv);
    // A stop request closes the window exactly as the user would, so the
    // settings are captured and saved on the way out. One that comes while
    // the window is still being built waits for the window.
    platform::TerminationNotifier termination;
    CKestrinDlg* window = nullptr;
    bool stopRequested = false;
    QObject::connect(&termination, &platform::TerminationNotifier::terminationRequested,
                     &application, [&] {
                         if (window)
                             window->close();
                         else
                             stopRequested = true;
                     });

    platform::SingleInstance instance(QGuiApplication::platformName());
    if (!instance.Claim() && !options.newWindow && instance.ActivateFirst(launcherToken)) {
        // No window of ours will end the launcher's busy feedback: end it here.
        platform::EndStartupNotice(launcherToken);
        return 0;
    }

    ChooseSettingsFile(options.configFile);
    InitInstance();
    StartupReport::InstallIfAsked();
    {
        CKestrinDlg dialog;
        window = &dialog;
        g_unsavedWindow = &dialog;
        static const bool registered = std::atexit(SaveBeforeLeaving) == 0;
        static_cast<void>(registered);
        // Once the close steps have run the program ends, even when a dialog
        // or menu of it is still open and would keep the event loop going.
        QObject::connect(&dialog, &CKestrinDlg::closed, &application,
                         [] { QCoreApplication::exit(0); });
        // Another client destroying the window is a close request too.
        platform::WindowDestroyWatcher destroyWatcher;
        QObject::connect(
            &destroyWatcher, &platform::WindowDestroyWatcher::windowDestroyed, &dialog,
            [&dialog](std::uint64_t id) {
                if (id != 0 && id == static_cast<std::uint64_t>(dialog.internalWinId()))
                    dialog.close();
            });
        QObject::connect(&instance, &platform::SingleInstance::activationRequested, &dialog,
                         [&dialog](const QByteArray& token) { ShowInFront(dialog, token); });
        dialog.show();
        if (stopRequested)
            dialog.close();
        else
            application.exec();
        window = nullptr;
        g_unsavedWindow = nullptr;
        instance.Release();
    }
    ExitInstance();
    return 0;
}

void CKestrinApp::ChooseSettingsFile(const QString& configOption) {
    const SettingsLocation location =
        ChooseSettingsLocation(configOption, QDir::currentPath(), platform::UserConfigFolder());
    if (!location.folderToCreate.isEmpty())
        platform::CreateUserFolder(location.folderToCreate);
    m_strSettingsPath = location.path;
}

void CKestrinApp::InitInstance() {
    m_settings.cpuGraphMode = 0;
    m_settings.showKernelTimes = 0;
    LoadSettings();
    InitIcons();
    m_sysInfo.m_nProcessCount = 0;
    m_dwOwnPid = platform::CurrentProcessId();
    m_uptime = {};
}

void CKestrinApp::InitIcons() {
    // Outside a desktop session Qt knows no icon theme; the common one stands in.
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor")) {
        QIcon::setThemeName(QStringLiteral("Adwaita"));
    }
    // Reads the desktop entries in the background while the window comes up.
    m_iconCache = std::make_unique<IconCache>();
    m_imlSystem = m_iconCache.get();
    m_imlSystem->SetFallbackIcon(QApplication::style()->standardIcon(QStyle::SP_FileIcon));
}

void CKestrinApp::ExitInstance() {
    SaveSettings();
}

void CKestrinApp::LoadSettings() {
    m_settingsStore.SetPath(m_strSettingsPath);
    m_settingsStore.Load(m_settings);
    LoadInstalledMemory();
}

void CKestrinApp::SaveSettings() {
    m_settingsStore.SetPath(m_strSettingsPath);
    m_settingsStore.Save(m_settings);
    platform::SetLastSave({}, {});  // saved: a late stop has nothing left to write
}

void CKestrinApp::KeepLastSave() {
    m_settingsStore.SetPath(m_strSettingsPath);
    platform::SetLastSave(QFile::encodeName(m_strSettingsPath).toStdString(),
                          m_settingsStore.Image(m_settings));
}

void CKestrinApp::LoadInstalledMemory() {
    if (auto installed = platform::InstalledMemoryKB()) {
        m_sysInfo.m_nInstalledMemoryKB = *installed;
        return;
    }
    if (auto total = platform::TotalPhysicalMemoryBytes())
        m_sysInfo.m_ullTotalPhys = *total;
    m_sysInfo.m_nInstalledMemoryKB = m_sysInfo.m_ullTotalPhys >> 10;
}

}  // namespace kestrin
