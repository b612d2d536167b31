#pragma once

#include <QString>

class QMessageBox;

namespace kestrin {

// Texts from outside (process, window, user, host, unit and file names, messages
// of other programs) are never read as markup: whoever names a thing must not be
// able to rewrite what the user is asked.

// Shows the box's text and informative text as plain text; call once they are set.
void MakeTextsPlain(QMessageBox& box);

// A tool tip that shows `text` as it is: tool tips are read as markup whenever
// they look like it.
QString PlainToolTip(const QString& text);

}  // namespace kestrin
