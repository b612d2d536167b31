#pragma once

#include <QColor>
#include <QWidget>

namespace kestrin {

// The memory composition bar: hardware reserved, in use, modified, standby
// and free memory side by side, drawn from the shared memory figures.
class CMemCompBox : public QWidget {
    Q_OBJECT
public:
    explicit CMemCompBox(QWidget* parent = nullptr);

    QColor m_crBorder = Qt::black;
    QColor m_crFree = Qt::white;
    QColor m_crReserved = QColor(95, 95, 95);
    QColor m_crInUse = Qt::black;
    QColor m_crModified = Qt::black;
    QColor m_crStandby = Qt::black;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace kestrin
