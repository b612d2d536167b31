#pragma once

#include <QIcon>
#include <QTreeView>

namespace kestrin {

// The Services list: rows of 22 pixels with the service image, drawn by the
// list itself; any number of rows can be selected. With no rows it shows why
// in its middle, when there is a reason to give.
class CServiceList : public QTreeView {
    Q_OBJECT
public:
    explicit CServiceList(QWidget* parent = nullptr);

    void SetEmptyText(const QString& text);
    const QString& EmptyText() const { return m_strEmpty; }

signals:
    void rowContextMenu(const QPoint& globalPos);

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QIcon m_serviceIcon;
    QString m_strEmpty;
};

}  // namespace kestrin
