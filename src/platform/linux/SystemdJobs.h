#pragma once

#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <functional>

#include "platform/Services.h"

namespace kestrin::platform::systemd {

// What the user reads about the manager's jobs.
QString ActionVerb(ServiceAction action);  // "Starting"
// Why a job ended as it did, from its result ("failed", "timeout", ...).
QString ResultText(const QString& result);
// polkit said no, or would have had to ask.
bool IsRefusal(const QDBusMessage& reply);
// The unit's last journal line, if journald answers in time; "" otherwise.
void LastJournalLine(QObject* owner, const QString& unit, std::function<void(const QString&)> done);

}  // namespace kestrin::platform::systemd
