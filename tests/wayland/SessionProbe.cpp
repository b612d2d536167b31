// Kestrin as its main starts it, driven line by line through its standard input so that
// a test in another account can look at it inside a desktop session:
//   rows           every row of the Processes list after each app row is opened:
//                  "row <group> <state> <pid> <name>", then "end"
//   tasks          the compact list, reached with the window's own button:
//                  "task <pid> <title>", then "end"
//   do <pid> <id>  the first window row of <pid>: right-click it and choose command <id>,
//                  answering a confirmation with its "End" button; "done 1" when the
//                  entry was there and enabled, else "done 0 <entries>"
//   menu <pid>     the right-click menu of <pid>'s process row, without a choice: each
//                  window command as "entry <id> <enabled> <tooltip>", then "end"
//   above          "above <enabled> <window system> <tooltip>" of "Always on top"
// It opens the full view and prints "ready" once the Processes list has its rows.
#include <unistd.h>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>
#include <cstdio>

#include "ListRows.h"
#include "MenuPath.h"
#include "UiDriver.h"
#include "app/CKestrinApp.h"
#include "mainwnd/CKestrinDlg.h"
#include "mainwnd/CTaskList.h"
#include "platform/OpenFileLimit.h"
#include "platform/SessionBus.h"
#include "platform/TerminationNotifier.h"
#include "platform/WindowSystemSetup.h"
#include "processes/CProcessesView.h"
#include "procinfo/ProcessRecord.h"
#include "ui/AppState.h"
#include "ui/CCoolListCtrl.h"
#include "ui/CVelBtn.h"
#include "ui/KestrinEvent.h"
#include "ui/MenuBuilder.h"
#include "ui/MenuResource.h"

namespace kestrin {
namespace {

void Say(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

CKestrinDlg* Window() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<CKestrinDlg*>(window))
            return dialog;
    }
    return nullptr;
}

bool ListReady(CKestrinDlg* window) {
    CProcessesView* view = window ? window->ProcessesView() : nullptr;
    return view && view->isVisible() && view->IsReady() && !view->PassPending() &&
           view->List()->Model()->Count() > 0;
}

bool FullDetails() {
    return KestrinApp().m_settings.fullDetails != 0;
}

