#include "performance/CPItemList.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <algorithm>
#include <array>

#include "performance/CWaveBox.h"
#include "performance/GraphHistory.h"
#include "performance/PerformanceItem.h"
#include "performance/WaveGeometry.h"
#include "ui/AppState.h"

namespace kestrin {

namespace {

constexpr int kTextRole = Qt::UserRole;  // columns at kTextRole + column
constexpr int kRecordRole = Qt::UserRole + CPItemList::kColumns;
const QColor kSelectionFill(204, 232, 255);
const QColor kSelectionFrame(153, 209, 255);
constexpr int kTextTop = 10;
constexpr int kLineGap = 2;

QFont RowFont() {
    QFont font(QStringLiteral("Tahoma"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(17);
    font.setWeight(QFont::Normal);
    return font;
}

QColor WithAlpha(QColor color, int alpha) {
    color.setAlpha(alpha);
    return color;
}

}  // namespace

CPItemList::CPItemList(QWidget* parent) : QListWidget(parent) {
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setMouseTracking(false);
    viewport()->setAutoFillBackground(true);
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Base, Qt::white);
    viewport()->setPalette(pal);
}

int CPItemList::InsertItem(int index, const QString& title) {
    index = std::clamp(index, 0, count());
    auto* item = new QListWidgetItem();
    item->setSizeHint(QSize(1, m_nItemHeight));
    insertItem(index, item);
    SetItemText(index, 0, title);
    return index;
}

QString CPItemList::GetItemText(int index, int column) const {
    const QListWidgetItem* row = item(index);
    return row ? row->data(kTextRole + column).toString() : QString();
}

void CPItemList::SetItemText(int index, int column, const QString& text) {
    if (QListWidgetItem* row = item(index); row && column >= 0 && column < kColumns) {
        row->setData(kTextRole + column, text);
    }
}

PerformanceItem* CPItemList::GetItemData(int index) const {
    const QListWidgetItem* row = item(index);
    return row ? static_cast<PerformanceItem*>(row->data(kRecordRole).value<void*>()) : nullptr;
}

void CPItemList::SetItemData(int index, PerformanceItem* record) {
    if (QListWidgetItem* row = item(index)) {
        row->setData(kRecordRole, QVariant::fromValue(static_cast<void*>(record)));
    }
}

int CPItemList::GetSelectedItem() const {
    const auto selected = selectedItems();
    return selected.isEmpty() ? -1 : row(selected.first());
}

void CPItemList::SelectItem(int index) {
    setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
    setFocus();
}

void CPItemList::MeasureItems() {
    for (int i = 0; i < count(); ++i)
        item(i)->setSizeHint(QSize(1, m_nItemHeight));
    doItemsLayout();
}

QString CPItemList::TitleLine(const QString& title, const PerformanceItem* record) {
    if (record && record->kind == PIK_DISK && !record->strInstance.trimmed().isEmpty())
        return title + QStringLiteral(" (") + record->strInstance + QStringLiteral(")");
    return title;
}

int CPItemList::DefaultWidth() const {
    // The widest of each kind of summary: rates with three figures and the widest
    // unit letter, memory in four-figure gigabytes.
    const QFontMetrics metrics(font());
    int widest = 0;
    for (const char* text : {"S: 8.88 Gbps R: 8.88 Gbps", "S: 888 Mbps R: 888 Mbps",
                             "S: 888 Kbps R: 888 Kbps", "888.8/1888.8 GB (100%)", "100.00%"}) {
        widest = std::max(widest, metrics.horizontalAdvance(QLatin1String(text)));
    }
    constexpr int kGraphIndent = 80;  // the small graph and its margins
    constexpr int kSpare = 12;
    return std::max(187, kGraphIndent + widest + kSpare);
}

QString CPItemList::PageTitle(const QString& title, const PerformanceItem* record) {
    if (record && record->kind == PIK_NETWORK && !record->strInstance.isEmpty())
        return title + QStringLiteral(" (") + record->strInstance + QStringLiteral(")");
    return TitleLine(title, record);
}

void CPItemList::resizeEvent(QResizeEvent* event) {
    QListWidget::resizeEvent(event);
    MeasureItems();
    viewport()->update();
}

void CPItemList::moveEvent(QMoveEvent* event) {
    QListWidget::moveEvent(event);
    MeasureItems();
}

void CPItemList::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), Qt::white);
    for (int i = 0; i < count(); ++i) {
        const QRect bounds = visualItemRect(item(i));
        if (!bounds.isValid() || !bounds.intersects(viewport()->rect()))
            continue;
        DrawItem(painter, i, bounds, item(i)->isSelected());
    }
}

