#pragma once

#include <QFont>
#include <QHeaderView>
#include <optional>
#include <vector>

#include "settings/SettingsRecord.h"

namespace kestrin {

// The 56-pixel column header of the grouped lists: the title at the bottom of each
// cell and, for resource columns, the column's total in larger grey type above it;
// when the owner shows a sort indicator, a chevron at the top of the sorted column.
// The owner writes the totals into the column settings; the header shows them when
// it paints.
class CCoolheaderCtrl : public QHeaderView {
    Q_OBJECT
public:
    static constexpr int kHeight = 56;

    explicit CCoolheaderCtrl(QWidget* parent = nullptr);

    // The settings of the owning list's columns, read when painting.
    void SetColumns(const ColumnSetting* columns, int count);
    // The total the column shows from now on, in place of the one kept in its setting,
    // which holds only four characters; repaints the column when the text changed.
    void SetTotalText(int logicalIndex, const QString& text);
    // What the column's total line shows.
    QString TotalText(int logicalIndex) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    const ColumnSetting* Column(int logicalIndex) const;
    void SetHotItem(int logicalIndex);

    const ColumnSetting* m_pColumns = nullptr;
    int m_nColumns = 0;
    std::vector<std::optional<QString>> m_totals;  // by logical index
    int m_nHotItem = -1;
    bool m_bPressed = false;
    QFont m_totalFont;
};

}  // namespace kestrin
