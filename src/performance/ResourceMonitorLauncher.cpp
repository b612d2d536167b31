#include "performance/ResourceMonitorLauncher.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>

namespace kestrin {

namespace {

// Keys of the [Desktop Entry] group.
QHash<QString, QString> ReadDesktopEntry(const QString& path) {
    QHash<QString, QString> keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    QTextStream in(&file);
    bool inEntry = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inEntry = line == QLatin1String("[Desktop Entry]");
        } else if (inEntry && line.contains(QLatin1Char('='))) {
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            keys.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
        }
    }
    return keys;
}

// The Exec line as program and arguments, field codes (%f, %U, ...) dropped.
std::optional<MonitorEntry> ParseExec(const QString& exec) {
    QStringList words;
    for (const QString& word : QProcess::splitCommand(exec)) {
        if (word.size() == 2 && word[0] == QLatin1Char('%'))
            continue;
        words << QString(word).replace(QStringLiteral("%%"), QStringLiteral("%"));
    }
    if (words.isEmpty())
        return std::nullopt;
    MonitorEntry entry;
    entry.program = words.takeFirst();
    entry.arguments = words;
    return entry;
}

}  // namespace

std::optional<MonitorEntry> FindResourceMonitor(const QStringList& dirs) {
    for (const QString& dir : dirs) {
        const QStringList files =
            QDir(dir).entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name);
        for (const QString& name : files) {
            if (name.startsWith(QLatin1String("kestrin"), Qt::CaseInsensitive))
                continue;
            const auto keys = ReadDesktopEntry(QDir(dir).filePath(name));
            const QStringList categories = keys.value(QStringLiteral("Categories"))
                                               .split(QLatin1Char(';'), Qt::SkipEmptyParts);
            if (!categories.contains(QLatin1String("Monitor")) ||
                keys.value(QStringLiteral("Hidden")) == QLatin1String("true") ||
                keys.value(QStringLiteral("NoDisplay")) == QLatin1String("true")) {
                continue;
            }
            if (auto entry = ParseExec(keys.value(QStringLiteral("Exec")))) {
                entry->iconName = keys.value(QStringLiteral("Icon"));
                return entry;
            }
        }
    }
    return std::nullopt;
}

std::optional<MonitorEntry> FindResourceMonitor() {
    return FindResourceMonitor(
        QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation));
}

bool LaunchResourceMonitor(const MonitorEntry& entry) {
    return QProcess::startDetached(entry.program, entry.arguments);
}

}  // namespace kestrin
