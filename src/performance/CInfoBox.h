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

    std::array<InfoEntry, 7> m_entries;
    PerformanceItemKind m_kind = PIK_CPU;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void DrawCell(QPainter& painter, const InfoEntry& entry) const;
    void DrawMultiLineCell(QPainter& painter, const InfoEntry& entry) const;
};

}  // namespace kestrin
