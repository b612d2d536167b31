/*
 * Builds a warning box titled with the application name, shows it without waiting and returns it.
 * The box deletes itself when closed, so callers must not use the pointer afterwards.
 */
#include "ui/FailureBox.h"
#include "ui/PlainText.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace kestrin {

QMessageBox* ShowFailure(QWidget* owner, const QString& text, const QString& details) {
    auto* box = new QMessageBox(QMessageBox::Warning, QCoreApplication::applicationName(), {},
                                QMessageBox::Ok, owner);
    box->setObjectName(QStringLiteral("failureBox"));
    box->setText(text);
    if (!details.isEmpty())
        box->setInformativeText(details);
    MakeTextsPlain(*box);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Without an owner there is no window to be modal to, so the box blocks the whole application
    // instead.
    box->setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    box->open();
    return box;
}

}  // namespace kestrin
