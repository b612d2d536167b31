#pragma once

#include <QString>

class QWidget;

namespace kestrin {

// The operating system's about box: the application text as caption and
// first line, then the system's name and kernel, then the other text.
void ShowSystemAbout(QWidget* owner, const QString& application, const QString& other);

// The lines the box shows under its caption.
QString SystemAboutText(const QString& application, const QString& other);

}  // namespace kestrin
