#pragma once

#include <QListWidget>

namespace kestrin {

// The compact mode's list of open application windows: one column, no
// header, rows of 28 pixels.
class CTaskList : public QListWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 28;
    explicit CTaskList(QWidget* parent = nullptr);
};

}  // namespace kestrin
