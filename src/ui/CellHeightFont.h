#pragma once

#include <QFont>
#include <QString>

namespace kestrin {

// A normal-weight sans-serif font of the family whose line (ascent plus descent)
// is at most `cellHeight` pixels, as large as fits. A missing family falls back
// to the system's sans-serif one.
QFont CellHeightFont(const QString& family, int cellHeight);

}  // namespace kestrin
