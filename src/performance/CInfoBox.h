#pragma once

#include <QStringList>
#include <QWidget>
#include <array>
#include <cstdint>

#include "performance/InfoEntry.h"
#include "performance/PerformanceItem.h"

namespace kestrin {

// The label/value figures under a page's graphs: six cells in a grid and one
// multi-line cell of labels and values side by side (cell 6).
class CInfoBox : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMultiLineCell = 6;
    static constexpr int kMaxLines = 8;

    explicit CInfoBox(QWidget* parent = nullptr);

    // The lines of a multi-line text as drawn: its first 259 characters split
    // at line breaks, empty pieces skipped, at most eight.
    static QStringList DrawnLines(const QString& text);

    // Where the cells are drawn with the fonts in use: at the places the pages
    // gave them, pushed right or down where a text needs more room, so that no
    // text runs into another.
    struct Placement {
        std::array<QPoint, 7> at;
        int valueOffset = 0;       // of a grid cell's value below its label
        int lineStep = 0;          // between the rows of the multi-line cell
        int multiValueOffset = 0;  // of its values right of its labels
        QSize extent;              // of everything drawn, from the box's origin
    };
    Placement PlaceCells() const;
    // The room the texts need.
    QSize ContentSize() const { return PlaceCells().extent; }

    std::array<InfoEntry, 7> m_entries;
    PerformanceItemKind m_kind = PIK_CPU;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void DrawCell(QPainter& painter, const InfoEntry& entry, QPoint at, int valueOffset) const;
    void DrawMultiLineCell(QPainter& painter, const InfoEntry& entry,
                           const Placement& placement) const;
};

}  // namespace kestrin
