#pragma once

#include <QListWidget>
#include <cstdint>
#include <string>
#include <vector>

namespace kestrin {

// The compact mode's list of open application windows: one column, no
// header, rows of 28 pixels with the program's icon and the window's title.
class CTaskList : public QListWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 28;
    explicit CTaskList(QWidget* parent = nullptr);

    // The process a row's window belongs to, as read when the row was added,
    // so that its icon can be looked up again later.
    struct Program {
        std::uint32_t pid = 0;
        std::string imagePath;
        std::string commandLine;
    };

    void ClearTasks();
    void AddTask(const QString& title, const QIcon& icon, Program program);
    const Program& ProgramOf(int row) const { return m_programs.at(row); }
    void SetTaskIcon(int row, const QIcon& icon);

private:
    std::vector<Program> m_programs;  // by row
};

}  // namespace kestrin
