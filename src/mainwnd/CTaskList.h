#pragma once

#include <QListWidget>
#include <QPoint>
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

    // A row's window and the process it belongs to, as read when the row was
    // added, so that its icon can be looked up again later.
    struct Program {
        std::uint32_t pid = 0;
        std::string imagePath;
        std::string commandLine;
        std::uint32_t window = 0;  // the window's id on the display
    };

    void ClearTasks();
    void AddTask(const QString& title, const QIcon& icon, Program program);
    void InsertTask(int row, const QString& title, const QIcon& icon, Program program);
    void RemoveTask(int row);
    // The row of a window; -1 when it has none.
    int RowOfWindow(std::uint32_t window) const;
    const Program& ProgramOf(int row) const { return m_programs.at(row); }
    void SetTaskIcon(int row, const QIcon& icon);
    void SetTaskTitle(int row, const QString& title);
    // The row's window was found to belong to another process (a compositor may name it
    // only after it first listed the window).
    void SetTaskProgram(int row, Program program);

signals:
    // Double-click or Enter on a row: show its window.
    void switchRequested(int row);
    // Delete on the selected row: end its task.
    void endRequested(int row);
    // A right-click, the Menu key or Shift+F10 on a row, at a place on the screen.
    void menuRequested(int row, const QPoint& globalPos);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    std::vector<Program> m_programs;  // by row
};

}  // namespace kestrin
