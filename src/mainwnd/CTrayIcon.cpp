#include "mainwnd/CTrayIcon.h"

#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace kestrin {

CTrayIcon::CTrayIcon(QWidget* window) : QObject(window), m_window(window) {}

bool CTrayIcon::Available() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

QImage CTrayIcon::UsageImage(double percent, int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(20, 20, 20));
    const double share = std::isfinite(percent) ? std::clamp(percent, 0.0, 100.0) / 100.0 : 0.0;
    const int inner = size - 4;
    // Any use at all shows at least one line, so a busy-but-quiet machine is not black.
    const int filled = share > 0 ? std::max(1, static_cast<int>(std::lround(share * inner))) : 0;
    QPainter painter(&image);
    painter.fillRect(2, 2, inner, inner, QColor(0, 60, 0));
    painter.fillRect(2, 2 + inner - filled, inner, filled, QColor(0, 230, 0));
    return image;
}

void CTrayIcon::HideWindow() {
    if (!m_icon) {
        m_icon = new QSystemTrayIcon(this);
        connect(
            m_icon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
                    RestoreWindow();
                }
            });
        auto* menu = new QMenu(m_window);
        menu->addAction(QStringLiteral("Restore"), this, &CTrayIcon::RestoreWindow);
        menu->addAction(QStringLiteral("Exit"), this, &CTrayIcon::exitRequested);
        m_icon->setContextMenu(menu);
    }
    m_nShownPercent = -1;
    Redraw();
    m_icon->show();
    m_window->hide();
}

void CTrayIcon::RestoreWindow() {
    if (m_icon)
        m_icon->hide();
    m_window->showNormal();
    m_window->raise();
    m_window->activateWindow();
}

bool CTrayIcon::IsShown() const {
    return m_icon && m_icon->isVisible();
}

void CTrayIcon::SetCpuUsage(double percent) {
    m_dCpuPercent = std::isfinite(percent) ? std::clamp(percent, 0.0, 100.0) : 0.0;
    if (IsShown())
        Redraw();
}

void CTrayIcon::Redraw() {
    const int rounded = static_cast<int>(std::lround(m_dCpuPercent));
    if (rounded == m_nShownPercent)
        return;
    m_nShownPercent = rounded;
    QIcon icon;
    for (int size : {16, 22, 24, 32})
        icon.addPixmap(QPixmap::fromImage(UsageImage(m_dCpuPercent, size)));
    m_icon->setIcon(icon);
    m_icon->setToolTip(QStringLiteral("CPU Usage: %1%").arg(rounded));
}

}  // namespace kestrin
