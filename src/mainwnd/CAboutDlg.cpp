/*
 * Builds a fixed About box: the program icon beside one plain-text label giving the name, version,
 * licence and the system's product name and kernel; Text returns that label's content.
 */
#include "mainwnd/CAboutDlg.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSysInfo>
#include <QVBoxLayout>

#include "ui/ProgramIcon.h"

namespace kestrin {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent), m_text(new QLabel(this)) {
    setObjectName(QStringLiteral("aboutDialog"));
    setWindowTitle(QStringLiteral("About Kestrin"));
    auto* icon = new QLabel(this);
    icon->setPixmap(ProgramIcon().pixmap(48, 48));
    // The system's own names are outside text: never read as markup.
    m_text->setTextFormat(Qt::PlainText);
    // Lets the user select and copy the text with the mouse.
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_text->setText(
        QStringLiteral("Kestrin Task Manager\nVersion %1\n"
                       "Licensed under the GNU General Public License, version 3 or later.\n\n"
                       "%2\n%3 %4")
            .arg(QApplication::applicationVersion(), QSysInfo::prettyProductName(),
                 QSysInfo::kernelType(), QSysInfo::kernelVersion()));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* row = new QHBoxLayout;
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addSpacing(12);
    row->addWidget(m_text, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
}

QString CAboutDlg::Text() const {
    return m_text->text();
}

}  // namespace kestrin
