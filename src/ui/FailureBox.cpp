#include "ui/FailureBox.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>

namespace kestrin {

QMessageBox* ShowFailure(QWidget* owner, const QString& text, const QString& details) {
    auto* box = new QMessageBox(QMessageBox::Warning, QCoreApplication::applicationName(), {},
                                QMessageBox::Ok, owner);
    box->setObjectName(QStringLiteral("failureBox"));
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    if (!details.isEmpty()) {
        box->setInformativeText(details);
        // The box gives its informative label no format of its own choosing.
        if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
            label->setTextFormat(Qt::PlainText);
    }
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    box->open();
    return box;
}

}  // namespace kestrin
