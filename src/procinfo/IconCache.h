#pragma once

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/DesktopEntries.h"
#include "platform/SysPaths.h"

namespace kestrin {

// The program icons the process lists draw, by index, so that a record can carry
// an `iconIndex`. Indexes are handed out on any thread (the desktop entry that
// starts the program names the icon); the icons themselves are made on the UI
// thread when first drawn.
class IconCache {
public:
    // Index of the generic program icon ("application-x-executable").
    static constexpr int kGenericIndex = 0;

    // Starts reading the desktop entries of the session on a worker thread.
    explicit IconCache(const platform::SysPaths& paths = {});
    // Uses entries read elsewhere; icons missing from the theme are looked for in pixmapsDir.
    IconCache(std::shared_ptr<const platform::DesktopEntries> entries, std::string pixmapsDir);
    // Uses entries that arrive later through `entries`.
    IconCache(std::shared_future<std::shared_ptr<const platform::DesktopEntries>> entries,
              std::string pixmapsDir);
    ~IconCache();
    IconCache(const IconCache&) = delete;
    IconCache& operator=(const IconCache&) = delete;

    // Any thread. The index of the program's icon; kGenericIndex when no entry names one,
    // also for an empty path. Waits for the desktop entries the first time.
    int IconIndexForImage(const std::string& imagePath, const std::string& commandLine);
    // Any thread. The index of the icon an entry names; kGenericIndex when it names none.
    int IconIndexForEntry(const platform::DesktopEntry& entry);

    // UI thread only (elsewhere a null icon). The entry's icon from the icon theme, or
    // the file it names; else the theme's generic program icon; else the fallback icon.
    // Null for an index never handed out.
    QIcon Icon(int index);

    // UI thread. Shown where the theme has no generic program icon, e.g. the style's file icon.
    void SetFallbackIcon(const QIcon& icon);

    // Whether the desktop entries are read, so that a look-up will not wait.
    bool IsReady() const;

    // The desktop entries, for the process descriptions; waits until they are read.
    std::shared_ptr<const platform::DesktopEntries> Entries() const;

    // UI thread. Calls `ready` on the UI thread once the desktop entries are read (at the
    // next turn of the event loop when they are already), unless `context` is gone by then.
    // What was drawn with the generic icon meanwhile can then take its own.
    void CallWhenReady(QObject* context, std::function<void()> ready);

private:
    struct Waiter {
        QPointer<QObject> context;
        std::function<void()> ready;
    };

    void WatchEntries();
    int IndexForIconName(const std::string& iconName);
    QIcon Resolve(const std::string& iconName) const;
    QIcon GenericIcon() const;
    QIcon Drawable(const QIcon& icon) const;

    std::shared_future<std::shared_ptr<const platform::DesktopEntries>> m_entries;
    std::string m_pixmapsDir;

    mutable std::mutex m_mutex;            // guards the names and look-ups below
    std::vector<std::string> m_iconNames;  // by index
    std::unordered_map<std::string, int> m_indexByIconName;
    std::unordered_map<std::string, int> m_indexByImage;
    std::vector<Waiter> m_waiters;
    bool m_bAnnounced = false;  // the waiters were handed to the UI thread

    // UI thread only.
    std::vector<QIcon> m_icons;
    std::vector<bool> m_resolved;
    QIcon m_fallback;

    QObject m_uiThread;  // lives on the constructing (UI) thread; waiters are called there
    std::thread m_watcher;
};

}  // namespace kestrin
