#include "mainwnd/CRunTaskDlg.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

#include "mainwnd/RunTaskCommand.h"
#include "platform/Launcher.h"
#include "ui/ProgramIcon.h"

namespace kestrin {

CRunTaskDlg::CRunTaskDlg(QWidget* parent) : QDialog(parent), m_edit(new QLineEdit(this)) {
    setWindowTitle(QStringLiteral("Create new task"));
    auto* icon = new QLabel(this);
    icon->setPixmap(ProgramIcon().pixmap(32, 32));
    auto* prompt = new QLabel(
        QStringLiteral("Type the name of a program, folder, document or web address to open."),
        this);
    prompt->setWordWrap(true);
    auto* openLabel = new QLabel(QStringLiteral("&Open:"), this);
    openLabel->setBuddy(m_edit);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton* browse =
        buttons->addButton(QStringLiteral("&Browse..."), QDialogButtonBox::ActionRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &CRunTaskDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CRunTaskDlg::reject);
    connect(browse, &QPushButton::clicked, this, &CRunTaskDlg::Browse);

    auto* layout = new QGridLayout(this);
    layout->addWidget(icon, 0, 0, Qt::AlignTop);
    layout->addWidget(prompt, 0, 1, 1, 2);
    layout->addWidget(openLabel, 1, 0);
    layout->addWidget(m_edit, 1, 1, 1, 2);
    layout->addWidget(buttons, 2, 0, 1, 3);
    setMinimumWidth(400);
}

void CRunTaskDlg::accept() {
    const RunTaskCommand command = ParseRunTaskCommand(m_edit->text());
    QString error;
    if (command.kind == RunTaskCommand::kProgram) {
        error = platform::LaunchDetached(command.program, command.arguments);
    } else if (command.kind == RunTaskCommand::kOpen) {
        if (!QDesktopServices::openUrl(QUrl::fromUserInput(command.program))) {
            error = QStringLiteral("Nothing on this system opens '%1'.").arg(command.program);
        }
    } else {
        return;
    }
    if (!error.isEmpty()) {
        QMessageBox::warning(this, windowTitle(), error);
        return;
    }
    QDialog::accept();
}

void CRunTaskDlg::Browse() {
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Browse"));
    if (file.isEmpty())
        return;
    // Quoted so that a path with blanks stays one word.
    m_edit->setText(file.contains(' ') ? '"' + file + '"' : file);
}

}  // namespace kestrin
