#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "performance/ResourceMonitorLauncher.h"
#include "platform/DesktopEntries.h"

namespace kestrin {
namespace {

void WriteEntry(const QTemporaryDir& dir, const QString& name, const QByteArray& body) {
    QFile file(dir.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Desktop Entry]\nType=Application\nName=" + name.toUtf8() + "\n" + body);
}

platform::DesktopEntries EntriesOf(const std::vector<const QTemporaryDir*>& dirs) {
    platform::DesktopEntrySources sources;
    for (const QTemporaryDir* dir : dirs)
        sources.applicationDirs.push_back(dir->path().toStdString());
    return platform::DesktopEntries(sources);
}

TEST(ResourceMonitorLauncherTest, FindsTheFirstMonitorThatIsNotOurs) {
    QTemporaryDir first, second;
    WriteEntry(first, "a-editor.desktop", "Exec=editor %f\nCategories=Utility;\n");
    WriteEntry(first, "b-hidden.desktop",
               "Exec=hidden\nCategories=System;Monitor;\nNoDisplay=true\n");
    WriteEntry(first, "kestrin.desktop", "Exec=kestrin\nCategories=System;Monitor;\n");
    WriteEntry(second, "a-monitor.desktop",
               "Exec=\"/opt/sys mon/bin/monitor\" --tab=resources 100%% "
               "%U\nIcon=utilities-system-monitor\n"
               "Categories=GTK;System;Monitor;\n[Desktop Action New]\nExec=other\n");

    const auto entry = FindResourceMonitor(EntriesOf({&first, &second}));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->program, "/opt/sys mon/bin/monitor");
    EXPECT_EQ(entry->arguments, (QStringList{"--tab=resources", "100%"}));
    EXPECT_EQ(entry->iconName, "utilities-system-monitor");

    EXPECT_FALSE(FindResourceMonitor(EntriesOf({&first})));
    EXPECT_FALSE(FindResourceMonitor(platform::DesktopEntries()));
}

}  // namespace
}  // namespace kestrin
