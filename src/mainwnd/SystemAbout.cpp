#include "mainwnd/SystemAbout.h"

#include <QMessageBox>
#include <QSysInfo>

#include "ui/ProgramIcon.h"

namespace kestrin {

QString SystemAboutText(const QString& application, const QString& other) {
    return QStringLiteral("%1\n\n%2\n%3 %4\n%5")
        .arg(application, QSysInfo::prettyProductName(), QSysInfo::kernelType(),
             QSysInfo::kernelVersion(), other);
}

void ShowSystemAbout(QWidget* owner, const QString& application, const QString& other) {
    QMessageBox box(owner);
    box.setWindowTitle(application);
    box.setIconPixmap(ProgramIcon().pixmap(48, 48));
    box.setText(SystemAboutText(application, other));
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

}  // namespace kestrin
