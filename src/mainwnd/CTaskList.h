#pragma once

#include <QListWidget>

namespace kestrin {

// The compact mode's list of open application windows: one column, no
// header, rows of 28 pixels with the program's icon and the window's title.
class CTaskList : public QListWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 28;
    explicit CTaskList(QWidget* parent = nullptr);

    void AddTask(const QString& title, const QIcon& icon);
};

}  // namespace kestrin
