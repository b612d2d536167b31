#include "performance/CInfoBox.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <limits>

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
constexpr int kColumnGap = 10;  // between a text and the next column
constexpr int kRowGap = 4;      // between a value and the next row's label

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

CInfoBox::Placement CInfoBox::PlaceCells() const {
    const QFontMetrics label(BoxFont(kLabelSize));
    const QFontMetrics value(BoxFont(kValueSize));
    Placement placement;
    placement.valueOffset = std::max(kValueOffset, label.height() + 2);
    placement.lineStep = std::max(kLineStep, label.lineSpacing());
    const int cellHeight = placement.valueOffset + value.height();

    std::array<int, kMultiLineCell> widths{};
    std::array<int, kMultiLineCell> order{};
    for (int cell = 0; cell < kMultiLineCell; ++cell) {
        const InfoEntry& entry = m_entries[cell];
        widths[cell] =
            (entry.separator != 0 ? 5 : 0) + std::max(label.horizontalAdvance(entry.strLabel),
                                                      value.horizontalAdvance(entry.strValue));
        placement.at[cell] = entry.rcCell.topLeft();
        order[cell] = cell;
    }
    const auto top = [this](int cell) { return m_entries[cell].rcCell.top(); };
    const auto left = [this](int cell) { return m_entries[cell].rcCell.left(); };

    // Rows, top down: a row starts below the values of the row above.
    std::sort(order.begin(), order.end(), [&top](int a, int b) { return top(a) < top(b); });
    int shift = 0;
    int rowBottom = std::numeric_limits<int>::min() / 2;
    for (std::size_t i = 0; i < order.size();) {
        const int rowTop = top(order[i]);
        const int shifted = std::max(rowTop + shift, rowBottom + kRowGap);
        shift = shifted - rowTop;
        for (; i < order.size() && top(order[i]) == rowTop; ++i)
            placement.at[order[i]].setY(shifted);
        rowBottom = shifted + cellHeight;
    }
    // Columns, left to right: a column starts right of the texts before it in
    // each of its rows, and all its cells keep one left edge.
    std::sort(order.begin(), order.end(), [&left](int a, int b) { return left(a) < left(b); });
    for (std::size_t i = 0; i < order.size();) {
        const int columnLeft = left(order[i]);
        std::size_t end = i;
        int x = columnLeft;
        for (; end < order.size() && left(order[end]) == columnLeft; ++end) {
            for (std::size_t before = 0; before < i; ++before) {
                const int p = order[before];
                if (top(p) == top(order[end]))
                    x = std::max(x, placement.at[p].x() + widths[p] + kColumnGap);
            }
        }
        for (; i < end; ++i)
            placement.at[order[i]].setX(x);
    }

    QRect drawn;
    for (int cell = 0; cell < kMultiLineCell; ++cell) {
        if (m_entries[cell].strLabel.isEmpty() && m_entries[cell].strValue.isEmpty())
            continue;
        drawn |= QRect(placement.at[cell], QSize(widths[cell], cellHeight));
    }
    // The multi-line cell stands right of every grid text beside it.
    const InfoEntry& multi = m_entries[kMultiLineCell];
    const QStringList labels = DrawnLines(multi.strLabel);
    const QStringList values = DrawnLines(multi.strValue);
    const int lines = static_cast<int>(std::max(labels.size(), values.size()));
    QPoint at = multi.rcCell.topLeft();
    if (lines > 0) {
        const int bottom = at.y() + lines * placement.lineStep;
        for (int cell = 0; cell < kMultiLineCell; ++cell) {
            const QRect place(placement.at[cell], QSize(widths[cell], cellHeight));
            if (place.top() < bottom && place.bottom() >= at.y() && widths[cell] > 0)
                at.setX(std::max(at.x(), place.right() + 1 + kColumnGap));
        }
    }
    int labelWidth = 0;
    for (const QString& line : labels)
        labelWidth = std::max(labelWidth, label.horizontalAdvance(line));
    int valueWidth = 0;
    for (const QString& line : values)
        valueWidth = std::max(valueWidth, label.horizontalAdvance(line));
    placement.at[kMultiLineCell] = at;
    placement.multiValueOffset = std::max(kMultiValueOffset, labelWidth + kColumnGap);
    if (lines > 0) {
        drawn |=
            QRect(at, QSize(placement.multiValueOffset + valueWidth, lines * placement.lineStep));
    }
    placement.extent = QSize(std::max(0, drawn.right() + 1), std::max(0, drawn.bottom() + 1));
    return placement;
}

void CInfoBox::paintEvent(QPaintEvent*) {
    QPixmap buffer(size());
    buffer.fill(Qt::white);
    {
        QPainter painter(&buffer);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        const Placement placement = PlaceCells();
        for (int cell = 0; cell < kMultiLineCell; ++cell)
            DrawCell(painter, m_entries[cell], placement.at[cell], placement.valueOffset);
        DrawMultiLineCell(painter, m_entries[kMultiLineCell], placement);
    }
    QPainter(this).drawPixmap(0, 0, buffer);
}

void CInfoBox::DrawCell(QPainter& painter, const InfoEntry& entry, QPoint at,
                        int valueOffset) const {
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
    DrawTextAt(painter, QPointF(at.x() + indent, at.y() + valueOffset), entry.strValue);
}

void CInfoBox::DrawMultiLineCell(QPainter& painter, const InfoEntry& entry,
                                 const Placement& placement) const {
    const QPoint at = placement.at[kMultiLineCell];
    painter.setFont(BoxFont(kLabelSize));
    painter.setPen(kLabelColor);
    const QStringList labels = DrawnLines(entry.strLabel);
    for (int k = 0; k < labels.size(); ++k) {
        DrawTextAt(painter, QPointF(at.x(), at.y() + placement.lineStep * k), labels[k]);
    }
    painter.setPen(Qt::black);
    const QStringList values = DrawnLines(entry.strValue);
    for (int k = 0; k < values.size(); ++k) {
        DrawTextAt(painter,
                   QPointF(at.x() + placement.multiValueOffset, at.y() + placement.lineStep * k),
                   values[k]);
    }
}

}  // namespace kestrin
