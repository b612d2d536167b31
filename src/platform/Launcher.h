#pragma once

#include <QString>
#include <QStringList>

namespace kestrin::platform {

// Starts a program with an argument list, detached from this process and
// never through a shell. Returns an empty string on success, else why not.
QString LaunchDetached(const QString& program, const QStringList& arguments);

// Opens a web address in the user's browser, detached and without a shell.
// Returns an empty string on success, else why not.
QString OpenInBrowser(const QString& url);

}  // namespace kestrin::platform
