#pragma once

#include "mainwnd/CTabView.h"

namespace kestrin {

class CPerformanceBox;

class CPerformanceView : public CTabView {
    Q_OBJECT
public:
    explicit CPerformanceView(QWidget* parent = nullptr);

    CPerformanceBox* Panel() const { return m_pPanel; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    CPerformanceBox* m_pPanel;
};

}  // namespace kestrin
