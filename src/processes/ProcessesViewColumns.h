#pragma once

#include <QString>

#include "settings/SettingsRecord.h"
#include "ui/AppState.h"

namespace kestrin {

// What the files of the Processes view share about its columns.
inline constexpr unsigned kFirstProcessHeaderString = 135;
inline constexpr int kShownColumnWidth = 123;
inline const QString kIdleCpuText = QStringLiteral("0.00%");
inline const QString kIdleDiskText = QStringLiteral("0.00 MB/s");
inline const QString kIdleNetworkText = QStringLiteral("0.00 KB/s");

inline ColumnSetting* ProcessColumns() {
    return KestrinApp().m_settings.processColumns.data();
}

// The rows stand in their groups of apps, background and system processes ("Group by
// type"), rather than in one list.
inline bool ProcessesGroupedByType() {
    return KestrinApp().m_settings.flatProcessList == 0;
}

// The column has a width and lies in view, as of the last refresh.
inline bool ProcessColumnShown(int column) {
    return ProcessColumns()[column].visible != 0;
}

}  // namespace kestrin
