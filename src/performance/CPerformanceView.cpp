#include "performance/CPerformanceView.h"

#include "performance/CPerformanceBox.h"

namespace kestrin {

CPerformanceView::CPerformanceView(QWidget* parent)
    : CTabView(parent), m_pPanel(new CPerformanceBox(this)) {}

void CPerformanceView::resizeEvent(QResizeEvent*) { m_pPanel->setGeometry(rect()); }

}  // namespace kestrin
