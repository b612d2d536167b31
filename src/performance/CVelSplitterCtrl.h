#pragma once

#include <QWidget>
#include <cstdint>

namespace kestrin {

// The draggable bar between the Performance item list and the panel; the
// panes on both sides follow it.
class CVelSplitterCtrl : public QWidget {
    Q_OBJECT
public:
    explicit CVelSplitterCtrl(QWidget* parent = nullptr);

    // Puts the bar's left edge at x (in the parent's coordinates) and lets
    // the panes follow it.
    void MoveTo(int x);

    QWidget* m_pLeftPane = nullptr;
    QWidget* m_pRightPane = nullptr;
    std::int32_t m_nBarWidth = 16;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void FollowPanes();

    int m_nGrabX = -1;  // where in the bar the drag started, or -1
};

}  // namespace kestrin
