#include "procinfo/IconCache.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

namespace kestrin {

namespace {

constexpr char kGenericIconName[] = "application-x-executable";
// Interpreters are remembered per command line; forget them all past this many.
constexpr std::size_t kMaxRememberedImages = 8192;

std::shared_ptr<const platform::DesktopEntries> ReadEntries(
    const platform::DesktopEntrySources& sources) {
    try {
        return std::make_shared<const platform::DesktopEntries>(sources);
    } catch (...) {
        return std::make_shared<const platform::DesktopEntries>();
    }
}

std::shared_future<std::shared_ptr<const platform::DesktopEntries>> Ready(
    std::shared_ptr<const platform::DesktopEntries> entries) {
    std::promise<std::shared_ptr<const platform::DesktopEntries>> promise;
    promise.set_value(std::move(entries));
    return promise.get_future().share();
}

bool OnUiThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

// The command line picks the entry only for interpreters, so only they need it in the key.
std::string ImageKey(const std::string& imagePath, const std::string& commandLine) {
    if (!platform::DesktopEntries::IsInterpreter(imagePath)) {
        return imagePath;
    }
    return imagePath + '\n' + commandLine;
}

QString WithoutImageSuffix(const QString& name) {
    for (const char* suffix : {".png", ".svg", ".xpm"}) {
        if (name.endsWith(QLatin1String(suffix))) {
            return name.chopped(4);
        }
    }
    return name;
}

}  // namespace

IconCache::IconCache(const platform::SysPaths& paths)
    : IconCache(
          std::async(std::launch::async, ReadEntries, platform::SessionDesktopEntrySources(paths))
              .share(),
          paths.xdgData + "/pixmaps") {}

IconCache::IconCache(std::shared_ptr<const platform::DesktopEntries> entries,
                     std::string pixmapsDir)
    : IconCache(Ready(std::move(entries)), std::move(pixmapsDir)) {}

IconCache::IconCache(std::shared_future<std::shared_ptr<const platform::DesktopEntries>> entries,
                     std::string pixmapsDir)
    : m_entries(std::move(entries)), m_pixmapsDir(std::move(pixmapsDir)) {
    IndexForIconName(kGenericIconName);
    if (IsReady()) {
        m_bAnnounced = true;
    } else {
        m_watcher = std::thread(&IconCache::WatchEntries, this);
    }
}

IconCache::~IconCache() {
    if (m_watcher.joinable())
        m_watcher.join();
}

// Worker: once the entries are read, hands the waiters to the UI thread.
void IconCache::WatchEntries() {
    m_entries.wait();
    std::vector<Waiter> waiters;
    {
        const std::lock_guard lock(m_mutex);
        m_bAnnounced = true;
        waiters.swap(m_waiters);
    }
    if (waiters.empty())
        return;
    QMetaObject::invokeMethod(
        &m_uiThread,
        [waiters = std::move(waiters)] {
            for (const Waiter& waiter : waiters) {
                if (waiter.context)
                    waiter.ready();
            }
        },
        Qt::QueuedConnection);
}

void IconCache::CallWhenReady(QObject* context, std::function<void()> ready) {
    {
        const std::lock_guard lock(m_mutex);
        if (!m_bAnnounced) {
            m_waiters.push_back({context, std::move(ready)});
            return;
        }
    }
    QMetaObject::invokeMethod(context, std::move(ready), Qt::QueuedConnection);
}

bool IconCache::IsReady() const {
    return m_entries.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

std::shared_ptr<const platform::DesktopEntries> IconCache::Entries() const {
    return m_entries.get();
}

int IconCache::IconIndexForImage(const std::string& imagePath, const std::string& commandLine) {
    if (imagePath.empty()) {
        return kGenericIndex;
    }
    const std::string key = ImageKey(imagePath, commandLine);
    {
        const std::lock_guard lock(m_mutex);
        if (const auto found = m_indexByImage.find(key); found != m_indexByImage.end()) {
            return found->second;
        }
    }
    const auto entries = Entries();
    const platform::DesktopEntry* entry = entries->FindForImage(imagePath, commandLine);
    const std::string iconName = entry != nullptr ? entry->icon : std::string();

    const std::lock_guard lock(m_mutex);
    const int index = iconName.empty() ? kGenericIndex : IndexForIconName(iconName);
    if (m_indexByImage.size() >= kMaxRememberedImages) {
        m_indexByImage.clear();
    }
    m_indexByImage.emplace(key, index);
    return index;
}

int IconCache::IconIndexForEntry(const platform::DesktopEntry& entry) {
    if (entry.icon.empty()) {
        return kGenericIndex;
    }
    const std::lock_guard lock(m_mutex);
    return IndexForIconName(entry.icon);
}

// Callers hold m_mutex, except the constructors.
int IconCache::IndexForIconName(const std::string& iconName) {
    const auto [slot, added] =
        m_indexByIconName.try_emplace(iconName, static_cast<int>(m_iconNames.size()));
    if (added) {
        m_iconNames.push_back(iconName);
    }
    return slot->second;
}

QIcon IconCache::Icon(int index) {
    if (!OnUiThread() || index < 0) {
        return {};
    }
    std::string iconName;
    {
        const std::lock_guard lock(m_mutex);
        if (static_cast<std::size_t>(index) >= m_iconNames.size()) {
            return {};
        }
        iconName = m_iconNames[index];
    }
    const auto slot = static_cast<std::size_t>(index);
    if (slot >= m_icons.size()) {
        m_icons.resize(slot + 1);
        m_resolved.resize(slot + 1, false);
    }
    if (!m_resolved[slot]) {
        m_icons[slot] = Resolve(iconName);
        m_resolved[slot] = true;
    }
    return m_icons[slot];
}

void IconCache::SetFallbackIcon(const QIcon& icon) {
    m_fallback = icon;
    // Icons that fell back already must pick up the new one.
    std::fill(m_resolved.begin(), m_resolved.end(), false);
}

// An icon whose file cannot be drawn (cut short, garbage, over the toolkit's image size
// limit) shows as the generic icon instead of as nothing.
QIcon IconCache::Drawable(const QIcon& icon) const {
    return icon.isNull() || icon.pixmap(QSize(16, 16)).isNull() ? GenericIcon() : icon;
}

QIcon IconCache::Resolve(const std::string& iconName) const {
    const QString name = QString::fromStdString(iconName);
    if (name.startsWith('/')) {
        return QFileInfo(name).isFile() ? Drawable(QIcon(name)) : GenericIcon();
    }
    if (QIcon::hasThemeIcon(name)) {
        return Drawable(QIcon::fromTheme(name));
    }
    const QString bare = WithoutImageSuffix(name);
    if (bare != name && QIcon::hasThemeIcon(bare)) {
        return Drawable(QIcon::fromTheme(bare));
    }
    // Older programs put their icon into the pixmaps folder, not into a theme.
    const QString pixmaps = QString::fromStdString(m_pixmapsDir) + '/';
    for (const QString& file : {pixmaps + name, pixmaps + bare + ".png", pixmaps + bare + ".svg",
                                pixmaps + bare + ".xpm"}) {
        if (QFileInfo(file).isFile()) {
            return Drawable(QIcon(file));
        }
    }
    return GenericIcon();
}

QIcon IconCache::GenericIcon() const {
    if (QIcon::hasThemeIcon(kGenericIconName)) {
        return QIcon::fromTheme(kGenericIconName);
    }
    return m_fallback;
}

}  // namespace kestrin
