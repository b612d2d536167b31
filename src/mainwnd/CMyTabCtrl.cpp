#include "mainwnd/CMyTabCtrl.h"

#include <QPainter>
#include <QSignalBlocker>
#include <QTabBar>

namespace kestrin {
namespace {
const QColor kPaneBorder(217, 217, 217);
}

CMyTabCtrl::CMyTabCtrl(QWidget* parent) : QWidget(parent), m_bar(new QTabBar(this)) {
    m_bar->setDrawBase(false);
    m_bar->setExpanding(false);
    m_bar->setFocusPolicy(Qt::TabFocus);
    connect(m_bar, &QTabBar::currentChanged, this, [this] { emit selChange(); });
}

void CMyTabCtrl::InsertItem(const QString& text) {
    const QSignalBlocker blocker(m_bar);
    m_bar->addTab(text);
    m_bar->resize(m_bar->sizeHint());
}

int CMyTabCtrl::GetCurSel() const {
    return m_bar->currentIndex();
}

void CMyTabCtrl::SetCurSel(int index) {
    const QSignalBlocker blocker(m_bar);
    m_bar->setCurrentIndex(index);
}

void CMyTabCtrl::SelectAsUser(int index) {
    SetCurSel(index);
    emit selChange();
}

QRect CMyTabCtrl::GetItemRect(int index) const {
    return m_bar->tabRect(index);
}

void CMyTabCtrl::paintEvent(QPaintEvent*) {
    // The pane is white; only its top border shows between tabs and views.
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(kPaneBorder);
    painter.drawRect(rect().adjusted(0, m_bar->height() - 1, -1, -1));
}

void CMyTabCtrl::resizeEvent(QResizeEvent*) {
    m_bar->setGeometry(0, 0, std::min(width(), m_bar->sizeHint().width()),
                       m_bar->sizeHint().height());
}

}  // namespace kestrin
