#pragma once

#include "mainwnd/CTabView.h"

namespace kestrin {

class CProcessesView : public CTabView {
    Q_OBJECT
public:
    explicit CProcessesView(QWidget* parent = nullptr);

    // Places the children, including the main window's toggle button, which
    // shares the bottom strip of every view.
    void LayoutChildren();

protected:
    void resizeEvent(QResizeEvent* event) override;
};

}  // namespace kestrin
