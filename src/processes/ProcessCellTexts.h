#pragma once

#include <QString>
#include <cstdint>

#include "procinfo/ResourceTexts.h"
#include "settings/SettingsRecord.h"

namespace kestrin {

struct ProcessRecord;

// The name a process row shows: the record's description, or its image name while
// the description is not known yet.
QString DisplayName(const ProcessRecord& record);
// The Name cell of a process row: its display name, and the number of its windows
// after it when there are two or more, e.g. "Editor (2)".
QString RowName(const ProcessRecord& record, int windowCount);

// Type cell of a row as it is built: "App", "Background process", "System process".
QString TypeTextForNewRow(std::uint8_t processType);
// Type cell after a row moved between apps and background processes.
QString TypeTextAfterMove(std::uint8_t group);

// Group header texts with their counts; group 0, 2 or 4.
QString GroupHeaderText(std::uint8_t group, int count);

QString FormatPercentTotal(double percent);  // "7%", truncated
QString FormatRoundedTotal(double percent);  // "8%", rounded

// Stores a header total in a column's setting, which holds four characters. A longer
// total (an absolute figure such as "3.1 GB") leaves it empty: cut, it would show a
// number without its unit until the first refresh after a restart.
void WriteTotal(ColumnSetting& column, const QString& text);

}  // namespace kestrin
