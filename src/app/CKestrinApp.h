#pragma once

#include <QString>
#include <memory>

#include "app/CommandLine.h"
#include "settings/SettingsStore.h"
#include "ui/AppState.h"

namespace kestrin {

class IconCache;

// The one application object: start-up, the main window's run and shutdown,
// and the owner of the state the views share. Alive for the whole run.
class CKestrinApp : public AppState {
public:
    CKestrinApp();
    ~CKestrinApp() override;
    CKestrinApp(const CKestrinApp&) = delete;
    CKestrinApp& operator=(const CKestrinApp&) = delete;

    // The whole program: start-up, the main window until it closes, shutdown.
    // A start that finds this user's Kestrin on the same display shows that
    // window instead and ends, unless the command line asks for a new one.
    int Run(int& argc, char** argv, const CommandLine& options = {});

    // Picks the settings file for this start (see ChooseSettingsLocation) and
    // creates its per-user folder when it is missing.
    void ChooseSettingsFile(const QString& configOption);

    // Start-up and shutdown around the main window; Run calls them, tests may
    // call them alone.
    void InitInstance();
    void ExitInstance();

    // The program icons: the icon theme and the cache of process icons.
    void InitIcons();
    void LoadSettings();
    void SaveSettings() override;
    void KeepLastSave() override;

    QString m_strSettingsPath;

private:
    void LoadInstalledMemory();

    std::unique_ptr<IconCache> m_iconCache;
    // Says once per run why the settings are not saved, however often saved.
    SettingsStore m_settingsStore;
};

}  // namespace kestrin
