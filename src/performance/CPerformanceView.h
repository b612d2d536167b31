#pragma once

#include <optional>

#include "performance/ResourceMonitorLauncher.h"
#include "ui/CTabView.h"

namespace kestrin {

class CPerformanceBox;
class CVelSplitterCtrl;
class CVelBtn;

// The Performance tab: the item list at the left, the splitter, the panel at
// the right and the "Open Resource Monitor" button below.
class CPerformanceView : public CTabView {
    Q_OBJECT
public:
    static constexpr int IDC_RESOURCE_MONITOR = 1023;

    explicit CPerformanceView(QWidget* parent = nullptr);

    void InitView() override;
    // Places the list, the splitter, the panel and the button.
    void Layout();

    CPerformanceBox* Panel() const { return m_pPanel; }
    CVelSplitterCtrl* Splitter() const { return m_splitter; }
    CVelBtn* ResourceMonitorButton() const { return m_btnResMon; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void UpdateResourceMonitorButton();
    void OnResourceMonitor();

    CPerformanceBox* m_pPanel;
    CVelSplitterCtrl* m_splitter = nullptr;
    CVelBtn* m_btnResMon = nullptr;
    std::optional<MonitorEntry> m_monitor;
};

}  // namespace kestrin
