#pragma once

#include <QString>
#include <QStringList>

namespace kestrin::platform {

// Starts a program with an argument list, detached from this process and
// never through a shell. Returns an empty string on success, else why not.
QString LaunchDetached(const QString& program, const QStringList& arguments);

}  // namespace kestrin::platform
