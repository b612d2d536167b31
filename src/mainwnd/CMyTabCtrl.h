#pragma once

#include <QWidget>

class QTabBar;

namespace kestrin {

// The main tab control: a row of tabs over a white pane. Its geometry covers
// the whole client area; the views are laid over the pane.
class CMyTabCtrl : public QWidget {
    Q_OBJECT
public:
    explicit CMyTabCtrl(QWidget* parent = nullptr);

    void InsertItem(const QString& text);
    int GetCurSel() const;
    // Selects a tab without announcing it, as a program-made change.
    void SetCurSel(int index);
    QRect GetItemRect(int index) const;
    // Selects a tab exactly as a click on it would.
    void SelectAsUser(int index);

signals:
    // The user picked another tab.
    void selChange();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QTabBar* m_bar;
};

}  // namespace kestrin
