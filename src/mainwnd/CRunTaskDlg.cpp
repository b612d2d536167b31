#include "mainwnd/CRunTaskDlg.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include "mainwnd/RunTaskCommand.h"
#include "mainwnd/ShellWords.h"
#include "platform/DesktopOpener.h"
#include "platform/Launcher.h"
#include "ui/FailureBox.h"
#include "ui/PlainText.h"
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
    switch (command.kind) {
        case RunTaskCommand::kProgram:
            error = platform::LaunchDetached(command.program, command.arguments);
            break;
        case RunTaskCommand::kOpen:
            error = platform::OpenWithDesktop(
                command.program, [owner = QPointer<QWidget>(parentWidget())](
                                     const QString& reason) { ShowFailure(owner, reason); });
            break;
        case RunTaskCommand::kInvalid:
            error = command.error;
            break;
        case RunTaskCommand::kNothing:
            return;
    }
    if (!error.isEmpty()) {
        // The error quotes what was typed.
        QMessageBox box(QMessageBox::Warning, windowTitle(), error, QMessageBox::Ok, this);
        MakeTextsPlain(box);
        box.exec();
        return;
    }
    QDialog::accept();
}

void CRunTaskDlg::Browse() {
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Browse"));
    if (file.isEmpty())
        return;
    m_edit->setText(QuoteShellWord(file));
}

}  // namespace kestrin
