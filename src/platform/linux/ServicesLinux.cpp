#include <QDBusConnection>
#include <QFileInfo>

#include "platform/Services.h"
#include "platform/linux/SystemdServices.h"
#include "platform/linux/UnitFileServices.h"

namespace kestrin::platform {

std::unique_ptr<ServiceSource> CreateServiceSource(const SysPaths& paths) {
    // systemd's own test of whether it runs; the files describe the services otherwise.
    if (QFileInfo(QString::fromStdString(paths.run + "/systemd/system")).isDir())
        return std::make_unique<SystemdServices>(paths);
    return std::make_unique<UnitFileServices>(units::SystemUnitDirs(paths));
}

}  // namespace kestrin::platform
