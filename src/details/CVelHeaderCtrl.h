#pragma once

#include <QHeaderView>

namespace kestrin {

// The Details list's header. Labels too wide for their section end in an
// ellipsis, whatever their alignment, so the start of a label stays readable.
class CVelHeaderCtrl : public QHeaderView {
    Q_OBJECT
public:
    explicit CVelHeaderCtrl(QWidget* parent = nullptr);

protected:
    void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override;
};

}  // namespace kestrin
