/*
 * Draws a grid of history cells into an offscreen pixmap and copies it to the widget in one step.
 * SetGrid sizes both histories to rows x cols x kHistorySlots floats; the owner writes samples,
 * calls ShiftHistories and repaints. Every paint also advances m_fGridPhase, so the vertical grid
 * lines move with each repaint, not with each sample.
 */
#include "performance/CWaveBox.h"

#include <QPainter>
#include <QPixmap>

#include "performance/GraphHistory.h"
#include "performance/WaveGeometry.h"

namespace kestrin {

namespace {

constexpr int kFillAlpha = 20;
constexpr int kSecondFillAlpha = 16;

QColor WithAlpha(QColor color, int alpha) {
    color.setAlpha(alpha);
    return color;
}

// A one-pixel frame whose outer edge is `r` (exclusive right and bottom).
void Frame(QPainter& painter, const QRect& r, const QColor& color) {
    painter.setPen(QPen(color, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5));
}

}  // namespace

CWaveBox::CWaveBox(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(1, 1);
}

void CWaveBox::SetGrid(int rows, int cols) {
    // At least one row and one column, so the divisions in paintEvent never divide by zero.
    m_nRows = std::max(rows, 1);
    m_nCols = std::max(cols, 1);
    const auto size = static_cast<std::size_t>(m_nRows) * m_nCols * kHistorySlots;
    // assign replaces all samples with zeros, so changing the grid drops the old history.
    m_pValues.assign(size, 0.0f);
    m_pSecondValues.assign(size, 0.0f);
}

void CWaveBox::ShiftHistories() {
    ShiftHistory(m_pValues);
    ShiftHistory(m_pSecondValues);
}

void CWaveBox::paintEvent(QPaintEvent*) {
    // Integer division: a width of 303 with 4 columns gives cells of 75, and the 3 leftover pixels
    // on the right keep the background.
    const int cellWidth = width() / m_nCols;
    const int cellHeight = height() / m_nRows;
    QPixmap buffer(size());
    buffer.fill(m_crBack);
    {
        QPainter painter(&buffer);
        DrawGrid(painter, cellWidth, cellHeight);
        QRect cell(0, 0, cellWidth, cellHeight);
        for (int r = 0; r < m_nRows; ++r) {
            for (int c = 0; c < m_nCols; ++c) {
                // Each plot sits 2 pixels inside its cell. After the cell is drawn, the frame at
                // the plot's edge gets the line colour and the two rings outside it get the
                // background, so nothing drawn for the cell shows in that margin.
                const QRect plot = cell.adjusted(2, 2, -2, -2);
                DrawCell(painter, plot, r * m_nCols + c);
                painter.setRenderHint(QPainter::Antialiasing, false);
                Frame(painter, plot, m_crLine);
                Frame(painter, plot.adjusted(-1, -1, 1, 1), m_crBack);
                Frame(painter, plot.adjusted(-2, -2, 2, 2), m_crBack);
                cell.translate(cellWidth, 0);
            }
            // Back to column 0 and down one row.
            cell.translate(-cellWidth * m_nCols, cellHeight);
        }
    }
    QPainter(this).drawPixmap(0, 0, buffer);
}

void CWaveBox::DrawGrid(QPainter& painter, int cellWidth, int cellHeight) {
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(m_crGrid, 1));
    for (int r = 0; r < m_nRows; ++r) {
        for (const int y : HorizontalGridLines(r, cellHeight)) {
            painter.drawLine(3, y, cellWidth * m_nCols, y);
        }
    }
    // The phase is stored on the widget, so any repaint, not only a new sample, moves the vertical
    // lines.
    m_fGridPhase = AdvanceGridPhase(m_fGridPhase, cellWidth);
    const int bottom = m_nRows * cellHeight;
    for (int c = 0; c < m_nCols; ++c) {
        for (const int x : VerticalGridLines(c, cellWidth, m_fGridPhase)) {
            painter.drawLine(x, 3, x, bottom);
        }
    }
}

void CWaveBox::DrawCell(QPainter& painter, const QRect& plot, int cell) const {
    const std::size_t first = static_cast<std::size_t>(cell) * kHistorySlots;
    // Until SetGrid has been called both vectors are empty, so every cell is skipped and only the
    // grid is drawn.
    if (first + kHistorySlots > m_pValues.size())
        return;
    painter.setRenderHint(QPainter::Antialiasing, true);
    const auto draw = [&](const float* values, int fillAlpha, Qt::PenStyle style) {
        const CurvePolygon points = GraphCurve(plot, values);
        painter.setPen(Qt::NoPen);
        painter.setBrush(WithAlpha(m_crLine, fillAlpha));
        painter.drawPolygon(points.data(), static_cast<int>(points.size()));
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(m_crLine, 1, style));
        // The outline takes only the first kHistorySlots points, the samples; any further points
        // the polygon has serve only to close the fill.
        painter.drawPolyline(points.data(), kHistorySlots);
    };
    draw(&m_pValues[first], kFillAlpha, Qt::SolidLine);
    if (m_bShowSecond)
        draw(&m_pSecondValues[first], kSecondFillAlpha, Qt::DashLine);
}

}  // namespace kestrin
