#pragma once

#include <QImage>
#include <QObject>

class QSystemTrayIcon;
class QWidget;

namespace kestrin {

// Stands for the main window in the desktop's tray while the window is hidden after
// being minimised ("Hide When Minimized"): the icon shows the processor usage, and a
// click on it brings the window back.
class CTrayIcon : public QObject {
    Q_OBJECT
public:
    explicit CTrayIcon(QWidget* window);

    // The desktop has a tray to put the icon in.
    static bool Available();
    // The icon's picture for a processor usage in percent: a bar that fills from the
    // bottom, on a dark square.
    static QImage UsageImage(double percent, int size);

    // Hides the window and shows the icon in its place.
    void HideWindow();
    // Shows the window again as it was before it was minimised, and removes the icon.
    void RestoreWindow();
    // The icon stands for the hidden window.
    bool IsShown() const;
    // Redraws the icon for a new usage, when it is shown and the figure changed.
    void SetCpuUsage(double percent);
    QSystemTrayIcon* Icon() const { return m_icon; }

signals:
    // "Exit" in the icon's menu.
    void exitRequested();

private:
    void Redraw();

    QWidget* m_window;
    double m_dCpuPercent = 0.0;
    QSystemTrayIcon* m_icon = nullptr;  // made when first needed
    int m_nShownPercent = -1;
};

}  // namespace kestrin
