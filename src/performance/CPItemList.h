#pragma once

#include <QListWidget>
#include <cstdint>

namespace kestrin {

struct PerformanceItem;

// The list at the left of the Performance tab: one row per page with a mini
// graph (or a disc), the page's title and its summary. Rows carry five texts
// (title, summary, subtitle, graph caption, graph maximum) and their record.
class CPItemList : public QListWidget {
    Q_OBJECT
public:
    static constexpr int kColumns = 5;

    explicit CPItemList(QWidget* parent = nullptr);

    int InsertItem(int index, const QString& title);
    int GetItemCount() const { return count(); }
    QString GetItemText(int index, int column) const;
    void SetItemText(int index, int column, const QString& text);
    PerformanceItem* GetItemData(int index) const;
    void SetItemData(int index, PerformanceItem* record);
    // The selected row, or -1.
    int GetSelectedItem() const;
    void SelectItem(int index);

    // The list's width at the start: room for its small graphs and the widest
    // summary a row can show, at the list's font.
    int DefaultWidth() const;
    // A row's height with and without its small graph.
    static int RowHeight(bool withGraph) { return withGraph ? 60 : 40; }
    // Applies m_nItemHeight to every row, as after a move of the list.
    void MeasureItems();

    // Line 1 of a row: the title, and a disk's mount points where it has any.
    static QString TitleLine(const QString& title, const PerformanceItem* record);
    // The page's title: the row's, and an adapter's interface name, which tells two
    // adapters of a kind apart.
    static QString PageTitle(const QString& title, const PerformanceItem* record);

    const float* m_pCpuValues = nullptr;  // the overall CPU history
    std::int32_t m_nItemHeight = 60;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void DrawItem(QPainter& painter, int index, const QRect& bounds, bool selected) const;
    void DrawMiniGraph(QPainter& painter, const QRect& plot, const float* values,
                       const QColor& color) const;
    void DrawDisc(QPainter& painter, const QRect& row, const QColor& color) const;
};

}  // namespace kestrin
