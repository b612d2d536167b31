#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "performance/ResourceMonitorLauncher.h"

namespace kestrin {
namespace {

void WriteEntry(const QTemporaryDir& dir, const QString& name, const QByteArray& body) {
    QFile file(dir.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Desktop Entry]\nType=Application\n" + body);
}

TEST(ResourceMonitorLauncherTest, FindsTheFirstMonitorThatIsNotOurs) {
    QTemporaryDir first, second;
    WriteEntry(first, "a-editor.desktop", "Exec=editor %f\nCategories=Utility;\n");
    WriteEntry(first, "b-hidden.desktop",
               "Exec=hidden\nCategories=System;Monitor;\nNoDisplay=true\n");
    WriteEntry(first, "kestrin.desktop", "Exec=kestrin\nCategories=System;Monitor;\n");
    WriteEntry(
        second, "a-monitor.desktop",
        "Exec=\"/opt/sys mon/bin/monitor\" --tab=resources %U\nIcon=utilities-system-monitor\n"
        "Categories=GTK;System;Monitor;\n[Desktop Action New]\nExec=other\n");

    const auto entry = FindResourceMonitor({first.path(), second.path()});
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->program, "/opt/sys mon/bin/monitor");
    EXPECT_EQ(entry->arguments, QStringList{"--tab=resources"});
    EXPECT_EQ(entry->iconName, "utilities-system-monitor");

    EXPECT_FALSE(FindResourceMonitor({first.path()}));
    EXPECT_FALSE(FindResourceMonitor({first.path() + "/missing"}));
}

}  // namespace
}  // namespace kestrin
