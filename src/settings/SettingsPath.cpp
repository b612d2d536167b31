#include "settings/SettingsPath.h"

#include <QDir>
#include <QFileInfo>

#include "settings/SettingsFile.h"

namespace kestrin {

SettingsLocation ChooseSettingsLocation(const QString& configOption,
                                        const QString& workingDirectory,
                                        const QString& userConfigFolder) {
    const QDir working(workingDirectory);
    if (!configOption.isEmpty())
        return {QDir::cleanPath(working.absoluteFilePath(configOption)), {}};
    const QString local = QDir::cleanPath(working.absoluteFilePath(kSettingsFileName));
    // Any entry of that name counts, a dangling link too: it is the user's
    // file, and whether it can be used is decided when it is opened.
    const QFileInfo entry(local);
    if (entry.exists() || entry.isSymLink() || userConfigFolder.isEmpty())
        return {local, {}};
    const QString folder = QDir::cleanPath(userConfigFolder + QStringLiteral("/kestrin"));
    return {folder + '/' + kSettingsFileName, folder};
}

}  // namespace kestrin
