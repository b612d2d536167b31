#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>

namespace kestrin {

// A small window without a title bar that shows one of the Performance tab's widgets
// on its own: the selected page's graph ("Graph summary view") or the item list with
// its mini graphs ("Summary view"). The widget is borrowed: Escape, a double-click or
// closing the window gives it back to its place, and the window that was hidden for
// the summary comes back. A drag anywhere moves the window.
class CSummaryWindow : public QWidget {
    Q_OBJECT
public:
    // Shows `content` in a new summary window of `size` near `hidden`, which is hidden
    // until the summary ends. The window deletes itself when it closes.
    static CSummaryWindow* Show(QWidget* content, QWidget* hidden, QSize size);
    ~CSummaryWindow() override;

    QWidget* Content() const { return m_content; }
    // Puts the content back and closes.
    void Return();

signals:
    // The content is back in its place.
    void returned();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    CSummaryWindow(QWidget* content, QWidget* hidden);
    void FitContent();
    // Gives the content back; false when it was given back already.
    bool GiveBack();
    void Drag(QMouseEvent* event);

    QPointer<QWidget> m_content;
    QPointer<QWidget> m_home;  // the content's own parent
    QRect m_homeGeometry;
    bool m_bWasHidden = false;
    QPointer<QWidget> m_hidden;
    bool m_bReturned = false;
    QPoint m_dragStart;
    QPoint m_windowStart;
    bool m_bDragging = false;
};

}  // namespace kestrin