void CPItemList::DrawItem(QPainter& target, int index, const QRect& bounds, bool selected) const {
    const QRect row(0, bounds.top(), viewport()->width(), bounds.height());
    if (row.width() <= 0 || row.height() <= 0)
        return;
    QPixmap buffer(row.size());
    buffer.fill(Qt::white);
    QPainter painter(&buffer);
    const QRect local(0, 0, row.width(), row.height());
    if (selected) {
        painter.fillRect(local, kSelectionFill);
        painter.setPen(kSelectionFrame);
        painter.drawRect(local.adjusted(0, 0, -1, -1));
    }
    painter.setRenderHint(QPainter::Antialiasing);

    const PerformanceItem* record = GetItemData(index);
    const QColor color = record && record->pGraph ? record->pGraph->m_crLine : QColor(Qt::black);
    int indent = 40;
    if (KestrinApp().m_settings.showItemGraphs != 0) {
        indent = 80;
        const QRect plot = QRect(0, 0, 80, local.height()).adjusted(10, 10, -10, -10);
        painter.fillRect(plot, Qt::white);
        const float* values = nullptr;
        std::array<float, kHistorySlots> larger{};
        if (index == 0) {
            values = m_pCpuValues;
        } else if (record && record->pGraph && record->pGraph->m_pValues.size() >= kHistorySlots) {
            values = record->pGraph->m_pValues.data();
            // An adapter's row follows whichever way more data goes: an upload
            // is not a flat line.
            const std::vector<float>& second = record->pGraph->m_pSecondValues;
            if (record->kind == PIK_NETWORK && second.size() >= kHistorySlots) {
                for (int slot = 0; slot < kHistorySlots; ++slot)
                    larger[slot] = std::max(values[slot], second[slot]);
                values = larger.data();
            }
        }
        if (values)
            DrawMiniGraph(painter, plot, values, color);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(color);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(plot).adjusted(0.5, 0.5, -0.5, -0.5));
    } else {
        DrawDisc(painter, local, color);
    }

    // The title's line runs from 10 pixels down to half the row, the summary's
    // starts 2 pixels below it; each is at least as high as its font, and both
    // move up together where a low row could not hold them.
    const QFont titleFont = RowFont();
    const int titleHeight =
        std::max(local.height() / 2 - kTextTop, QFontMetrics(titleFont).height());
    const int summaryHeight = QFontMetrics(font()).height();
    const int spare = local.height() - (titleHeight + kLineGap + summaryHeight);
    const int top = std::clamp(spare / 2, 0, kTextTop);
    painter.setPen(Qt::black);
    const auto drawLine = [&painter](const QRect& box, const QString& line) {
        const QString shown =
            painter.fontMetrics().elidedText(line, Qt::ElideRight, std::max(0, box.width()));
        painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, shown);
    };
    const int textWidth = local.width() - indent;
    painter.setFont(titleFont);
    drawLine(QRect(indent, top, textWidth, titleHeight), TitleLine(GetItemText(index, 0), record));
    painter.setFont(font());
    drawLine(QRect(indent, top + titleHeight + kLineGap, textWidth, summaryHeight),
             GetItemText(index, 1));
    painter.end();
    target.drawPixmap(row.topLeft(), buffer);
}

void CPItemList::DrawMiniGraph(QPainter& painter, const QRect& plot, const float* values,
                               const QColor& color) const {
    const CurvePolygon points = MiniGraphCurve(plot, values);
    painter.save();
    painter.setClipRect(plot);
    painter.setPen(Qt::NoPen);
    painter.setBrush(WithAlpha(color, 20));
    painter.drawPolygon(points.data(), static_cast<int>(points.size()));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(color, 1));
    painter.drawPolyline(points.data(), kHistorySlots);
    painter.restore();
}

void CPItemList::DrawDisc(QPainter& painter, const QRect& row, const QColor& color) const {
    const QRectF disc(row.left() + 13, 11, 14, 14);
    QLinearGradient fill(disc.topLeft(), disc.bottomLeft());
    fill.setColorAt(0, color);
    fill.setColorAt(1, QColor(255, 255, 255, 50));
    painter.setBrush(fill);
    painter.setPen(QPen(color, 1));
    painter.drawEllipse(disc);
}

}  // namespace kestrin
