#pragma once

#include <QString>
#include <cstdint>

class QMessageBox;

#include "platform/ProcessControl.h"

namespace kestrin {

// What the user was doing when a request failed, for the first line of the message.
enum class ActionKind { End, Priority, Affinity };

// A process as a question names it: with its PID when another process has the same name.
QString ProcessLabel(const QString& name, std::uint32_t pid, bool nameShared);

QString EndConfirmationText(const QString& name);
// Asked before a change that only an administrator can undo.
QString LowerPriorityText(const QString& label, const QString& to, const QString& now);
// `count` processes will end: the process and its descendants.
QString EndTreeConfirmationText(const QString& name, int count);
// The offer made once a process has not ended within the grace period.
QString KillNowText(const QString& name);
QString KillNowDetails(int seconds);

// The message of a failed request: what could not be done, and why.
QString FailureText(ActionKind kind, const QString& name);
// Why, in the user's terms; empty for a process that has ended (nothing to say).
QString FailureReason(const platform::ControlResult& result);

// Why a request could not be run as the administrator, with what the privilege prompt
// said (may be empty).
QString AdministratorRefusal(const QString& promptMessage);

// Gives a message box with a paragraph of explanation a width that reads well, where it
// would otherwise wrap the paragraph into a narrow column.
void WidenMessageBox(QMessageBox& box);

}  // namespace kestrin
