#include "mainwnd/CTaskList.h"

#include <QPainter>
#include <QStyledItemDelegate>

#include "ui/ItemHighlight.h"

namespace kestrin {
namespace {

// Draws a row: hot or selected background, the icon at (8, 5) and the title
// from x 34 to 6 pixels before the right edge, elided at the end.
class TaskRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QRect r = option.rect;
        painter->save();
        if (option.state & QStyle::State_Selected) {
            DrawItemHighlight(*painter, r, ItemHighlight::kSelected);
        } else if (option.state & QStyle::State_MouseOver) {
            DrawItemHighlight(*painter, r, ItemHighlight::kHot);
        }
        const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
        if (!icon.isNull())
            icon.paint(painter, QRect(r.left() + 8, r.top() + 5, 16, 16));

        const QRect textRect(r.left() + 34, r.top(), r.width() - 40, r.height());
        const QString text = option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(),
                                                           Qt::ElideRight, textRect.width());
        painter->setPen(option.palette.color(QPalette::Text));
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return {option.rect.width(), CTaskList::kRowHeight};
    }
};

}  // namespace

CTaskList::CTaskList(QWidget* parent) : QListWidget(parent) {
    setFrameShape(QFrame::NoFrame);
    setUniformItemSizes(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMouseTracking(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setItemDelegate(new TaskRowDelegate(this));
}

void CTaskList::ClearTasks() {
    clear();
    m_programs.clear();
}

void CTaskList::AddTask(const QString& title, const QIcon& icon, Program program) {
    auto* item = new QListWidgetItem(icon, title, this);
    item->setSizeHint(QSize(0, kRowHeight));
    m_programs.push_back(std::move(program));
}

void CTaskList::SetTaskIcon(int row, const QIcon& icon) {
    if (QListWidgetItem* task = item(row))
        task->setIcon(icon);
}

}  // namespace kestrin
