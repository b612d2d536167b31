#include "processes/CProcessesView.h"

#include "app/CKestrinApp.h"
#include "mainwnd/CVelBtn.h"

namespace kestrin {

CProcessesView::CProcessesView(QWidget* parent) : CTabView(parent) {}

void CProcessesView::LayoutChildren() {
    const CKestrinApp& app = KestrinApp();
    // The list area is the client grown by one pixel, less a 50-pixel strip.
    const QRect area = rect().adjusted(-1, -1, 1, 1 - 50);
    const int bottom = area.top() + area.height();
    if (CVelBtn* button = app.m_pToggleButton) {
        const int top = bottom + 13 + (app.m_settings.fullDetails == 0 ? app.m_nViewTop : 0);
        button->setGeometry(area.left() + 15, top, 100, 25);
    }
}

void CProcessesView::resizeEvent(QResizeEvent*) { LayoutChildren(); }

}  // namespace kestrin
