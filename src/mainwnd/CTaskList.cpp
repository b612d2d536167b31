#include "mainwnd/CTaskList.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include "ui/ItemHighlight.h"

#include <algorithm>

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
    // Activation is a double-click or Enter, never a single click.
    connect(this, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* task) { emit switchRequested(row(task)); });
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

void CTaskList::InsertTask(int row, const QString& title, const QIcon& icon, Program program) {
    row = std::clamp(row, 0, count());
    auto* task = new QListWidgetItem(icon, title);
    task->setSizeHint(QSize(0, kRowHeight));
    insertItem(row, task);
    m_programs.insert(m_programs.begin() + row, std::move(program));
}

void CTaskList::RemoveTask(int row) {
    if (row < 0 || row >= count())
        return;
    delete takeItem(row);
    m_programs.erase(m_programs.begin() + row);
}

int CTaskList::RowOfWindow(std::uint32_t window) const {
    for (std::size_t row = 0; row < m_programs.size(); ++row) {
        if (m_programs[row].window == window)
            return static_cast<int>(row);
    }
    return -1;
}

void CTaskList::SetTaskIcon(int row, const QIcon& icon) {
    if (QListWidgetItem* task = item(row))
        task->setIcon(icon);
}

void CTaskList::SetTaskTitle(int row, const QString& title) {
    QListWidgetItem* task = item(row);
    if (task && task->text() != title)
        task->setText(title);
}

void CTaskList::SetTaskProgram(int row, Program program) {
    if (row >= 0 && row < static_cast<int>(m_programs.size()))
        m_programs[static_cast<std::size_t>(row)] = std::move(program);
}

void CTaskList::keyPressEvent(QKeyEvent* event) {
    const int row = currentRow();
    const bool selected = row >= 0 && currentItem() && currentItem()->isSelected();
    if (selected && event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
        emit endRequested(row);
        return;
    }
    if (selected && (event->key() == Qt::Key_Menu ||
                     (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier))) {
        const QRect rect = visualItemRect(currentItem());
        emit menuRequested(row, viewport()->mapToGlobal(rect.bottomLeft() + QPoint(24, 0)));
        return;
    }
    QListWidget::keyPressEvent(event);
}

void CTaskList::contextMenuEvent(QContextMenuEvent* event) {
    if (event->reason() != QContextMenuEvent::Mouse) {
        // From the keyboard: at the selected row, if there is one.
        if (QListWidgetItem* task = currentItem(); task && task->isSelected()) {
            const QRect rect = visualItemRect(task);
            emit menuRequested(row(task),
                               viewport()->mapToGlobal(rect.bottomLeft() + QPoint(24, 0)));
        }
        return;
    }
    QListWidgetItem* task = itemAt(viewport()->mapFromGlobal(event->globalPos()));
    if (!task)
        return;
    setCurrentItem(task);
    emit menuRequested(row(task), event->globalPos());
}

}  // namespace kestrin
