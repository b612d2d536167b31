#pragma once

#include <QString>

class QMessageBox;
class QWidget;

namespace kestrin {

// Tells the user why a command did nothing, without holding up the program:
// modal to its window only, and gone when closed. The texts are shown as
// plain text, since they carry names and messages from outside.
QMessageBox* ShowFailure(QWidget* owner, const QString& text, const QString& details = {});

}  // namespace kestrin
