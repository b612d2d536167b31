#include "ui/ProgramIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace kestrin {
namespace {

QPixmap DrawIcon(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    PaintProgramIcon(painter, size);
    return pixmap;
}

}  // namespace

void PaintProgramIcon(QPainter& painter, qreal size) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = size / 16.0;
    painter.setPen(QPen(QColor(17, 125, 187), s));
    painter.setBrush(QColor(241, 246, 250));
    painter.drawRoundedRect(QRectF(0.5 * s, 1.5 * s, 15 * s, 13 * s), 1.5 * s, 1.5 * s);
    // A short load graph inside the frame.
    QPainterPath graph;
    graph.moveTo(2.5 * s, 11 * s);
    graph.lineTo(5.5 * s, 8 * s);
    graph.lineTo(8 * s, 10 * s);
    graph.lineTo(10.5 * s, 5 * s);
    graph.lineTo(13.5 * s, 7 * s);
    painter.setPen(QPen(QColor(77, 166, 12), 1.4 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(graph);
    painter.restore();
}

QIcon ProgramIcon() {
    QIcon icon;
    for (int size : {16, 32, 48})
        icon.addPixmap(DrawIcon(size));
    return icon;
}

}  // namespace kestrin
