#include "performance/CPerformanceView.h"

#include "procinfo/IconCache.h"
#include "ui/AppState.h"

#include <QScrollBar>
#include <QStyle>

#include "performance/CPItemList.h"
#include "performance/CPerformanceBox.h"
#include "performance/CVelSplitterCtrl.h"
#include "performance/ResourceMonitorLauncher.h"
#include "ui/CVelBtn.h"

namespace kestrin {

namespace {
constexpr int kButtonStrip = 50;
}

CPerformanceView::CPerformanceView(QWidget* parent)
    : CTabView(parent), m_pPanel(new CPerformanceBox(this)) {
    m_pPanel->setGeometry(0, 0, 0, 0);
}

void CPerformanceView::InitView() {
    m_pPanel->BuildPages();
    m_splitter = new CVelSplitterCtrl(this);
    m_splitter->setGeometry(220, 0, 8, height());
    m_splitter->m_pRightPane = m_pPanel;
    m_splitter->m_pLeftPane = m_pPanel->ItemList();
    m_splitter->show();
    m_pPanel->show();

    m_btnResMon = new CVelBtn(this);
    m_btnResMon->m_bToggle = false;
    m_btnResMon->m_crText = Qt::black;
    m_btnResMon->setText(QStringLiteral("Open Resource Monitor"));
    connect(m_btnResMon, &QPushButton::clicked, this, &CPerformanceView::OnResourceMonitor);
    m_btnResMon->show();
    Layout();
}

void CPerformanceView::Layout() {
    if (!m_splitter)
        return;
    CPItemList* list = m_pPanel->ItemList();
    const QRect c = rect().adjusted(0, 0, 0, -kButtonStrip);
    const int bottom = c.top() + c.height();
    const int right = c.left() + c.width();

    // The list keeps its right edge (the split position); it is placed first so
    // that the panel and the bar line up with its client area.
    const int listRight = list->geometry().x() + list->width();
    list->MeasureItems();
    list->setGeometry(3, 12, std::max(0, listRight - 3), std::max(0, bottom - 12));

    const int listWidth = list->viewport()->width();
    const int rowHeight = list->GetItemCount() > 0 ? list->visualItemRect(list->item(0)).height()
                                                   : list->m_nItemHeight;
    const int rows = list->GetItemCount();
    const bool scrolls = rowHeight * rows > list->viewport()->height();
    const int scrollBar = scrolls ? style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0;
    const int barWidth = m_splitter->m_nBarWidth;

    const int panelLeft = listWidth + barWidth + 3 + scrollBar;
    m_pPanel->setGeometry(panelLeft, c.top(), std::max(0, right - panelLeft), c.height());
    m_splitter->setGeometry(listWidth + scrollBar + 3, 12, barWidth, std::max(0, bottom - 15));
    m_btnResMon->setGeometry(125, bottom + 14, 200, 25);
}

void CPerformanceView::resizeEvent(QResizeEvent* event) {
    CTabView::resizeEvent(event);
    Layout();
}

// The desktop entries are read in the background at start; by the time the
// tab is shown they are normally there.
std::optional<MonitorEntry> CPerformanceView::ResourceMonitor() const {
    IconCache* icons = KestrinApp().m_imlSystem;
    if (!icons)
        return std::nullopt;
    const auto entries = icons->Entries();
    return entries ? FindResourceMonitor(*entries) : std::nullopt;
}

void CPerformanceView::showEvent(QShowEvent* event) {
    CTabView::showEvent(event);
    if (m_bMonitorLooked)
        return;
    m_bMonitorLooked = true;
    if (const auto monitor = ResourceMonitor()) {
        m_btnResMon->m_hIconBtn = QIcon::fromTheme(monitor->iconName);
        m_btnResMon->update();
    }
}

void CPerformanceView::OnResourceMonitor() {
    if (const auto monitor = ResourceMonitor())
        LaunchResourceMonitor(*monitor);
}

}  // namespace kestrin
