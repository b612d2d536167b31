#pragma once

#include <QRect>
#include <QString>
#include <cstdint>

namespace kestrin {

// One cell of an info box: a small grey label over a large value.
struct InfoEntry {
    QString strLabel;
    QString strValue;
    QRect rcCell;                // only its top-left corner is used for drawing
    std::uint8_t separator = 0;  // 0 none, 1 solid, 2 dashed line at the left edge
};

}  // namespace kestrin