// Opens every collapsed process row the way its expander does, one at a time, since
// each one adds rows below it.
void OpenAppRows(CProcessesView* view) {
    CoolListModel& model = *view->List()->Model();
    for (int row = 0; row < model.Count(); ++row) {
        const RowData* data = model.Data(row);
        if (!data || !data->record || data->state != RS_COLLAPSED)
            continue;
        view->List()->selectionModel()->select(
            model.index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        KestrinEvent toggle(UM_TOGGLE_EXPAND, static_cast<quintptr>(row));
        QCoreApplication::sendEvent(view, &toggle);
        QCoreApplication::processEvents();
    }
}

void PrintRows(CKestrinDlg* window) {
    CProcessesView* view = window->ProcessesView();
    OpenAppRows(view);
    const CoolListModel& model = *view->List()->Model();
    for (int row = 0; row < model.Count(); ++row) {
        const RowData* data = model.Data(row);
        if (!data)
            continue;
        Say(QStringLiteral("row %1 %2 %3 %4")
                .arg(data->group)
                .arg(data->state)
                .arg(data->record ? data->record->pid : 0)
                .arg(model.Text(row, 0)));
    }
    Say(QStringLiteral("end"));
}

void ClickToggle(CKestrinDlg* window) {
    CVelBtn* button = window->ToggleButton();
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    QCoreApplication::processEvents();
}

void PrintTasks(CKestrinDlg* window) {
    ClickToggle(window);  // to the compact list
    CTaskList* tasks = window->TaskList();
    if (!QTest::qWaitFor([tasks] { return tasks->count() > 0; }, 5000))
        Say(QStringLiteral("no tasks shown"));
    for (int row = 0; row < tasks->count(); ++row) {
        Say(QStringLiteral("task %1 %2")
                .arg(tasks->ProgramOf(row).pid)
                .arg(tasks->item(row)->text()));
    }
    Say(QStringLiteral("end"));
    ClickToggle(window);  // back
}

// Opens the menu of a process row with a right-click and reports its window commands,
// then closes it without a choice.
void PrintMenu(CKestrinDlg* window, std::uint32_t pid) {
    CCoolListCtrl* list = window->ProcessesView()->List();
    const int row = test::RowOfProcess(*list->Model(), pid);
    if (row >= 0) {
        list->scrollTo(list->Model()->index(row, 0));
        QStringList lines;
        const auto inspect = [&lines](QMenu* menu) {
            for (unsigned id = cmd::kTaskSwitchTo; id <= cmd::kTaskEndTask; ++id) {
                if (QAction* action = FindMenuAction(menu, id)) {
                    lines << QStringLiteral("entry %1 %2 %3")
                                 .arg(id)
                                 .arg(action->isEnabled() ? 1 : 0)
                                 .arg(action->toolTip() == action->text() ? QString()
                                                                          : action->toolTip());
                }
            }
        };
        // As with commands, a menu the compositor took back at once is opened again.
        for (int attempt = 0; attempt < 5 && lines.isEmpty(); ++attempt)
            test::RightClickAndChoose(list->viewport(), list->RowRect(row).center(),
                                      {QStringLiteral("(none)")}, inspect);
        for (const QString& line : lines)
            Say(line);
    }
    Say(QStringLiteral("end"));
}

void RunCommand(CKestrinDlg* window, std::uint32_t pid, unsigned id) {
    CProcessesView* view = window->ProcessesView();
    OpenAppRows(view);
    const CoolListModel& model = *view->List()->Model();
    const int target = test::RowOfProcess(model, pid, true);
    if (target < 0) {
        Say(QStringLiteral("done 0 no window row"));
        return;
    }
    CCoolListCtrl* list = view->List();
    list->scrollTo(model.index(target, 0));
    // End task asks first; the user says yes.
    const auto answer = test::AnswerWhenShown(QStringLiteral("confirmBox"), QStringLiteral("End"));
    QStringList seen;
    bool chosen = false;
    // A compositor may take back a menu opened without real input before the click
    // reaches it (it saw no press of its own); the user would click again.
    for (int attempt = 0; attempt < 5 && !chosen && seen.isEmpty(); ++attempt) {
        chosen = test::RightClickAndChooseCommand(list->viewport(), list->RowRect(target).center(),
                                                  id, &seen);
    }
    Say(chosen ? QStringLiteral("done 1") : QStringLiteral("done 0 ") + seen.join('|'));
}

void PrintAbove(CKestrinDlg* window) {
    QAction* onTop = FindMenuAction(window->menuBar(), cmd::kAlwaysOnTop);
    const bool enabled = onTop && onTop->isEnabled();
    Say(QStringLiteral("above %1 %2 %3")
            .arg(enabled ? QStringLiteral("1") : QStringLiteral("0"),
                 QGuiApplication::platformName(), onTop ? onTop->toolTip() : QString()));
}

void Handle(const QByteArray& line) {
    CKestrinDlg* window = Window();
    const QList<QByteArray> words = line.trimmed().split(' ');
    if (!window) {
        Say(QStringLiteral("no window"));
    } else if (words[0] == "rows") {
        PrintRows(window);
    } else if (words[0] == "tasks") {
        PrintTasks(window);
    } else if (words[0] == "do" && words.size() == 3) {
        RunCommand(window, words[1].toUInt(), words[2].toUInt());
    } else if (words[0] == "menu" && words.size() == 2) {
        PrintMenu(window, words[1].toUInt());
    } else if (words[0] == "above") {
        PrintAbove(window);
    } else {
        Say(QStringLiteral("unknown"));
    }
}

void StartProbe() {
    auto* ready = new QTimer(QCoreApplication::instance());
    QObject::connect(ready, &QTimer::timeout, [ready] {
        CKestrinDlg* window = Window();
        // A first start shows the compact list; the Processes list is one click away.
        if (window && window->isVisible() && !FullDetails())
            ClickToggle(window);
        if (!ListReady(window))
            return;
        ready->stop();
        Say(QStringLiteral("ready"));
        auto* input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, ready);
        QObject::connect(input, &QSocketNotifier::activated, [input] {
            static QByteArray pending;
            char buffer[256];
            const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (got <= 0) {
                input->setEnabled(false);
                if (CKestrinDlg* window = Window())
                    window->close();
                return;
            }
            pending.append(buffer, got);
            // A command runs the event loop, which may read the next one: each line is
            // taken out before it runs.
            for (qsizetype end; (end = pending.indexOf('\n')) >= 0;) {
                const QByteArray line = pending.left(end);
                pending.remove(0, end + 1);
                Handle(line);
            }
        });
    });
    ready->start(200);
}

}  // namespace
}  // namespace kestrin

namespace {
void StartSessionProbe() {
    kestrin::StartProbe();
}
}  // namespace

Q_COREAPP_STARTUP_FUNCTION(StartSessionProbe)

// Starts as the real program does, with its settings in the working folder; its
// standard input closing closes the window.
int main(int argc, char** argv) {
    kestrin::platform::PreventSessionBusAutolaunch();
    kestrin::platform::InstallTerminationHandlers();
    kestrin::platform::RaiseOpenFileLimit();
    kestrin::platform::PrepareWindowSystem();
    kestrin::CommandLine options;
    options.configFile = QStringLiteral("Kestrin.cfg");
    options.newWindow = true;
    kestrin::CKestrinApp app;
    return app.Run(argc, argv, options);
}
