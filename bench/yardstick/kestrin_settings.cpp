// Writes a settings file of defaults with one tab selected, so that a run of
// Kestrin starts on that tab.
#include <QCoreApplication>
#include <QTextStream>

#include "settings/SettingsFile.h"
#include "settings/SettingsRecord.h"

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    bool ok = false;
    const int tab = args.size() == 3 ? args[2].toInt(&ok) : -1;
    if (!ok || tab < 0 || tab > 4) {
        QTextStream(stderr) << "usage: kestrin_settings FILE TAB (0-4)\n";
        return 2;
    }
    kestrin::SettingsRecord record;
    kestrin::ApplyDefaultSettings(record);
    record.selectedTab = static_cast<std::uint8_t>(tab);
    return kestrin::WriteSettingsFile(args[1], record) ? 0 : 1;
}
