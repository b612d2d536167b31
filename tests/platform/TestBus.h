#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace kestrin::test {

// Starts a dbus-daemon of the test's own that lets anyone own names, call and
// answer (all a fake service needs), listening on `socketPath`, with its
// configuration written beside it into `folder`. Returns the bus address, or
// empty with `error` set.
QString StartTestBus(QProcess& daemon, const QString& folder, const QString& socketPath,
                     QString* error);

// Starts a fake service program and waits until it owns `service` on `bus`;
// false with `error` set when it does not.
bool StartFakeService(QProcess& fake, const QString& program, const QStringList& args,
                      const QString& service, const QDBusConnection& bus, QString* error);

// Ends a helper process: politely, then for sure.
void StopProcess(QProcess& process);

}  // namespace kestrin::test
