#pragma once

#include <QColor>
#include <QWidget>
#include <cstdint>
#include <vector>

namespace kestrin {

// History graph: one or more cells in a grid, each a filled curve of 61
// samples over a grid that scrolls left by one sample width per repaint.
// The owner fills the samples and repaints; the control only draws.
class CWaveBox : public QWidget {
    Q_OBJECT
public:
    explicit CWaveBox(QWidget* parent = nullptr);

    // Allocates zeroed histories for rows x cols cells.
    void SetGrid(int rows, int cols);
    // Moves both histories one slot towards the old end.
    void ShiftHistories();

    std::int32_t m_nCols = 1;
    std::int32_t m_nRows = 1;
    std::vector<float> m_pValues;        // cell c: slots c * 61 .. c * 61 + 60
    std::vector<float> m_pSecondValues;  // drawn dashed when m_bShowSecond
    QColor m_crLine = Qt::black;
    QColor m_crBack = Qt::white;
    QColor m_crGrid;
    std::int32_t m_bShowSecond = 0;
    float m_fGridPhase = 0.0f;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void DrawGrid(QPainter& painter, int cellWidth, int cellHeight);
    void DrawCell(QPainter& painter, const QRect& plot, int cell) const;
};

}  // namespace kestrin
