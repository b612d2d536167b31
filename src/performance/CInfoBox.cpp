#include "performance/CInfoBox.h"

#include <QFontDatabase>
#include <QPainter>
#include <QPixmap>

#include "ui/AppState.h"

namespace kestrin {

namespace {

const QColor kLabelColor(112, 112, 112);
constexpr int kLabelSize = 12;
constexpr int kValueSize = 18;
constexpr int kValueOffset = 20;
constexpr int kLineStep = 17;
constexpr int kMultiValueOffset = 115;
constexpr int kMaxLabelLength = 259;

QFont MakeBoxFont(int pixelSize) {
    QFont font(QStringLiteral("MS Yahei"));
    if (!QFontDatabase::hasFamily(font.family())) {
        font = QFont();
        font.setStyleHint(QFont::SansSerif);
        font.setFamily(QStringLiteral("sans-serif"));
    }
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Normal);
    return font;
}

// Looking the family up is slow; the boxes repaint every tick.
const QFont& BoxFont(int pixelSize) {
    static const QFont label = MakeBoxFont(kLabelSize);
    static const QFont value = MakeBoxFont(kValueSize);
    return pixelSize == kLabelSize ? label : value;
}

// Colour of separator lines, by page kind (0x00BBGGRR in the settings).
QColor SeparatorColor(PerformanceItemKind kind) {
    const SettingsRecord& settings = KestrinApp().m_settings;
    const std::uint32_t color = kind == PIK_DISK      ? settings.diskColor
                                : kind == PIK_NETWORK ? settings.networkColor
                                                      : 0;
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

// Draws `text` with its top-left at `origin`, unclipped and unwrapped.
void DrawTextAt(QPainter& painter, QPointF origin, const QString& text) {
    painter.drawText(QRectF(origin, QSizeF(0, 0)), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip,
                     text);
}

}  // namespace

CInfoBox::CInfoBox(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    for (int cell = 0; cell < kMultiLineCell; ++cell) {
        m_entries[cell].rcCell = QRect(80 * (cell % 2), 48 * (cell / 2), 80, 14);
    }
    m_entries[kMultiLineCell].rcCell = QRect(215, 0, 180, 90);
    resize(1, 1);
}

QStringList CInfoBox::DrawnLines(const QString& text) {
    QStringList lines = text.left(kMaxLabelLength).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.size() > kMaxLines)
        lines.erase(lines.begin() + kMaxLines, lines.end());
    return lines;
}

void CInfoBox::paintEvent(QPaintEvent*) {
    QPixmap buffer(size());
    buffer.fill(Qt::white);
    {
        QPainter painter(&buffer);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        for (int cell = 0; cell < kMultiLineCell; ++cell)
            DrawCell(painter, m_entries[cell]);
        DrawMultiLineCell(painter, m_entries[kMultiLineCell]);
    }
    QPainter(this).drawPixmap(0, 0, buffer);
}

void CInfoBox::DrawCell(QPainter& painter, const InfoEntry& entry) const {
    const QPoint at = entry.rcCell.topLeft();
    int indent = 0;
    if (entry.separator != 0 && (m_kind == PIK_DISK || m_kind == PIK_NETWORK)) {
        painter.setPen(
            QPen(SeparatorColor(m_kind), 2, entry.separator == 2 ? Qt::DashLine : Qt::SolidLine));
        painter.drawLine(QPointF(at.x() + 1, at.y() + 3), QPointF(at.x() + 1, at.y() + 43));
        indent = 5;
    } else if (entry.separator != 0) {
        indent = 5;
    }
    painter.setFont(BoxFont(kLabelSize));
    painter.setPen(kLabelColor);
    DrawTextAt(painter, QPointF(at.x() + indent, at.y()), entry.strLabel);
    painter.setFont(BoxFont(kValueSize));
    painter.setPen(Qt::black);
    DrawTextAt(painter, QPointF(at.x() + indent, at.y() + kValueOffset), entry.strValue);
}

void CInfoBox::DrawMultiLineCell(QPainter& painter, const InfoEntry& entry) const {
    const QPoint at = entry.rcCell.topLeft();
    painter.setFont(BoxFont(kLabelSize));
    painter.setPen(kLabelColor);
    const QStringList labels = DrawnLines(entry.strLabel);
    for (int k = 0; k < labels.size(); ++k) {
        DrawTextAt(painter, QPointF(at.x(), at.y() + kLineStep * k), labels[k]);
    }
    painter.setPen(Qt::black);
    const QStringList values = DrawnLines(entry.strValue);
    for (int k = 0; k < values.size(); ++k) {
        DrawTextAt(painter, QPointF(at.x() + kMultiValueOffset, at.y() + kLineStep * k), values[k]);
    }
}

}  // namespace kestrin
