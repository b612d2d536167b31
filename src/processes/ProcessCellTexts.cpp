#include "processes/ProcessCellTexts.h"

#include <algorithm>
#include <cmath>

#include "procinfo/ProcessRecord.h"

namespace kestrin {
namespace {

double Finite(double value) {
    return std::isfinite(value) ? value : 0.0;
}

// Header totals never exceed "100%", the four characters the setting keeps.
double PercentRange(double percent) {
    return std::clamp(Finite(percent), 0.0, 100.0);
}

}  // namespace

QString DisplayName(const ProcessRecord& record) {
    return record.description.isEmpty() ? record.name : record.description;
}

QString RowName(const ProcessRecord& record, int windowCount) {
    const QString name = DisplayName(record);
    if (name.isEmpty())
        return name;
    return windowCount > 1 ? QStringLiteral("%1 (%2)").arg(name).arg(windowCount) : name;
}

QString TypeTextForNewRow(std::uint8_t processType) {
    if (processType == PT_APP)
        return QStringLiteral("App");
    if (processType == PT_WINDOWS)
        return QStringLiteral("System process");
    return QStringLiteral("Background process");
}

QString TypeTextAfterMove(std::uint8_t group) {
    return group == PT_APP ? QStringLiteral("App") : QStringLiteral("Background Process");
}

QString GroupHeaderText(std::uint8_t group, int count) {
    const char* format = group == 0   ? "Apps (%d)"
                         : group == 2 ? "Background processes (%d)"
                                      : "System processes (%d)";
    return QString::asprintf(format, count);
}

QString FormatPercentTotal(double percent) {
    return QString::asprintf("%d%%", static_cast<int>(PercentRange(percent)));
}

QString FormatRoundedTotal(double percent) {
    return QString::asprintf("%.0f%%", PercentRange(percent));
}

void WriteTotal(ColumnSetting& column, const QString& text) {
    const std::size_t room = column.totalText.size() - 1;
    const std::size_t kept = static_cast<std::size_t>(text.size()) <= room ? text.size() : 0;
    column.totalText.fill(u'\0');
    for (std::size_t i = 0; i < kept; ++i) {
        column.totalText[i] = static_cast<char16_t>(text[static_cast<qsizetype>(i)].unicode());
    }
}

}  // namespace kestrin
