#include "procinfo/ProcessFormats.h"

#include <cmath>

namespace kestrin {

QString FormatGrouped(double value, const QLocale& locale) {
    if (!std::isfinite(value))
        return QStringLiteral("0");
    // 64-bit, so sizes past 2 GiB never wrap.
    const double clamped = std::clamp(std::trunc(value), -9.2e18, 9.2e18);
    QLocale grouped = locale;
    grouped.setNumberOptions(grouped.numberOptions() & ~QLocale::OmitGroupSeparator);
    return grouped.toString(static_cast<qint64>(clamped));
}

QString FormatCpuPercent(double percent) {
    if (!std::isfinite(percent))
        percent = 0.0;
    return QString::asprintf("%02.0f", percent);
}

QString FormatCpuTime(double totalTime100ns) {
    const double total = std::max(0.0, totalTime100ns) / 10'000'000.0;
    long long seconds = static_cast<long long>(total);
    long long minutes = 0;
    long long hours = 0;
    if (seconds >= 60) {
        minutes = seconds / 60;
        seconds -= 60 * minutes;
        if (minutes >= 60) {
            hours = minutes / 60;
            minutes -= 60 * hours;
        }
    }
    const QString fraction = QString::asprintf("%0.3f", total - std::trunc(total)).right(4);
    return QString::asprintf("%lld:%.2lld:%.2lld", hours, minutes, seconds) + fraction;
}

QString FormatDelta(double delta) {
    return delta == 0.0 ? QString() : QString::asprintf("%.0f", delta);
}

QString FormatDeltaKB(double deltaBytes) {
    return deltaBytes == 0.0 ? QString() : QString::asprintf("%.0f KB", deltaBytes / 1024.0);
}

QString ProcessStatusText(bool suspended, bool notResponding, const QString& running) {
    if (suspended)
        return QStringLiteral("Suspended");
    return notResponding ? QStringLiteral("Not responding") : running;
}

QString GetFileNamePart(const QString& path, QChar separator) {
    return path.mid(path.lastIndexOf(separator) + 1);
}

QString CounterInstanceName(const QString& name, std::int32_t instanceIndex, std::uint32_t pid) {
    if (pid == platform::kIdlePid)
        return QStringLiteral("Idle");
    QString base = name;
    if (base.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        base.chop(4);
    return instanceIndex == 0 ? base : QStringLiteral("%1#%2").arg(base).arg(instanceIndex);
}

QString PriorityClassName(platform::PriorityClass priority) {
    using platform::PriorityClass;
    switch (priority) {
        case PriorityClass::Realtime:
            return QStringLiteral("Realtime");
        case PriorityClass::High:
            return QStringLiteral("High");
        case PriorityClass::AboveNormal:
            return QStringLiteral("Above Normal");
        case PriorityClass::Normal:
            return QStringLiteral("Normal");
        case PriorityClass::BelowNormal:
            return QStringLiteral("Below Normal");
        case PriorityClass::Low:
            return QStringLiteral("Low");
        case PriorityClass::Unknown:
            break;
    }
    return QStringLiteral("N/A");
}

}  // namespace kestrin
