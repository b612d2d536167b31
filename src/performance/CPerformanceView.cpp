#include "performance/CPerformanceView.h"

#include "procinfo/IconCache.h"
#include "ui/AppState.h"

#include <QScrollBar>
#include <QShortcut>
#include <QStyle>

#include "performance/CPItemList.h"
#include "performance/CPerformanceBox.h"
#include "performance/CVelSplitterCtrl.h"
#include "performance/ResourceMonitorLauncher.h"
#include "platform/DesktopEntries.h"
#include "ui/CVelBtn.h"

namespace kestrin {

namespace {
constexpr int kButtonStrip = 50;
}

CPerformanceView::CPerformanceView(QWidget* parent)
    : CTabView(parent), m_pPanel(new CPerformanceBox(this)) {
    m_pPanel->setGeometry(0, 0, 0, 0);
    // The key the "Copy" items name. It belongs to this tab, so it works only while
    // the tab is shown, and a text field with the focus takes Ctrl+C first.
    auto* copy = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_C), this);
    connect(copy, &QShortcut::activated, m_pPanel, &CPerformanceBox::CopyPage);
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
    m_btnResMon->setEnabled(false);
    if (IconCache* icons = KestrinApp().m_imlSystem) {
        icons->CallWhenReady(this, [this] { UpdateResourceMonitorButton(); });
    } else {
        UpdateResourceMonitorButton();
    }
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

// The desktop entries are read in the background at start; until they are,
// the button waits disabled.
void CPerformanceView::UpdateResourceMonitorButton() {
    IconCache* icons = KestrinApp().m_imlSystem;
    const auto entries = icons ? icons->Entries() : nullptr;
    m_monitor = entries ? FindResourceMonitor(*entries, platform::CurrentDesktops()) : std::nullopt;
    m_btnResMon->setEnabled(m_monitor.has_value());
    if (m_monitor) {
        m_btnResMon->m_hIconBtn = QIcon::fromTheme(m_monitor->iconName);
        m_btnResMon->setToolTip({});
    } else {
        m_btnResMon->setToolTip(QStringLiteral("No graphical system monitor is installed."));
    }
    m_btnResMon->update();
}

void CPerformanceView::OnResourceMonitor() {
    if (m_monitor)
        LaunchResourceMonitor(*m_monitor);
}

}  // namespace kestrin
