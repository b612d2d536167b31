/*
 * Paints the button on white with its text left-aligned after a leading mark. Toggle mode draws a
 * chevron in the first 16 pixels, pointing down unless the settings' full-details flag is 1; text
 * starts 26 pixels in. Icon mode draws the icon 10 pixels in, a grey separator at the left edge
 * and text from 36 pixels. In toggle mode a left press posts UM_TOGGLE_DETAILS to the top-level
 * window before the button's normal handling.
 */
#include "ui/CVelBtn.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "ui/AppState.h"
#include "ui/KestrinEvent.h"

namespace kestrin {
namespace {
const QColor kGlyphColor(51, 51, 51);
const QColor kFrameColor(100, 100, 100);
constexpr int kGlyphSize = 16;
}  // namespace

CVelBtn::CVelBtn(QWidget* parent) : QPushButton(parent) {
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
}

void CVelBtn::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setFont(font());
    QRect textRect = rect();
    if (m_bToggle) {
        const QRect glyph(0, (height() - kGlyphSize) / 2, kGlyphSize, kGlyphSize);
        DrawGlyph(painter, glyph, KestrinApp().m_settings.fullDetails != 1);
    } else {
        if (!m_hIconBtn.isNull()) {
            m_hIconBtn.paint(&painter, QRect(10, (height() - 16) / 2, 16, 16), Qt::AlignCenter,
                             isEnabled() ? QIcon::Normal : QIcon::Disabled);
        }
        painter.setPen(kFrameColor);
        // The separator is 15 pixels tall and centred: for a 24-pixel button it runs from y 4 to y
        // 18.
        painter.drawLine(0, (height() - 15) / 2, 0, (height() - 15) / 2 + 14);
        textRect.setLeft(textRect.left() + 10);
    }
    textRect.setLeft(textRect.left() + 26);
    // A button that cannot act looks so, whatever its text colour.
    painter.setPen(isEnabled() ? m_crText
                               : palette().color(QPalette::Disabled, QPalette::ButtonText));
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}

// A chevron in a 16-pixel box: pointing down to expand, up to collapse.
void CVelBtn::DrawGlyph(QPainter& painter, const QRect& box, bool expand) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kGlyphColor, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF c = QRectF(box).center();
    // With dy 2 the arms sit 2 pixels above centre and the tip 2 below, so the chevron points
    // down; -2 flips it.
    const qreal dy = expand ? 2.0 : -2.0;
    QPainterPath path;
    path.moveTo(c.x() - 4, c.y() - dy);
    path.lineTo(c.x(), c.y() + dy);
    path.lineTo(c.x() + 4, c.y() - dy);
    painter.drawPath(path);
    painter.restore();
}

void CVelBtn::mousePressEvent(QMouseEvent* event) {
    if (m_bToggle && event->button() == Qt::LeftButton) {
        // The event is posted before the base handling, whatever the button does afterwards.
        PostKestrinEvent(window(), UM_TOGGLE_DETAILS);
    }
    QPushButton::mousePressEvent(event);
}

}  // namespace kestrin
