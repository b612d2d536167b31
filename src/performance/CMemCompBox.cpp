#include "performance/CMemCompBox.h"

#include <QPainter>

#include "performance/WaveGeometry.h"
#include "ui/AppState.h"

namespace kestrin {

CMemCompBox::CMemCompBox(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(1, 1);
}

void CMemCompBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), m_crFree);
    const SystemInfo& info = KestrinApp().m_sysInfo;
    const double installed = static_cast<double>(info.m_nInstalledMemoryKB) * 1024.0;
    if (installed <= 0)
        return;

    const std::array<int, 4> widths =
        CompositionWidths(installed, static_cast<double>(info.m_ullTotalPhys),
                          static_cast<double>(info.m_ullInUseBytes), info.m_dModifiedBytes,
                          info.m_dStandbyBytes, width());
    const QColor colors[] = {m_crReserved, m_crInUse, m_crModified, m_crStandby};
    int x = 0;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        painter.fillRect(QRect(x, 0, widths[i], height()), colors[i]);
        x += widths[i];
    }
    painter.setPen(m_crBorder);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace kestrin
