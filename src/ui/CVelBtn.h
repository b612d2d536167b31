#pragma once

#include <QColor>
#include <QIcon>
#include <QPushButton>

namespace kestrin {

// A flat white push button. In toggle mode it shows the expand or collapse
// glyph and switches the main window between compact and full mode; in icon
// mode it shows an icon and a separator before its text.
class CVelBtn : public QPushButton {
    Q_OBJECT
public:
    explicit CVelBtn(QWidget* parent = nullptr);

    bool m_bToggle = false;
    QColor m_crText = Qt::black;
    QIcon m_hIconBtn;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void DrawGlyph(QPainter& painter, const QRect& box, bool expand) const;
};

}  // namespace kestrin
