// Writes a settings file of defaults with the tabs shown and one of them
// selected, or with the compact list, so that a run of Kestrin starts so.
#include <QCoreApplication>
#include <QTextStream>

#include "settings/SettingsFile.h"
#include "settings/SettingsRecord.h"

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    bool ok = false;
    const bool compact = args.size() == 3 && args[2] == QLatin1String("compact");
    const int tab = args.size() == 3 && !compact ? args[2].toInt(&ok) : 0;
    if (!compact && (!ok || tab < 0 || tab > 4)) {
        QTextStream(stderr) << "usage: kestrin_settings FILE TAB (0-4, or compact)\n";
        return 2;
    }
    kestrin::SettingsRecord record;
    kestrin::ApplyDefaultSettings(record);
    record.selectedTab = static_cast<std::uint8_t>(tab);
    record.fullDetails = compact ? 0 : 1;
    return kestrin::WriteSettingsFile(args[1], record) ? 0 : 1;
}
